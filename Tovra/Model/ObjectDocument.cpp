#include "Tovra/Model/ObjectDocument.h"

#include "Tovra/Model/Assign.h"
#include "Tovra/Model/ConnectionSession.h"

namespace tovra {

namespace {

QString starterTable(const ConnectionSession &session, const QString &schema)
{
    for (const TableInfo &table : session.catalog().tables(schema)) {
        if (!table.isView && !table.isSequence)
            return table.name;
    }
    return "my_table";
}

} // namespace

ObjectDocument::ObjectDocument(ConnectionSession &session, ObjectKind kind, QString schema, std::optional<QString> name,
                               QObject *parent)
    : QObject(parent), m_session(session), m_kind(kind), m_schema(std::move(schema)), m_name(std::move(name)),
      m_isLoaded(!m_name)
{
    if (!m_name)
        m_text = ObjectDDL::templateSQL(kind, starterTable(session, m_schema));
}

QString ObjectDocument::text() const
{
    return m_holder ? m_read.text() : m_text;
}

void ObjectDocument::setText(const QString &text)
{
    if (this->text() == text)
        return;
    m_holder = nullptr;
    m_read = {};
    m_text = text;
    emit changed();
}

void ObjectDocument::textEdited(const QObject *holder, TextReader read)
{
    m_holder = holder;
    m_read = std::move(read);
    m_text.clear();
    emit changed();
}

void ObjectDocument::releaseText(const QObject *holder)
{
    if (!isHeldBy(holder))
        return;
    m_text = m_read.text();
    m_holder = nullptr;
    m_read = {};
}

bool ObjectDocument::isDirty() const
{
    const QString original = originalDDL().value_or(QString());
    // A key changes the length, which the holder tells without reading its text.
    if (m_holder && m_read.length() != original.size())
        return true;
    return text() != original;
}

std::optional<QString> ObjectDocument::originalDDL() const
{
    return m_original ? std::optional(m_original->sql) : std::nullopt;
}

void ObjectDocument::setError(const std::optional<QString> &error)
{
    if (assign(m_error, error))
        emit changed();
}

void ObjectDocument::load()
{
    if (!m_name)
        return;
    const auto read = [kind = m_kind, schema = m_schema, name = *m_name](MySQLClient &client) {
        return ObjectSave::read(client, kind, schema, name);
    };
    m_load = m_session.run(this, {}, read, [this](auto definition) { finishLoad(std::move(definition), {}); });
    emit changed();
}

void ObjectDocument::finishLoad(Outcome<std::optional<ObjectDefinition>> definition, std::optional<QString> note)
{
    if (!definition) {
        if (!definition.wasStopped())
            m_error = definition.error();
        emit changed();
        return;
    }
    m_original = definition->value_or(ObjectDefinition{});
    m_holder = nullptr;
    m_read = {};
    m_text = m_original->sql;
    m_isLoaded = true;
    m_note.reset();
    const QString label = rawValue(m_kind) + ' ' + m_name.value_or(QString());
    if (!*definition)
        note = "There is no " + label + " in " + m_schema + " any more.";
    else if (m_text.isEmpty())
        note = "This account may not read the definition of the " + label + '.';
    m_error = m_readNote = note;
    emit changed();
}

void ObjectDocument::revert()
{
    setText(originalDDL().value_or(QString()));
    setError(m_readNote);
}

void ObjectDocument::keepAsNewObject(const QString &note)
{
    m_load = {};
    m_name.reset();
    m_original.reset();
    m_isLoaded = true;
    m_error = m_readNote = std::nullopt;
    m_note = note;
    emit changed();
}

bool ObjectDocument::apply(std::function<void(bool saved)> done)
{
    if (m_isSaving)
        return false;
    m_isSaving = true;
    emit changed();
    const ObjectSaveRequest request{m_kind, m_schema, m_name, m_original, text()};
    const auto save = [request](MySQLClient &client) { return ObjectSave::save(client, request); };
    // A save is never stopped halfway: between its drop and its creation the object would be gone.
    m_session
        .run(this, {m_schema}, save,
             [this, done](Outcome<ObjectSaveResult> saved) {
                 m_isSaving = false;
                 if (!saved) {
                     setError(saved.error());
                     emit changed();
                     if (done)
                         done(false);
                     return;
                 }
                 m_name = saved->name;
                 // A created or renamed object's tab becomes that object's, so opening it again finds this one.
                 if (!m_name->isEmpty())
                     m_session.retargetTabOf(this, WorkspaceTab::object(m_kind, m_schema, *m_name));
                 m_session.refreshCatalog();
                 const auto read = [kind = m_kind, schema = m_schema, name = *m_name](MySQLClient &client) {
                     return ObjectSave::read(client, kind, schema, name);
                 };
                 const std::optional<QString> warnings =
                     saved->warnings.isEmpty() ? std::nullopt : std::optional(saved->warnings.join('\n'));
                 m_load = m_session.run(this, {}, read, [this, warnings](auto definition) {
                     finishLoad(std::move(definition), warnings);
                 });
                 emit changed();
                 if (done)
                     done(true);
             })
        .detach();
    return true;
}

} // namespace tovra
