#include "Tovra/Model/UsersState.h"

#include "Tovra/Model/Assign.h"
#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/SQL/Redaction.h"
#include "TovraCore/SQL/Rules.h"
#include "TovraCore/Users/UserAdminSQL.h"

namespace tovra {

namespace {

constexpr qsizetype rowLimit = 50'000;
constexpr qsizetype passwordLength = 20;

std::optional<AccountDetails> find(const std::optional<UserAdminSnapshot> &snapshot, const AccountName &name)
{
    if (!snapshot)
        return std::nullopt;
    const auto found = std::ranges::find(snapshot->accounts, name, &AccountDetails::name);
    return found == snapshot->accounts.end() ? std::nullopt : std::optional(*found);
}

struct Loaded
{
    UserAdminCapabilities caps;
    std::optional<UserAdminSnapshot> snapshot;
    QString error;
};

/// Whether the statement, as results keep it, gave the account a password, which then need not be kept.
bool setPassword(const QString &maskedSQL)
{
    return SQL::holdsMaskedSecret(maskedSQL);
}

} // namespace

struct UsersState::Opened
{
    UserAdmin::LoadedAccount account;
    std::optional<QString> createSQL;
    std::vector<qint64> sessions;
    QStringList definedObjects;
};

UsersState::UsersState(ConnectionSession &session) : QObject(&session), m_session(session)
{
    replan();
    connect(&session, &ConnectionSession::endpointChanged, this, &UsersState::forget);
}

void UsersState::forget()
{
    // Whatever was read or staged belongs to the server or account that the profile led to before.
    m_load = {};
    m_open = {};
    m_sessionsRead = {};
    m_snapshot.reset();
    m_caps = {};
    m_error.reset();
    m_loading = false;
    m_loadingAccount = false;
    closeAccount();
    setConfirmDrop(std::nullopt);
    setConfirmKill(false);
    if (!m_applying)
        dismissReview();
    emit listChanged();
    emit loadingAccountChanged();
}

void UsersState::setSearch(const QString &search)
{
    if (assign(m_search, search))
        emit listChanged();
}

void UsersState::setShowSystem(bool show)
{
    if (assign(m_showSystem, show))
        emit listChanged();
}

std::vector<AccountDetails> UsersState::filtered(bool roles) const
{
    std::vector<AccountDetails> accounts;
    for (const size_t index : filteredIndices(roles))
        accounts.push_back(m_snapshot->accounts[index]);
    return accounts;
}

std::vector<size_t> UsersState::filteredIndices(bool roles) const
{
    std::vector<size_t> indices;
    if (!m_snapshot)
        return indices;
    // A search without "@" is found in the shown name only within the user or the host, so that thousands of
    // accounts are searched without making their names.
    const bool spansAt = m_search.contains(u'@');
    const auto matches = [&](const AccountDetails &account) {
        const AccountName &name = account.name;
        if (m_search.isEmpty() || account.comment.contains(m_search, Qt::CaseInsensitive))
            return true;
        if (spansAt)
            return name.display().contains(m_search, Qt::CaseInsensitive);
        return name.user.contains(m_search, Qt::CaseInsensitive)
               || (!name.isHostless && name.host.contains(m_search, Qt::CaseInsensitive));
    };
    for (size_t index = 0; index < m_snapshot->accounts.size(); ++index) {
        const AccountDetails &account = m_snapshot->accounts[index];
        if (account.isRole != roles || (!m_showSystem && account.name.isSystem()))
            continue;
        if (matches(account))
            indices.push_back(index);
    }
    return indices;
}

std::vector<AccountDetails> UsersState::roles() const
{
    std::vector<AccountDetails> roles;
    if (m_snapshot)
        std::ranges::copy_if(m_snapshot->accounts, std::back_inserter(roles), &AccountDetails::isRole);
    return roles;
}

qsizetype UsersState::userCount() const
{
    if (!m_snapshot)
        return 0;
    return std::ranges::count_if(m_snapshot->accounts, [](const AccountDetails &account) {
        return !account.isRole && !account.name.isSystem();
    });
}

QStringList UsersState::plugins() const
{
    return m_snapshot ? m_snapshot->plugins : QStringList{m_caps.defaultPlugin};
}

void UsersState::editDraft(const std::function<void(AccountDraft &)> &edit)
{
    if (!m_draft)
        return;
    AccountDraft edited = *m_draft;
    edit(edited);
    if (!assign(*m_draft, edited))
        return;
    replan();
    emit draftEdited();
}

void UsersState::setSection(UserSection section)
{
    if (assign(m_section, section))
        emit sectionChanged();
}

bool UsersState::hasEdits() const
{
    return m_draft && (m_draft->isNew || m_draft != m_original);
}

std::optional<AccountDetails> UsersState::loadedAccount() const
{
    return m_original ? find(m_snapshot, m_original->details.name) : std::nullopt;
}

std::vector<AccountName> UsersState::namesakes() const
{
    std::vector<AccountName> names;
    if (!m_original || !m_snapshot)
        return names;
    const AccountName &name = m_original->details.name;
    for (const AccountDetails &account : m_snapshot->accounts) {
        if (account.name.user == name.user && account.name != name && !account.isRole)
            names.push_back(account.name);
    }
    return names;
}

bool UsersState::isCurrentUser() const
{
    return m_draft && !m_draft->isNew && m_original && m_snapshot && m_snapshot->currentUser
           && *m_snapshot->currentUser == m_original->details.name;
}

void UsersState::setReview(const std::optional<QStringList> &statements)
{
    if (m_applying)
        return;
    const bool changed = assign(m_review, statements);
    if (assign(m_applied, {}) || changed)
        emit reviewChanged();
}

void UsersState::dismissReview()
{
    if (m_applying)
        return;
    const bool changed = assign(m_review, std::nullopt);
    if (assign(m_applied, {}) || changed)
        emit reviewChanged();
}

void UsersState::setConfirmDrop(const std::optional<AccountDetails> &account)
{
    if (assign(m_confirmDrop, account))
        emit confirmationChanged();
}

void UsersState::setConfirmKill(bool confirm)
{
    if (assign(m_confirmKill, confirm))
        emit confirmationChanged();
}

void UsersState::load(std::function<void()> then)
{
    m_load = startLoad(std::move(then));
}

Task UsersState::startLoad(std::function<void()> then)
{
    setLoading(true);
    const auto read = [version = m_session.serverVersion()](MySQLClient &client) {
        QString text = version;
        if (text.isEmpty()) {
            try {
                text = client.scalar("SELECT VERSION()").value_or(QString());
            } catch (const ServerError &error) {
                if (error.isConnectionLost())
                    throw;
            }
        }
        Loaded loaded{UserAdminCapabilities::forVersion(text)};
        try {
            loaded.snapshot = UserAdmin::load(client, loaded.caps);
        } catch (const TovraError &error) {
            loaded.error = errorText(error);
        }
        return loaded;
    };
    return m_session.run(this, Job{}, read, [this, then](Outcome<Loaded> loaded) {
        // The list hears of the load's end once, whatever it brought: thousands of accounts take a while to show.
        m_loading = false;
        const bool adopted = loaded && loaded->snapshot;
        if (!loaded) {
            if (!loaded.wasStopped())
                m_error = loaded.error();
        } else {
            if (assign(m_caps, loaded->caps))
                replan();
            if (adopted) {
                // Freeing thousands of accounts would hold the window up.
                letGoApart(m_snapshot);
                m_snapshot = std::move(loaded->snapshot);
                m_error.reset();
            } else {
                m_error = loaded->error;
            }
        }
        emit listChanged();
        if (adopted && m_selected && !(m_draft && m_draft->isNew)) {
            if (const auto account = find(m_snapshot, *m_selected))
                openAccount(*account, Keep::edits, {});
            else if (!hasEdits())
                closeAccount();
        }
        if (then)
            then();
    });
}

void UsersState::adoptSnapshot(UserAdminSnapshot snapshot, const UserAdminCapabilities &caps)
{
    m_caps = caps;
    m_snapshot = std::move(snapshot);
    m_error.reset();
    replan();
    emit listChanged();
}

void UsersState::open(const AccountDetails &account, std::function<void()> then)
{
    openAccount(account, Keep::nothing, std::move(then));
}

void UsersState::openAccount(const AccountDetails &account, Keep keep, std::function<void()> then)
{
    if (assign(m_selected, account.name))
        emit selectionChanged();
    setLoadingAccount(true);
    const auto read = [account, caps = m_caps](MySQLClient &client) {
        Opened opened{UserAdmin::loadDraft(account, client, caps), UserAdmin::showCreate(client, account.name)};
        if (!account.isRole)
            opened.sessions = UserAdmin::sessions(client, account.name.user);
        opened.definedObjects = UserAdmin::definedObjects(client, account.name);
        return opened;
    };
    m_open = m_session.run(this, Job{}, read, [this, account, keep, then](Outcome<Opened> opened) {
        if (!opened) {
            if (!opened.wasStopped())
                setError(opened.error());
        } else if (m_selected == account.name) {
            adopt(account, std::move(*opened), keep);
            setError(std::nullopt);
        }
        setLoadingAccount(false);
        if (then)
            then();
    });
}

void UsersState::adopt(const AccountDetails &account, Opened opened, Keep keep)
{
    const AccountDraft &loaded = opened.account.draft;
    std::optional<AccountDraft> draft = loaded;
    if (keep == Keep::edits && hasEdits() && m_original && !m_draft->isNew)
        draft = m_draft->rebased(*m_original, loaded);
    m_grantLines = std::move(opened.account.grantLines);
    m_unsupportedLines = std::move(opened.account.unsupportedLines);
    m_createSQL = std::move(opened.createSQL);
    m_definedObjects = std::move(opened.definedObjects);
    m_sessions = account.isRole ? std::vector<qint64>() : std::move(opened.sessions);
    setDraft(draft, loaded);
}

void UsersState::startNew(bool role)
{
    AccountDraft draft = AccountDraft::newUser(m_caps, role);
    if (!role)
        draft.password = UserAdminSQL::generatePassword(passwordLength);
    startDraft(draft);
}

void UsersState::duplicate()
{
    if (!m_draft)
        return;
    AccountDraft copy = *m_draft;
    copy.details.name.user += "_copy";
    copy.password = copy.details.isRole ? QString() : UserAdminSQL::generatePassword(passwordLength);
    copy.noPassword = false;
    copy.isNew = true;
    startDraft(copy);
}

void UsersState::startDraft(const AccountDraft &draft)
{
    forgetSelectedAccount();
    setDraft(draft, std::nullopt);
    emit selectionChanged();
    setSection(UserSection::account);
}

void UsersState::forgetSelectedAccount()
{
    m_selected.reset();
    m_grantLines.clear();
    m_unsupportedLines.clear();
    m_createSQL.reset();
    m_definedObjects.clear();
    m_sessions.clear();
}

void UsersState::revert()
{
    if (m_draft && m_draft->isNew)
        closeAccount();
    else
        setDraft(m_original, m_original);
}

void UsersState::closeAccount()
{
    const bool deselected = m_selected.has_value();
    forgetSelectedAccount();
    setDraft(std::nullopt, std::nullopt);
    if (deselected)
        emit selectionChanged();
}

void UsersState::askToDisconnect()
{
    if (!m_original || m_original->details.isRole)
        return;
    const QString user = m_original->details.name.user;
    m_sessionsRead = m_session.run(
        this, Job{}, [user](MySQLClient &client) { return UserAdmin::sessions(client, user); },
        [this, user](Outcome<std::vector<qint64>> ids) {
            if (!ids || !m_original || m_original->details.name.user != user)
                return;
            if (assign(m_sessions, *ids))
                emit accountChanged();
            setConfirmKill(!m_sessions.empty());
        });
}

void UsersState::apply(const QStringList &statements)
{
    if (m_applying)
        return;
    m_applying = true;
    m_applied.clear();
    emit reviewChanged();

    // The statements were planned from the account as it was loaded, which the job first finds unchanged.
    std::optional<AccountDraft> basis;
    if (m_draft && !m_draft->isNew && m_original)
        basis = m_original;
    const auto run = [statements, basis, caps = m_caps](MySQLClient &client) {
        std::vector<AppliedStatement> results;
        const bool commits =
            std::ranges::any_of(statements, [](const QString &sql) { return SQL::leadingKeyword(sql) != "KILL"; });
        if (commits && client.inTransaction()) {
            // Account statements commit whatever is open on the connection; a KILL doesn't.
            results.push_back({SQL::redactingSecrets(statements.front()),
                               "A transaction is open on this connection, and changing accounts would commit it, so "
                               "nothing ran. Run COMMIT or ROLLBACK first."});
            return results;
        }
        if (basis) {
            const AccountName &name = basis->details.name;
            const auto account = find(UserAdmin::load(client, caps), name);
            if (!account || UserAdmin::loadDraft(*account, client, caps).draft != *basis) {
                results.push_back({"Check " + name.display(),
                                   name.display()
                                       + (account ? " was changed on the server since it was opened"
                                                  : " no longer exists on the server")
                                       + ", so nothing ran. Close this to see what it holds now; your edits are "
                                         "kept."});
                return results;
            }
        }
        const OriginScope origin(QueryOrigin::action);
        for (const QString &sql : statements) {
            try {
                client.query(sql, rowLimit);
                results.push_back({SQL::redactingSecrets(sql), std::nullopt});
            } catch (const ServerError &error) {
                if (error.isConnectionLost() && results.empty())
                    throw;
                results.push_back({SQL::redactingSecrets(sql), SQL::redactingSecretsInError(errorText(error), sql)});
                break;
            } catch (const TovraError &error) {
                results.push_back({SQL::redactingSecrets(sql), errorText(error)});
                break;
            }
        }
        return results;
    };
    const std::optional<AccountDraft> applied = m_draft;
    m_apply = m_session.run(this, Job{}, run, [this, applied](Outcome<std::vector<AppliedStatement>> results) {
        finishApply(applied ? &*applied : nullptr,
                    results ? *results : std::vector<AppliedStatement>{{"Connect", results.error()}});
    });
}

void UsersState::finishApply(const AccountDraft *applied, const std::vector<AppliedStatement> &results)
{
    m_applied = results;
    emit reviewChanged();
    const bool succeeded = std::ranges::none_of(results, [](const auto &result) { return result.error.has_value(); });
    const auto ran = [&](auto condition) {
        return std::ranges::any_of(
            results, [&](const AppliedStatement &result) { return !result.error && condition(result.sql); });
    };

    if (applied && applied->isNew && !applied->noPassword && !applied->password.isEmpty()
        && ran([](const QString &sql) { return sql.startsWith("CREATE "); }))
        m_createdPassword = std::pair(applied->details.name, applied->password);
    if (succeeded && applied) {
        m_selected = applied->details.name;
        setDraft(std::nullopt, std::nullopt);
        emit selectionChanged();
    } else if (applied && m_draft) {
        // What did run stays done: the draft goes on from the account that now exists, under its new name.
        AccountDraft draft = *m_draft;
        if (ran(setPassword)) {
            draft.password.clear();
            draft.noPassword = false;
            draft.expireNow = false;
        }
        std::optional<AccountDraft> base = m_original;
        const bool created = draft.isNew && ran([](const QString &sql) { return sql.startsWith("CREATE "); });
        if (created) {
            base = AccountDraft::newUser(m_caps, draft.details.isRole);
            base->details.name = draft.details.name;
            draft.isNew = base->isNew = false;
            m_selected = draft.details.name;
            emit selectionChanged();
        } else if (base && ran([](const QString &sql) { return sql.startsWith("RENAME USER "); })) {
            base->details.name = draft.details.name;
            m_selected = draft.details.name;
            emit selectionChanged();
        }
        setDraft(draft, base);
    }

    // A reload of the user's own must not drop this one, which ends the apply.
    m_apply = startLoad([this, succeeded] {
        m_applying = false;
        if (succeeded)
            m_review.reset();
        emit reviewChanged();
    });
}

void UsersState::setLoading(bool loading)
{
    if (assign(m_loading, loading))
        emit listChanged();
}

void UsersState::setLoadingAccount(bool loading)
{
    if (assign(m_loadingAccount, loading))
        emit loadingAccountChanged();
}

void UsersState::setError(const std::optional<QString> &error)
{
    if (assign(m_error, error))
        emit listChanged();
}

void UsersState::setDraft(const std::optional<AccountDraft> &draft, const std::optional<AccountDraft> &original)
{
    m_draft = draft;
    m_original = original;
    replan();
    emit accountChanged();
}

void UsersState::replan()
{
    Plan plan;
    if (m_draft) {
        try {
            plan.statements = UserAdminSQL::plan(m_draft->isNew ? std::nullopt : m_original, *m_draft, m_caps);
        } catch (const std::exception &error) {
            plan.error = errorText(error);
        }
    }
    m_plan = std::move(plan);
}

} // namespace tovra
