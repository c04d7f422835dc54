#include "TovraCore/Backup/ListParser.h"

#include <QXmlStreamReader>

namespace tovra {

namespace {

/// The texts of the current element's children, by name.
QHash<QString, QString> childTexts(QXmlStreamReader &reader)
{
    QHash<QString, QString> texts;
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        texts[name] = reader.readElementText(QXmlStreamReader::SkipChildElements);
    }
    return texts;
}

} // namespace

qint64 S3Listing::bytes() const
{
    qint64 sum = 0;
    for (const S3Object &object : objects)
        sum += object.size;
    return sum;
}

ListParser::Page ListParser::parse(const QByteArray &xml)
{
    Page page;
    bool truncated = false;
    QXmlStreamReader reader(xml);
    reader.readNextStartElement();
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        if (name == "IsTruncated") {
            truncated = reader.readElementText() == "true";
        } else if (name == "NextContinuationToken") {
            page.nextToken = reader.readElementText();
        } else if (const auto texts = childTexts(reader); reader.hasError()) {
            break;
        } else if (name == "Contents" && texts.contains("Key")) {
            page.listing.objects.push_back({texts["Key"], texts["Size"].toLongLong()});
        } else if (name == "CommonPrefixes" && texts.contains("Prefix")) {
            page.listing.prefixes << texts["Prefix"];
        }
    }
    if (!truncated)
        page.nextToken.reset();
    return page;
}

std::optional<QString> ListParser::tag(const QString &name, const QString &body)
{
    const QString opening = '<' + name + '>';
    const qsizetype start = body.indexOf(opening);
    const qsizetype end = start < 0 ? -1 : body.indexOf("</" + name + '>', start);
    if (end < 0)
        return std::nullopt;
    return body.first(end).sliced(start + opening.size());
}

} // namespace tovra
