#pragma once

#include "Tovra/Model/DesignState.h"

#include <QWidget>

namespace tovra {

class Button;
class DesignList;
class Picker;
class TextField;

/// The Columns section: one row per column, edited in place, dragged to reorder.
class ColumnsEditor : public QWidget
{
    Q_OBJECT

public:
    explicit ColumnsEditor(DesignState &state);

    DesignList *list() const { return m_list; }
    /// Adds a column after the selected one, or at the end, and selects it.
    void add();
    void removeSelected();

private:
    DesignState &m_state;
    DesignList *m_list;
    Button *m_remove;
    /// The id of the selected column, which outlives its row.
    std::optional<QUuid> m_selection;
};

/// The Indexes section.
class IndexesEditor : public QWidget
{
    Q_OBJECT

public:
    explicit IndexesEditor(DesignState &state);

    DesignList *list() const { return m_list; }

private:
    void refresh();

    DesignState &m_state;
    DesignList *m_list;
    Button *m_addPrimary;
};

/// The Foreign Keys section. The tables a key may point at are those of the design's own database.
class ForeignKeysEditor : public QWidget
{
    Q_OBJECT

public:
    explicit ForeignKeysEditor(DesignState &state);

    DesignList *list() const { return m_list; }
    void add();

private:
    DesignState &m_state;
    DesignList *m_list;
};

/// The Options section: name, engine, character set, collation and comment.
class OptionsEditor : public QWidget
{
    Q_OBJECT

public:
    explicit OptionsEditor(DesignState &state);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    DesignState &m_state;
    TextField *m_name;
    Picker *m_engine;
    Picker *m_charset;
    Picker *m_collation;
    TextField *m_comment;
};

} // namespace tovra
