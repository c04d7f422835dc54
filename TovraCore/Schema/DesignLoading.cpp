#include "TovraCore/SQL/FloatText.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/InformationSchemaRows.h"
#include "TovraCore/Schema/LossyText.h"
#include "TovraCore/Schema/TableColumns.h"
#include "TovraCore/Schema/TableOps.h"
#include "TovraCore/Server/MySQLClient.h"

namespace tovra {

namespace {

/// information_schema has '?' for the emoji and the bytes of a default or an expression, rounds a FLOAT default, and
/// hides a foreign key's actions from an account that may only read. This asks in other ways, where it is needed.
class Recovery
{
public:
    Recovery(MySQLClient &client, TableDesign &design) : m_client(client), m_design(design) {}

    void run()
    {
        for (ColumnDef &column : m_design.columns) {
            if (column.defaultValue.kind == ColumnDefault::Kind::value)
                recoverDefault(column);
            else
                recoverExpression(column, column.defaultValue.text);
            recoverExpression(column, column.generated);
            recoverExpression(column, column.check);
        }
        for (CheckDef &check : m_design.checks)
            restore(check.condition, "CONSTRAINT " + SQL::ident(check.name));
        for (ForeignKeyDef &key : m_design.foreignKeys) {
            recoverAction(key, "DELETE", key.onDelete);
            recoverAction(key, "UPDATE", key.onUpdate);
        }
    }

private:
    /// Empty when the account may not ask.
    QueryResult attempt(const QString &sql)
    {
        return unlessRefused([&] { return m_client.query(sql); }).value_or(QueryResult());
    }

    void recoverDefault(ColumnDef &column)
    {
        QString &text = column.defaultValue.text;
        const bool isFloat = typeFamily(column.type) == TypeFamily::singleFloat;
        if (isFloat ? text.toDouble() == 0 : !text.contains('?') && !text.startsWith("0x"))
            return;
        // The join makes a row to ask in, whether or not the table has one.
        const QString name = SQL::ident(column.name);
        const QueryResult answer =
            attempt("SELECT DEFAULT(t." + name + (isFloat ? ")+0e0" : ")") + " FROM (SELECT 1) one LEFT JOIN (SELECT "
                    + name + " FROM " + SQL::qualified(m_design.schema, m_design.name) + " LIMIT 0) t ON TRUE");
        const Cell value = answer.rowCount() > 0 ? answer.cell(0, 0) : Cell{};
        if (!value.bytes)
            column.unreadable = isFloat ? QString() : SQL::literal(text);
        else if (isFloat)
            text = FloatText::shortest(*value.bytes);
        else if (value.type == ValueType::binary && !displaysExactly(*value.bytes, value.type))
            column.defaultValue = {ColumnDefault::Kind::expression, SQL::literal(value)};
        else
            text = QString::fromUtf8(*value.bytes);
    }

    void recoverExpression(ColumnDef &column, QString &expression)
    {
        if (!restore(expression, SQL::ident(column.name)))
            column.unreadable = expression;
    }

    bool restore(QString &expression, const QString &lineStart)
    {
        if (!LossyText::isSuspect(expression))
            return true;
        const auto exact = LossyText::restored(expression, createLine(lineStart));
        expression = exact.value_or(expression);
        return exact.has_value();
    }

    void recoverAction(const ForeignKeyDef &key, const QString &event, QString &action)
    {
        if (!action.isEmpty())
            return;
        const QString rules = createLine("CONSTRAINT " + SQL::ident(key.name)).section(')', -1);
        action = rules.section(" ON " + event + ' ', 1).section(" ON ", 0, 0).remove(',');
        if (action.isEmpty())
            action = m_design.flavor.isMariaDB ? "RESTRICT" : "NO ACTION";
    }

    /// The rest of the line of SHOW CREATE TABLE that starts like this.
    QString createLine(const QString &start)
    {
        if (!m_createSQL)
            m_createSQL = attempt(TableOps::showCreate(m_design.schema, m_design.name)).text(0, 1).value_or(QString());
        return m_createSQL->section("\n  " + start + ' ', 1).section('\n', 0, 0);
    }

    MySQLClient &m_client;
    TableDesign &m_design;
    std::optional<QString> m_createSQL;
};

} // namespace

TableDesign TableDesign::load(MySQLClient &client, const QString &schema, const QString &table)
{
    const QMap<QString, TableDesign> designs =
        loadAll(client, InformationSchemaRows::load(client, schema, table), schema);
    if (designs.isEmpty())
        return {.schema = schema, .originalName = table, .name = table, .flavor = client.flavor()};
    return designs.value(table, designs.first());
}

QMap<QString, TableDesign> TableDesign::loadAll(MySQLClient &client, const QString &schema)
{
    return loadAll(client, InformationSchemaRows::load(client, schema, std::nullopt), schema);
}

QMap<QString, TableDesign> TableDesign::loadAll(MySQLClient &client, const InformationSchemaRows &rows,
                                                const QString &schema)
{
    QMap<QString, TableDesign> designs = rows.build(schema, client.flavor());
    for (TableDesign &design : designs)
        Recovery(client, design).run();
    return designs;
}

} // namespace tovra
