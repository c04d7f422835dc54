#pragma once

#include "TovraCore/Catalog/TableInfo.h"
#include "TovraCore/Data/DataCompare.h"

#include <array>
#include <deque>
#include <span>
#include <string_view>

namespace tovra {

/// A key and a digest for each row of one table, held compactly. The server does the hashing.
class Fingerprints
{
public:
    struct Request
    {
        QString table;
        std::vector<ColumnInfo> key;
        std::vector<ColumnInfo> compared;
        qint64 rowLimit = DataCompare::maxRows;
    };

    /// Throws TovraError::preflight when the table has more rows than the limit. Blocks.
    static Fingerprints read(const DataCompare::Side &side, const Request &request, std::stop_token stop,
                             const DataCompare::Progress &progress);

    /// Fills in the counts and the three lists, unsorted.
    static void compare(const Fingerprints &source, const Fingerprints &target, TableDataDiff &diff);

private:
    struct Row
    {
        size_t keyStart;
        size_t keyLength;
        std::array<char, 40> digest;
    };

    void add(std::span<const CellView> values);
    std::string_view packedKey(const Row &row) const { return {m_keys.data() + row.keyStart, row.keyLength}; }
    TableDataDiff::Key key(const Row &row) const;

    std::vector<ValueType> m_keyTypes;
    std::string m_keys; ///< each value after its length
    std::deque<Row> m_rows;
};

} // namespace tovra
