#include "TovraCore/Base/BuildInfo.h"

#include "TovraCore/Base/NativeText.h"

namespace tovra::BuildInfo {

namespace {

std::optional<QString> given(const char *text)
{
    return *text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

} // namespace

QString version()
{
    return given(TOVRA_RELEASE).value_or("dev");
}

QString build()
{
    return given(TOVRA_BUILD).value_or("local");
}

std::optional<QString> commit()
{
    return given(TOVRA_COMMIT);
}

std::optional<QString> date()
{
    return given(TOVRA_BUILD_DATE);
}

QString maker()
{
    return QString::fromUtf8(TOVRA_MAKER);
}

QString makerURL()
{
    return QString::fromUtf8(TOVRA_MAKER_URL);
}

QString downloadURL()
{
    return QString::fromUtf8(TOVRA_DOWNLOAD_URL);
}

} // namespace tovra::BuildInfo

namespace tovra {

QString shellDownloadAddress()
{
    return QString::fromUtf8(TOVRA_MYSQLSH_DOWNLOAD);
}

} // namespace tovra
