#pragma once

#include "Tovra/Kit/RowList.h"
#include "TovraCore/Data/JSONNode.h"

#include <set>

namespace tovra {

/// A JSON value as an outline. A click, Return or the arrow keys open and close a node; ⌘C copies its value.
class JSONTree : public RowList
{
    Q_OBJECT

public:
    JSONTree();

    /// Starts with every node closed.
    void setRoot(JSONNode root);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Delegate;

    struct Line
    {
        const JSONNode *node;
        int depth;
    };

    void addLines(const JSONNode &parent, int depth);
    void showLines();
    void setOpen(int line, bool open);
    ListRow rowOf(const Line &line) const;

    JSONNode m_root;
    std::set<const JSONNode *> m_open;
    std::vector<Line> m_lines;
};

} // namespace tovra
