#pragma once

#include "TovraCore/Base/JSON.h"
#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/TovraPaths.h"

#include <QFileInfo>

namespace tovra {

/// What the JSON file at `path` holds, or nothing when it is missing. A file that exists and can't be read or
/// decoded throws "<path> can't be read: <reason>". Blocks.
template <class Value>
std::optional<Value> readJSONFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    try {
        return JSON::decode<Value>(JSON::parse(Files::read(path)));
    } catch (const Error &error) {
        // The file system's reason names the path itself.
        throw Error(path + " can't be read: " + QString(error.message()).remove("Couldn't read " + path + ": "));
    }
}

/// What this process knows to be whole: files that it read through or wrote, as long as they stay as they were then.
/// Safe on any thread.
namespace WholeFiles {

/// What tells one state of a file from another, taken before reading it; nothing when it is missing.
struct Signature
{
    qint64 file = 0;
    qint64 size = 0;
    qint64 modified = 0;
    qint64 changed = 0;

    bool operator==(const Signature &) const = default;
};

std::optional<Signature> signature(const QString &path);
/// After a read through, with the signature taken before it, or after a write.
void remember(const QString &path, const std::optional<Signature> &signature);
/// Whether the file at `path` is one that was remembered, unchanged since.
bool isKnown(const QString &path);

} // namespace WholeFiles

/// A file that holds one JSON array of records, read whole and written a piece at a time. Blocks; safe on any
/// thread.
template <class Record>
class JSONFile
{
public:
    explicit JSONFile(QString path) : m_path(std::move(path)) {}

    const QString &path() const { return m_path; }

    /// Empty when the file is missing or unreadable, or any record in it is damaged.
    std::vector<Record> load() const { return read().value_or(std::vector<Record>()); }

    /// Empty only when the file is missing. A file that exists and can't be read, or holds a damaged record, throws
    /// "<path> can't be read: <reason>".
    std::vector<Record> loadExisting() const
    {
        const auto before = WholeFiles::signature(m_path);
        std::vector<Record> records = readJSONFile<std::vector<Record>>(m_path).value_or(std::vector<Record>());
        WholeFiles::remember(m_path, before);
        return records;
    }

    /// Replaces the file atomically, or throws. A file that `load` cannot read is set aside first, so that
    /// what it holds can still be rescued by hand. Only a file that this process neither read through nor wrote,
    /// or that changed since, is read to find that out.
    void save(const std::vector<Record> &records) const
    {
        TovraPaths::ensure();
        if (QFileInfo::exists(m_path) && !WholeFiles::isKnown(m_path) && !read())
            Files::setAside(m_path);
        Files::streamAtomically(
            m_path, [&](const Files::Sink &write) { JSON::writeList(write, records); }, Files::Access::owner);
        WholeFiles::remember(m_path, WholeFiles::signature(m_path));
    }

private:
    std::optional<std::vector<Record>> read() const
    {
        // Most files are missing until first saved, and a throw would cost more than this look.
        const auto before = WholeFiles::signature(m_path);
        if (!before)
            return std::nullopt;
        try {
            auto records = JSON::decode<std::vector<Record>>(JSON::parse(Files::read(m_path)));
            WholeFiles::remember(m_path, before);
            return records;
        } catch (const Error &) {
            return std::nullopt;
        }
    }

    QString m_path;
};

} // namespace tovra
