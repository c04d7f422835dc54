#include "TovraCore/Platform/SystemDescription.h"

#include <QFile>
#include <QHash>

namespace tovra::SystemDescription {

namespace {

QString contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(1 << 20)) : QString();
}

/// os-release values may be quoted, with backslash escapes inside the quotes.
QString unquoted(QStringView value)
{
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
        return value.toString();
    QString text;
    const QStringView inside = value.sliced(1, value.size() - 2);
    for (qsizetype i = 0; i < inside.size(); ++i) {
        if (inside[i] == '\\' && i + 1 < inside.size())
            ++i;
        text += inside[i];
    }
    return text;
}

} // namespace

QString processorIn(const QString &cpuinfo)
{
    for (const QStringView line : QStringView(cpuinfo).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.first(colon).trimmed() == u"model name")
            return line.sliced(colon + 1).trimmed().toString().simplified();
    }
    return {};
}

QString systemIn(const QString &osRelease)
{
    QHash<QString, QString> fields;
    for (const QStringView line : QStringView(osRelease).split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && !line.startsWith('#'))
            fields.insert(line.first(equals).trimmed().toString(), unquoted(line.sliced(equals + 1).trimmed()));
    }
    if (const QString pretty = fields.value("PRETTY_NAME").trimmed(); !pretty.isEmpty())
        return pretty;
    return (fields.value("NAME") + ' ' + fields.value("VERSION_ID")).trimmed();
}

QString processor(const QString &cpuinfoPath)
{
    return processorIn(contents(cpuinfoPath));
}

QString system(const QString &osReleasePath)
{
    const QString described = systemIn(contents(osReleasePath));
    return described.isEmpty() && osReleasePath == "/etc/os-release" ? systemIn(contents("/usr/lib/os-release"))
                                                                     : described;
}

} // namespace tovra::SystemDescription
