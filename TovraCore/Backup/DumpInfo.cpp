#include "TovraCore/Backup/DumpInfo.h"

#include <QDir>
#include <QRegularExpression>

namespace tovra {

namespace {

constexpr auto stampFormat = "yyyy-MM-dd'T'HH-mm-ss";

} // namespace

QString DumpLocation::url() const
{
    return cloud ? cloud->displayURL(path) : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString DumpLocation::name() const
{
    return url().section('/', -1);
}

QMap<QString, QString> DumpLocation::shellEnvironment() const
{
    return cloud ? cloud->shellEnvironment() : QMap<QString, QString>();
}

QString DumpName::text() const
{
    const QString stamp = time.toLocalTime().toString(stampFormat);
    return counter > 1 ? stamp + '-' + QString::number(counter) : stamp;
}

std::optional<DumpName> DumpName::parse(const QString &text)
{
    static const QRegularExpression form(R"(^(\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d)(?:-(\d{1,9}))?\z)");
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return DumpName{QDateTime::fromString(match.captured(1), stampFormat), std::max(match.captured(2).toInt(), 1)};
}

} // namespace tovra
