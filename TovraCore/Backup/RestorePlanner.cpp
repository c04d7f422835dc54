#include "TovraCore/Backup/RestorePlanner.h"

#include "TovraCore/SQL/Quoting.h"

#include <QRegularExpression>

namespace tovra {

const TargetSchemaInfo *TargetSchemas::find(const QString &name) const
{
    const auto key = [this](const QString &text) { return foldsCase ? text.toCaseFolded() : text; };
    if (!index || index->data != all.data() || index->size != all.size() || index->foldsCase != foldsCase) {
        auto made = std::make_shared<Index>(Index{all.data(), all.size(), foldsCase, {}});
        // The first of those that fold together wins, as a scan from the start would find it.
        for (size_t i = all.size(); i-- > 0;)
            made->positions.insert(key(all[i].name), i);
        index = std::move(made);
    }
    const auto found = index->positions.constFind(key(name));
    return found == index->positions.cend() ? nullptr : &all[*found];
}

bool TargetSchemas::holdsTables(const QString &name) const
{
    const auto schema = find(name);
    return schema && !schema->isEmpty();
}

QStringList TargetSchemas::names() const
{
    QStringList list;
    for (const TargetSchemaInfo &schema : all)
        list << schema.name;
    return list;
}

std::unique_ptr<MySQLClient> RestorePlanner::connect(ConnectionProfile profile, std::stop_token stop)
{
    profile.defaultSchema.clear();
    return MySQLClient::connect(profile, std::nullopt, std::nullopt, stop);
}

TargetSchemas RestorePlanner::schemas(MySQLClient &client)
{
    // Joined here, since information_schema compares names without regard to case.
    QHash<QString, TargetSchemaInfo> contents;
    for (const TextRow &row : client.strings("SELECT TABLE_SCHEMA, TABLE_NAME, COALESCE(DATA_LENGTH + INDEX_LENGTH, 0) "
                                             "FROM information_schema.TABLES ORDER BY 1, 2")) {
        const QString name = row[0].value_or(QString());
        TargetSchemaInfo &schema = contents[name];
        schema.name = name;
        ++schema.tables;
        schema.bytes += row[2].value_or("0").toLongLong();
        schema.tableNames << row[1].value_or(QString());
    }

    TargetSchemas schemas{.foldsCase = client.foldsNameCase()};
    for (const TextRow &row : client.strings("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA ORDER BY 1")) {
        if (row[0])
            schemas.all.push_back(contents.value(*row[0], {*row[0]}));
    }
    return schemas;
}

QStringList RestorePlanner::namesAlsoIn(const QStringList &names, const QStringList &others, bool foldsCase)
{
    const auto key = [foldsCase](const QString &name) { return foldsCase ? name.toCaseFolded() : name; };
    // Looked up by name, since a dump and a database may each hold thousands of tables.
    QSet<QString> held;
    held.reserve(others.size());
    for (const QString &name : others)
        held.insert(key(name));
    QStringList found;
    for (const QString &name : names) {
        if (held.contains(key(name)))
            found << name;
    }
    return found;
}

QStringList RestorePlanner::existingTables(const QStringList &dumped, const QString &source,
                                           const TargetSchemaInfo &target, bool foldsCase)
{
    QStringList excluded;
    for (const QString &table : namesAlsoIn(dumped, target.tableNames, foldsCase))
        excluded << SQL::qualified(source, table);
    return excluded;
}

QStringList RestorePlanner::targetSchemas(const QStringList &dumpSchemas, const RestoreOptions &options)
{
    if (!options.targetSchema.isEmpty())
        return {options.targetSchema};
    return options.includeSchemas.isEmpty() ? dumpSchemas : options.includeSchemas;
}

bool RestorePlanner::replacedBefore(const QStringList &replaced, const QStringList &dumpSchemas,
                                    const RestoreOptions &interrupted)
{
    const QStringList earlier = targetSchemas(dumpSchemas, interrupted);
    return std::ranges::all_of(replaced, [&](const QString &name) { return earlier.contains(name); });
}

QString RestorePlanner::suggestedName(const QString &name, const QStringList &existing)
{
    QString candidate = name;
    for (int number = 1; existing.contains(candidate, Qt::CaseInsensitive); ++number)
        candidate = name + (number == 1 ? "_restored" : "_restored_" + QString::number(number));
    return candidate;
}

bool RestorePlanner::isValidName(const QString &name)
{
    static const QRegularExpression forbidden(R"([/\\.]|^[\p{Zs}\t]|[\p{Zs}\t]\z)");
    return !name.isEmpty() && firstCharacters(name, 64) == name && !name.contains(forbidden);
}

} // namespace tovra
