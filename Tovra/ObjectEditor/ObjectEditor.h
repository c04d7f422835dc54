#pragma once

#include "Tovra/Kit/Surface.h"

#include <QPointer>

class QLabel;

namespace tovra {

class AppModel;
class Button;
class Label;
class ObjectDocument;
class SQLEditor;
class SymbolView;

/// The tab of a view, routine, trigger or event, or of a new one: its CREATE statement, saved with Apply (Create
/// for a new one), put back with Revert, and dropped after a question.
class ObjectEditor : public Surface
{
    Q_OBJECT

public:
    ObjectEditor(AppModel &app, ObjectDocument &document);
    ~ObjectEditor() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void save(bool tells);
    void askToDrop();

    AppModel &m_app;
    ObjectDocument &m_document;
    QPointer<ObjectDocument> m_heldDocument; ///< which may end before this view
    Label *m_title;
    Label *m_edited;
    Button *m_revert;
    Button *m_drop;
    Button *m_apply;
    SQLEditor *m_editor;
    QWidget *m_errorArea;
    SymbolView *m_errorSymbol;
    Label *m_error;
    Label *m_footer;
    bool m_isTelling = false;
};

} // namespace tovra
