#include "Tovra/Model/CompareState.h"

#include "Tovra/Model/Assign.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/SQL/Lexer.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/DataLoss.h"
#include "TovraCore/Schema/ObjectSave.h"
#include "TovraCore/Schema/ReviewedApply.h"
#include "TovraCore/Schema/ScriptText.h"
#include "TovraCore/Server/MySQLClient.h"
#include "TovraCore/Store/QueryOrigin.h"

#include <QRegularExpression>

#include <future>

namespace tovra {

namespace {

using Kind = SchemaChange::Kind;

bool namesDatabase(const QString &sql, const QString &database)
{
    const std::vector<SQLToken> tokens = SQLLexer::tokens(sql);
    for (size_t at = 0; at + 1 < tokens.size(); ++at) {
        const SQLToken &token = tokens[at];
        const bool isName = token.kind == SQLToken::Kind::quotedIdent || token.kind == SQLToken::Kind::word;
        if (isName && tokens[at + 1].isSymbol(".") && SQL::unquoted(token.text) == database)
            return true;
    }
    return false;
}

/// Puts FOREIGN_KEY_CHECKS back as it found it.
class ForeignKeyChecksOff
{
public:
    explicit ForeignKeyChecksOff(MySQLClient &client)
        : m_client(client), m_saved(client.scalar("SELECT @@SESSION.foreign_key_checks").value_or("1"))
    {
        m_client.query("SET FOREIGN_KEY_CHECKS = 0");
    }
    ~ForeignKeyChecksOff()
    {
        try {
            m_client.query("SET FOREIGN_KEY_CHECKS = " + SQL::literal(m_saved));
        } catch (const std::exception &) { // a lost connection takes the setting with it
        }
    }
    Q_DISABLE_COPY_MOVE(ForeignKeyChecksOff)

private:
    MySQLClient &m_client;
    const QString m_saved;
};

/// "procedure:name" to "user@host", for what runs as its definer.
QHash<QString, QString> definers(MySQLClient &client, const QString &database)
{
    const QString in = SQL::literal(database);
    const auto isDatabase = [&](const QString &column) {
        return SQL::isName(column, database, client.foldsNameCase());
    };
    QHash<QString, QString> found;
    const auto add = [&](const QString &sql) {
        for (const TextRow &row : client.strings(sql))
            found.insert(field(row, 0).toLower() + ':' + field(row, 1), field(row, 2));
    };
    add("SELECT ROUTINE_TYPE, ROUTINE_NAME, DEFINER FROM information_schema.ROUTINES WHERE "
        + isDatabase("ROUTINE_SCHEMA"));
    add("SELECT 'trigger', TRIGGER_NAME, DEFINER FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = " + in
        + " AND " + isDatabase("TRIGGER_SCHEMA"));
    add("SELECT 'event', EVENT_NAME, DEFINER FROM information_schema.EVENTS WHERE " + isDatabase("EVENT_SCHEMA"));
    add("SELECT 'view', TABLE_NAME, DEFINER FROM information_schema.VIEWS WHERE TABLE_SCHEMA = " + in);
    return found;
}

/// "procedure:name" of the routines that run with the rights of whoever calls them.
QSet<QString> invokersRoutines(MySQLClient &client, const QString &database)
{
    QSet<QString> found;
    for (const TextRow &row : client.strings("SELECT ROUTINE_TYPE, ROUTINE_NAME FROM information_schema.ROUTINES"
                                             " WHERE SECURITY_TYPE = 'INVOKER' AND "
                                             + SQL::isName("ROUTINE_SCHEMA", database, client.foldsNameCase())))
        found.insert(field(row, 0).toLower() + ':' + field(row, 1));
    return found;
}

bool isSavedObject(const SchemaChange &change)
{
    return change.action != SchemaChange::Action::drop
           && (change.kind == Kind::procedure || change.kind == Kind::function || change.kind == Kind::trigger
               || change.kind == Kind::event);
}

} // namespace

namespace SchemaApply {

QString withDefiner(const QString &createSQL, const QString &account)
{
    static const QString name = R"((?:`(?:[^`]|``)*`|'(?:[^']|'')*'|"(?:[^"]|"")*"|[^\s@]+))";
    static const QRegularExpression head(R"(\A\s*CREATE\s+(OR\s+REPLACE\s+)?(?:DEFINER\s*=\s*)" + name + "(?:@" + name
                                             + R"()?\s+)?)",
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch found = head.match(createSQL);
    if (!found.hasMatch() || account.isEmpty())
        return createSQL;
    // A role has no host.
    const qsizetype at = account.lastIndexOf('@');
    const QString definer =
        at < 0 ? SQL::ident(account) : SQL::ident(account.left(at)) + '@' + SQL::ident(account.mid(at + 1));
    return "CREATE " + found.captured(1) + "DEFINER=" + definer + ' ' + createSQL.mid(found.capturedEnd());
}

void keepDefiners(std::vector<SchemaChange> &changes, const QHash<QString, QString> &definers)
{
    for (SchemaChange &change : changes) {
        const auto found = definers.constFind(change.id());
        if (change.action != SchemaChange::Action::alter || found == definers.cend())
            continue;
        for (QString &statement : change.statements)
            statement = withDefiner(statement, *found);
    }
}

QSet<QString> markUnsafe(std::vector<SchemaChange> &changes, const SchemaSnapshot &source, const SchemaSnapshot &target)
{
    QSet<QString> unsafe;
    for (SchemaChange &change : changes) {
        bool isUnsafe = change.isDestructive();
        if (change.kind == Kind::table && change.action == SchemaChange::Action::alter
            && source.tables.contains(change.name) && target.tables.contains(change.name)) {
            TableDesign wanted = source.tables[change.name];
            wanted.schema = target.schema;
            const TableDesign &present = target.tables[change.name];
            const QStringList losses = DataLoss::of(present, SchemaCompare::retarget(wanted, present));
            for (const QString &loss : losses)
                change.details << "− " + loss;
            isUnsafe = isUnsafe || !losses.isEmpty();
        }
        if (source.schema != target.schema && std::ranges::any_of(change.statements, [&](const QString &sql) {
                return namesDatabase(sql, source.schema);
            })) {
            change.details << "Still names " + source.schema + ": it would use the source database";
            isUnsafe = true;
        }
        if (isUnsafe)
            unsafe << change.id();
    }
    return unsafe;
}

namespace {

/// Saves a changed routine, trigger or event as the object editor does. Sets `original` to the definition that the
/// target held.
void saveObject(MySQLClient &client, const QString &database, const SchemaChange &change,
                std::optional<ObjectDefinition> &original)
{
    const ObjectKind kind = *fromRawValue<ObjectKind>(rawValue(change.kind));
    ObjectSaveRequest request{
        .kind = kind, .schema = database, .text = change.statements.last(), .settings = change.settings};
    if (change.action == SchemaChange::Action::alter) {
        request.name = change.name;
        request.original = original = ObjectSave::read(client, kind, database, change.name);
        if (!request.original)
            throw TovraError::notFound(rawValue(change.kind) + ' ' + change.name);
    }
    ObjectSave::save(client, request);
}

/// What the failure of one change left behind: for a saved object, whether the server still holds it as it was
/// (read again, not assumed), and how many changes ran before it.
QString failureAt(MySQLClient &client, const QString &database, const SchemaChange &change,
                  const std::optional<ObjectDefinition> &original, qsizetype applied, const std::exception &failure)
{
    const QString what = rawValue(change.kind) + ' ' + change.name;
    QStringList lines{"Couldn't apply the " + what + ": " + QString::fromUtf8(failure.what())};
    if (original) {
        try {
            const ObjectKind kind = *fromRawValue<ObjectKind>(rawValue(change.kind));
            const auto now = ObjectSave::read(client, kind, database, change.name);
            lines << (now && now->sql == original->sql ? "The " + what + " wasn't changed."
                      : now                            ? "The " + what + " was left changed."
                                                       : "The " + what + " is missing now.");
        } catch (const std::exception &) { // a lost connection: the server's own error above says enough
        }
    }
    lines << (applied == 0 ? QString("Nothing was applied.")
                           : "Stopped part-way: the " + grouped(applied) + (applied == 1 ? " change" : " changes")
                                 + " before it were applied. Compare again to see what's left.");
    return lines.join('\n');
}

} // namespace

void run(const ConnectionProfile &target, const QString &database, const SchemaSnapshot &expected,
         const std::vector<SchemaChange> &changes)
{
    const std::unique_ptr<MySQLClient> client = MySQLClient::connect(target);
    client->use(database);
    const auto reread = [&] {
        if (!SchemaCompare::diff(SchemaSnapshot::load(*client, database), expected).empty()) {
            throw TovraError::preflight(database
                                        + " was changed after it was compared, and nothing was applied. Compare "
                                          "again to see it as it is now.");
        }
    };
    applyReviewed(*client, reread, [&] {
        // As they are now, should one have changed since the compare; a definer is not part of the structure.
        std::vector<SchemaChange> kept = changes;
        keepDefiners(kept, definers(*client, database));
        const OriginScope origin(QueryOrigin::action);
        const ForeignKeyChecksOff checks(*client);
        qsizetype applied = 0;
        for (const SchemaChange &change : kept) {
            std::optional<ObjectDefinition> original;
            try {
                if (isSavedObject(change)) {
                    saveObject(*client, database, change, original);
                } else {
                    // A view under the settings it was written in.
                    for (const QString &statement : SchemaCompare::scriptStatements(change))
                        client->query(statement);
                }
            } catch (const std::exception &failure) {
                throw Error(failureAt(*client, database, change, original, applied, failure));
            }
            ++applied;
        }
    });
}

} // namespace SchemaApply

CompareState::CompareState(QObject *parent) : QObject(parent)
{
    connect(&m_databases, &DatabaseLists::changed, this, &CompareState::changed);
}

void CompareState::setSource(const Endpoint &end)
{
    if (end == m_source)
        return;
    m_source = end;
    dropResult();
}

void CompareState::setTarget(const Endpoint &end)
{
    if (end == m_target)
        return;
    m_target = end;
    dropResult();
}

void CompareState::swap()
{
    std::swap(m_source, m_target);
    dropResult();
}

void CompareState::dropResult()
{
    m_compare = Task();
    m_result.reset();
    m_previewParts.clear();
    m_chosen.clear();
    m_applyFailed = false;
    resetScript();
    emit changed();
}

const std::vector<SchemaChange> &CompareState::changes() const
{
    static const std::vector<SchemaChange> none;
    return m_result ? m_result->changes : none;
}

std::vector<SchemaChange> CompareState::selected() const
{
    std::vector<SchemaChange> chosen;
    for (const SchemaChange &change : changes()) {
        if (m_chosen.contains(change.id()))
            chosen.push_back(change);
    }
    return chosen;
}

void CompareState::setChosen(const QString &id, bool chosen)
{
    if (m_chosen.contains(id) == chosen)
        return;
    if (chosen)
        m_chosen.insert(id);
    else
        m_chosen.remove(id);
    resetScript();
    emit choiceChanged();
}

void CompareState::choose(Choice choice)
{
    QSet<QString> chosen;
    for (const SchemaChange &change : changes()) {
        if (choice == Choice::all || (choice == Choice::safe && !isUnsafe(change)))
            chosen.insert(change.id());
    }
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    resetScript();
    emit choiceChanged();
}

void CompareState::setError(const QString &error)
{
    if (assign(m_error, error))
        emit changed();
}

bool CompareState::isUnsafe(const SchemaChange &change) const
{
    return m_result && m_result->unsafe.contains(change.id());
}

void CompareState::resetScript()
{
    m_script.reset();
    m_preview.reset();
}

const QString &CompareState::scriptText() const
{
    if (!m_script) {
        // As `SchemaCompare::script` writes it, without copying thousands of changes for each tick.
        QStringList statements;
        if (m_result && !m_chosen.isEmpty()) {
            const QStringList frame = SchemaCompare::script({SchemaChange{}}, m_result->target.database);
            statements = frame.first(frame.size() - 1);
            for (const SchemaChange &change : m_result->changes) {
                if (m_chosen.contains(change.id()))
                    statements << SchemaCompare::scriptStatements(change);
            }
            statements << frame.last();
        }
        // A stored program's body between DELIMITER lines, so that the query tab runs it as one statement.
        m_script = ScriptText::join(statements, "\n\n");
    }
    return *m_script;
}

const QString &CompareState::previewText() const
{
    if (!m_preview) {
        // The same text as `scriptText`, made of each change's part, which is written once.
        QStringList parts;
        if (m_result && !m_chosen.isEmpty()) {
            const QStringList frame = SchemaCompare::script({SchemaChange{}}, m_result->target.database);
            parts << ScriptText::join(frame.first(frame.size() - 1), "\n\n");
            for (const SchemaChange &change : m_result->changes) {
                if (!m_chosen.contains(change.id()))
                    continue;
                auto shown = m_previewParts.constFind(change.id());
                if (shown == m_previewParts.cend()) {
                    QStringList statements = SchemaCompare::scriptStatements(change);
                    for (QString &statement : statements)
                        statement = cutLongLines(statement, previewLineLength);
                    shown = m_previewParts.insert(change.id(), ScriptText::join(statements, "\n\n"));
                }
                parts << *shown;
            }
            parts << ScriptText::join({frame.last()}, "\n\n");
        }
        parts.removeAll(QString());
        m_preview = parts.join("\n\n");
    }
    return *m_preview;
}

bool CompareState::isRisky() const
{
    const bool unsafe =
        m_result && std::ranges::any_of(m_chosen, [&](const QString &id) { return m_result->unsafe.contains(id); });
    return unsafe || (m_result ? m_result->target : m_target).isProduction();
}

bool CompareState::canCompare() const
{
    return m_source.isComplete() && m_target.isComplete() && !isComparing() && !isSameEnd(m_source, m_target);
}

QString CompareState::applyRefusal() const
{
    if (!m_result)
        return "Compare first";
    if (m_applyFailed)
        return "The last apply failed. Compare again to see the target as it is now.";
    if (m_result->target.isReadOnly())
        return "The target connection is read-only";
    if (m_chosen.isEmpty())
        return "Select the changes to apply";
    if (isApplying())
        return "Applying…";
    return {};
}

QString CompareState::editorText() const
{
    const Endpoint &target = m_result ? m_result->target : m_target;
    return "-- Schema sync: " + (m_result ? m_result->source.database : QString()) + " → " + target.database + " on "
           + (target.profile ? target.profile->displayName() : QString()) + '\n' + scriptText();
}

void CompareState::compare()
{
    if (!canCompare())
        return;
    const Endpoint source = m_source, target = m_target;
    m_error.clear();
    const auto work = [source, target] {
        // What a save that was cut off left behind would pass for a difference.
        const auto tidy = [](MySQLClient &client, const Endpoint &end) {
            QStringList notes;
            if (!end.profile->readOnly) {
                for (const QString &note : ObjectSave::removeLeftovers(client, end.database))
                    notes << end.database + ": " + note;
            }
            return notes;
        };
        QStringList sourceNotes;
        const auto read = [&](const Endpoint &end) {
            const std::unique_ptr<MySQLClient> client = MySQLClient::connect(*end.profile);
            sourceNotes = tidy(*client, end);
            return std::pair(SchemaSnapshot::load(*client, end.database), invokersRoutines(*client, end.database));
        };
        auto targetRead = std::async(std::launch::async, [target, tidy] {
            const std::unique_ptr<MySQLClient> client = MySQLClient::connect(*target.profile);
            QStringList notes = tidy(*client, target);
            return std::tuple(SchemaSnapshot::load(*client, target.database), definers(*client, target.database),
                              std::move(notes));
        });
        std::optional<SchemaSnapshot> sourceSnapshot;
        QSet<QString> invokers;
        try {
            std::tie(sourceSnapshot, invokers) = read(source);
        } catch (...) {
            targetRead.wait();
            throw;
        }
        auto [targetSnapshot, runsAs, targetNotes] = targetRead.get();
        std::vector<SchemaChange> changes = SchemaCompare::diff(*sourceSnapshot, targetSnapshot);
        for (SchemaChange &change : changes) {
            // A view runs as its definer unless it says otherwise.
            const bool isDefinersView = change.kind == Kind::view && change.action != SchemaChange::Action::drop
                                        && sourceSnapshot->views.value(change.name).security == "DEFINER";
            if (!isSavedObject(change) && !isDefinersView)
                continue;
            // A routine declared SQL SECURITY INVOKER runs with the caller's rights, whoever defined it.
            if (invokers.contains(change.id())) {
                change.details << "Runs as the account that calls it";
                continue;
            }
            change.details << (change.action == SchemaChange::Action::alter && runsAs.contains(change.id())
                                   ? "Runs as " + runsAs[change.id()] + ", as it does now"
                                   : QString("Runs as the account that applies it"));
        }
        SchemaApply::keepDefiners(changes, runsAs);
        QSet<QString> unsafe = SchemaApply::markUnsafe(changes, *sourceSnapshot, targetSnapshot);
        return Result{source,
                      target,
                      std::move(targetSnapshot),
                      std::move(changes),
                      std::move(unsafe),
                      sourceNotes + targetNotes};
    };
    m_compare = runInBackground(this, work, [this](Outcome<Result> result) {
        if (!result) {
            m_error = result.error();
        } else {
            m_result = std::move(*result);
            m_previewParts.clear();
            m_applyFailed = false;
            m_chosen.clear();
            choose(Choice::safe);
        }
        resetScript();
        emit changed();
    });
    emit changed();
}

void CompareState::apply(std::function<void(const std::optional<QString> &)> done)
{
    if (const QString refusal = applyRefusal(); !refusal.isEmpty())
        return done(refusal);
    const Result compared = *m_result;
    const std::vector<SchemaChange> changes = selected();
    const auto work = [compared, changes] {
        SchemaApply::run(*compared.target.profile, compared.target.database, compared.targetSnapshot, changes);
    };
    m_apply = runInBackground(this, work, [this, compared, done](Outcome<> outcome) {
        const bool sameResult =
            m_result && isSameEnd(m_result->target, compared.target) && isSameEnd(m_result->source, compared.source);
        if (!outcome) {
            m_applyFailed = sameResult;
            emit changed();
            return done(outcome.error());
        }
        emit changed();
        if (sameResult)
            compare();
        done(std::nullopt);
    });
    emit changed();
}

} // namespace tovra
