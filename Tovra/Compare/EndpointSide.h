#pragma once

#include "Tovra/Kit/EndpointCard.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/Endpoint.h"

namespace tovra {

/// One end's card with a list of its databases, bound to an end of a page's model.
class EndpointSide : public QObject
{
    Q_OBJECT

public:
    /// `read` gives the end as the model has it and `write` hands it a new one. The database is picked from a list,
    /// or, with `allowNew`, typed, with the list in a menu beside the field and a badge for a name not on it.
    EndpointSide(AppModel &app, DatabaseLists &lists, const UIText &title, const UIText &hint, const QString &name,
                 std::function<Endpoint()> read, std::function<void(const Endpoint &)> write,
                 std::function<void(const QString &)> failed, bool allowNew = false);

    EndpointCard *card() const { return m_card; }
    /// Shows the model's end.
    void refresh();
    /// The profile as it is stored now.
    std::optional<ConnectionProfile> profile(const QUuid &id) const;

    /// The session's connection and database where the end has none, and the lists that are still missing.
    static void setDefaults(ConnectionSession &session, DatabaseLists &lists, Endpoint source, Endpoint target,
                            const std::function<void(const Endpoint &, const Endpoint &)> &write,
                            const std::function<void(const QString &)> &failed);

private:
    QWidget *databaseControl(const QString &name, bool allowNew);

    AppModel &m_app;
    DatabaseLists &m_lists;
    std::function<Endpoint()> m_read;
    std::function<void(const Endpoint &)> m_write;
    std::function<void(const QString &)> m_failed;
    class Picker *m_database = nullptr;
    class TextField *m_typed = nullptr;
    class Pill *m_new = nullptr;
    EndpointCard *m_card;
};

/// The source's and the target's sides of a compare page, bound to its model's two ends, with the session's connection
/// and database where an end has none. `State` has `source`, `target`, their setters, `databases` and `setError`.
template <class State>
std::pair<EndpointSide *, EndpointSide *> compareSides(AppModel &app, ConnectionSession &session, State &state,
                                                       const UIText &sourceHint, const UIText &targetHint)
{
    const auto failed = [&state](const QString &why) { state.setError(why); };
    auto *source = new EndpointSide(
        app, state.databases(), "Source", sourceHint, "source", [&state] { return state.source(); },
        [&state](const Endpoint &end) { state.setSource(end); }, failed);
    auto *target = new EndpointSide(
        app, state.databases(), "Target", targetHint, "target", [&state] { return state.target(); },
        [&state](const Endpoint &end) { state.setTarget(end); }, failed);
    EndpointSide::setDefaults(
        session, state.databases(), state.source(), state.target(),
        [&state](const Endpoint &from, const Endpoint &to) {
            state.setSource(from);
            state.setTarget(to);
        },
        failed);
    return {source, target};
}

} // namespace tovra
