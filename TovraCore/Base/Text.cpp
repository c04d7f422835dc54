#include "TovraCore/Base/Text.h"

#include <QLocale>
#include <QTextBoundaryFinder>

namespace tovra {

namespace {

QLocale displayLocale()
{
    // The C locale stands for "no preference", and would print large numbers ungrouped.
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

} // namespace

QString uuidText(const QUuid &id)
{
    return uuidFileName(id).toUpper();
}

QString uuidFileName(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

std::optional<QUuid> parseUUID(const QString &text)
{
    const QUuid id = QUuid::fromString(text);
    if (uuidFileName(id) != text.toLower())
        return std::nullopt;
    return id;
}

QString isoTime(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

QString recordTime(const QDateTime &time)
{
    return time.toUTC().toString(time.time().msec() == 0 ? Qt::ISODate : Qt::ISODateWithMs);
}

QString grouped(qint64 number)
{
    return displayLocale().toString(number);
}

QString counted(qint64 number, const QString &singular, const QString &plural)
{
    return grouped(number) + ' ' + (number == 1 ? singular : plural.isEmpty() ? singular + 's' : plural);
}

QString listed(const QStringList &names, qsizetype shown)
{
    if (names.size() <= shown)
        return names.join(", ");
    return names.first(shown).join(", ") + " and " + grouped(names.size() - shown) + " more";
}

QString byteCount(qint64 bytes)
{
    if (bytes == 0)
        return "Zero bytes";
    if (bytes < 1000)
        return counted(bytes, "byte");

    constexpr std::pair<const char *, int> units[] = {{"KB", 1}, {"MB", 10}, {"GB", 100}, {"TB", 100}, {"PB", 100}};
    QString text;
    double value = double(bytes);
    for (const auto &[unit, steps] : units) {
        value /= 1000;
        const double rounded = std::round(value * steps) / steps;
        text = displayLocale().toString(rounded, 'f', QLocale::FloatingPointShortest) + ' ' + unit;
        if (rounded < 1000)
            break;
    }
    return text;
}

QString relativeTime(const QDateTime &time, const QDateTime &now)
{
    const qint64 seconds = now.secsTo(time);
    const qint64 distance = std::abs(seconds);
    const auto phrase = [&](qint64 count, const char *unit) {
        const QString amount = counted(count, unit);
        return seconds > 0 ? "in " + amount : amount + " ago";
    };
    if (distance < 60)
        return "now";
    if (distance < 3600)
        return phrase(distance / 60, "minute");
    const qint64 days = now.toLocalTime().date().daysTo(time.toLocalTime().date());
    if (distance < 6 * 3600 || days == 0)
        return phrase(distance / 3600, "hour");
    if (days == 1 || days == -1)
        return days == 1 ? "tomorrow" : "yesterday";
    if (std::abs(days) < 7)
        return phrase(std::abs(days), "day");
    if (std::abs(days) < 31)
        return phrase(std::abs(days) / 7, "week");
    if (std::abs(days) < 365)
        return phrase(std::abs(days) / 30, "month");
    return phrase(std::abs(days) / 365, "year");
}

QString shortDuration(double seconds)
{
    const auto whole = qint64(std::max(0.0, seconds));
    QStringList parts;
    if (whole >= 3600)
        parts << QString::number(whole / 3600) + 'h';
    if (whole % 3600 >= 60)
        parts << QString::number(whole % 3600 / 60) + 'm';
    if (whole % 60 || parts.isEmpty())
        parts << QString::number(whole % 60) + 's';
    return parts.join(' ');
}

qsizetype characterCount(const QString &text)
{
    if (std::ranges::all_of(text, [](QChar unit) { return unit.unicode() < 0x300 && unit != u'\r'; }))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString firstCharacters(const QString &text, qsizetype count)
{
    if (text.size() <= count)
        return text;

    const auto standsAlone = [](QChar character) { return character.unicode() < 0x80 && character != u'\r'; };
    if (std::all_of(text.begin(), text.begin() + count + 1, standsAlone))
        return text.left(count);

    // The finder analyses all it is given, so it gets no more than `count` characters can plausibly span.
    const QString head = text.left(count * 16);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    for (qsizetype i = 0; i < count; ++i) {
        if (finder.toNextBoundary() < 0)
            return head;
    }
    return head.left(finder.position());
}

QString shortened(const QString &text, qsizetype count)
{
    const QString head = firstCharacters(text, count);
    return head.size() < text.size() ? head + "…" : head;
}

QString firstUnits(const QString &text, qsizetype count)
{
    return text.left(count > 0 && count < text.size() && text[count - 1].isHighSurrogate() ? count - 1 : count);
}

QString cutLongLines(const QString &text, qsizetype longest)
{
    const QStringView all(text);
    QString cut;
    qsizetype copied = 0;
    for (qsizetype at = 0; at < all.size();) {
        const qsizetype lineEnd = all.indexOf(u'\n', at), end = lineEnd < 0 ? all.size() : lineEnd;
        if (end - at > longest) {
            // The head alone, since a grapheme of many units at the cut is all that reaches past `longest`.
            const QString head = all.sliced(at, std::min(end - at, longest + 64)).toString();
            cut += all.sliced(copied, at - copied);
            cut += firstCharacters(head, longest) + " … [" + grouped(end - at) + " characters]";
            copied = end;
        }
        at = end + 1;
    }
    if (copied == 0)
        return text;
    return cut += all.sliced(copied);
}

QString simplifiedStart(QByteArrayView utf8, qsizetype count)
{
    // A window that ends before the text is widened until it holds more than `count` characters once simplified.
    for (qsizetype window = 4 * (count + 1);; window *= 4) {
        qsizetype end = std::min(window, utf8.size());
        while (end < utf8.size() && (uchar(utf8[end]) & 0xC0) == 0x80)
            --end;
        const QString head = QString::fromUtf8(utf8.first(end)).simplified();
        if (end == utf8.size() || characterCount(head) > count)
            return shortened(head, count);
    }
}

bool containsAny(const QString &text, std::initializer_list<const char *> phrases, Qt::CaseSensitivity sensitivity)
{
    return std::ranges::any_of(phrases, [&](const char *phrase) { return text.contains(phrase, sensitivity); });
}

QString bracketedHost(const QString &host)
{
    return host.contains(':') ? '[' + host + ']' : host;
}

} // namespace tovra
