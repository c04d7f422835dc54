#include "Tovra/ObjectEditor/ObjectEditor.h"

#include "Tovra/Editor/SQLEditor.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/ObjectDocument.h"
#include "TovraCore/Server/ServerFlavor.h"

#include <QScopedValueRollback>

namespace tovra {

namespace {

/// How a save replaces the object, as `ObjectSave::save` does it on that server.
QString footerText(ObjectKind kind, const QString &serverVersion)
{
    if (kind == ObjectKind::view)
        return "Saved with CREATE OR REPLACE VIEW.";
    if (!serverVersion.isEmpty() && ServerFlavor::parse(serverVersion).isMariaDB)
        return "Saved with CREATE OR REPLACE; a renamed one is dropped and re-created. No DELIMITER needed.";
    return "Saved by dropping and re-creating; if creation fails the original is restored. No DELIMITER needed.";
}

} // namespace

ObjectEditor::ObjectEditor(AppModel &app, ObjectDocument &document)
    : m_app(app), m_document(document), m_heldDocument(&document),
      m_title(named(new Label({}, TextStyle::headline), "objectTitle")),
      m_edited(named(new Label("Edited", TextStyle::caption, Palette::warning), "edited")),
      m_revert(named(new Button("Revert"), "revert")),
      m_drop(named(new Button("Drop", Button::Role::destructive, "trash"), "drop")),
      m_apply(named(new Button("Apply", Button::Role::primary), "apply")), m_editor(new SQLEditor(document.text())),
      m_errorSymbol(new SymbolView("xmark.octagon.fill", Palette::danger)),
      m_error(named((new Label({}, TextStyle::callout, Palette::danger))->wrapping()->selectable(), "objectError")),
      m_footer(named((new Label({}, TextStyle::caption, Palette::secondary))->wrapping(), "saveNote"))
{
    const ObjectKind kind = document.kind();
    m_revert->small()->onClick([this] { m_document.revert(); });
    m_drop->small()->onClick([this] { askToDrop(); });
    m_apply->small()->onClick([this] { save(true); });
    auto *header =
        Row{
            new SymbolView(enumCase(kind).symbol, Palette::accent),
            m_title,
            m_edited,
            stretch,
            m_revert,
            m_drop,
            m_apply,
        }
            .spacing(10)
            .margins(12, 8)
            .on(Surface::Level::panel);
    m_errorArea =
        Column{
            new Hairline,
            Row{aligned(m_errorSymbol, Qt::AlignTop), grow(m_error)}.margins(10),
        }
            .spacing(0)
            .widget();
    auto *footer = Row{grow(m_footer)}.margins(12, 5).on(Surface::Level::panel);
    Column{header, new Hairline, grow(m_editor), m_errorArea, new Hairline, footer}.spacing(0).attachTo(
        named(this, "objectEditor"));
    setFocusProxy(m_editor);

    if (document.cursor() > 0)
        m_editor->setCaret(document.cursor());
    m_editor->setCatalog(document.session().catalog());
    connect(&document.session(), &ConnectionSession::catalogChanged, this,
            [this] { m_editor->setCatalog(m_document.session().catalog()); });
    // The document reads the text from here, so that a key hands it nothing.
    connect(m_editor, &SQLEditor::textChanged, this, [this] {
        const QScopedValueRollback telling(m_isTelling, true);
        m_document.textEdited(
            this, {.text = [this] { return m_editor->text(); }, .length = [this] { return m_editor->textLength(); }});
    });
    connect(m_editor, &SQLEditor::cursorMoved, this, [this] { m_document.setCursor(m_editor->caret()); });
    // The run keys save the whole document, whatever statement the caret is in.
    connect(m_editor, &SQLEditor::runRequested, this, [this] { save(false); });
    connect(&document, &ObjectDocument::changed, this, &ObjectEditor::refresh);
    addShortcut(this, "⌘S", [this] {
        if (m_apply->isEnabled())
            save(true);
    });
    refresh();
}

ObjectEditor::~ObjectEditor()
{
    if (m_heldDocument)
        m_heldDocument->releaseText(this);
}

void ObjectEditor::showEvent(QShowEvent *event)
{
    Surface::showEvent(event);
    if (!m_document.isLoaded() && !m_document.isLoading())
        m_document.load();
}

void ObjectEditor::refresh()
{
    const ObjectDocument &document = m_document;
    const QString kind = label(document.kind());
    const bool hasDefinition = document.originalDDL().has_value();
    m_title->setText(document.name() ? kind + ' ' + *document.name() : "New " + kind);
    m_edited->setVisible(document.isDirty() && hasDefinition);
    m_revert->setVisible(hasDefinition);
    m_revert->setEnabled(document.isDirty());
    m_drop->setVisible(hasDefinition);
    m_apply->setTitle(hasDefinition ? "Apply" : "Create");
    m_apply->setEnabled(!document.isSaving() && (document.isDirty() || !hasDefinition));
    m_apply->tip(hasDefinition ? "Apply (⌘S)" : "Create (⌘S)");
    if (!m_isTelling && !document.isHeldBy(this) && m_editor->text() != document.text())
        m_editor->setText(document.text());
    m_footer->setText(footerText(document.kind(), document.session().serverVersion()));
    // A failure outweighs a note.
    const bool failed = document.error().has_value();
    m_errorSymbol->setSymbol(failed ? "xmark.octagon.fill" : "info.circle",
                             failed ? Palette::danger : Palette::secondary);
    m_error->setInk(failed ? Palette::danger : Palette::secondary);
    m_error->setText(document.error().value_or(document.note().value_or(QString())));
    m_errorArea->setVisible(failed || document.note());
}

void ObjectEditor::save(bool tells)
{
    // The document answers only while it lives, and it may outlive this view.
    m_document.apply([app = &m_app, document = &m_document, tells](bool saved) {
        if (saved && tells)
            app->show("Saved " + rawValue(document->kind()) + ' ' + document->name().value_or(QString()));
    });
}

void ObjectEditor::askToDrop()
{
    const QString name = m_document.name().value_or(QString());
    const Confirmation question{
        .title = "Drop " + rawValue(m_document.kind()) + ' ' + name + '?',
        .message = "This can't be undone. The DDL is still in the editor if you need it.",
        .action = "Drop",
    };
    confirm(this, question, [this, name] {
        if (name.isEmpty())
            return;
        ObjectDocument *document = &m_document;
        ConnectionSession &session = document->session();
        const WorkspaceTab tab = WorkspaceTab::object(document->kind(), document->schema(), name);
        session.execute(document, {ObjectDDL::drop(document->kind(), document->schema(), name)}, true,
                        [document, &session, tab, name, app = &m_app](const std::optional<QString> &error) {
                            if (error)
                                return document->setError(*error);
                            session.close(tab);
                            app->show("Dropped " + name);
                        });
    });
}

} // namespace tovra
