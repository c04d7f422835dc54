#pragma once

#include "TovraCore/Backup/DumpInfo.h"
#include "TovraCore/Server/QueryResult.h"

#include <stop_token>

namespace tovra {

/// What reading a dump through found, before anything relies on it loading.
struct DumpReading
{
    QStringList damage;          ///< one sentence per fault, naming the file
    QSet<QString> characterSets; ///< what the definitions name, in lower case
    QSet<QString> collations;

    /// Reads the dump as far as that is cheap and certain: its metadata files parse, every file they name is there
    /// with the size they recorded, and in a folder each file opens and each compressed data file decodes to its end
    /// (not in a bucket, where that would mean downloading the whole dump). Only the files that a load of `schemas`
    /// reads count, or those of every database when that is empty; the names come from the same definitions. Blocks,
    /// and throws only when the files can't be listed or the stop is requested.
    static DumpReading read(const DumpLocation &dump, const QStringList &schemas, std::stop_token stop = {});

    /// Adds the character sets and collations that these statements name: in CHARACTER SET, CHARSET, COLLATE,
    /// SET NAMES, CONVERT(… USING), the session's character set and collation variables, and a literal's introducer,
    /// also inside the comments that a server runs.
    void collectNames(const QString &sql);
};

/// The character sets and collations a server has, from its SHOW COLLATION. Pure.
struct ServerCollations
{
    QSet<QString> characterSets;
    QSet<QString> collations;
    QSet<QString> anyCharacterSet; ///< collations listed without a character set, which take any as their prefix

    /// From rows of "Collation, Charset, …".
    static ServerCollations fromRows(const std::vector<TextRow> &rows);
    bool hasCharacterSet(const QString &name) const;
    bool hasCollation(const QString &name) const;
};

} // namespace tovra
