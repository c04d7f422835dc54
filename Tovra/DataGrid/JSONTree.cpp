#include "Tovra/DataGrid/JSONTree.h"

#include "Tovra/Kit/Kit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

namespace tovra {

namespace {

struct Look
{
    const char *name;
    QColor (*ink)();
};

Look lookOf(JSONNode::Kind kind)
{
    static constexpr Look looks[] = {{"object", Palette::secondary}, {"array", Palette::secondary},
                                     {"string", Palette::success},   {"number", Palette::warning},
                                     {"boolean", Palette::keyword},  {"null", Palette::secondary}};
    return looks[int(kind)];
}

} // namespace

class JSONTree::Delegate : public RowDelegate
{
public:
    explicit Delegate(JSONTree &tree)
        : RowDelegate(&tree, [&tree](const QModelIndex &index) { return tree.row(index.row()); }), m_tree(tree)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ListRow().paint(*painter, option.rect, option.state & QStyle::State_Selected,
                        option.state & QStyle::State_MouseOver);
        const Line &line = m_tree.m_lines.at(index.row());
        const ListRow row = m_tree.rowOf(line);
        QRect area = option.rect.adjusted(12 + line.depth * scaled(16), 0, -16, 0);
        if (row.expanded) {
            Symbols::paint(*painter, *row.expanded ? "chevron.down" : "chevron.right",
                           {area.x(), area.y(), scaled(12), area.height()}, Palette::secondary(), scaled(9));
        }
        area.adjust(scaled(18), 0, 0, 0);
        area.adjust(0, 0,
                    -12
                        - Painting::text(*painter, area, row.trailing, Font::kStyle(TextStyle::caption),
                                         Palette::tertiary(), Qt::AlignRight),
                    0);
        const auto font = [](QFont::Weight weight) { return Font::k(12, weight, Font::Design::monospaced); };
        if (const int width = Painting::text(*painter, area, row.title, font(QFont::Medium), Palette::text()))
            area.adjust(width + 10, 0, 0, 0);
        Painting::text(*painter, area, row.detail, font(QFont::Normal), lookOf(line.node->kind).ink());
    }

private:
    const JSONTree &m_tree;
};

JSONTree::JSONTree()
{
    named(this, "jsonTree", "JSON tree");
    setUniformItemSizes(true);
    setItemDelegate(new Delegate(*this));
    connect(this, &RowList::chosen, this, [this](int line) { setOpen(line, !m_open.contains(m_lines[line].node)); });
    addFocusShortcut(this, "⌘C", [this] {
        if (currentRow() >= 0)
            QGuiApplication::clipboard()->setText(m_lines[currentRow()].node->display);
    });
}

void JSONTree::setRoot(JSONNode root)
{
    m_root = std::move(root);
    m_open.clear();
    showLines();
}

void JSONTree::addLines(const JSONNode &parent, int depth)
{
    for (const JSONNode &node : parent.children) {
        m_lines.push_back({&node, depth});
        if (m_open.contains(&node))
            addLines(node, depth + 1);
    }
}

void JSONTree::showLines()
{
    m_lines.clear();
    if (m_root.isContainer())
        addLines(m_root, 0);
    else
        m_lines.push_back({&m_root, 0});
    setRows(int(m_lines.size()), [this](int line) { return rowOf(m_lines.at(line)); });
}

ListRow JSONTree::rowOf(const Line &line) const
{
    const JSONNode &node = *line.node;
    return {.title = node.key,
            .detail = node.kind == JSONNode::Kind::string ? '"' + node.display + '"' : node.display,
            .trailing = lookOf(node.kind).name,
            .expanded = node.children.empty() ? std::nullopt : std::optional(m_open.contains(&node)),
            .toolTip = node.display.left(2000)};
}

void JSONTree::setOpen(int line, bool open)
{
    if (open)
        m_open.insert(m_lines[line].node);
    else
        m_open.erase(m_lines[line].node);
    showLines();
    setCurrentRow(line);
}

void JSONTree::keyPressEvent(QKeyEvent *event)
{
    if (currentRow() >= 0 && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right))
        setOpen(currentRow(), event->key() == Qt::Key_Right);
    else
        RowList::keyPressEvent(event);
}

} // namespace tovra
