#include "Tovra/Model/SidebarList.h"

namespace tovra {

namespace {

QString collapseKey(const SidebarList::Section &section)
{
    return section.kind ? rawValue(*section.kind) : "table";
}

QStringList collapsedKeys()
{
    return Settings::shared().get(SidebarList::collapsedSetting).split(',', Qt::SkipEmptyParts);
}

} // namespace

template <class Entry>
void SidebarList::addSection(std::optional<ObjectKind> kind, const std::vector<Entry> &entries, auto belongs)
{
    std::vector<Row> rows;
    for (const Entry &entry : entries) {
        if (belongs(entry) && entry.name.contains(m_filter, Qt::CaseInsensitive))
            rows.emplace_back(&entry);
    }
    if (rows.empty() && kind)
        return;

    Section section{kind, int(rows.size())};
    section.isExpanded = !m_filter.isEmpty() || !collapsedKeys().contains(collapseKey(section));
    m_rows.emplace_back(section);
    if (rows.empty())
        rows.emplace_back(NoTables());
    if (section.isExpanded)
        m_rows.insert(m_rows.end(), rows.begin(), rows.end());
}

SidebarList::SidebarList(SchemaCatalog catalog, std::vector<DBObject> objects, QString filter)
    : m_catalog(std::move(catalog)), m_objects(std::move(objects)), m_filter(std::move(filter))
{
    addSection(std::nullopt, m_catalog.tables(), std::not_fn(&TableInfo::isView));
    for (const ObjectKind kind : allCases<ObjectKind>()) {
        if (kind == ObjectKind::view)
            addSection(kind, m_catalog.tables(), std::mem_fn(&TableInfo::isView));
        else
            addSection(kind, m_objects, [kind](const DBObject &object) { return object.kind == kind; });
    }
}

QString SidebarList::noTablesText() const
{
    if (!m_filter.isEmpty())
        return "No match for “" + m_filter + "”.";
    const QString &schema = m_catalog.currentSchema;
    return "No tables in " + (schema.isEmpty() ? "this database" : schema) + " yet.";
}

int SidebarList::rowOf(const WorkspaceTab &tab) const
{
    const auto found = std::ranges::find_if(m_rows, [&](const Row &row) {
        if (const auto *table = std::get_if<const TableInfo *>(&row))
            return tab.kind == WorkspaceTab::Kind::table && tab.name == (*table)->name
                   && tab.schema == (*table)->schema;
        const auto *object = std::get_if<const DBObject *>(&row);
        return object && tab == WorkspaceTab::object((*object)->kind, (*object)->schema, (*object)->name);
    });
    return found == m_rows.end() ? -1 : int(found - m_rows.begin());
}

void SidebarList::setExpanded(const Section &section, bool expanded)
{
    QStringList keys = collapsedKeys();
    keys.removeAll(collapseKey(section));
    if (!expanded)
        keys << collapseKey(section);
    keys.sort();
    keys.removeDuplicates();
    Settings::shared().set(collapsedSetting, keys.join(','));
}

} // namespace tovra
