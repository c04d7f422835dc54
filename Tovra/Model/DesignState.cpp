#include "Tovra/Model/DesignState.h"

#include "Tovra/Model/Assign.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/TableState.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/ColumnType.h"
#include "TovraCore/Schema/DataLoss.h"
#include "TovraCore/Schema/ReviewedApply.h"

namespace tovra {

namespace {

TableDesign placeholder(const QString &schema, const QString &table)
{
    return {.schema = schema, .name = table};
}

TableDesign withoutIdentities(TableDesign design)
{
    for (ColumnDef &column : design.columns)
        column.id = {};
    for (IndexDef &index : design.indexes)
        index.id = {};
    for (ForeignKeyDef &key : design.foreignKeys)
        key.id = {};
    return design;
}

} // namespace

bool sameTable(const TableDesign &a, const TableDesign &b)
{
    return withoutIdentities(a) == withoutIdentities(b);
}

DesignState::DesignState(ConnectionSession &session, QString schema, std::optional<QString> table)
    : QObject(&session), m_session(session), m_schema(std::move(schema)), m_table(std::move(table)),
      m_design(m_table ? placeholder(m_schema, *m_table)
                       : TableDesign::starter(m_schema, ServerFlavor::parse(session.serverVersion()))),
      m_loaded(!m_table)
{}

DesignState::~DesignState()
{
    m_apply.detach();
}

const QStringList &DesignState::statements() const
{
    if (!m_statements) {
        try {
            m_statements = m_original ? m_design.alterSQL(*m_original)
                           : isNew()  ? QStringList{m_design.createSQL()}
                                      : QStringList();
        } catch (const std::exception &) {
            // A column whose definition the server reported unreadably: nothing can be written for it.
            m_statements = QStringList();
        }
    }
    return *m_statements;
}

bool DesignState::canApply() const
{
    if (m_loading || isApplying() || m_design.name.trimmed().isEmpty() || m_design.columns.empty())
        return false;
    if (!std::ranges::all_of(m_design.columns,
                             [](const ColumnDef &column) { return ColumnType::isWellFormed(column.type); }))
        return false;
    return isNew() || (m_original && !statements().isEmpty());
}

QStringList DesignState::dataLosses() const
{
    return m_original ? DataLoss::of(*m_original, m_design) : QStringList();
}

void DesignState::countDataLosses(std::function<void(QStringList)> done)
{
    if (!m_original)
        return;
    const auto count = [old = *m_original, design = m_design](MySQLClient &client) {
        return DataLoss::counted(client, old, design);
    };
    m_count = m_session.run(this, {}, count, [done = std::move(done)](Outcome<QStringList> lines) {
        if (lines)
            done(*lines);
    });
}

void DesignState::setSection(Section section)
{
    if (assign(m_section, section))
        emit changed();
}

void DesignState::setDesign(TableDesign design)
{
    if (!assign(m_design, std::move(design)))
        return;
    m_statements.reset();
    m_count = {};
    emit designReplaced();
    emit changed();
}

void DesignState::editDesign(const std::function<bool(TableDesign &)> &edit)
{
    if (m_loading || isApplying() || !edit(m_design))
        return;
    designEdited();
}

void DesignState::designEdited()
{
    m_statements.reset();
    m_count = {};
    emit changed();
}

void DesignState::revert()
{
    if (!m_original)
        return;
    // The table as it was read has nothing wrong with it; what a failed apply said was of the edits.
    m_error.clear();
    setDesign(*m_original);
}

void DesignState::keepAsNewTable(const QString &note)
{
    m_load = {};
    m_table.reset();
    m_original.reset();
    m_created = false;
    m_loading = false;
    m_loaded = true;
    m_error.clear();
    m_note = note;
    m_statements.reset();
    emit changed();
}

void DesignState::setLoading(bool loading)
{
    if (assign(m_loading, loading))
        emit changed();
}

void DesignState::setError(const QString &error)
{
    if (assign(m_error, error))
        emit changed();
}

void DesignState::loadEngines()
{
    if (!m_engines.isEmpty() || m_enginesLoad.isRunning())
        return;
    const auto read = [](MySQLClient &client) {
        QStringList engines;
        for (const TextRow &row : client.strings("SHOW ENGINES")) {
            const QString support = field(row, 1).toUpper();
            if (support == "YES" || support == "DEFAULT")
                engines << field(row, 0);
        }
        return engines;
    };
    m_enginesLoad = m_session.run(this, {}, read, [this](Outcome<QStringList> engines) {
        if (engines && assign(m_engines, *engines))
            emit changed();
    });
}

void DesignState::load()
{
    loadEngines();
    if (!m_table)
        return;
    setLoading(true);
    const auto read = [schema = m_schema, table = *m_table](MySQLClient &client) {
        const auto kind = client.scalar("SELECT TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                        + SQL::literal(schema) + " AND TABLE_NAME = " + SQL::literal(table));
        if (kind == "SEQUENCE")
            throw Error(table + " is a sequence, which has no columns to design.");
        return TableDesign::load(client, schema, table);
    };
    m_load = m_session.run(this, {}, read, [this](Outcome<TableDesign> design) {
        if (design && design->columns.empty())
            design = Outcome<TableDesign>::of([&]() -> TableDesign { throw TovraError::notFound(*m_table); });
        if (design) {
            m_original = *design;
            m_design = std::move(*design);
            m_statements.reset();
            m_error.clear();
            m_loaded = true;
            m_loading = false;
            emit designReplaced();
            emit changed();
        } else {
            m_error = design.error();
            m_loading = false;
            emit changed();
        }
    });
}

void DesignState::apply(const Review &review, std::function<void(bool)> done)
{
    const auto refuse = [&](const QString &why) {
        setError(why);
        if (done)
            done(false);
    };
    if (isApplying())
        return; // the one under way answers
    if (!canApply() || review.design != m_design || review.original != m_original || review.statements != statements())
        return refuse("The design changed after it was reviewed. Review it again.");
    if (const TableState *tab = m_session.existingTableState(m_schema, m_table.value_or(QString()));
        tab && tab->edits().hasChanges())
        return refuse("The table has unsaved edits in its tab. Save or discard them first.");

    const auto work = [schema = m_schema, table = m_table, review](MySQLClient &client) {
        applyReviewed(client, review.statements, [&] {
            if (review.original && !sameTable(TableDesign::load(client, schema, *table), *review.original)) {
                throw TovraError::preflight(*table
                                            + " was changed on the server after it was loaded. Revert to see "
                                              "it as it is now, and make the changes again.");
            }
        });
    };
    setError({});
    m_apply = m_session.run(this, {m_schema, QueryOrigin::action}, work,
                            [this, review, done](Outcome<> outcome) { finishApply(review, outcome, done); });
    emit changed();
}

void DesignState::finishApply(const Review &review, const Outcome<> &outcome, const std::function<void(bool)> &done)
{
    const bool wasNew = !review.original;
    const std::optional<QString> oldName = m_table;
    m_session.refreshTables(m_schema);
    if (!outcome) {
        // What ran before the failure has taken effect: the next statements start from what the server now holds.
        m_error = outcome.error();
        m_loading = m_table.has_value();
        emit changed();
        if (m_table) {
            m_load = m_session.run(
                this, {},
                [schema = m_schema, table = *m_table](MySQLClient &client) {
                    return TableDesign::load(client, schema, table);
                },
                [this](Outcome<TableDesign> design) {
                    if (design && !design->columns.empty()) {
                        m_original = std::move(*design);
                        m_statements.reset();
                    }
                    m_loading = false;
                    emit changed();
                });
        }
        if (done)
            done(false);
        return;
    }
    m_error.clear();
    m_note.clear();
    m_created = m_created || wasNew;
    m_table = review.design.name;
    if (oldName)
        m_session.resetTableStates(m_schema, *oldName);
    // Rows kept under the new name are of a table since dropped, whose staged edits would otherwise show on this one.
    if (oldName != m_table)
        m_session.resetTableStates(m_schema, *m_table);
    if (oldName && *oldName != *m_table) {
        m_session.renameTableTabs(m_schema, *oldName, *m_table);
        emit renamed(*oldName, *m_table);
    }
    if (wasNew) {
        // The draft's tab is now the design tab of the table it made, which the sidebar finds instead of a second one.
        m_session.retargetTabOf(this, WorkspaceTab::design(m_schema, *m_table));
        m_session.open(WorkspaceTab::table(m_schema, *m_table), true);
    }
    emit changed();

    if (wasNew)
        m_loaded = false; // until the table has been read back
    load();
    if (!done)
        return;
    if (!m_load.isRunning()) {
        done(true);
        return;
    }
    auto *waiter = new QObject(this);
    connect(this, &DesignState::changed, waiter, [this, waiter, done] {
        if (m_loading)
            return;
        waiter->deleteLater();
        done(true);
    });
}

} // namespace tovra
