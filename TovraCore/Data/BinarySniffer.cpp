#include "TovraCore/Data/BinarySniffer.h"

namespace tovra::BinarySniffer {

namespace {

constexpr std::pair<const char *, const char *> signatures[] = {
    {"89504E47", "PNG image"},       {"FFD8FF", "JPEG image"},     {"47494638", "GIF image"},
    {"52494646", "RIFF (WebP/WAV)"}, {"25504446", "PDF document"}, {"504B0304", "ZIP archive (also .docx/.xlsx)"},
    {"1F8B", "gzip data"},           {"28B52FFD", "zstd data"},
};

} // namespace

QString describeBytes(QByteArrayView bytes)
{
    return *describe("0x" + bytes.first(std::min<qsizetype>(bytes.size(), 4)).toByteArray().toHex());
}

std::optional<QString> describe(const QString &hexValue)
{
    if (!hexValue.startsWith("0x"))
        return std::nullopt;
    for (const auto &[digits, label] : signatures) {
        if (QStringView(hexValue).mid(2).startsWith(QLatin1String(digits), Qt::CaseInsensitive))
            return label;
    }
    return "Binary data";
}

} // namespace tovra::BinarySniffer
