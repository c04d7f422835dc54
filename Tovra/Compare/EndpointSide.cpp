#include "Tovra/Compare/EndpointSide.h"

#include "Tovra/Kit/Kit.h"

namespace tovra {

EndpointSide::EndpointSide(AppModel &app, DatabaseLists &lists, const UIText &title, const UIText &hint,
                           const QString &name, std::function<Endpoint()> read,
                           std::function<void(const Endpoint &)> write, std::function<void(const QString &)> failed,
                           bool allowNew)
    : QObject(nullptr), m_app(app), m_lists(lists), m_read(std::move(read)), m_write(std::move(write)),
      m_failed(std::move(failed)), m_card(named(new EndpointCard(title, hint, databaseControl(name, allowNew)), name))
{
    setParent(m_card);
    connect(m_card, &EndpointCard::connectionPicked, this, [this](const QUuid &id) {
        const std::optional<ConnectionProfile> picked = profile(id);
        if (!picked)
            return;
        m_write({picked, {}});
        m_lists.load(*picked, m_failed);
    });
    if (m_typed) {
        m_typed->onEdit([this](const QString &text) {
            const Endpoint end = m_read();
            if (text.trimmed() != end.database)
                m_write({end.profile, text.trimmed()});
        });
    }
    if (m_database)
        m_database->onPick([this](int index) {
            const Endpoint end = m_read();
            const QStringList names = m_lists.of(end.id());
            const QString database = index > 0 && index <= names.size() ? names[index - 1] : QString();
            if (database != end.database)
                m_write({end.profile, database});
        });
    connect(&m_lists, &DatabaseLists::changed, this, &EndpointSide::refresh);
    connect(&m_app, &AppModel::connectionsChanged, this, &EndpointSide::refresh);
    refresh();
}

QWidget *EndpointSide::databaseControl(const QString &name, bool allowNew)
{
    if (!allowNew)
        return m_database = named(new Picker, name + "Database");
    m_typed = named(new TextField("name"), name + "Database");
    // The existing databases drop down from the field's own chevron, or by ⌥↓ as in a menu field.
    QAction *existing =
        m_typed->addAction(Symbols::icon("chevron.down", Palette::tertiary), QLineEdit::TrailingPosition);
    existing->setText("Pick an existing database");
    const auto pickExisting = [this] {
        Menu::popUp(m_typed, m_typed->mapToGlobal(m_typed->rect().bottomLeft()), [this](Menu &menu) {
            const Endpoint end = m_read();
            for (const QString &database : m_lists.of(end.id()))
                menu.add(database, [this, database] { m_write({m_read().profile, database}); });
            if (menu.isEmpty())
                menu.addNote("No databases known yet");
        });
    };
    connect(existing, &QAction::triggered, this, pickExisting);
    addFocusShortcut(m_typed, "⌥↓", pickExisting);
    m_new = new Pill("new", Palette::success);
    auto *control = new QWidget;
    Row{grow(m_typed), m_new}.spacing(4).attachTo(control);
    return control;
}

std::optional<ConnectionProfile> EndpointSide::profile(const QUuid &id) const
{
    for (const ConnectionProfile &profile : m_app.connections()) {
        if (profile.id == id)
            return profile;
    }
    return std::nullopt;
}

void EndpointSide::refresh()
{
    std::vector<ConnectionProfile> enabled;
    for (const ConnectionProfile &profile : m_app.connections()) {
        if (profile.enabled)
            enabled.push_back(profile);
    }
    const Endpoint end = m_read();
    m_card->setConnections(enabled);
    m_card->setConnectionID(end.id());
    const QStringList names = m_lists.of(end.id());
    if (m_typed) {
        if (m_typed->text().trimmed() != end.database)
            m_typed->setText(end.database);
        m_new->setVisible(end.id() && m_lists.has(*end.id()) && !end.database.isEmpty()
                          && !names.contains(end.database));
        return;
    }
    const QSignalBlocker quiet(m_database);
    m_database->setItems(QStringList{nativeText("Choose…")} + names);
    m_database->setCurrentIndex(end.database.isEmpty() ? 0 : int(names.indexOf(end.database)) + 1);
}

void EndpointSide::setDefaults(ConnectionSession &session, DatabaseLists &lists, Endpoint source, Endpoint target,
                               const std::function<void(const Endpoint &, const Endpoint &)> &write,
                               const std::function<void(const QString &)> &failed)
{
    if (!source.profile)
        source = {session.profile(), session.schema()};
    if (!target.profile)
        target.profile = session.profile();
    lists.set(session.profile().id, session.catalog().userSchemas());
    write(source, target);
    for (const Endpoint *end : {&source, &target}) {
        if (end->profile && !lists.has(end->profile->id))
            lists.load(*end->profile, failed);
    }
}

} // namespace tovra
