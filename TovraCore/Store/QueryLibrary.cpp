#include "TovraCore/Store/QueryLibrary.h"

#include <QRegularExpression>

namespace tovra::QueryLibrary {

namespace {

QStringList pieces(const QString &path)
{
    return path.split('/', Qt::SkipEmptyParts);
}

/// Files everything in or below `from` under `to`, and leaves the explicit list tidy.
void refile(const QString &from, const QString &to, std::vector<Snippet> &snippets, QStringList &folders)
{
    const auto moved = [&](const QString &path) {
        return isInside(path, from) ? normalize(to + '/' + path.mid(from.size())) : path;
    };
    for (Snippet &snippet : snippets)
        snippet.folder = moved(snippet.folder);
    for (QString &folder : folders)
        folder = moved(normalize(folder));
    folders.removeAll(QString());
    folders.removeDuplicates();
    folders.sort();
}

} // namespace

QString normalize(const QString &path)
{
    static const QRegularExpression blanksAtEnds(R"(\A[\p{Zs}\t]+|[\p{Zs}\t]+\z)");
    QStringList names = pieces(path).replaceInStrings(blanksAtEnds, {});
    names.removeAll(QString());
    return names.join('/');
}

QString name(const QString &path)
{
    return path.section('/', -1, -1, QString::SectionSkipEmpty);
}

QString parent(const QString &path)
{
    QStringList names = pieces(path);
    if (!names.isEmpty())
        names.removeLast();
    return names.join('/');
}

bool isInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + '/');
}

bool sortsBefore(const QString &one, const QString &other)
{
    return one.toLower().localeAwareCompare(other.toLower()) < 0;
}

QStringList allFolders(const std::vector<Snippet> &snippets, const QStringList &explicitFolders)
{
    QStringList folders;
    const auto addWithAncestors = [&](QString path) {
        for (; !path.isEmpty(); path = parent(path))
            folders << path;
    };
    for (const QString &folder : explicitFolders)
        addWithAncestors(normalize(folder));
    for (const Snippet &snippet : snippets)
        addWithAncestors(snippet.folder);

    folders.removeDuplicates();
    std::ranges::stable_sort(folders, sortsBefore);
    return folders;
}

QStringList children(const QString &parentPath, const QStringList &folders)
{
    QStringList found;
    for (const QString &folder : folders) {
        if (!folder.isEmpty() && parent(folder) == parentPath)
            found << folder;
    }
    return found;
}

bool moveFolder(const QString &from, const QString &to, std::vector<Snippet> &snippets, QStringList &folders)
{
    const QString oldPath = normalize(from), newPath = normalize(to);
    if (oldPath.isEmpty() || newPath.isEmpty() || isInside(newPath, oldPath))
        return false;
    folders << newPath;
    refile(oldPath, newPath, snippets, folders);
    return true;
}

void deleteFolder(const QString &path, std::vector<Snippet> &snippets, QStringList &folders)
{
    const QString deleted = normalize(path);
    folders.removeIf([&](const QString &folder) { return normalize(folder) == deleted; });
    refile(deleted, parent(deleted), snippets, folders);
}

QString firstLine(const QString &sql)
{
    constexpr qsizetype longest = 1000;
    const auto endsLine = [](QChar character) {
        return (character >= u'\n' && character <= u'\r') || character == u'\x85' || character == u'\u2028'
               || character == u'\u2029';
    };
    const QStringView text(sql);
    const auto start = std::ranges::find_if_not(text, [](QChar character) { return character.isSpace(); });
    auto end = std::find_if(start, start + std::min<qsizetype>(longest, text.end() - start), endsLine);
    if (end != text.end() && end != start && (end - 1)->isHighSurrogate())
        --end;
    return QStringView(start, end).trimmed().toString();
}

QString uniqueName(const QString &wanted, const QString &folder, const std::vector<Snippet> &snippets,
                   const std::optional<QUuid> &excluding)
{
    QSet<QString> taken;
    for (const Snippet &snippet : snippets) {
        if (snippet.folder == folder && snippet.id != excluding)
            taken << snippet.name.toLower();
    }
    QString candidate = wanted;
    for (int number = 2; taken.contains(candidate.toLower()); ++number)
        candidate = wanted + ' ' + QString::number(number);
    return candidate;
}

int migrateFavorites(QueryHistory::Entries &history, std::vector<Snippet> &snippets)
{
    int added = 0;
    for (QueryHistoryEntry &entry : history) {
        const auto favoriteName = std::exchange(entry.favoriteName, std::nullopt);
        if (favoriteName && std::ranges::find(snippets, entry.sql, &Snippet::sql) == snippets.end()) {
            snippets.push_back(
                {.name = *favoriteName, .sql = entry.sql, .created = entry.ranAt, .folder = "Favourites"});
            ++added;
        }
    }
    return added;
}

} // namespace tovra::QueryLibrary
