#include "Tovra/Users/AddAccessPopover.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/UsersState.h"
#include "TovraCore/SQL/Quoting.h"

#include <QKeyEvent>

namespace tovra {

namespace {

constexpr qsizetype rowLimit = 50'000;
constexpr int labelWidth = 96;

Label *rowLabel(const UIText &text)
{
    return withWidth(new Label(text, TextStyle::body, Palette::secondary), labelWidth);
}

} // namespace

AddAccessPopover::AddAccessPopover(QWidget *anchor, ConnectionSession &session)
    : Popover(anchor, 420), m_session(session), m_users(session.users()), m_schemas(session.catalog().userSchemas()),
      m_kind(named(new SegmentedControl({"Database", "Table", "Routine", "Pattern"}), "accessKind", "Kind")),
      m_database(named(new Picker(m_schemas), "accessDatabase", "Database")), m_objectLabel(rowLabel("Table")),
      m_object(named(new Picker, "accessObject", "Object")),
      m_pattern(named(new TextField("app\\_%"), "accessPattern", "Databases like")),
      m_preset(named(new Picker, "accessPreset", "Start with")),
      m_presetDetail((new Label({}, TextStyle::caption, Palette::secondary))->wrapping()),
      m_add(named(new Button("Add", Button::Role::primary), "addScope"))
{
    setObjectName("addAccess");
    QStringList presets;
    for (const GrantPreset &preset : GrantPreset::database())
        presets << preset.name;
    m_preset->setItems(presets);
    m_preset->setCurrentIndex(1);
    m_pattern->setText("app\\_%");

    m_databaseRow = Row{rowLabel("Database"), grow(m_database)}.spacing(12).widget();
    m_objectRow = Row{m_objectLabel, grow(m_object)}.spacing(12).widget();
    m_patternRows =
        Column{Row{rowLabel("Databases like"), grow(m_pattern)}.spacing(12),
               Row{rowLabel(""), grow((new Label("% matches anything; escape _ as \\_ for a literal underscore.",
                                                 TextStyle::caption, Palette::secondary))
                                          ->wrapping())}
                   .spacing(12)}
            .spacing(8)
            .widget();
    m_presetRows = Column{Row{rowLabel("Start with"), grow(m_preset)}.spacing(12),
                          Row{rowLabel(""), grow(m_presetDetail)}.spacing(12)}
                       .spacing(8)
                       .widget();
    auto *cancel = (new Button("Cancel"))->onClick([this] { reject(); });
    m_add->onClick([this] { add(); });

    Column{
        new Label("Add access", TextStyle::headline),
        aligned(m_kind, Qt::AlignLeft),
        m_databaseRow,
        m_objectRow,
        m_patternRows,
        m_presetRows,
        Row{stretch, cancel, m_add},
    }
        .spacing(12)
        .margins(16)
        .attachTo(this);

    const QString current = session.schema();
    m_database->setCurrentIndex(m_schemas.contains(current) ? int(m_schemas.indexOf(current)) : 0);
    m_kind->onPick([this](int) {
        showKind();
        loadObjects();
    });
    m_database->onPick([this](int) { loadObjects(); });
    m_object->onPick([this](int) { showKind(); });
    m_preset->onPick([this](int) { showKind(); });
    connect(m_pattern, &QLineEdit::textChanged, this, [this] { showKind(); });
    showKind();
}

AddAccessPopover::Kind AddAccessPopover::kind() const
{
    return Kind(std::max(0, m_kind->currentIndex()));
}

std::optional<GrantScope> AddAccessPopover::scope() const
{
    const QString database = m_schemas.value(m_database->currentIndex());
    const int object = m_object->currentIndex();
    switch (kind()) {
    case Kind::database:
        return database.isEmpty() ? std::nullopt : std::optional(GrantScope::database(database));
    case Kind::table:
        if (database.isEmpty() || object < 0 || object >= int(m_objects.size()))
            return std::nullopt;
        return GrantScope::table(database, m_objects[size_t(object)].name);
    case Kind::routine:
        // Picked by name and type, since a procedure and a function may share a name.
        if (database.isEmpty() || object < 0 || object >= int(m_objects.size()))
            return std::nullopt;
        return GrantScope::routine(m_objects[size_t(object)].type, database, m_objects[size_t(object)].name);
    case Kind::pattern:
        return m_pattern->text().isEmpty() ? std::nullopt : std::optional(GrantScope::pattern(m_pattern->text()));
    }
    return std::nullopt;
}

void AddAccessPopover::showKind()
{
    const Kind chosen = kind();
    m_databaseRow->setVisible(chosen != Kind::pattern);
    m_objectRow->setVisible(chosen == Kind::table || chosen == Kind::routine);
    m_objectLabel->setText(chosen == Kind::routine ? "Routine" : "Table");
    m_patternRows->setVisible(chosen == Kind::pattern);
    m_presetRows->setVisible(chosen != Kind::routine);
    m_presetDetail->setText(GrantPreset::database().at(size_t(std::max(0, m_preset->currentIndex()))).detail);
    m_add->setEnabled(scope().has_value());
    adjustSize();
}

void AddAccessPopover::loadObjects()
{
    m_objects.clear();
    m_object->setItems({});
    const Kind chosen = kind();
    const QString database = m_schemas.value(m_database->currentIndex());
    showKind();
    if ((chosen != Kind::table && chosen != Kind::routine) || database.isEmpty()) {
        m_load = {};
        return;
    }
    // Assigning drops the answer of a load for another kind or database.
    m_load = m_session.run(
        this, Job{},
        [chosen, database](MySQLClient &client) {
            const QString sql =
                chosen == Kind::table
                    ? "SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                          + SQL::literal(database) + " ORDER BY TABLE_NAME"
                    : "SELECT ROUTINE_NAME, ROUTINE_TYPE FROM information_schema.ROUTINES WHERE "
                          + SQL::isName("ROUTINE_SCHEMA", database, client.foldsNameCase())
                          + " ORDER BY ROUTINE_NAME, ROUTINE_TYPE";
            std::vector<Object> objects;
            try {
                const QueryResult result = client.query(sql, rowLimit);
                for (qsizetype row = 0; row < result.rowCount(); ++row)
                    objects.push_back({result.text(row, 0).value_or(""), result.text(row, 1).value_or("")});
            } catch (const ServerError &) {
            }
            return objects;
        },
        [this, chosen](Outcome<std::vector<Object>> objects) {
            if (!objects)
                return;
            m_objects = std::move(*objects);
            QStringList titles;
            for (const Object &object : m_objects)
                titles << (chosen == Kind::routine ? object.name + " (" + object.type.toLower() + ')' : object.name);
            m_object->setItems(titles);
            m_object->setCurrentIndex(titles.isEmpty() ? -1 : 0);
            showKind();
        });
}

void AddAccessPopover::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        add();
    else
        Popover::keyPressEvent(event);
}

void AddAccessPopover::add()
{
    const auto chosen = scope();
    if (!chosen)
        return;
    const GrantPreset preset = GrantPreset::database().at(size_t(std::max(0, m_preset->currentIndex())));
    m_users.editDraft([&](AccountDraft &draft) {
        draft.update(*chosen, [&](ScopeGrant &grant) {
            if (chosen->level == PrivilegeLevel::routine) {
                grant.privileges = {"EXECUTE"};
            } else {
                grant.all = preset.all;
                grant.privileges = preset.privilegesFor(chosen->level, {});
            }
        });
    });
    accept();
}

} // namespace tovra
