#pragma once

#include "Tovra/Model/SideConnection.h"

namespace tovra {

class ConnectionSession;

/// The name and value pairs of one SHOW statement, such as the server's global variables, and the change of one
/// variable with SET GLOBAL. It reads on a connection of its own. It lives as long as its page. Main thread only.
class KeyValueState : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype rowLimit = 5000;

    struct Pair
    {
        QString name;
        QString value;
        bool operator==(const Pair &) const = default;
    };

    /// Loads at once.
    KeyValueState(ConnectionSession &session, QString sql, bool editable, QObject *parent = nullptr);
    /// A change under way still runs to its end.
    ~KeyValueState() override { m_set.detach(); }

    const QString &sql() const { return m_sql; }
    /// Whether values may be changed: asked for, and the profile is not read-only.
    bool isEditable() const { return m_editable; }
    const std::vector<Pair> &items() const { return m_items; }
    const QString &search() const { return m_search; }
    void setSearch(const QString &search);
    /// The pairs whose name or value holds the search, ignoring case, in the server's order.
    const std::vector<qsizetype> &shown() const { return m_shown; }
    const std::optional<QString> &error() const { return m_error; }
    bool isLoading() const { return m_load.isRunning(); }
    bool isSetting() const { return m_set.isRunning(); }

    void load();
    /// Runs SET GLOBAL, then loads again. A failure stays in `error` until the next change is set, whatever the
    /// loads after it do. Does nothing while a change runs. `done` gets the failure, or nothing.
    void set(const QString &name, const QString &value, std::function<void(const std::optional<QString> &)> done = {});

    /// The SQL for a value: bare when it is a number or ON or OFF, else a string literal.
    static QString valueSQL(const QString &value);

signals:
    void changed();

private:
    void filter();

    SideConnection m_connection;
    const QString m_sql;
    const bool m_editable;
    std::vector<Pair> m_items;
    QString m_search;
    std::vector<qsizetype> m_shown;
    std::optional<QString> m_loadError;
    std::optional<QString> m_setError;
    std::optional<QString> m_error;
    Task m_load;
    Task m_set;
};

} // namespace tovra
