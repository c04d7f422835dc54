#include "TovraCore/Server/QueryResult.h"

#include "TovraCore/Base/Error.h"

#include <cstring>

namespace tovra {

QString field(const TextRow &row, size_t index)
{
    return index < row.size() ? row[index].value_or(QString()) : QString();
}

/// A row is stored as the offset of each value's end, followed by the values. Rows lie in blocks that never
/// grow, so that a large result is not copied, and held twice, as it arrives.
struct QueryResult::Rows
{
    struct Place
    {
        quint32 block;
        quint32 offset;
    };

    static constexpr quint32 nullFlag = 0x8000'0000;

    char *addRow(size_t size)
    {
        if (blocks.empty() || blocks.back().size() + size > blocks.back().capacity()) {
            const size_t usual = size_t(512) << std::min<size_t>(blocks.size(), 9);
            blocks.emplace_back().reserve(std::max(size, usual));
        }
        std::vector<char> &block = blocks.back();
        places.push_back({quint32(blocks.size() - 1), quint32(block.size())});
        block.resize(block.size() + size);
        return block.data() + places.back().offset;
    }

    CellView value(size_t row, size_t column) const
    {
        const char *start = blocks[places[row].block].data() + places[row].offset;
        const auto endOf = [start](size_t index) {
            quint32 end;
            std::memcpy(&end, start + index * sizeof end, sizeof end);
            return end;
        };
        if (endOf(column) & nullFlag)
            return std::nullopt;
        const size_t begin = column == 0 ? width * sizeof(quint32) : endOf(column - 1) & ~nullFlag;
        return QByteArrayView(start + begin, start + endOf(column));
    }

    size_t width = 0;
    std::vector<std::vector<char>> blocks;
    std::vector<Place> places;
};

QueryResult QueryResult::fromText(const QStringList &columnNames, const std::vector<TextRow> &rows)
{
    QueryResult result;
    for (const QString &name : columnNames)
        result.columns.push_back({.name = name});
    for (const TextRow &row : rows) {
        std::vector<Cell> cells;
        std::ranges::transform(row, std::back_inserter(cells), Cell::fromText);
        cells.resize(result.columns.size());
        std::vector<CellView> views;
        std::ranges::transform(cells, std::back_inserter(views), &Cell::view);
        result.appendRow(views);
    }
    return result;
}

qsizetype QueryResult::rowCount() const
{
    return m_rows ? qsizetype(m_rows->places.size()) : 0;
}

QStringList QueryResult::columnNames() const
{
    QStringList names;
    for (const Column &column : columns)
        names << column.name;
    return names;
}

std::optional<qsizetype> QueryResult::columnIndex(const QString &name) const
{
    for (qsizetype index = 0; index < columnCount(); ++index) {
        if (columns[index].name.compare(name, Qt::CaseInsensitive) == 0)
            return index;
    }
    return std::nullopt;
}

CellView QueryResult::bytes(qsizetype row, qsizetype column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || size_t(column) >= m_rows->width)
        return std::nullopt;
    return m_rows->value(row, column);
}

Cell QueryResult::cell(qsizetype row, qsizetype column) const
{
    const CellView value = bytes(row, column);
    return {value ? std::optional(value->toByteArray()) : std::nullopt, columns.at(column).type};
}

std::optional<QString> QueryResult::text(qsizetype row, qsizetype column) const
{
    const CellView value = bytes(row, column);
    return value ? std::optional(QString::fromUtf8(*value)) : std::nullopt;
}

std::optional<QString> QueryResult::displayText(qsizetype row, qsizetype column) const
{
    const CellView value = bytes(row, column);
    return value ? std::optional(tovra::displayText(*value, columns.at(column).type)) : std::nullopt;
}

std::vector<TextRow> QueryResult::textRows() const
{
    std::vector<TextRow> rows(rowCount());
    for (qsizetype row = 0; row < rowCount(); ++row) {
        rows[row].reserve(columns.size());
        for (qsizetype column = 0; column < columnCount(); ++column)
            rows[row].push_back(text(row, column));
    }
    return rows;
}

void QueryResult::appendRow(RowView row)
{
    if (m_rows.use_count() != 1)
        m_rows = std::make_shared<Rows>(m_rows ? *m_rows : Rows{.width = row.size()});
    if (row.size() != m_rows->width)
        throw Error("A row has the wrong number of values.");

    size_t end = row.size() * sizeof(quint32), size = end;
    for (const CellView &value : row)
        size += value ? value->size() : 0;
    if (size >= Rows::nullFlag)
        throw Error("A row is too large.");

    char *start = m_rows->addRow(size);
    for (size_t column = 0; column < row.size(); ++column) {
        if (row[column]) {
            std::copy_n(row[column]->data(), row[column]->size(), start + end);
            end += row[column]->size();
        }
        const quint32 marked = quint32(end) | (row[column] ? 0 : Rows::nullFlag);
        std::memcpy(start + column * sizeof marked, &marked, sizeof marked);
    }
}

} // namespace tovra
