#include "TovraCore/Schema/ReviewedApply.h"

#include "TovraCore/Base/Error.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Server/MySQLClient.h"

namespace tovra {

StrictMode::StrictMode(MySQLClient &client)
    : m_client(client), m_saved(client.scalar("SELECT @@SESSION.sql_mode").value_or(QString()))
{
    m_client.query("SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'STRICT_ALL_TABLES')");
}

StrictMode::~StrictMode()
{
    try {
        m_client.query("SET SESSION sql_mode = " + SQL::literal(m_saved));
    } catch (const std::exception &) { // a lost connection takes the mode with it
    }
}

void applyReviewed(MySQLClient &client, const std::function<void()> &reread, const std::function<void()> &body)
{
    if (client.inTransaction()) {
        throw TovraError::preflight("A transaction is open on this connection, and changing the table would "
                                    "commit it. Run COMMIT or ROLLBACK first.");
    }
    if (reread)
        reread();
    const StrictMode strict(client);
    body();
}

void applyReviewed(MySQLClient &client, const QStringList &statements, const std::function<void()> &reread)
{
    applyReviewed(client, reread, [&] {
        for (const QString &statement : statements)
            client.query(statement);
    });
}

} // namespace tovra
