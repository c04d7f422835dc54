#include "Tovra/Sidebar/SidebarSheets.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Sidebar/ExportSheet.h"
#include "Tovra/Sidebar/ImportSheet.h"
#include "Tovra/Sidebar/TypeToConfirm.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Schema/DatabaseDDL.h"

namespace tovra {

namespace {

TextField *nameField(const UIText &placeholder, const QString &text)
{
    auto *field = named(new TextField(placeholder), "name", placeholder);
    field->setText(text);
    field->selectAll();
    return field;
}

class NameSheet : public ActionSheet
{
public:
    using Run = std::function<SidebarAction(const QString &name)>;

    NameSheet(QWidget *owner, const QString &title, const QString &initial, const UIText &actionLabel, Run run)
        : ActionSheet(owner, 420, actionLabel), m_run(std::move(run)), m_name(nameField("Name", initial))
    {
        named(this, "nameSheet", title);
        setContent(sheetHeader("pencil.line", title), Column{m_name});
        askBeforeDroppingInput("Discard the name you typed?");
        m_name->onEdit([this, initial](const QString &name) { setReady(!name.isEmpty() && name != initial); });
    }

private:
    Attempt attempt() const override { return {m_run(m_name->text())}; }

    const Run m_run;
    TextField *m_name;
};

class DuplicateSheet : public ActionSheet
{
public:
    DuplicateSheet(QWidget *owner, ConnectionSession &session, const TableInfo &table)
        : ActionSheet(owner, 440, "Duplicate"), m_session(session), m_table(table),
          m_name(nameField("New name", table.name + "_copy"))
    {
        named(this, "duplicateSheet", "Duplicate " + table.name);
        auto *warning = new Banner(Banner::Tone::warning, sizeWarning());
        setContent(sheetHeader("plus.square.on.square", accessibleName()),
                   Column{m_name, m_withData, warning}.spacing(12));
        askBeforeDroppingInput("Discard the name you typed?");
        m_withData->onToggle([this, warning](bool copies) { warning->setText(copies ? sizeWarning() : QString()); });
        m_name->onEdit([this](const QString &name) { setReady(!name.isEmpty()); });
        setReady(true);
    }

private:
    QString sizeWarning() const
    {
        if (m_table.estimatedRows.value_or(0) <= 1'000'000)
            return {};
        return '~' + grouped(*m_table.estimatedRows)
               + " rows — copying may take a while and locks reads on the source.";
    }

    Attempt attempt() const override
    {
        return {SidebarActions::duplicateTable(m_session, m_table, m_name->text(), m_withData->isChecked()),
                "Created " + m_name->text()};
    }

    ConnectionSession &m_session;
    const TableInfo m_table;
    TextField *m_name;
    Switch *m_withData = new Switch("Copy data too", true);
};

class CreateDatabaseSheet : public ActionSheet
{
public:
    CreateDatabaseSheet(QWidget *owner, ConnectionSession &session)
        : ActionSheet(owner, 520, "Create"), m_session(session)
    {
        named(this, "createDatabaseSheet", "New Database");
        m_collation->setItems(DatabaseDDL::collations(ServerFlavor::parse(session.serverVersion())));
        m_collation->setItemText(0, "Default");
        m_collation->setCurrentText("utf8mb4_0900_ai_ci"); // where the server has it
        setContent(
            sheetHeader("cylinder", accessibleName()),
            Column{
                Form{{"Name", m_name}, {"Character set", m_charset}, {"Collation", m_collation}},
                Row{m_statement->monospaced()->wrapping()->selectable()}.margins(12, 10).on(Surface::Level::well),
            }
                .spacing(16));
        askBeforeDroppingInput("Discard the new database?");
        m_name->onEdit([this](const QString &) { refresh(); });
        for (Picker *picker : {m_charset, m_collation})
            picker->onPick([this](int) { refresh(); });
        refresh();
    }

private:
    QString collation() const { return m_collation->currentIndex() == 0 ? QString() : m_collation->currentText(); }

    void refresh()
    {
        const QString name = m_name->text();
        m_statement->setText(
            DatabaseDDL::create(name.isEmpty() ? "name" : name, m_charset->currentText(), collation()));
        setReady(!name.isEmpty());
    }

    Attempt attempt() const override
    {
        return {SidebarActions::createDatabase(m_session, m_name->text(), m_charset->currentText(), collation()),
                "Created database " + m_name->text()};
    }

    ConnectionSession &m_session;
    TextField *m_name = named(new TextField, "name");
    Picker *m_charset = named(new Picker(DatabaseDDL::charsets()), "charset");
    Picker *m_collation = named(new Picker, "collation");
    Label *m_statement = new Label({}, TextStyle::callout, Palette::secondary);
};

} // namespace

void SidebarSheets::present(Sheet *sheet) const
{
    QObject::connect(&session, &ConnectionSession::endpointChanged, sheet, &Sheet::drop);
    sheet->open();
}

void SidebarSheets::createDatabase() const
{
    present(new CreateDatabaseSheet(owner, session));
}

void SidebarSheets::dropDatabase(const QString &name) const
{
    const QString detail =
        "Every table, view and routine in " + name + " is deleted permanently. Consider a backup first.";
    present(new TypeToConfirm(owner, {"Drop database " + name + '?', detail, name, "Drop Database",
                                      SidebarActions::dropDatabase(session, name)}));
}

void SidebarSheets::exportTable(const TableInfo &table) const
{
    (new ExportSheet(owner, ExportRequest::table(session, {table.schema, table.name})))->open();
}

void SidebarSheets::importInto(const TableInfo &table) const
{
    present(new ImportSheet(owner, app, session, table));
}

void SidebarSheets::duplicate(const TableInfo &table) const
{
    present(new DuplicateSheet(owner, session, table));
}

void SidebarSheets::rename(const TableInfo &table) const
{
    present(new NameSheet(owner, "Rename " + table.name, table.name, "Rename",
                          std::bind_front(SidebarActions::renameTable, std::ref(session), table)));
}

void SidebarSheets::truncate(const TableInfo &table) const
{
    const QString count = table.estimatedRows ? '~' + grouped(*table.estimatedRows) + ' ' : QString();
    present(new TypeToConfirm(owner, {"Truncate " + table.name + '?',
                                      "Deletes all " + count + "rows. This can't be rolled back.", table.name,
                                      "Truncate", SidebarActions::truncateTable(session, table)}));
}

void SidebarSheets::drop(const TableInfo &table) const
{
    const QString title = (table.isView ? "Drop view " : "Drop table ") + table.name + '?';
    const char *detail = table.isView ? "The view will be deleted permanently."
                                      : "The table and all its data will be deleted permanently.";
    present(new TypeToConfirm(owner, {title, detail, table.name, "Drop", SidebarActions::dropTable(session, table)}));
}

} // namespace tovra
