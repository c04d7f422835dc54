#include "tests/support/TestDatabase.h"

#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/Splitter.h"
#include "tests/support/Paths.h"

#include <QDebug>

namespace tovra::test {

ConnectionProfile sandboxProfile(const QString &defaultSchema)
{
    const ConnectionProfile profile{.name = "Sandbox",
                                    .port = sandboxVariable("TOVRA_TEST_PORT").toInt(),
                                    .user = sandboxVariable("TOVRA_TEST_USER"),
                                    .defaultSchema = defaultSchema};
    Keychain::setPassword(sandboxVariable("TOVRA_TEST_PASSWORD"), profile.id);
    return profile;
}

QString uniqueName(const QString &stem)
{
    return stem + '_' + uuidFileName(QUuid::createUuid()).left(8);
}

TestDatabase::TestDatabase(const QString &script, QString name)
    : m_name(std::move(name)), m_profile(sandboxProfile()), m_client(MySQLClient::connect(m_profile))
{
    m_profile.defaultSchema = m_name;
    m_client->query("CREATE DATABASE " + SQL::ident(m_name));
    m_client->use(m_name);
    run(script);
}

TestDatabase::~TestDatabase()
{
    try {
        m_client.reset();
        ConnectionProfile server = m_profile;
        server.defaultSchema.clear();
        const auto client = MySQLClient::connect(server, sandboxVariable("TOVRA_TEST_PASSWORD"));
        client->query("SET lock_wait_timeout = 2, foreign_key_checks = 0");
        client->query("DROP DATABASE IF EXISTS " + SQL::ident(m_name));
    } catch (const Error &error) {
        qWarning() << m_name << "stays until the sandbox ends:" << error.message();
    }
    Keychain::deletePassword(m_profile.id);
}

void TestDatabase::run(const QString &script)
{
    for (const SQL::Statement &statement : SQL::split(script))
        m_client->query(statement.text);
}

void TestDatabase::loadSample()
{
    run(Files::read(sourcePath("tools/sample/shop.sql")));
}

QString TestDatabase::value(const QString &sql)
{
    return m_client->scalar(sql).value_or("NULL");
}

QStringList TestDatabase::rows(const QString &sql)
{
    QStringList lines;
    for (const TextRow &row : m_client->strings(sql)) {
        QStringList values;
        for (const auto &value : row)
            values << value.value_or("NULL");
        lines << values.join('|');
    }
    return lines;
}

} // namespace tovra::test
