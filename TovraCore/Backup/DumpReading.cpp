#include "TovraCore/Backup/DumpReading.h"

#include "TovraCore/Backup/DumpInspector.h"
#include "TovraCore/Backup/S3Client.h"
#include "TovraCore/SQL/Lexer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <mutex>
#include <zlib.h>
#include <zstd.h>

namespace tovra {

namespace {

/// The file the stand-in for MySQL Shell in the tests keeps every definition in, and the data files it names.
constexpr auto contentsFile = "@.contents.json";
constexpr qsizetype blockSize = 1 << 20;

/// The dump's own files and their sizes, and how to read one.
class DumpFiles
{
public:
    DumpFiles(const DumpLocation &dump, std::stop_token stop) : m_dump(dump), m_stop(std::move(stop))
    {
        if (dump.cloud) {
            m_client.emplace(*dump.cloud, std::nullopt, m_stop);
            const QString prefix = dump.path + '/';
            for (const S3Object &object : m_client->list(prefix).objects) {
                const QString name = object.key.mid(prefix.size());
                if (!name.contains('/'))
                    m_sizes.insert(name, object.size);
            }
            return;
        }
        for (const QFileInfo &file : QDir(dump.path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            m_sizes.insert(file.fileName(), file.size());
    }

    const QMap<QString, qint64> &sizes() const { return m_sizes; }
    bool isLocal() const { return !m_client; }
    QString path(const QString &name) const { return QDir(m_dump.path).filePath(name); }

    std::optional<QByteArray> read(const QString &name) const
    {
        if (!m_sizes.contains(name))
            return std::nullopt;
        if (m_client)
            return m_client->get(m_dump.path + '/' + name);
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    void throwIfStopped() const
    {
        if (m_stop.stop_requested())
            throw TovraError::cancelled();
    }

private:
    DumpLocation m_dump;
    std::stop_token m_stop;
    std::optional<S3Client> m_client;
    QMap<QString, qint64> m_sizes;
};

/// Feeds a file through a decoder block by block; the decoder says how far it got and whether it failed.
std::optional<QString> streamThrough(const QString &path,
                                     const std::function<std::optional<QString>(QByteArrayView)> &feed,
                                     const DumpFiles &files)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "can't be opened: " + file.errorString();
    while (!file.atEnd()) {
        files.throwIfStopped();
        const QByteArray block = file.read(blockSize);
        if (block.isEmpty())
            return "can't be read: " + file.errorString();
        if (auto failure = feed(block))
            return failure;
    }
    return std::nullopt;
}

std::optional<QString> zstdFault(const QString &path, const DumpFiles &files)
{
    const std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
    std::vector<char> out(ZSTD_DStreamOutSize());
    size_t pending = 1; // a frame has begun, or must begin
    const auto failure = streamThrough(
        path,
        [&](QByteArrayView block) -> std::optional<QString> {
            ZSTD_inBuffer in{block.data(), size_t(block.size()), 0};
            while (in.pos < in.size) {
                ZSTD_outBuffer output{out.data(), out.size(), 0};
                pending = ZSTD_decompressStream(stream.get(), &output, &in);
                if (ZSTD_isError(pending))
                    return QString("doesn't decode: ") + ZSTD_getErrorName(pending);
            }
            return std::nullopt;
        },
        files);
    if (failure)
        return failure;
    return pending == 0 ? std::nullopt : std::optional<QString>("ends before its data does");
}

std::optional<QString> gzipFault(const QString &path, const DumpFiles &files)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return "can't be decoded here";
    std::vector<Bytef> out(blockSize);
    int status = Z_OK;
    const auto failure = streamThrough(
        path,
        [&](QByteArrayView block) -> std::optional<QString> {
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(block.data()));
            stream.avail_in = uInt(block.size());
            while (stream.avail_in > 0) {
                // One member has ended and another follows.
                if (status == Z_STREAM_END && inflateReset(&stream) != Z_OK)
                    return QString("doesn't decode");
                stream.next_out = out.data();
                stream.avail_out = uInt(out.size());
                status = inflate(&stream, Z_NO_FLUSH);
                if (status != Z_OK && status != Z_STREAM_END)
                    return QString("doesn't decode: ") + (stream.msg ? stream.msg : "damaged data");
            }
            return std::nullopt;
        },
        files);
    inflateEnd(&stream);
    if (failure)
        return failure;
    return status == Z_STREAM_END ? std::nullopt : std::optional<QString>("ends before its data does");
}

/// The data files that decoded to their end in this process, by path, size and time of change, so that the
/// preflight that runs again on every change of the plan doesn't decode a large dump each time.
class DecodedFiles
{
public:
    static QString key(const QString &path)
    {
        std::error_code error;
        const std::filesystem::path file = path.toStdString();
        const auto size = std::filesystem::file_size(file, error);
        const auto changed = std::filesystem::last_write_time(file, error).time_since_epoch().count();
        return path + '\n' + QString::number(qulonglong(size)) + '\n' + QString::number(qlonglong(changed));
    }
    bool contains(const QString &key) const
    {
        const std::lock_guard lock(m_mutex);
        return m_keys.contains(key);
    }
    void insert(const QString &key)
    {
        const std::lock_guard lock(m_mutex);
        m_keys.insert(key);
    }

private:
    mutable std::mutex m_mutex;
    QSet<QString> m_keys;
};

DecodedFiles &decodedFiles()
{
    static DecodedFiles files;
    return files;
}

/// How a data file is compressed, by its name's ending, as MySQL Shell names them.
std::optional<QString> decodingFault(const QString &name, const DumpFiles &files)
{
    const bool zstd = name.endsWith(".zst"), gzip = name.endsWith(".gz");
    if (!zstd && !gzip)
        return std::nullopt;
    const QString path = files.path(name), key = DecodedFiles::key(path);
    if (decodedFiles().contains(key))
        return std::nullopt;
    auto fault = zstd ? zstdFault(path, files) : gzipFault(path, files);
    if (!fault)
        decodedFiles().insert(key);
    return fault;
}

QString quotedFile(const QString &name)
{
    return '`' + name + '`';
}

class Reader
{
public:
    Reader(const DumpLocation &dump, const QStringList &schemas, std::stop_token stop)
        : m_files(dump, std::move(stop)), m_schemas(schemas)
    {}

    DumpReading read()
    {
        const auto meta = json(DumpInspector::metadataFile);
        if (!meta)
            return std::move(m_reading);
        readStems(*meta);
        // The stand-in names itself as the dumper.
        if (m_files.sizes().contains(contentsFile) || meta->object()["dumper"].toString().contains("stand-in"))
            readContents();
        else
            readSchemaFiles();
        // A completion file that doesn't parse makes the dump incomplete, which the preflight says on its own.
        m_parsed.insert(DumpInspector::completionFile);
        const QByteArray done = m_files.read(DumpInspector::completionFile).value_or(QByteArray());
        checkRecordedSizes(QJsonDocument::fromJson(done).object()["chunkFileBytes"].toObject());
        // The metadata of each database and table; of the global files, only those read above and the checksums
        // are single documents.
        for (const QString &name : m_files.sizes().keys()) {
            const bool metadata = name.startsWith("@.") ? name == DumpInspector::checksumsFile : isRestored(name);
            if (name.endsWith(".json") && metadata && !m_parsed.contains(name))
                json(name);
        }
        if (m_files.isLocal())
            checkLocalFiles();
        return std::move(m_reading);
    }

private:
    bool wanted(const QString &schema) const { return m_schemas.isEmpty() || m_schemas.contains(schema); }

    /// Whether the load reads the file: a global one, or one of a database that is restored. The data files of the
    /// stand-in's layout are global by name, and belong to the database whose definitions name them.
    bool isRestored(const QString &name) const
    {
        if (m_allChunks.contains(name))
            return m_chunks.contains(name);
        return name.startsWith("@.") || DumpInspector::isOwnFile(name, m_stems.values());
    }

    /// Once, though two checks may find it.
    void fault(const QString &name, const QString &what)
    {
        const QString sentence = quotedFile(name) + ' ' + what + '.';
        if (!m_reading.damage.contains(sentence))
            m_reading.damage << sentence;
    }

    /// The file as JSON, or nothing after noting why it can't be.
    std::optional<QJsonDocument> json(const QString &name)
    {
        m_files.throwIfStopped();
        m_parsed.insert(name);
        const auto bytes = m_files.read(name);
        if (!bytes) {
            if (m_files.sizes().contains(name))
                fault(name, "can't be read");
            return std::nullopt;
        }
        QJsonParseError error;
        QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
        if (error.error != QJsonParseError::NoError) {
            fault(name, "isn't readable: " + error.errorString() + " at byte " + QString::number(error.offset));
            return std::nullopt;
        }
        return document;
    }

    void readStems(const QJsonDocument &meta)
    {
        const QJsonObject start = meta.object();
        const QJsonObject basenames = start["basenames"].toObject();
        for (const QJsonValue &schema : start["schemas"].toArray()) {
            const QString name = schema.toString();
            const QString stem = basenames[name].isString() ? basenames[name].toString() : name;
            if (wanted(name))
                m_stems.insert(name, stem);
        }
    }

    void require(const QString &name)
    {
        if (!m_files.sizes().contains(name))
            fault(name, "is missing");
    }

    void checkRecordedSizes(const QJsonObject &recorded)
    {
        for (auto file = recorded.begin(); file != recorded.end(); ++file) {
            if (!isRestored(file.key()))
                continue;
            const auto size = m_files.sizes().find(file.key());
            if (size == m_files.sizes().end())
                fault(file.key(), "is missing");
            else if (file->isDouble() && *size != qint64(file->toDouble()))
                fault(file.key(), "holds " + QString::number(*size) + " bytes where the dump recorded "
                                      + QString::number(qint64(file->toDouble())));
        }
    }

    /// The stand-in's one file of definitions, which names the data files of each table.
    void readContents()
    {
        require(contentsFile);
        const auto contents = json(contentsFile);
        if (!contents)
            return;
        for (const QJsonValue &schema : contents->array()) {
            const bool restored = wanted(schema["name"].toString());
            if (restored)
                m_reading.collectNames(schema["defaults"].toString());
            for (const QJsonValue &object : schema["objects"].toArray()) {
                if (restored)
                    m_reading.collectNames(object["sql"].toString());
                for (const QJsonValue &chunk : object["chunks"].toArray()) {
                    m_allChunks.insert(chunk.toString());
                    if (restored) {
                        m_chunks.insert(chunk.toString());
                        require(chunk.toString());
                    }
                }
            }
        }
    }

    /// MySQL Shell's metadata of each database, which names the files of its tables, and the definitions in the
    /// dump's SQL files.
    void readSchemaFiles()
    {
        for (auto schema = m_stems.begin(); schema != m_stems.end(); ++schema) {
            // Without it the loader knows nothing of the database's tables.
            const QString file = *schema + ".json";
            require(file);
            const auto meta = json(file);
            if (!meta)
                continue;
            const QJsonObject object = meta->object();
            const bool ddl = object["includesDdl"].toBool(true);
            if (ddl)
                require(*schema + ".sql");
            const QJsonObject basenames = object["basenames"].toObject();
            for (const QJsonValue &table : object["tables"].toArray()) {
                const QString name = table.toString();
                const QString stem = *schema + '@' + (basenames[name].isString() ? basenames[name].toString() : name);
                require(stem + ".json");
                if (ddl)
                    require(stem + ".sql");
            }
            for (const QJsonValue &view : object["views"].toArray()) {
                const QString name = view.toString();
                if (ddl)
                    require(*schema + '@' + (basenames[name].isString() ? basenames[name].toString() : name) + ".sql");
            }
        }
        for (const QString &name : m_files.sizes().keys()) {
            if (!name.endsWith(".sql") || name == DumpInspector::usersFile || !isRestored(name))
                continue;
            m_files.throwIfStopped();
            // One that can't be read is a fault that the check of the files names.
            if (const auto text = m_files.read(name))
                m_reading.collectNames(QString::fromUtf8(*text));
        }
    }

    /// Every file the load reads opens, and each compressed data file decodes to its end.
    void checkLocalFiles()
    {
        for (const QString &name : m_files.sizes().keys()) {
            if (!isRestored(name))
                continue;
            // Opening a pipe would wait for a writer.
            if (!QFileInfo(m_files.path(name)).isFile()) {
                fault(name, "isn't a file");
                continue;
            }
            QFile file(m_files.path(name));
            if (!file.open(QIODevice::ReadOnly))
                fault(name, "can't be read: " + file.errorString());
            else if (const auto failure = decodingFault(name, m_files))
                fault(name, *failure);
        }
    }

    DumpFiles m_files;
    const QStringList m_schemas;
    QMap<QString, QString> m_stems; ///< of the databases wanted
    QSet<QString> m_parsed;
    QSet<QString> m_chunks;    ///< the data files of the databases wanted, in the stand-in's layout
    QSet<QString> m_allChunks; ///< and those of every database
    DumpReading m_reading;
};

/// A name as the statement writes it: a word, a quoted name or a string.
std::optional<QString> nameAt(const std::vector<SQLToken> &tokens, size_t at)
{
    if (at >= tokens.size())
        return std::nullopt;
    const SQLToken &token = tokens[at];
    if (token.kind == SQLToken::Kind::word && !token.isWord("DEFAULT"))
        return token.text.toLower();
    if (token.kind == SQLToken::Kind::quotedIdent)
        return token.identifier().toLower();
    if (token.kind == SQLToken::Kind::string && token.text.size() >= 2)
        return token.text.mid(1, token.text.size() - 2).toLower();
    return std::nullopt;
}

/// Past an optional "=".
size_t valueAt(const std::vector<SQLToken> &tokens, size_t at)
{
    return at < tokens.size() && tokens[at].isSymbol("=") ? at + 1 : at;
}

/// What an introducer can stand before: a string, X'…' or B'…', or a number in 0x or 0b notation.
bool isLiteralAt(const std::vector<SQLToken> &tokens, size_t at)
{
    if (at >= tokens.size())
        return false;
    const SQLToken &token = tokens[at];
    if (token.kind == SQLToken::Kind::string)
        return true;
    if ((token.isWord("X") || token.isWord("B")) && at + 1 < tokens.size()
        && tokens[at + 1].kind == SQLToken::Kind::string && tokens[at + 1].location == token.end())
        return true;
    const QString text = token.text.toLower();
    return (token.kind == SQLToken::Kind::number || token.kind == SQLToken::Kind::word)
           && (text.startsWith("0x") || text.startsWith("0b")) && text.size() > 2;
}

/// "utf8" is another name of "utf8mb3", in either direction, depending on the server's version.
QString otherUtf8Spelling(const QString &name)
{
    if (name == "utf8" || name.startsWith("utf8_"))
        return "utf8mb3" + name.mid(4);
    if (name == "utf8mb3" || name.startsWith("utf8mb3_"))
        return "utf8" + name.mid(7);
    return {};
}

} // namespace

DumpReading DumpReading::read(const DumpLocation &dump, const QStringList &schemas, std::stop_token stop)
{
    return Reader(dump, schemas, std::move(stop)).read();
}

void DumpReading::collectNames(const QString &sql)
{
    const std::vector<SQLToken> tokens = SQLLexer::tokens(sql, true);
    std::vector<SQLToken> plain;
    for (const SQLToken &token : tokens) {
        // Dumps wrap session settings in comments that the server runs: "/*!50003 SET character_set_client = x */".
        // And MariaDB's own: "/*M!100316 COLLATE utf8mb4_uca1400_ai_ci */".
        const qsizetype opening = token.text.startsWith("/*!") ? 3 : token.text.startsWith("/*M!") ? 4 : 0;
        if (token.kind == SQLToken::Kind::comment && opening > 0) {
            QString inner = token.text.mid(opening).chopped(token.text.endsWith("*/") ? 2 : 0);
            qsizetype digits = 0;
            while (digits < inner.size() && inner[digits].isDigit())
                ++digits;
            collectNames(inner.mid(digits));
        } else if (!token.isTrivia()) {
            plain.push_back(token);
        }
    }
    // For each open parenthesis, whether it is CONVERT's, whose "USING" names a character set.
    std::vector<bool> converts;
    for (size_t i = 0; i < plain.size(); ++i) {
        const SQLToken &token = plain[i];
        std::optional<QString> set, collation;
        if (token.isSymbol("("))
            converts.push_back(i > 0 && plain[i - 1].isWord("CONVERT"));
        else if (token.isSymbol(")") && !converts.empty())
            converts.pop_back();
        if (token.isWord("CHARSET"))
            set = nameAt(plain, valueAt(plain, i + 1));
        else if ((token.isWord("CHARACTER") || token.isWord("CHAR")) && i + 1 < plain.size()
                 && plain[i + 1].isWord("SET"))
            set = nameAt(plain, valueAt(plain, i + 2));
        else if (token.isWord("NAMES") && i > 0 && plain[i - 1].isWord("SET"))
            set = nameAt(plain, i + 1);
        else if (token.isWord("COLLATE"))
            collation = nameAt(plain, valueAt(plain, i + 1));
        else if (token.isWord("character_set_client") || token.isWord("character_set_results")
                 || token.isWord("character_set_connection"))
            set = nameAt(plain, valueAt(plain, i + 1));
        else if (token.isWord("collation_connection") || token.isWord("collation_database")
                 || token.isWord("collation_server"))
            collation = nameAt(plain, valueAt(plain, i + 1));
        else if (token.isWord("USING") && !converts.empty() && converts.back())
            set = nameAt(plain, i + 1);
        else if (token.kind == SQLToken::Kind::word && token.text.size() > 1 && token.text.startsWith('_')
                 && isLiteralAt(plain, i + 1))
            set = token.text.mid(1).toLower();
        if (set && !set->isEmpty())
            characterSets.insert(*set);
        if (collation && !collation->isEmpty())
            collations.insert(*collation);
    }
}

ServerCollations ServerCollations::fromRows(const std::vector<TextRow> &rows)
{
    ServerCollations found;
    for (const TextRow &row : rows) {
        if (row.empty() || !row[0])
            continue;
        const QString collation = row[0]->toLower();
        const std::optional<QString> set = row.size() > 1 ? row[1] : std::nullopt;
        if (set) {
            found.collations.insert(collation);
            found.characterSets.insert(set->toLower());
        } else {
            found.anyCharacterSet.insert(collation);
        }
    }
    return found;
}

bool ServerCollations::hasCharacterSet(const QString &name) const
{
    const QString lower = name.toLower();
    return characterSets.contains(lower) || characterSets.contains(otherUtf8Spelling(lower));
}

bool ServerCollations::hasCollation(const QString &name) const
{
    const QString lower = name.toLower();
    if (collations.contains(lower) || collations.contains(otherUtf8Spelling(lower)) || anyCharacterSet.contains(lower))
        return true;
    // "utf8mb4_uca1400_ai_ci" is "uca1400_ai_ci" for the character set utf8mb4.
    for (const QString &shared : anyCharacterSet) {
        if (lower.endsWith('_' + shared) && hasCharacterSet(lower.chopped(shared.size() + 1)))
            return true;
    }
    return false;
}

} // namespace tovra
