#pragma once

#include "TovraCore/Export/Exporter.h"

namespace tovra {

/// Turns rows into the bytes of one export format as they arrive.
class FormatWriter
{
public:
    using Columns = std::vector<QueryResult::Column>;

    static std::unique_ptr<FormatWriter> make(ExportFormat format, const Exporter &options, const Columns &columns,
                                              const Files::Sink &sink);
    virtual ~FormatWriter() = default;

    virtual void add(RowView row) = 0;
    /// Writes the rest, and notes in `summary` what the format couldn't hold.
    virtual void finish(ExportSummary &summary) = 0;

    /// `wholeText` as UTF-8: a view of the bytes themselves, or of `storage`.
    static QByteArrayView text(QByteArrayView bytes, ValueType type, QByteArray &storage);
};

} // namespace tovra
