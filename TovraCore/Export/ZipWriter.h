#pragma once

#include "TovraCore/Platform/Files.h"

#include <QByteArrayList>
#include <QDateTime>

namespace tovra {

namespace CRC32 {

/// The checksum that ZIP uses. Pass the checksum so far to continue it.
quint32 checksum(QByteArrayView bytes, quint32 previous = 0);

} // namespace CRC32

/// Writes a ZIP archive of uncompressed entries.
class ZipWriter
{
public:
    struct DOSTimestamp
    {
        quint16 time = 0;
        quint16 date = 0;
    };

    explicit ZipWriter(Files::Sink sink) : m_sink(std::move(sink)) {}

    /// The content is the pieces in a row. Throws, having written nothing of it, when the format can't hold it.
    void add(const QString &name, const QByteArrayList &content);
    void finish();

    /// Throws unless an archive can be that large.
    static void requireSize(qint64 bytes);
    static DOSTimestamp dosTimestamp(const QDateTime &time);

private:
    Files::Sink m_sink;
    qint64 m_offset = 0;
    QByteArray m_centralDirectory;
    quint16 m_entryCount = 0;
};

} // namespace tovra
