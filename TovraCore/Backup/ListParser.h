#pragma once

#include <QStringList>

#include <optional>
#include <vector>

namespace tovra {

struct S3Object
{
    QString key;
    qint64 size = 0;

    bool operator==(const S3Object &) const = default;
};

struct S3Listing
{
    std::vector<S3Object> objects;
    QStringList prefixes;

    bool isEmpty() const { return objects.empty() && prefixes.isEmpty(); }
    qint64 bytes() const;
};

/// Reads the XML that a bucket answers with.
namespace ListParser {

struct Page
{
    S3Listing listing;
    std::optional<QString> nextToken; ///< nothing on the last page
};

/// Malformed XML yields what came before the fault.
Page parse(const QByteArray &xml);

/// The text of the first such element, found by plain search.
std::optional<QString> tag(const QString &name, const QString &body);

} // namespace ListParser

} // namespace tovra
