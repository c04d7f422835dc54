#include "TovraCore/Schema/ERDLayout.h"

#include <cmath>
#include <map>
#include <set>

namespace tovra::ERDLayout {

namespace {

constexpr double cardPadding = 5;

/// Works on lower-case names.
class Arrangement
{
public:
    Arrangement(const ERDModel &model, WidthOf width) : m_width(std::move(width))
    {
        for (const TableInfo &table : model.tables)
            m_tables.emplace(table.name.toLower(), &table);
        for (const ERDModel::Edge &edge : model.edges) {
            const QString from = edge.from.toLower(), to = edge.to.toLower();
            if (from != to && m_tables.contains(from) && m_tables.contains(to)) {
                m_neighbours[from].insert(to);
                m_neighbours[to].insert(from);
            }
        }
    }

    QHash<QString, QPointF> positions()
    {
        for (const Names &group : groups())
            placeGroup(group);
        placeUnlinked();
        return m_positions;
    }

private:
    using Names = std::set<QString>;

    /// The tables that can be reached from `start`, by their distance from it.
    std::vector<Names> rings(const QString &start) const
    {
        std::vector<Names> rings;
        Names seen{start};
        for (Names ring{start}; !ring.empty();) {
            for (const QString &name : rings.emplace_back(std::exchange(ring, {}))) {
                for (const QString &neighbour : m_neighbours.at(name)) {
                    if (seen.insert(neighbour).second)
                        ring.insert(neighbour);
                }
            }
        }
        return rings;
    }

    /// The largest first.
    std::vector<Names> groups() const
    {
        std::vector<Names> groups;
        Names grouped;
        for (const auto &[name, neighbours] : m_neighbours) {
            if (grouped.contains(name))
                continue;
            Names &group = groups.emplace_back();
            for (Names &ring : rings(name))
                group.merge(ring);
            grouped.insert(group.begin(), group.end());
        }
        std::ranges::stable_sort(groups, std::greater(), &Names::size);
        return groups;
    }

    double width(const QString &name) const { return m_width ? m_width(*m_tables.at(name)) : cardWidth; }

    /// Returns where a card below it would start.
    double place(const QString &name, QPointF corner)
    {
        const TableInfo &table = *m_tables.at(name);
        m_positions[table.name] = corner;
        return corner.y() + height(table) + gapY;
    }

    void placeGroup(const Names &group)
    {
        const QString centre =
            *std::ranges::max_element(group, {}, [this](const QString &name) { return m_neighbours.at(name).size(); });
        double x = 0, bottom = m_top;
        for (const Names &ring : rings(centre)) {
            double y = m_top, widest = 0;
            for (const QString &name : ring) {
                y = place(name, {x, y});
                widest = std::max(widest, width(name));
            }
            bottom = std::max(bottom, y);
            x += widest + gapX;
        }
        m_top = bottom + 2 * gapY;
    }

    void placeUnlinked()
    {
        const int perRow = std::max(3, int(std::ceil(std::sqrt(m_tables.size() - m_neighbours.size()))));
        double step = cardWidth;
        for (const auto &[name, table] : m_tables) {
            if (!m_neighbours.contains(name))
                step = std::max(step, width(name));
        }
        step += gapX;
        int column = 0;
        double bottom = m_top;
        for (const auto &[name, table] : m_tables) {
            if (m_neighbours.contains(name))
                continue;
            bottom = std::max(bottom, place(name, {column * step, m_top}));
            if (++column == perRow) {
                column = 0;
                m_top = bottom;
            }
        }
    }

    WidthOf m_width;
    std::map<QString, const TableInfo *> m_tables;
    std::map<QString, Names> m_neighbours;
    QHash<QString, QPointF> m_positions;
    double m_top = 0;
};

} // namespace

double height(const TableInfo &table)
{
    const auto rows = std::clamp<size_t>(table.columns.size(), 1, maxRows + 1);
    return headerHeight + double(rows) * rowHeight + 2 * cardPadding;
}

QHash<QString, QPointF> layout(const ERDModel &model, const WidthOf &width)
{
    return Arrangement(model, width).positions();
}

} // namespace tovra::ERDLayout
