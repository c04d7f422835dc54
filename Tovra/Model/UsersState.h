#pragma once

#include "Tovra/Model/Task.h"
#include "TovraCore/Users/UserAdmin.h"

namespace tovra {

class ConnectionSession;

/// The sections of the account editor. A raw value is the section's title.
enum class UserSection { account, privileges, roles, limits, sql };

constexpr auto enumCases(UserSection)
{
    using enum UserSection;
    return std::to_array<EnumCase<UserSection>>(
        {{account, "Account"}, {privileges, "Privileges"}, {roles, "Roles"}, {limits, "Limits"}, {sql, "SQL"}});
}

/// How one statement of an apply went.
struct AppliedStatement
{
    QString sql;
    std::optional<QString> error;

    bool operator==(const AppliedStatement &) const = default;
};

/// The users page of one connection: the accounts of the server, the one open in the editor as loaded and as edited,
/// and the statements under review. It lives as long as its session, so a draft outlasts the page. Nothing runs on the
/// server but reads and `apply`. Main thread only; each setter signals real changes only.
class UsersState : public QObject
{
    Q_OBJECT

public:
    /// What applying the draft would run, or why it can't be.
    struct Plan
    {
        QStringList statements;
        std::optional<QString> error;

        bool operator==(const Plan &) const = default;
    };

    explicit UsersState(ConnectionSession &session);

    // The list

    const std::optional<UserAdminSnapshot> &snapshot() const { return m_snapshot; }
    const UserAdminCapabilities &caps() const { return m_caps; }
    bool loading() const { return m_loading; }
    /// Why the last load or open failed.
    const std::optional<QString> &error() const { return m_error; }
    const QString &search() const { return m_search; }
    void setSearch(const QString &search);
    /// Whether the list shows the server's own accounts too.
    bool showSystem() const { return m_showSystem; }
    void setShowSystem(bool show);

    /// Users or roles that pass the search and the system filter, in the snapshot's order.
    std::vector<AccountDetails> filtered(bool roles) const;
    /// Where those stand in the snapshot's accounts, for a list of thousands that copies none of them.
    std::vector<size_t> filteredIndices(bool roles) const;
    /// Every role of the snapshot.
    std::vector<AccountDetails> roles() const;
    /// The users that are no role and not the server's own, whatever the filter.
    qsizetype userCount() const;
    /// The authentication plugins to offer.
    QStringList plugins() const;

    // The open account

    const std::optional<AccountName> &selected() const { return m_selected; }
    /// As the server holds it; nothing for an account not yet made.
    const std::optional<AccountDraft> &original() const { return m_original; }
    const std::optional<AccountDraft> &draft() const { return m_draft; }
    /// An edit of the draft from a form. Ignored without one.
    void editDraft(const std::function<void(AccountDraft &)> &edit);
    /// SHOW GRANTS of the open account, with its passwords masked.
    const QStringList &grantLines() const { return m_grantLines; }
    /// Those of them that the draft cannot express, which no plan touches.
    const QStringList &unsupportedLines() const { return m_unsupportedLines; }
    const std::optional<QString> &createSQL() const { return m_createSQL; }
    /// The views, routines, triggers and events that run with the open account's rights, which a drop or a rename
    /// leaves without a definer.
    const QStringList &definedObjects() const { return m_definedObjects; }
    /// The ids of the open user's connections, other than ours.
    const std::vector<qint64> &sessions() const { return m_sessions; }
    bool loadingAccount() const { return m_loadingAccount; }
    UserSection section() const { return m_section; }
    void setSection(UserSection section);

    bool hasEdits() const;
    const Plan &plan() const { return m_plan; }
    /// The snapshot's entry of the open account: what a drop removes.
    std::optional<AccountDetails> loadedAccount() const;
    /// Other accounts with the open account's user name, whose sessions a disconnect closes too.
    std::vector<AccountName> namesakes() const;
    /// The open account is the one this connection logs in as.
    bool isCurrentUser() const;

    // Review

    /// The statements waiting in the review sheet, which is shown while there are some.
    const std::optional<QStringList> &review() const { return m_review; }
    void setReview(const std::optional<QStringList> &statements);
    /// Closes the review: no statements, no results.
    void dismissReview();
    bool applying() const { return m_applying; }
    /// One entry per statement the last apply tried, in order.
    const std::vector<AppliedStatement> &applied() const { return m_applied; }
    /// The account that the last apply created with a password, and that password, until `forgetCreatedPassword`.
    /// The server keeps only a hash of it, so this is the last chance to copy it.
    const std::optional<std::pair<AccountName, QString>> &createdPassword() const { return m_createdPassword; }
    void forgetCreatedPassword() { m_createdPassword.reset(); }

    const std::optional<AccountDetails> &confirmDrop() const { return m_confirmDrop; }
    void setConfirmDrop(const std::optional<AccountDetails> &account);
    bool confirmKill() const { return m_confirmKill; }
    void setConfirmKill(bool confirm);

    // Work

    /// Shows accounts read elsewhere, as a load would: those of a server that this build can't reach, for one.
    void adoptSnapshot(UserAdminSnapshot snapshot, const UserAdminCapabilities &caps);
    /// Reads the accounts, and the open one again. Edits of the open account are kept, over what it now holds.
    void load(std::function<void()> then = {});
    /// Makes the account the open one, as the server holds it.
    void open(const AccountDetails &account, std::function<void()> then = {});
    void startNew(bool role);
    /// A new account with the draft's settings and a name of its own.
    void duplicate();
    /// Back to the account as loaded; a new one is closed.
    void revert();
    /// Reads the open user's sessions again, then asks to confirm closing them.
    void askToDisconnect();
    /// Runs the statements in order, up to the first that fails, then reloads. Refuses, running nothing, when the
    /// open account changed on the server since it was loaded, or while a transaction is open on the connection,
    /// which account statements would commit. One apply at a time: another is ignored meanwhile.
    void apply(const QStringList &statements);

signals:
    /// The snapshot, capabilities, loading, error, search or filter.
    void listChanged();
    void selectionChanged();
    /// Another account or draft is open, or what is known of it changed.
    void accountChanged();
    /// The draft was edited in place.
    void draftEdited();
    void loadingAccountChanged();
    void sectionChanged();
    /// The review, the apply or its results.
    void reviewChanged();
    void confirmationChanged();

private:
    struct Opened;
    enum class Keep { nothing, edits };

    void forget();
    Task startLoad(std::function<void()> then);
    void openAccount(const AccountDetails &account, Keep keep, std::function<void()> then);
    void adopt(const AccountDetails &account, Opened opened, Keep keep);
    void finishApply(const AccountDraft *applied, const std::vector<AppliedStatement> &results);
    void closeAccount();
    /// Drops what was read of the selected account, and the selection, for a draft that no account backs yet.
    void forgetSelectedAccount();
    /// Edits a new account, on its first section.
    void startDraft(const AccountDraft &draft);
    void setLoading(bool loading);
    void setLoadingAccount(bool loading);
    void setError(const std::optional<QString> &error);
    void setDraft(const std::optional<AccountDraft> &draft, const std::optional<AccountDraft> &original);
    void replan();

    ConnectionSession &m_session;
    std::optional<UserAdminSnapshot> m_snapshot;
    UserAdminCapabilities m_caps;
    bool m_loading = false;
    std::optional<QString> m_error;
    QString m_search;
    bool m_showSystem = false;

    std::optional<AccountName> m_selected;
    std::optional<AccountDraft> m_original;
    std::optional<AccountDraft> m_draft;
    QStringList m_grantLines;
    QStringList m_unsupportedLines;
    std::optional<QString> m_createSQL;
    QStringList m_definedObjects;
    std::vector<qint64> m_sessions;
    UserSection m_section = UserSection::account;
    bool m_loadingAccount = false;
    Plan m_plan;

    std::optional<QStringList> m_review;
    bool m_applying = false;
    std::vector<AppliedStatement> m_applied;
    std::optional<std::pair<AccountName, QString>> m_createdPassword;
    std::optional<AccountDetails> m_confirmDrop;
    bool m_confirmKill = false;

    Task m_load;
    Task m_open;
    Task m_apply;
    Task m_sessionsRead;
};

} // namespace tovra
