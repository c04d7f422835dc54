#pragma once

#include "Tovra/Editor/ScriptBuffer.h"
#include "Tovra/Kit/Fields.h"
#include "Tovra/Kit/Surface.h"

#include <QTimer>

namespace tovra {

class Button;
class Label;
class SQLTextView;

/// Finds text in a view as it is typed, and replaces it. It is hidden until it is asked for, and Escape hides it again.
class FindBar : public Surface
{
    Q_OBJECT

public:
    explicit FindBar(SQLTextView &view);

    void perform(FindTarget::Action action);
    void dismiss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Direction { forward, backward };

    Qt::CaseSensitivity sensitivity() const;
    bool isOnMatch() const;
    void open(bool withReplace);
    void takeSelection();
    void search();
    void step(Direction direction);
    void selectMatch(qsizetype from, Direction direction);
    void showCount();
    void replaceOne();
    void replaceAll();

    SQLTextView &m_view;
    SearchField *m_find;
    Button *m_matchCase;
    Label *m_count;
    TextField *m_replacement;
    Button *m_showsReplace;
    QWidget *m_replaceRow;
    QTimer m_recount;
};

} // namespace tovra
