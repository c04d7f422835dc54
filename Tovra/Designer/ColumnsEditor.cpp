#include "Tovra/Designer/DesignEditors.h"
#include "Tovra/Designer/DesignList.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/Assign.h"

namespace tovra {

namespace {

enum Cell { name, type, nullable, autoIncrement, defaultValue, comment };

using Kind = ColumnDefault::Kind;

QString kindLabel(const ColumnDefault &value)
{
    switch (value.kind) {
    case Kind::value:
        return "=";
    case Kind::expression:
        return "ƒ";
    case Kind::null:
        return "NULL";
    case Kind::none:
        break;
    }
    return "None";
}

class ColumnRows : public DesignRows
{
public:
    explicit ColumnRows(DesignState &state)
        : DesignRows(state, {{"Name", CellKind::monoText, 160},
                             {"Type", CellKind::type, 170},
                             {"Null", CellKind::check, 44},
                             {"A_I", CellKind::check, 44},
                             {"Default", CellKind::defaultValue, 220},
                             {"Comment", CellKind::text, 0}})
    {}

    const std::vector<ColumnDef> &columns() const { return state().design().columns; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(columns().size()); }

    QString text(int row, int cell) const override
    {
        const ColumnDef &column = columns()[size_t(row)];
        switch (cell) {
        case name:
            return column.name;
        case type:
            return column.type;
        case defaultValue: {
            const bool hasText =
                column.defaultValue.kind == Kind::value || column.defaultValue.kind == Kind::expression;
            return kindLabel(column.defaultValue) + '\n' + (hasText ? column.defaultValue.text : QString()) + '\n'
                   + column.onUpdate;
        }
        case comment:
            return column.comment;
        default:
            return {};
        }
    }

    void edit(int row, const std::function<bool(ColumnDef &)> &change)
    {
        state().editDesign([&](TableDesign &design) { return change(design.columns[size_t(row)]); });
    }

    void setText(int row, int cell, const QString &text) override
    {
        edit(row, [&](ColumnDef &column) {
            switch (cell) {
            case name:
                return assign(column.name, text);
            case type:
                return assign(column.type, text);
            case defaultValue: {
                const Kind kind = column.defaultValue.kind == Kind::expression ? Kind::expression : Kind::value;
                return assign(column.defaultValue, {kind, text});
            }
            case comment:
                return assign(column.comment, text);
            default:
                return false;
            }
        });
    }

    bool isChecked(int row, int cell) const override
    {
        const ColumnDef &column = columns()[size_t(row)];
        return cell == nullable ? column.nullable : column.autoIncrement;
    }

    void setChecked(int row, int cell, bool checked) override
    {
        edit(row, [&](ColumnDef &column) {
            return assign(cell == nullable ? column.nullable : column.autoIncrement, checked);
        });
    }

    Choices choices(int row, int cell) const override
    {
        const ColumnDef &column = columns()[size_t(row)];
        if (cell == type)
            return {ColumnDef::commonTypes(), column.type};
        static const QStringList kinds{"None", "NULL", "Value", "Expression"};
        const QString current = kinds[int(column.defaultValue.kind)];
        return {kinds
                    + QStringList{"-", column.onUpdate.isEmpty() ? "ON UPDATE CURRENT_TIMESTAMP" : "Remove ON UPDATE"},
                current};
    }

    void choose(int row, int cell, const QString &item) override
    {
        if (cell == type) {
            setText(row, cell, item); // the whole type, whatever was typed before
            return;
        }
        edit(row, [&](ColumnDef &column) {
            const QString text = column.defaultValue.kind == Kind::value || column.defaultValue.kind == Kind::expression
                                     ? column.defaultValue.text
                                     : QString();
            if (item == "None")
                return assign(column.defaultValue, {});
            if (item == "NULL")
                return assign(column.defaultValue, {Kind::null});
            if (item == "Value")
                return assign(column.defaultValue, {Kind::value, text});
            if (item == "Expression")
                return assign(column.defaultValue, {Kind::expression, text.isEmpty() ? "CURRENT_TIMESTAMP" : text});
            return assign(column.onUpdate, column.onUpdate.isEmpty() ? "CURRENT_TIMESTAMP" : "");
        });
        emit dataChanged(index(row, defaultValue), index(row, defaultValue));
    }

    std::optional<std::pair<QColor, QString>> dot(int row) const override
    {
        const ColumnDef &column = columns()[size_t(row)];
        if (!column.originalName)
            return std::pair(Palette::success(), QString("New column"));
        if (*column.originalName != column.name)
            return std::pair(Palette::warning(), "Renamed from " + *column.originalName);
        return std::nullopt;
    }

    void insert(int row, ColumnDef column)
    {
        beginInsertRows({}, row, row);
        state().editDesign([&](TableDesign &design) {
            design.columns.insert(design.columns.begin() + row, std::move(column));
            return true;
        });
        endInsertRows();
    }

    void removeRowAt(int row) override
    {
        beginRemoveRows({}, row, row);
        state().editDesign([&](TableDesign &design) {
            design.columns.erase(design.columns.begin() + row);
            return true;
        });
        endRemoveRows();
    }

    bool moveRows(const QModelIndex &, int from, int count, const QModelIndex &, int to) override
    {
        if (count != 1 || !beginMoveRows({}, from, from, {}, to))
            return false;
        state().editDesign([&](TableDesign &design) {
            auto &columns = design.columns;
            ColumnDef moved = std::move(columns[size_t(from)]);
            columns.erase(columns.begin() + from);
            columns.insert(columns.begin() + (to > from ? to - 1 : to), std::move(moved));
            return true;
        });
        endMoveRows();
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return DesignRows::flags(index) | (index.isValid() ? Qt::ItemFlags() : Qt::ItemIsDropEnabled);
    }
};

} // namespace

ColumnsEditor::ColumnsEditor(DesignState &state)
    : m_state(state), m_list(named(new DesignList(new ColumnRows(state), true), "columns")),
      m_remove(new Button("Remove", Button::Role::plain, "minus"))
{
    m_remove->small()->onClick([this] { removeSelected(); });
    auto *add = (new Button("Add Column", Button::Role::plain, "plus"))->small()->onClick([this] { this->add(); });
    bindAddKey(m_list, add, "Add a column");
    m_remove->setEnabled(false);
    connect(m_list, &DesignList::selectedRowChanged, this, [this](int row) {
        if (row >= 0)
            m_selection = m_state.design().columns[size_t(row)].id;
        m_remove->setEnabled(m_selection.has_value());
    });
    Column{
        grow(m_list),
        new Hairline,
        Row{
            add,
            m_remove,
            stretch,
            new Label("Drag rows to reorder", TextStyle::caption, Palette::tertiary),
        }
            .margins(8)
            .widget(),
    }
        .spacing(0)
        .attachTo(this);
}

void ColumnsEditor::add()
{
    const auto &columns = m_state.design().columns;
    qsizetype number = std::ssize(columns) + 1;
    while (std::ranges::any_of(
        columns, [&](const ColumnDef &column) { return column.name == "column_" + QString::number(number); }))
        ++number;
    ColumnDef column{.name = "column_" + QString::number(number), .type = "varchar(255)"};
    const auto selected = m_selection ? std::ranges::find(columns, *m_selection, &ColumnDef::id) : columns.end();
    const int row = selected == columns.end() ? int(columns.size()) : int(selected - columns.begin()) + 1;
    m_selection = column.id;
    static_cast<ColumnRows *>(m_list->rows())->insert(row, std::move(column));
    m_list->selectRow(row);
    m_remove->setEnabled(true);
}

void ColumnsEditor::removeSelected()
{
    if (!m_selection)
        return;
    const auto &columns = m_state.design().columns;
    const auto selected = std::ranges::find(columns, *m_selection, &ColumnDef::id);
    if (selected == columns.end())
        return;
    // The selection stays with the column that is gone: a second press removes nothing more.
    const QUuid removed = *m_selection;
    m_list->rows()->removeRowAt(int(selected - columns.begin()));
    m_list->clearSelection();
    m_selection = removed;
    m_remove->setEnabled(true);
}

} // namespace tovra
