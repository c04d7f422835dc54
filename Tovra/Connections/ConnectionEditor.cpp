#include "Tovra/Connections/ConnectionEditor.h"

#include "Tovra/Kit/Kit.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Store/ConnectionURL.h"
#include "TovraCore/Store/SSHConfig.h"

namespace tovra {

namespace {

QWidget *section(const UIText &title, const LayoutItem &content)
{
    return Column{new Hairline, gap(4), sectionTitle(title), content}.spacing(12).widget();
}

Box explained(Switch *control, const UIText &explanation)
{
    Label *text = note(explanation);
    Theme::follow(text, [text] { text->setContentsMargins(scaled(28) + 8, 0, 0, 0); });
    return Column{control, text}.spacing(2);
}

Swatches *colorSwatches()
{
    std::vector<Swatches::Swatch> swatches;
    for (const ColorTag tag : allCases<ColorTag>())
        swatches.push_back({label(tag), tag == ColorTag::none ? Ink() : Palette::ink(tag)});
    return new Swatches(std::move(swatches));
}

/// What each mode keeps from whom; the password is the part that people get wrong.
UIText tlsNote(ConnectionProfile::TLSMode mode)
{
    switch (mode) {
    case ConnectionProfile::TLSMode::disabled:
        return "Nothing is encrypted, and a server that asks for the password itself gets nothing.";
    case ConnectionProfile::TLSMode::preferred:
        return "Encrypted when the server offers TLS, with no certificate check: a server that isn't the one you meant "
               "gets the password if it asks. Only Verify certificate keeps the password from it.";
    case ConnectionProfile::TLSMode::verifyIdentity:
        return "Connects only to a server whose certificate is trusted and names this host.";
    }
    return {};
}

QString withoutBrackets(const QString &host)
{
    return host.startsWith('[') && host.endsWith(']') ? host.mid(1, host.size() - 2) : host;
}

} // namespace

ConnectionEditor::ConnectionEditor(AppModel &app)
    : m_app(app), m_url(named(new SearchField("Paste a mysql:// URL to fill in the fields", "link"), "url")),
      m_urlError(named(new Banner, "urlError")), m_name(named(new TextField("My database"), "name")),
      m_host(named(new TextField, "host", "Host")), m_port(named(new NumberField(1, 65535), "port", "Port")),
      m_user(named(new TextField, "user")), m_password(named(new StoredSecretField, "password")),
      m_database(named(new TextField("Optional"), "database")),
      m_tls(named(new EnumSegments<ConnectionProfile::TLSMode>, "tls")), m_tlsNote(named(note({}), "tlsNote")),
      m_environment(named(new EnumPicker<ConnectionEnvironment>, "environment", "Environment")),
      m_location(named(new EnumSegments<ConnectionLocation>, "location", "Location")),
      m_color(named(colorSwatches(), "color")), m_project(named(new Picker, "project")),
      m_readOnly(named(new Switch("Read-only"), "readOnly")), m_safeMode(named(new Switch("Safe mode"), "safeMode")),
      m_enabled(named(new Switch("Active"), "enabled")), m_ssh(new SSHFields), m_jobs(named(new QWidget, "jobs"))
{
    Column{
        Column{m_url, m_urlError},
        serverSection(),
        section("Environment and project", identitySection()),
        section("Safety", safetySection()),
        section("SSH tunnel", m_ssh),
        section("Backup jobs", m_jobs),
        stretch,
    }
        .spacing(16)
        .margins(20, 16)
        .attachTo(this);
    setFocusProxy(m_url);
    reportEdits();

    // A pasted URL applies at once, and a typed one when it is done.
    connect(m_url, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_urlError->setText({});
        if (text.size() - std::exchange(m_urlLength, text.size()) > 1)
            applyURL();
    });
    connect(m_url, &QLineEdit::editingFinished, this, &ConnectionEditor::applyURL);
    connect(m_tls, &SegmentedControl::activated, this, &ConnectionEditor::showTLSNote);
    addFocusShortcut(m_url, "↩", [this] { applyURL(); });
    connect(&app, &AppModel::projectsChanged, this, [this] { showProjects(draft().profile.projectID); });
    connect(&app, &AppModel::jobsChanged, this, &ConnectionEditor::showJobs);
}

QWidget *ConnectionEditor::serverSection()
{
    m_port->setButtonSymbols(QAbstractSpinBox::NoButtons);
    Form form{
        {"Name", m_name},
        {"Host",
         Row{grow(m_host), gap(4), new Label("Port", TextStyle::body, Palette::secondary), withWidth(m_port, 68)}},
        {"User", m_user},
        {"Password", m_password},
        {"Database", m_database},
        {"TLS", Column{m_tls, m_tlsNote}.spacing(4)},
    };
    return form.labelWidth(SSHFields::labelWidth).widget();
}

QWidget *ConnectionEditor::identitySection()
{
    for (const ConnectionEnvironment environment : allCases<ConnectionEnvironment>()) {
        const Ink ink = EnvironmentPill::inkOf({.environment = environment});
        m_environment->setItemIcon(int(environment), Symbols::icon(enumCase(environment).symbol, ink));
    }
    Form form{
        {"Environment", Row{grow(m_environment), m_location}},
        {"Colour", m_color},
        {"Project", m_project},
    };
    return form.labelWidth(SSHFields::labelWidth).widget();
}

QWidget *ConnectionEditor::safetySection()
{
    return Column{
        explained(m_readOnly, "Refuses every statement that could change data or structure."),
        explained(m_safeMode, "On a Production connection, asks before every write."),
        explained(m_enabled, "An inactive connection is hidden, and its scheduled backups pause."),
    }
        .spacing(12)
        .widget();
}

void ConnectionEditor::reportEdits()
{
    for (TextField *field : {m_name, m_host, m_user, m_database})
        connect(field, &TextField::textEdited, this, &ConnectionEditor::edited);
    for (Switch *control : {m_readOnly, m_safeMode, m_enabled})
        connect(control, &Switch::clicked, this, &ConnectionEditor::edited);
    for (Picker *picker : std::initializer_list<Picker *>{m_environment, m_project})
        connect(picker, &Picker::activated, this, &ConnectionEditor::edited);
    for (SegmentedControl *segments : std::initializer_list<SegmentedControl *>{m_tls, m_location})
        connect(segments, &SegmentedControl::activated, this, &ConnectionEditor::edited);
    connect(m_port, &NumberField::valueChanged, this, &ConnectionEditor::edited);
    connect(m_color, &Swatches::activated, this, &ConnectionEditor::edited);
    connect(m_password, &StoredSecretField::edited, this, &ConnectionEditor::edited);
    connect(m_ssh, &SSHFields::edited, this, &ConnectionEditor::edited);
}

void ConnectionEditor::showTLSNote()
{
    m_tlsNote->setText(tlsNote(m_tls->value()));
}

void ConnectionEditor::load(const ConnectionProfile &profile)
{
    const QSignalBlocker quiet(this);
    m_url->clear();
    m_name->showText(profile.name);
    m_host->showText(profile.host);
    m_port->setValue(profile.port);
    m_user->showText(profile.user);
    m_password->setSecret(std::nullopt);
    m_database->showText(profile.defaultSchema);
    m_tls->setValue(profile.tls);
    showTLSNote();
    m_environment->setValue(profile.environment);
    m_location->setValue(profile.location);
    m_color->setCurrentIndex(int(profile.colorTag));
    m_readOnly->setChecked(profile.readOnly);
    m_safeMode->setChecked(profile.safeMode);
    m_enabled->setChecked(profile.enabled);
    m_ssh->setConfig(profile.ssh);
    m_ssh->secretField().setSecret(std::nullopt);
    showProjects(profile.projectID);

    m_baseline.profile.id = profile.id;
    m_baseline = draft();
    showJobs();
    lookForStoredSecrets();
}

void ConnectionEditor::adoptFiling(const ConnectionProfile &saved)
{
    if (std::exchange(m_baseline.profile.enabled, saved.enabled) != saved.enabled)
        m_enabled->setChecked(saved.enabled);
    if (std::exchange(m_baseline.profile.projectID, saved.projectID) != saved.projectID)
        showProjects(saved.projectID);
}

ConnectionDraft ConnectionEditor::draft() const
{
    const QUuid project = m_project->currentData().toUuid();
    const ConnectionProfile profile{
        .id = m_baseline.profile.id,
        .name = m_name->text().trimmed(),
        .host = withoutBrackets(m_host->text().trimmed()),
        .port = m_port->value(),
        .user = m_user->text().trimmed(),
        .defaultSchema = m_database->text(),
        .tls = m_tls->value(),
        .colorTag = ColorTag(m_color->currentIndex()),
        .environment = m_environment->value(),
        .location = m_location->value(),
        .safeMode = m_safeMode->isChecked(),
        .enabled = m_enabled->isChecked(),
        .readOnly = m_readOnly->isChecked(),
        .ssh = m_ssh->config(),
        .projectID = project.isNull() ? std::nullopt : std::optional(project),
    };
    return {profile, m_password->secret(), m_ssh->secretField().secret()};
}

void ConnectionEditor::applyURL()
{
    if (m_url->text().trimmed().isEmpty())
        return;
    const auto url = Outcome<ConnectionURL>::of([this] { return ConnectionURL::parse(m_url->text()); });
    if (!url)
        return m_urlError->set(Banner::Tone::error, url.error());

    m_host->showText(url->host);
    m_port->setValue(url->port);
    m_database->showText(url->database);
    m_user->showText(url->user.value_or(m_user->text()));
    if (m_name->text().trimmed().isEmpty())
        m_name->showText(m_user->text() + '@' + url->host);
    m_tls->setValue(url->tls.value_or(m_tls->value()));
    showTLSNote();
    if (url->password)
        m_password->setSecret(url->password);
    // Unlike clear(), this also drops the undo history, which holds the password.
    m_url->setText({});
    if (url->tlsRaised)
        m_urlError->set(Banner::Tone::info, "The URL asks for TLS, so TLS is set to Verify certificate: only a "
                                            "verified connection never falls back to plain text.");
    emit edited();
}

void ConnectionEditor::showProjects(const std::optional<QUuid> &chosen)
{
    m_project->clear();
    m_project->addItem("No project");
    for (const ConnectionProject &project : m_app.projects())
        m_project->addItem(Symbols::icon("folder.fill", Palette::ink(project.color)), project.name, project.id);
    m_project->setCurrentIndex(chosen ? std::max(0, m_project->findData(*chosen)) : 0);
}

void ConnectionEditor::showJobs()
{
    Column rows;
    for (const BackupJob &job : m_app.jobs()) {
        if (job.connectionID != m_baseline.profile.id)
            continue;
        const QString summary = job.scope.summary() + " · " + (job.enabled ? job.schedule.summary() : "Paused");
        rows.add(Row{new SymbolView("externaldrive.badge.timemachine"), (new Label(job.name))->eliding(), stretch,
                     (new Label(summary, TextStyle::callout, Palette::secondary))->eliding()});
    }
    if (rows.layout()->count() == 0)
        rows.add(note("No backup job uses this connection."));
    replaceContent(m_jobs, rows);
}

void ConnectionEditor::lookForStoredSecrets()
{
    const auto show = [this](bool password, bool sshSecret) {
        m_password->setHasStoredSecret(password);
        m_ssh->secretField().setHasStoredSecret(sshSecret);
    };
    show(false, false);
    m_secretLookup = {};
    if (!m_app.connection(m_baseline.profile.id))
        return;
    // A secret in a keyring that is locked for now is there all the same; a test or a login says why it can't be had.
    const auto look = [account = uuidText(m_baseline.profile.id)] {
        return std::pair(Keychain::isStored(Keychain::mysqlService, account),
                         Keychain::isStored(SSHConfig::keychainService, account));
    };
    m_secretLookup = runInBackground(this, look, [show](Outcome<std::pair<bool, bool>> stored) {
        if (stored)
            show(stored->first, stored->second);
    });
}

} // namespace tovra
