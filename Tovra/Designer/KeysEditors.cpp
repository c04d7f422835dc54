#include "Tovra/Designer/DesignEditors.h"
#include "Tovra/Designer/DesignList.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Model/ConnectionSession.h"

namespace tovra {

namespace {

QStringList columnNames(const TableDesign &design)
{
    QStringList names;
    for (const ColumnDef &column : design.columns)
        names << column.name;
    return names;
}

/// The tables of the design's own database that a key may point at, in the catalog's order.
std::vector<const TableInfo *> targets(const DesignState &state)
{
    std::vector<const TableInfo *> tables;
    for (const TableInfo &table : state.session().catalog().tables(state.schema())) {
        if (table.isBaseTable())
            tables.push_back(&table);
    }
    return tables;
}

// Indexes

enum IndexCell { indexName, indexKind, indexColumns, indexRemove };

class IndexRows : public DesignRows
{
public:
    explicit IndexRows(DesignState &state)
        : DesignRows(state, {{"Name", CellKind::monoText, 180},
                             {"Kind", CellKind::menu, 120},
                             {"Columns", CellKind::chips, 0},
                             {"", CellKind::remove, 36}})
    {}

    const std::vector<IndexDef> &indexes() const { return state().design().indexes; }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(indexes().size()); }

    void edit(int row, const std::function<bool(IndexDef &)> &change)
    {
        state().editDesign([&](TableDesign &design) { return change(design.indexes[size_t(row)]); });
    }

    QString text(int row, int cell) const override
    {
        const IndexDef &index = indexes()[size_t(row)];
        return cell == indexName ? index.name : cell == indexKind ? rawValue(index.kind) : QString();
    }
    void setText(int row, int, const QString &text) override
    {
        edit(row, [&](IndexDef &index) { return assign(index.name, text); });
    }
    bool isEditable(int row, int cell) const override
    {
        return cell != indexName || indexes()[size_t(row)].kind != IndexDef::Kind::primary;
    }
    Choices choices(int row, int) const override
    {
        QStringList kinds;
        for (const auto kind : allCases<IndexDef::Kind>())
            kinds << rawValue(kind);
        return {kinds, rawValue(indexes()[size_t(row)].kind)};
    }
    void choose(int row, int, const QString &item) override
    {
        if (const auto kind = fromRawValue<IndexDef::Kind>(item))
            edit(row, [&](IndexDef &index) { return assign(index.kind, *kind); });
    }
    QStringList chips(int row, int) const override { return indexes()[size_t(row)].columns; }
    QStringList chipChoices(int, int) const override { return columnNames(state().design()); }
    void setChips(int row, int, const QStringList &names) override
    {
        edit(row, [&](IndexDef &index) { return assign(index.columns, names); });
    }

    void insert(int row, IndexDef index)
    {
        beginInsertRows({}, row, row);
        state().editDesign([&](TableDesign &design) {
            design.indexes.insert(design.indexes.begin() + row, std::move(index));
            return true;
        });
        endInsertRows();
    }
    void removeRowAt(int row) override
    {
        beginRemoveRows({}, row, row);
        state().editDesign([&](TableDesign &design) {
            design.indexes.erase(design.indexes.begin() + row);
            return true;
        });
        endRemoveRows();
    }
};

// Foreign keys

enum KeyCell { keyName, keyColumns, keyTable, keyRefColumns, keyDelete, keyUpdate, keyRemove };

class KeyRows : public DesignRows
{
public:
    explicit KeyRows(DesignState &state)
        : DesignRows(state, {{"Name", CellKind::monoText, 190},
                             {"Columns", CellKind::chips, 0},
                             {"References", CellKind::menu, 160},
                             {"Referenced columns", CellKind::chips, 0},
                             {"On delete", CellKind::menu, 110},
                             {"On update", CellKind::menu, 110},
                             {"", CellKind::remove, 36}})
    {}

    const std::vector<ForeignKeyDef> &keys() const { return state().design().foreignKeys; }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(keys().size()); }

    void edit(int row, const std::function<bool(ForeignKeyDef &)> &change)
    {
        state().editDesign([&](TableDesign &design) { return change(design.foreignKeys[size_t(row)]); });
    }

    QString text(int row, int cell) const override
    {
        const ForeignKeyDef &key = keys()[size_t(row)];
        return cell == keyName ? key.name : QString();
    }
    void setText(int row, int, const QString &text) override
    {
        edit(row, [&](ForeignKeyDef &key) { return assign(key.name, text); });
    }
    Choices choices(int row, int cell) const override
    {
        const ForeignKeyDef &key = keys()[size_t(row)];
        if (cell == keyTable) {
            QStringList names;
            for (const TableInfo *table : targets(state()))
                names << table->name;
            const QString shown = key.refSchema.isEmpty() || key.refSchema == state().schema()
                                      ? key.refTable
                                      : key.refSchema + '.' + key.refTable;
            return {names, shown};
        }
        return {ForeignKeyDef::actions(), cell == keyDelete ? key.onDelete : key.onUpdate};
    }
    void choose(int row, int cell, const QString &item) override
    {
        edit(row, [&](ForeignKeyDef &key) {
            if (cell == keyTable) // a table of the design's own database, whatever the key named before
                return bool(assign(key.refTable, item) | assign(key.refSchema, QString()));
            return assign(cell == keyDelete ? key.onDelete : key.onUpdate, item);
        });
    }
    QStringList chips(int row, int cell) const override
    {
        const ForeignKeyDef &key = keys()[size_t(row)];
        return cell == keyColumns ? key.columns : key.refColumns;
    }
    QStringList chipChoices(int row, int cell) const override
    {
        if (cell == keyColumns)
            return columnNames(state().design());
        const ForeignKeyDef &key = keys()[size_t(row)];
        if (!key.refSchema.isEmpty() && key.refSchema != state().schema())
            return {};
        for (const TableInfo *table : targets(state())) {
            if (table->name == key.refTable) {
                QStringList names;
                for (const ColumnInfo &column : table->columns)
                    names << column.name;
                return names;
            }
        }
        return {};
    }
    void setChips(int row, int cell, const QStringList &names) override
    {
        edit(row, [&](ForeignKeyDef &key) { return assign(cell == keyColumns ? key.columns : key.refColumns, names); });
    }

    void append(ForeignKeyDef key)
    {
        const int row = rowCount();
        beginInsertRows({}, row, row);
        state().editDesign([&](TableDesign &design) {
            design.foreignKeys.push_back(std::move(key));
            return true;
        });
        endInsertRows();
    }
    void removeRowAt(int row) override
    {
        beginRemoveRows({}, row, row);
        state().editDesign([&](TableDesign &design) {
            design.foreignKeys.erase(design.foreignKeys.begin() + row);
            return true;
        });
        endRemoveRows();
    }
};

} // namespace

IndexesEditor::IndexesEditor(DesignState &state)
    : m_state(state), m_list(named(new DesignList(new IndexRows(state)), "indexes")),
      m_addPrimary(new Button("Add Primary Key", Button::Role::plain, "key"))
{
    auto *rows = static_cast<IndexRows *>(m_list->rows());
    const auto firstColumn = [this] {
        const QStringList names = columnNames(m_state.design());
        return names.isEmpty() ? QStringList() : QStringList{names.front()};
    };
    auto *add = (new Button("Add Index", Button::Role::plain, "plus"))->small()->onClick([=, this] {
        rows->insert(rows->rowCount(),
                     {.name = "idx_" + QString::number(rows->rowCount() + 1), .columns = firstColumn()});
    });
    m_addPrimary->small()->onClick(
        [=] { rows->insert(0, {.name = "PRIMARY", .kind = IndexDef::Kind::primary, .columns = firstColumn()}); });
    bindAddKey(m_list, add, "Add an index");
    Column{grow(m_list), new Hairline, Row{add, m_addPrimary, stretch}.margins(8).widget()}.spacing(0).attachTo(this);
    connect(&state, &DesignState::changed, this, &IndexesEditor::refresh);
    refresh();
}

void IndexesEditor::refresh()
{
    m_addPrimary->setVisible(std::ranges::none_of(
        m_state.design().indexes, [](const IndexDef &index) { return index.kind == IndexDef::Kind::primary; }));
    m_list->viewport()->update();
}

ForeignKeysEditor::ForeignKeysEditor(DesignState &state)
    : m_state(state), m_list(named(new DesignList(new KeyRows(state)), "foreignKeys"))
{
    auto *add = (new Button("Add Foreign Key", Button::Role::plain, "plus"))->small()->onClick([this] { this->add(); });
    bindAddKey(m_list, add, "Add a foreign key");
    Column{grow(m_list), new Hairline, Row{add, stretch}.margins(8).widget()}.spacing(0).attachTo(this);
    if (!state.schema().isEmpty() && !state.session().catalog().isLoaded(state.schema()))
        state.session().loadTables(state.schema());
    connect(&state.session(), &ConnectionSession::catalogChanged, m_list->viewport(), qOverload<>(&QWidget::update));
}

void ForeignKeysEditor::add()
{
    const TableDesign &design = m_state.design();
    const std::vector<const TableInfo *> tables = targets(m_state);
    const auto other = std::ranges::find_if(tables, [&](const TableInfo *table) { return table->name != design.name; });
    const TableInfo *target = other != tables.end() ? *other : tables.empty() ? nullptr : tables.front();
    const QStringList names = columnNames(design);
    static_cast<KeyRows *>(m_list->rows())
        ->append({
            .name = "fk_" + design.name + '_' + QString::number(design.foreignKeys.size() + 1),
            .columns = names.isEmpty() ? QStringList() : QStringList{names.front()},
            .refTable = target ? target->name : QString(),
            .refColumns = target ? target->primaryKey() : QStringList(),
        });
}

} // namespace tovra
