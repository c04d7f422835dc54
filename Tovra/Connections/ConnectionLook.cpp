#include "Tovra/Connections/ConnectionLook.h"

#include "Tovra/Kit/EnvironmentPill.h"
#include "Tovra/Kit/Painting.h"
#include "TovraCore/Base/Text.h"

namespace tovra {

QString initials(const ConnectionProfile &profile)
{
    // Scanned by hand: the first picture of every start shows initials, and a regular expression would be compiled.
    const QString name = profile.displayName();
    const auto inWord = [](char32_t c) { return QChar::isLetterOrNumber(c) || QChar::isMark(c); };
    QString letters;
    int words = 0;
    qsizetype wordStart = -1;
    for (qsizetype at = 0; at <= name.size() && words < 2;) {
        const bool paired = at + 1 < name.size() && name[at].isHighSurrogate() && name[at + 1].isLowSurrogate();
        const char32_t character = at == name.size() ? 0
                                   : paired          ? QChar::surrogateToUcs4(name[at], name[at + 1])
                                                     : name[at].unicode();
        const bool inside = at < name.size() && inWord(character);
        if (inside && wordStart < 0)
            wordStart = at;
        if (!inside && wordStart >= 0) {
            letters += firstCharacters(name.sliced(wordStart, at - wordStart), 1);
            ++words;
            wordStart = -1;
        }
        at += paired ? 2 : 1;
    }
    return letters.toUpper();
}

QString addressText(const ConnectionProfile &profile)
{
    QString address = profile.user + '@' + bracketedHost(profile.host);
    if (profile.port != ConnectionProfile().port)
        address += ':' + QString::number(profile.port);
    return profile.ssh.isUsable() ? address + " via " + profile.ssh.host : address;
}

QString serverName(const QString &version)
{
    if (version.isEmpty())
        return {};
    const ServerFlavor flavor = ServerFlavor::parse(version);
    return (flavor.isMariaDB ? "MariaDB " : "MySQL ") + (flavor.version.isNull() ? version : flavor.version.toString());
}

QString stateText(ConnectionSession::State state)
{
    constexpr const char *texts[] = {"Disconnected", "Connecting…", "Connected", "Not connected"};
    return texts[int(state)];
}

QColor stateColor(ConnectionSession::State state)
{
    constexpr std::array colors{Palette::tertiary, Palette::warning, Palette::success, Palette::danger};
    return colors[size_t(state)]();
}

void paintAvatar(QPainter &painter, const QRect &area, const ConnectionProfile &profile)
{
    const QColor color = Palette::color(profile.effectiveColor());
    Painting::box(painter, area, area.height() / 4.0, faded(color, 0.16), faded(color, 0.25));
    const QFont font = Font::k(area.height() * 0.38 / Font::textScale(), QFont::DemiBold);
    Painting::text(painter, area, initials(profile), font, color, Qt::AlignHCenter);
}

ListRow connectionRow(const ConnectionProfile &profile)
{
    return {.symbol = "cylinder.fill",
            .tint = Palette::ink(profile.effectiveColor()),
            .title = profile.displayName(),
            .subtitle = addressText(profile),
            .trailing = enumCase(profile.environment).shortLabel,
            .badge = EnvironmentPill::inkOf(profile),
            .toolTip = profile.displayName() + '\n' + addressText(profile)};
}

ListRow groupHeading(const ConnectionProject::Group &group)
{
    if (!group.project)
        return {.title = "No project", .heading = true};
    return {.symbol = "folder.fill",
            .tint = Palette::ink(group.project->color),
            .title = group.project->name,
            .heading = true};
}

bool FoldedProjects::contains(const ConnectionProject &project)
{
    return Settings::shared().get(key).contains(uuidText(project.id));
}

void FoldedProjects::toggle(const ConnectionProject &project)
{
    QStringList folded = Settings::shared().get(key);
    if (!folded.removeAll(uuidText(project.id)))
        folded << uuidText(project.id);
    Settings::shared().set(key, folded);
}

} // namespace tovra
