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

/// More statements than this are masked on a thread of their own: thousands take longer than the window may wait.
constexpr qsizetype maskedInPlace = 200;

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

QString maskedScript(const QStringList &statements)
{
    QStringList masked;
    masked.reserve(statements.size());
    for (const QString &statement : statements)
        masked << SQL::redactingSecrets(statement);
    return terminated(masked);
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
    m_masking = {};
    if (shown.pending.size() <= maskedInPlace) {
        m_pending = Outcome<QString>::of([&] { return maskedScript(shown.pending); });
    } else {
        m_pending.reset();
        m_masking = runInBackground(
            this, [statements = shown.pending] { return maskedScript(statements); },
            [this](Outcome<QString> script) {
                m_pending = std::move(script);
                build();
            });
    }
    build();
}

void SQLPane::build()
{
    const Shown &shown = *m_shown;
    Column content;
    if (!m_pending) {
        content.add(named(Row{new Label("Pending changes", TextStyle::headline), stretch, new Spinner(12),
                              new Label("Preparing " + QString::number(shown.pending.size()) + " statements…",
                                        TextStyle::callout, Palette::secondary)}
                              .spacing(8)
                              .widget(),
                          "pendingSQLLoading"));
    } else if (!*m_pending) {
        content.add(
            named((new Label(m_pending->error(), TextStyle::callout, Palette::danger))->wrapping(), "pendingSQLError"));
    } else if (!shown.pending.isEmpty()) {
        content.add(block("pendingSQL", "Pending changes", **m_pending));
    }
    if (shown.createSQL)
        content.add(block("createSQL", "CREATE USER", terminated({*shown.createSQL})));
    if (!shown.grantLines.isEmpty())
        content.add(block("grantsSQL", "SHOW GRANTS", terminated(shown.grantLines)));
    if (shown.isNew && shown.pending.isEmpty())
        content.add(
            (new Label("The statements appear here as you fill in the account.", TextStyle::body, Palette::secondary))
                ->wrapping());
    replaceContent(this, content.spacing(16));
}

} // namespace tovra
