#pragma once

#include "Tovra/Model/WorkspaceTab.h"
#include "TovraCore/Catalog/SchemaCatalog.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/Schema/DBObject.h"

#include <variant>

namespace tovra {

/// The rows of the sidebar at one moment: what a database holds, in sections, filtered by name.
/// It shares the catalog's tables, so it stays valid whatever the session loads next.
class SidebarList
{
public:
    /// The objects of one kind; without a kind, the tables.
    struct Section
    {
        std::optional<ObjectKind> kind;
        int count = 0; ///< of those that pass the filter
        bool isExpanded = true;

        QString title() const { return kind ? enumCase(*kind).plural : "Tables"; }
    };
    /// Stands where the tables would when there are none to show.
    struct NoTables
    {};
    using Row = std::variant<Section, NoTables, const TableInfo *, const DBObject *>;

    /// Lists the catalog's current database. A filter opens every section.
    SidebarList(SchemaCatalog catalog, std::vector<DBObject> objects, QString filter);
    Q_DISABLE_COPY_MOVE(SidebarList)

    const std::vector<Row> &rows() const { return m_rows; }
    const QString &filter() const { return m_filter; }
    /// Whether the database holds nothing at all, whatever the filter.
    bool isEmpty() const { return m_catalog.tables().empty() && m_objects.empty(); }
    QString noTablesText() const;
    /// The row that stands for the tab, or -1.
    int rowOf(const WorkspaceTab &tab) const;

    /// Which sections are collapsed is one setting for all connections. A list reads it when it is made.
    static inline constexpr SettingKey<QString> collapsedSetting{"sidebar.collapsed", "trigger,event"};
    static void setExpanded(const Section &section, bool expanded);

private:
    template <class Entry>
    void addSection(std::optional<ObjectKind> kind, const std::vector<Entry> &entries, auto belongs);

    const SchemaCatalog m_catalog;
    const std::vector<DBObject> m_objects;
    const QString m_filter;
    std::vector<Row> m_rows;
};

} // namespace tovra
