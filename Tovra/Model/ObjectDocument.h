#pragma once

#include "Tovra/Model/Task.h"
#include "Tovra/Model/WorkspaceTab.h"
#include "TovraCore/Schema/ObjectSave.h"

#include <QObject>
#include <QPointer>

namespace tovra {

class ConnectionSession;

/// What an object tab edits: the CREATE statement of a view, routine, trigger or event, and the definition last read
/// from the server, which a failed save falls back on. The session owns it, for as long as the tab is open.
/// Main thread only.
class ObjectDocument : public QObject
{
    Q_OBJECT

public:
    /// Without a name it is a new object, which starts from a template over the database's first table.
    ObjectDocument(ConnectionSession &session, ObjectKind kind, QString schema, std::optional<QString> name,
                   QObject *parent = nullptr);

    ConnectionSession &session() const { return m_session; }
    ObjectKind kind() const { return m_kind; }
    const QString &schema() const { return m_schema; }
    /// On the server; none until a new object is first saved.
    const std::optional<QString> &name() const { return m_name; }

    /// Read from the editor that holds the text, if one does.
    QString text() const;
    /// Takes the text as its own, in place of an editor's.
    void setText(const QString &text);
    /// How the document reads the text of an editor that holds it, each at the editor's cost.
    struct TextReader
    {
        std::function<QString()> text;
        std::function<qsizetype()> length;
    };
    /// The holder's text changed: the document keeps no copy, so that a key costs the same in a text of any size, and
    /// reads the holder's when asked, until the holder lets go.
    void textEdited(const QObject *holder, TextReader read);
    /// Takes the holder's text back as the document's own. Call it before the holder is destroyed.
    void releaseText(const QObject *holder);
    bool isHeldBy(const QObject *holder) const { return m_holder && m_holder == holder; }
    /// The statement as last read; none until a read succeeds.
    std::optional<QString> originalDDL() const;
    const std::optional<QString> &error() const { return m_error; }
    /// What is said of a text kept as a new object, until that object is saved; not an error.
    const std::optional<QString> &note() const { return m_note; }
    void setError(const std::optional<QString> &error);
    /// Whether the definition was read; a new object counts as read.
    bool isLoaded() const { return m_isLoaded; }
    bool isLoading() const { return m_load.isRunning(); }
    bool isSaving() const { return m_isSaving; }
    qsizetype cursor() const { return m_cursor; }
    void setCursor(qsizetype cursor) { m_cursor = cursor; }
    /// The text differs from the definition read, or, for a new object, is not empty.
    bool isDirty() const;

    /// Reads the definition. Nothing for a new object.
    void load();
    /// Saves the text through `ObjectSave::save`, then reads the definition back. Does nothing and returns false while
    /// a save runs. Once started, a save runs to its end even if the document goes; `done` learns whether it saved,
    /// unless the document is gone by then.
    bool apply(std::function<void(bool saved)> done = {});
    /// Goes back to the definition read, and to what was said of it then: a failed save's error goes.
    void revert();
    /// The object is gone and another took its place: the text stays, as a new object's that the next save creates.
    /// `note` is shown with it.
    void keepAsNewObject(const QString &note);

signals:
    /// Any field.
    void changed();

private:
    void finishLoad(Outcome<std::optional<ObjectDefinition>> definition, std::optional<QString> note);

    ConnectionSession &m_session;
    const ObjectKind m_kind;
    const QString m_schema;
    std::optional<QString> m_name;
    QString m_text; ///< unless a holder reads it
    QPointer<const QObject> m_holder;
    TextReader m_read;
    std::optional<ObjectDefinition> m_original;
    std::optional<QString> m_error;
    std::optional<QString> m_readNote; ///< what was said of the definition when it was read
    std::optional<QString> m_note;
    bool m_isLoaded;
    bool m_isSaving = false;
    qsizetype m_cursor = 0;
    Task m_load;
};

} // namespace tovra
