#include "Tovra/Users/AccountForm.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/UsersState.h"
#include "Tovra/Users/FormCard.h"
#include "TovraCore/Users/UserAdminSQL.h"

#include <QApplication>
#include <QClipboard>

namespace tovra {

namespace {

constexpr int passwordLength = 20;
const QString loopbackName = "localhost", loopbackAddress = "127.0.0.1";

QString hostHint(const QString &host)
{
    if (host == "%")
        return "Any host. Combine with a strong password and TLS on servers reachable from the internet.";
    if (host == loopbackName)
        return "Only connections from the database server itself (socket or " + loopbackAddress + ").";
    return "Where this user can connect from: a host name, an IP, or a pattern with % (e.g. 10.0.%).";
}

QString pluginHint(const QString &plugin)
{
    if (plugin == "caching_sha2_password")
        return "The MySQL 8 default. Very old clients may need mysql_native_password.";
    if (plugin == "mysql_native_password")
        return "Older and weaker; deprecated in MySQL 8.4. Use only for legacy clients.";
    return {};
}

void setHint(Label *hint, const QString &text)
{
    hint->setText(text);
    hint->setVisible(!text.isEmpty());
}

QWidget *warningLine(const QString &symbol, Label *text)
{
    return Row{new SymbolView(symbol, Palette::warning, 12), grow(text)}.spacing(6).widget();
}

QColor strengthColor(int level)
{
    switch (level) {
    case 1:
        return Palette::danger();
    case 2:
        return Palette::warning();
    case 3:
        return Palette::color(ColorTag::yellow);
    default:
        return Palette::success();
    }
}

} // namespace

StrengthMeter::StrengthMeter()
{
    setObjectName("passwordStrength");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StrengthMeter::setLevel(int level)
{
    m_level = level;
    setAccessibleName(QStringList{"", "Weak", "Fair", "Good", "Strong"}.value(level));
    update();
}

QSize StrengthMeter::sizeHint() const
{
    return {4 * 37 + 60, fontMetrics().height()};
}

void StrengthMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor empty = Palette::text();
    empty.setAlphaF(0.1);
    for (int i = 0; i < 4; ++i) {
        const QRectF segment(i * 37, height() / 2.0 - 2, 34, 4);
        Painting::fillRounded(painter, segment, 2, i < m_level ? strengthColor(m_level) : empty);
    }
    Painting::text(painter, rect().adjusted(4 * 37 + 3, 0, 0, 0), accessibleName(), Font::kStyle(TextStyle::caption),
                   Palette::secondary());
}

AccountForm::AccountForm(ConnectionSession &session)
    : m_session(session), m_users(session.users()), m_name(named(new TextField, "userName", "Name")),
      m_renameText((new Label({}, TextStyle::caption, Palette::warning))->wrapping())
{
    const AccountDraft &draft = *m_users.draft();
    const bool role = draft.details.isRole;
    m_name->setPlaceholderText(role ? "reader" : "app_user");
    m_name->onEdit([this](const QString &text) { edit([&](AccountDraft &d) { d.details.name.user = text; }); });
    // The server's own accounts keep their names: other accounts and views depend on them.
    const bool system = draft.details.name.isSystem() && !draft.isNew;
    m_name->setReadOnly(system);
    const LabeledRow name =
        labeledRow("Name", m_name, role ? "Role names usually describe a job: reader, app_writer, analyst." : "");
    m_rename = warningLine("arrow.right.circle", m_renameText);
    Column login{name.widget, draft.details.name.isHostless ? nullptr : hostRow(system), m_rename};

    Column{
        formCard("Login", std::move(login)),
        role ? nullptr : passwordCard(),
        securityCard(),
        draft.isNew ? accessCard() : nullptr,
    }
        .spacing(16)
        .attachTo(this);
    alignLabels(this);
    refresh();
}

void AccountForm::edit(const std::function<void(AccountDraft &)> &change)
{
    m_users.editDraft(change);
}

QWidget *AccountForm::hostRow(bool system)
{
    m_host = named(new TextField("%"), "userHost", "Host");
    m_host->onEdit([this](const QString &text) { edit([&](AccountDraft &d) { d.details.name.host = text; }); });
    m_host->setReadOnly(system);
    auto *presets = named(new Button("Presets"), "hostPresets");
    presets->withMenu([this](Menu &menu) {
        const std::pair<QString, QString> entries[] = {{"% — any host", "%"},
                                                       {loopbackName + " — this server only", loopbackName},
                                                       {loopbackAddress + " — local TCP", loopbackAddress},
                                                       {"10.% — private network", "10.%"},
                                                       {"192.168.% — private network", "192.168.%"}};
        for (const auto &[title, host] : entries)
            menu.add(title, [this, host] { edit([&](AccountDraft &d) { d.details.name.host = host; }); });
    });
    const LabeledRow host = labeledRow("Host", Row{grow(m_host), presets}, " ");
    m_hostHint = named(host.hint, "hostNote");
    return host.widget;
}

QWidget *AccountForm::passwordCard()
{
    const AccountDraft &draft = *m_users.draft();
    Column rows;

    m_plugin = named(new Picker, "plugin", "Authentication");
    m_plugin->onPick(
        [this](int index) { edit([&](AccountDraft &d) { d.details.plugin = m_pluginOptions.value(index); }); });
    const LabeledRow plugin = labeledRow("Authentication", aligned(m_plugin, Qt::AlignLeft), " ");
    m_pluginRow = plugin.widget;
    m_pluginHint = plugin.hint;
    rows.add(m_pluginRow);

    m_password = named((new TextField)->monospaced(), "password", "Password");
    m_password->setEchoMode(QLineEdit::Password);
    m_password->onEdit([this](const QString &text) { edit([&](AccountDraft &d) { d.password = text; }); });
    m_revealButton = named(iconButton("eye", "Show"), "revealPassword");
    m_revealButton->onClick([this] {
        m_reveal = !m_reveal;
        refresh();
    });
    auto *generate = named(iconButton("dice", "Generate a strong password"), "generatePassword");
    generate->onClick([this] {
        m_reveal = true;
        edit([](AccountDraft &d) { d.password = UserAdminSQL::generatePassword(passwordLength); });
        refresh();
    });
    m_copy = named(iconButton("doc.on.doc", "Copy password"), "copyPassword");
    m_copy->onClick([this] {
        QApplication::clipboard()->setText(m_users.draft() ? m_users.draft()->password : QString());
        emit AppEvents::shared().notice("Password copied");
    });
    m_strength = new StrengthMeter;
    m_copyNow = (new Label("Copy it now — MySQL stores only a hash, so it can't be shown again.", TextStyle::caption,
                           Palette::secondary))
                    ->wrapping();
    rows.add(
        labeledRow(
            draft.isNew ? "Password" : "New password",
            Column{Row{grow(m_password), m_revealButton, generate, m_copy}.spacing(4), m_strength, m_copyNow}.spacing(
                4),
            draft.isNew ? "" : "Leave empty to keep the current password.")
            .widget);

    if (draft.isNew) {
        m_noPassword = named((new CheckBox("No password (not recommended)"))->wrapping(), "noPassword");
        m_noPassword->onToggle([this](bool on) { edit([&](AccountDraft &d) { d.noPassword = on; }); });
        rows.add(labeledRow("", m_noPassword).widget);
    }
    if (m_users.caps().passwordExpiry) {
        m_expiry = named(new Picker({"Server default", "Never", "Every…"}), "expiry", "Expires");
        m_expiry->onPick([this](int index) {
            edit([&](AccountDraft &d) {
                d.expiry = index == 0   ? PasswordExpiry::serverDefault()
                           : index == 1 ? PasswordExpiry::never()
                                        : PasswordExpiry::days(90);
            });
        });
        m_days = named(withWidth(new NumberField(1, 65535), 70), "expiryDays", "Days");
        connect(m_days, &QSpinBox::valueChanged, this, [this](int days) {
            if (m_users.draft() && m_users.draft()->expiry != PasswordExpiry::days(days))
                edit([&](AccountDraft &d) { d.expiry = PasswordExpiry::days(days); });
        });
        m_daysRow = Row{m_days, new Label("days", TextStyle::body, Palette::secondary)}.widget();
        rows.add(labeledRow("Expires", Row{m_expiry, m_daysRow, stretch},
                            "How often the password must be changed. The server default is default_password_lifetime.")
                     .widget);
        m_expireNow =
            named((new CheckBox("Expire now — must choose a new password at next login"))->wrapping(), "expireNow");
        m_expireNow->onToggle([this](bool on) { edit([&](AccountDraft &d) { d.expireNow = on; }); });
        rows.add(labeledRow("", m_expireNow).widget);
    }
    return formCard("Password", std::move(rows));
}

QWidget *AccountForm::securityCard()
{
    const AccountDraft &draft = *m_users.draft();
    const UserAdminCapabilities &caps = m_users.caps();
    Column rows;
    if (!draft.details.isRole) {
        m_offersSpecified = draft.details.ssl == SSLRequirement::specified;
        std::vector<SSLRequirement> cases{SSLRequirement::none, SSLRequirement::ssl, SSLRequirement::x509};
        if (m_offersSpecified)
            cases.push_back(SSLRequirement::specified);
        QStringList labels;
        for (const SSLRequirement requirement : cases)
            labels << label(requirement);
        m_ssl = named(new Picker(labels), "encryption", "Encryption");
        m_ssl->onPick(
            [this, cases](int index) { edit([&](AccountDraft &d) { d.details.ssl = cases.at(size_t(index)); }); });
        rows.add(labeledRow("Encryption", aligned(m_ssl, Qt::AlignLeft),
                            "Require TLS so passwords and data never cross the network in clear text.")
                     .widget);
    }
    if (caps.accountLock && !draft.details.isRole) {
        m_locked = named(new Switch("Locked"), "locked");
        m_locked->onToggle([this](bool on) { edit([&](AccountDraft &d) { d.details.locked = on; }); });
        const LabeledRow account = labeledRow("Account", aligned(m_locked, Qt::AlignLeft), " ");
        m_lockHint = account.hint;
        m_lockWarning =
            warningLine("exclamationmark.triangle.fill",
                        (new Label("You're connected as this account. Locking it blocks Tovra from reconnecting.",
                                   TextStyle::caption, Palette::warning))
                            ->wrapping());
        rows.add(account.widget);
        rows.add(m_lockWarning);
    }
    if (caps.comment) {
        m_comment = named(new TextField("e.g. Metabase read-only"), "comment", "Note");
        m_comment->onEdit([this](const QString &text) { edit([&](AccountDraft &d) { d.details.comment = text; }); });
        rows.add(
            labeledRow("Note", m_comment, "Who or what uses this account — shown in the list and stored on the server.")
                .widget);
    }
    if (draft.details.isRole && !caps.comment)
        rows.add(new Label("A role has no login settings of its own.", TextStyle::callout, Palette::secondary));
    return formCard("Security", std::move(rows));
}

QWidget *AccountForm::accessCard()
{
    m_access = (new Label({}, TextStyle::callout, Palette::secondary))->wrapping();
    const QString schema = m_session.schema();
    auto *database = named(new Button("Database " + (schema.isEmpty() ? QString("…") : schema)), "databasePreset");
    database->setEnabled(!schema.isEmpty());
    database->withMenu([this](Menu &menu) {
        for (const GrantPreset &preset : GrantPreset::database()) {
            menu.add(preset.name + " — " + preset.detail, [this, preset] {
                const QString schema = m_session.schema();
                if (schema.isEmpty())
                    return;
                edit([&](AccountDraft &d) {
                    d.update(GrantScope::database(schema), [&](ScopeGrant &grant) { preset.applyTo(grant, {}); });
                });
            });
        }
    });
    auto *server = named(new Button("Server-wide"), "serverPreset");
    server->withMenu([this](Menu &menu) {
        for (const GrantPreset &preset : GrantPreset::global()) {
            menu.add(preset.name + " — " + preset.detail, [this, preset] {
                const QSet<QString> known = m_users.snapshot() ? m_users.snapshot()->privilegeNames() : QSet<QString>();
                edit([&](AccountDraft &d) {
                    d.update(GrantScope::global(), [&](ScopeGrant &grant) { preset.applyTo(grant, known); });
                });
            });
        }
    });
    return formCard("Access", Column{m_access, Row{database, server, stretch}});
}

void AccountForm::refresh()
{
    if (!m_users.draft())
        return;
    const AccountDraft &draft = *m_users.draft();
    const AccountDetails &details = draft.details;
    m_name->showText(details.name.user);
    if (m_host) {
        m_host->showText(details.name.host);
        setHint(m_hostHint, hostHint(details.name.host));
    }

    const auto &original = m_users.original();
    const bool renames = !draft.isNew && original && original->details.name != details.name;
    if (renames) {
        QString text = "Renames " + original->details.name.display() + " → " + details.name.display()
                       + ". Privileges move with it; apps must use the new name.";
        if (!m_users.definedObjects().isEmpty())
            text += " It is the definer of " + m_users.definedObjects().join(", ") + ", which keep the old name.";
        m_renameText->setText(text);
    }
    m_rename->setVisible(renames);

    if (m_plugin) {
        QStringList options = m_users.plugins() << details.plugin;
        options.removeAll(QString());
        options.removeDuplicates();
        options.sort();
        if (options != m_pluginOptions) {
            m_pluginOptions = options;
            m_plugin->setItems(options);
        }
        m_plugin->setCurrentIndex(int(options.indexOf(details.plugin)));
        m_pluginRow->setVisible(m_users.plugins().size() > 1 || !details.plugin.isEmpty());
        setHint(m_pluginHint, pluginHint(details.plugin));
    }
    if (m_password) {
        m_password->showText(draft.password);
        m_password->setEchoMode(m_reveal ? QLineEdit::Normal : QLineEdit::Password);
        m_password->setPlaceholderText(m_reveal || draft.isNew ? QString() : QString("unchanged"));
        m_password->setEnabled(!draft.noPassword);
        m_revealButton->setSymbol(m_reveal ? "eye.slash" : "eye");
        m_revealButton->tip(m_reveal ? "Hide" : "Show");
        m_copy->setEnabled(!draft.password.isEmpty());
        m_strength->setLevel(UserAdminSQL::strength(draft.password));
        m_strength->setVisible(!draft.password.isEmpty());
        m_copyNow->setVisible(draft.isNew && !draft.password.isEmpty());
    }
    if (m_noPassword)
        m_noPassword->setChecked(draft.noPassword);
    if (m_expiry) {
        const auto kind = draft.expiry.kind;
        m_expiry->setCurrentIndex(kind == PasswordExpiry::Kind::serverDefault ? 0
                                  : kind == PasswordExpiry::Kind::never       ? 1
                                                                              : 2);
        m_daysRow->setVisible(kind == PasswordExpiry::Kind::days);
        if (kind == PasswordExpiry::Kind::days && m_days->value() != draft.expiry.interval) {
            const QSignalBlocker quiet(m_days);
            m_days->setValue(int(std::clamp<qint64>(draft.expiry.interval, 1, 65535)));
        }
        m_expireNow->setChecked(draft.expireNow);
    }
    if (m_ssl)
        m_ssl->setCurrentIndex(int(details.ssl));
    if (m_locked) {
        m_locked->setChecked(details.locked);
        setHint(m_lockHint, details.locked ? "Locked accounts can't log in; their privileges stay in place." : "");
        m_lockWarning->setVisible(m_users.isCurrentUser() && details.locked);
    }
    if (m_comment)
        m_comment->showText(details.comment);
    if (m_access) {
        const auto count = qsizetype(draft.grants.size());
        m_access->setText(count == 0 ? "No privileges yet — add them on the Privileges tab, or start with a preset:"
                                     : QString::number(count) + " scope" + (count == 1 ? "" : "s")
                                           + " on the Privileges tab.");
    }
}

} // namespace tovra
