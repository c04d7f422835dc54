#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace tovra {

/// The 36 characters in upper case, as in records, settings keys and keychain accounts.
QString uuidText(const QUuid &id);
/// The 36 characters in lower case, as in the names of files, folders and agents.
QString uuidFileName(const QUuid &id);
/// Accepts exactly the 36-character form, in either case.
std::optional<QUuid> parseUUID(const QString &text);

/// "2024-05-01T10:20:30Z": UTC, whole seconds.
QString isoTime(const QDateTime &time);
/// As a stored record writes it: like `isoTime`, with the milliseconds when there are any, so that reading a record
/// and writing it back changes nothing.
QString recordTime(const QDateTime &time);

/// "1,234,567", grouped as the user's locale does.
QString grouped(qint64 number);
/// "1 row", "1,200 rows". Without `plural`, an "s" is appended.
QString counted(qint64 number, const QString &singular, const QString &plural = {});
/// "Zero bytes", "512 bytes", "12 KB", "3.4 MB", "1.25 GB", in powers of 1,000.
QString byteCount(qint64 bytes);

/// "now", "in 5 minutes", "3 hours ago", "tomorrow", "in 4 days", "2 months ago": `time` as seen from `now`.
QString relativeTime(const QDateTime &time, const QDateTime &now);
/// "42s", "3m 5s", "1h 5m": whole seconds, zero units left out.
QString shortDuration(double seconds);

/// How many characters a reader would count.
qsizetype characterCount(const QString &text);
/// The first `count` characters as a reader counts them, so that no emoji or accent is cut in two.
QString firstCharacters(const QString &text, qsizetype count);
/// The same, followed by "…" when something was cut off.
QString shortened(const QString &text, qsizetype count);
/// The first `count` units, or one fewer where the last would be the first half of a pair: a bound on what is laid
/// out, found without reading the text.
QString firstUnits(const QString &text, qsizetype count);
/// The text with each line longer than `longest` cut after its first characters and followed by its length, as
/// " … [1,234,567 characters]". Gives the text itself, uncopied, when no line is that long.
QString cutLongLines(const QString &text, qsizetype longest);
/// The start of UTF-8 text on one line, as `QString::simplified` gives it, `shortened` to `count` characters. Reads
/// only as much of a long text as that needs.
QString simplifiedStart(QByteArrayView utf8, qsizetype count);

/// "a, b, c", or "a, b and 7 more" when there are more than `shown`.
QString listed(const QStringList &names, qsizetype shown = 8);

/// Whether the text holds at least one of the phrases.
bool containsAny(const QString &text, std::initializer_list<const char *> phrases,
                 Qt::CaseSensitivity sensitivity = Qt::CaseSensitive);

/// The host as it stands before ":port": an IPv6 address in brackets, anything else unchanged.
QString bracketedHost(const QString &host);

} // namespace tovra
