#include "TovraCore/Export/ZipWriter.h"

#include "TovraCore/Base/Error.h"

#include <QtEndian>

namespace tovra {

namespace {

constexpr auto crcTable = [] {
    std::array<quint32, 256> table{};
    for (quint32 index = 0; index < table.size(); ++index) {
        quint32 value = index;
        for (int bit = 0; bit < 8; ++bit)
            value = (value >> 1) ^ (value & 1 ? 0xEDB88320 : 0);
        table[index] = value;
    }
    return table;
}();

constexpr quint16 version = 20;
constexpr quint16 nameIsUTF8 = 0x0800;
constexpr quint16 zero16 = 0;
constexpr qint64 localHeaderSize = 30, centralHeaderSize = 46, endRecordSize = 22;

template <class... Fields>
QByteArray littleEndian(Fields... fields)
{
    QByteArray bytes;
    const auto append = [&](auto field) {
        bytes.resize(bytes.size() + qsizetype(sizeof field));
        qToLittleEndian(field, bytes.end() - sizeof field);
    };
    (append(fields), ...);
    return bytes;
}

} // namespace

quint32 CRC32::checksum(QByteArrayView bytes, quint32 previous)
{
    quint32 crc = ~previous;
    for (const uchar byte : bytes)
        crc = crcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void ZipWriter::add(const QString &name, const QByteArrayList &content)
{
    const QByteArray utf8 = name.toUtf8();
    if (utf8.size() > 0xFFFF || m_entryCount == 0xFFFF)
        throw Error("A ZIP archive can't hold this entry.");
    qint64 size = 0;
    for (const QByteArray &piece : content)
        size += piece.size();
    const qint64 end = m_offset + localHeaderSize + utf8.size() + size;
    requireSize(end + m_centralDirectory.size() + centralHeaderSize + utf8.size() + endRecordSize);

    quint32 crc = 0;
    for (const QByteArray &piece : content)
        crc = CRC32::checksum(piece, crc);
    const auto [time, date] = dosTimestamp(QDateTime::currentDateTime());
    const QByteArray description = littleEndian(version, nameIsUTF8, zero16, time, date, crc, quint32(size),
                                                quint32(size), quint16(utf8.size()), zero16);

    m_sink(littleEndian(0x04034B50u) + description + utf8);
    for (const QByteArray &piece : content)
        m_sink(piece);
    m_centralDirectory += littleEndian(0x02014B50u, version) + description
                          + littleEndian(zero16, zero16, zero16, 0u, quint32(m_offset)) + utf8;
    m_offset = end;
    ++m_entryCount;
}

void ZipWriter::finish()
{
    m_sink(m_centralDirectory
           + littleEndian(0x06054B50u, zero16, zero16, m_entryCount, m_entryCount, quint32(m_centralDirectory.size()),
                          quint32(m_offset), zero16));
}

void ZipWriter::requireSize(qint64 bytes)
{
    if (bytes >= 0xFFFF'FFFF)
        throw Error("The file would be larger than the 4 GiB that its format allows.");
}

ZipWriter::DOSTimestamp ZipWriter::dosTimestamp(const QDateTime &time)
{
    const QDate day = time.toLocalTime().date();
    const QTime clock = time.toLocalTime().time();
    return {quint16(clock.hour() * 2048 + clock.minute() * 32 + clock.second() / 2),
            quint16(std::clamp(day.year() - 1980, 0, 127) * 512 + day.month() * 32 + day.day())};
}

} // namespace tovra
