#include "Tovra/Model/KeyValueState.h"

#include "Tovra/Model/Assign.h"
#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/SQL/Quoting.h"

#include <QRegularExpression>

#include <clocale>
#include <cstdlib>

namespace tovra {

namespace {

/// Whether the whole text is a number as strtod reads it in the C locale, whatever the user's locale is.
bool isCNumber(const QString &text)
{
    if (text.isEmpty() || text.front().isSpace())
        return false;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const QByteArray bytes = text.toUtf8();
    char *end = nullptr;
    strtod_l(bytes.constData(), &end, cLocale);
    return end != bytes.constData() && end == bytes.constData() + bytes.size();
}

} // namespace

KeyValueState::KeyValueState(ConnectionSession &session, QString sql, bool editable, QObject *parent)
    : QObject(parent), m_connection(session.profile()), m_sql(std::move(sql)),
      m_editable(editable && !session.profile().readOnly)
{
    load();
}

void KeyValueState::setSearch(const QString &search)
{
    if (!assign(m_search, search))
        return;
    filter();
    emit changed();
}

void KeyValueState::filter()
{
    m_shown.clear();
    for (qsizetype i = 0; i < std::ssize(m_items); ++i) {
        const Pair &pair = m_items[size_t(i)];
        if (m_search.isEmpty() || pair.name.contains(m_search, Qt::CaseInsensitive)
            || pair.value.contains(m_search, Qt::CaseInsensitive))
            m_shown.push_back(i);
    }
}

void KeyValueState::load()
{
    const auto read = [sql = m_sql](MySQLClient &client) {
        std::vector<Pair> pairs;
        for (const TextRow &row : client.query(sql, rowLimit).textRows())
            pairs.push_back({field(row, 0), field(row, 1)});
        return pairs;
    };
    m_load = m_connection.run(this, QueryOrigin::app, read, [this](Outcome<std::vector<Pair>> pairs) {
        if (pairs) {
            m_items = std::move(*pairs);
            m_loadError.reset();
            filter();
        } else {
            m_loadError = pairs.error();
        }
        m_error = m_setError ? m_setError : m_loadError;
        emit changed();
    });
    emit changed();
}

QString KeyValueState::valueSQL(const QString &value)
{
    if (isCNumber(value) || value.toUpper() == "ON" || value.toUpper() == "OFF")
        return value;
    return SQL::literal(value);
}

void KeyValueState::set(const QString &name, const QString &value,
                        std::function<void(const std::optional<QString> &)> done)
{
    if (isSetting() || !m_editable)
        return;
    static const QRegularExpression variableName("^[A-Za-z0-9_.]+$");
    if (!variableName.match(name).hasMatch()) {
        m_error = m_setError = "“" + name + "” is not the name of a variable.";
        emit changed();
        return;
    }
    const auto run = [statement = "SET GLOBAL " + name + " = " + valueSQL(value)](MySQLClient &client) {
        client.query(statement);
    };
    m_set = m_connection.run(this, QueryOrigin::action, run, [this, done](Outcome<> outcome) {
        m_setError = outcome ? std::nullopt : std::optional(outcome.error());
        m_error = m_setError ? m_setError : m_loadError;
        if (done)
            done(m_setError);
        load();
    });
    emit changed();
}

} // namespace tovra
