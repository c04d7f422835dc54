#include "Tovra/Users/SQLPane.h"

#include "Tovra/Editor/SQLView.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/UsersState.h"
#include "TovraCore/SQL/Redaction.h"

#include <QApplication>
#include <QClipboard>

namespace tovra {

namespace {

QString terminated(QStringList lines)
{
    for (QString &line : lines)
        line += ';';
    return lines.join('\n');
}

QWidget *block(const QString &name, const UIText &title, const QString &sql)
{
    auto *copy = named(new Button("Copy", Button::Role::plain, "doc.on.doc"), name + ".copy");
    copy->onClick([sql] { QApplication::clipboard()->setText(sql); });
    auto *open = named(new Button("Open in Query Tab", Button::Role::plain, "text.cursor"), name + ".open");
    open->onClick([sql] { emit AppEvents::shared().openQuery(sql); });
    auto *view = named(new SQLView(sql), name);
    view->setReadOnly(true);
    view->fitLines(16);
    return Column{Row{new Label(title, TextStyle::headline), stretch, copy, open}, view}.spacing(8).widget();
}

} // namespace

SQLPane::SQLPane(ConnectionSession &session) : m_users(session.users())
{
    refresh();
}

void SQLPane::refresh()
{
    const bool isNew = m_users.draft() && m_users.draft()->isNew;
    Shown shown{m_users.plan().statements, m_users.createSQL(), m_users.grantLines(), isNew};
    if (shown == m_shown)
        return;
    m_shown = shown;
    QStringList pending;
    for (const QString &statement : shown.pending)
        pending << SQL::redactingSecrets(statement);

    Column content;
    if (!pending.isEmpty())
        content.add(block("pendingSQL", "Pending changes", terminated(pending)));
    if (m_users.createSQL())
        content.add(block("createSQL", "CREATE USER", terminated({*m_users.createSQL()})));
    if (!m_users.grantLines().isEmpty())
        content.add(block("grantsSQL", "SHOW GRANTS", terminated(m_users.grantLines())));
    if (isNew && pending.isEmpty())
        content.add(
            (new Label("The statements appear here as you fill in the account.", TextStyle::body, Palette::secondary))
                ->wrapping());
    replaceContent(this, content.spacing(16));
}

} // namespace tovra
