#pragma once

#include "Tovra/Model/DesignState.h"

#include <QWidget>

class QStackedWidget;

namespace tovra {

class Button;
class ColumnsEditor;
class Label;
class SegmentedControl;
class Sheet;
class Spinner;
class TableRelationsView;
class TextField;

/// The table designer: the section switch, the section's editor, and a footer with what is pending and the buttons
/// that revert, review and apply it. A design tab shows it alone; a table tab shows it `embedded`, and then binds
/// ⌘S itself.
class TableDesigner : public QWidget
{
    Q_OBJECT

public:
    TableDesigner(DesignState &state, bool embedded);

    DesignState &state() const { return m_state; }
    /// Asks to create or apply, as the button does, if it may be pressed.
    void requestApply();
    void showReview();
    /// Puts the lines of what the apply loses, rounds or may have refused into the sheet's column, and then has the
    /// server count the rows that each touches.
    void showDataLosses(Sheet *sheet, const QStringList &losses);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void fitHeader();
    void showSection(int section);
    void apply(const DesignState::Review &review);
    QString reviewTitle() const;

    DesignState &m_state;
    QWidget *m_header = nullptr;
    TextField *m_name;
    SegmentedControl *m_sections;
    Spinner *m_spinner;
    QStackedWidget *m_content;
    ColumnsEditor *m_columns;
    TableRelationsView *m_relations = nullptr;
    Label *m_status;
    Button *m_revert;
    Button *m_preview;
    Button *m_apply;
};

} // namespace tovra
