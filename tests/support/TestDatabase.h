#pragma once

#include "TovraCore/Server/MySQLClient.h"

namespace tovra::test {

/// A new profile for the sandbox's server, with its password in the keychain.
ConnectionProfile sandboxProfile(const QString &defaultSchema = {});

/// "<stem>_" and eight random characters. Tests share one server, so whatever they create there needs such a name.
QString uniqueName(const QString &stem);

/// An empty database on the sandbox's server, dropped on destruction.
class TestDatabase
{
public:
    explicit TestDatabase(const QString &script = {}, QString name = uniqueName("test"));
    ~TestDatabase();

    const QString &name() const { return m_name; }
    /// Opens in this database.
    const ConnectionProfile &profile() const { return m_profile; }
    MySQLClient &client() { return *m_client; }

    /// Runs every statement of the script.
    void run(const QString &script);
    /// Adds the tables and rows of the sample shop.
    void loadSample();
    /// The first value of the answer; "NULL" for none.
    QString value(const QString &sql);
    /// Each row as "a|b|NULL".
    QStringList rows(const QString &sql);

private:
    QString m_name;
    ConnectionProfile m_profile;
    std::unique_ptr<MySQLClient> m_client;
};

} // namespace tovra::test
