#include "Tovra/Compare/ComparePages.h"
#include "Tovra/Compare/EndpointSide.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/CompareState.h"
#include "Tovra/Sidebar/TypeToConfirm.h"
#include "TovraCore/Base/Text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStackedWidget>

namespace tovra {

namespace {

QString changeSymbol(SchemaChange::Action action)
{
    switch (action) {
    case SchemaChange::Action::create:
        return "plus.circle.fill";
    case SchemaChange::Action::alter:
        return "pencil.circle.fill";
    case SchemaChange::Action::drop:
        return "minus.circle.fill";
    }
    return {};
}

Ink changeInk(SchemaChange::Action action)
{
    switch (action) {
    case SchemaChange::Action::create:
        return Palette::success;
    case SchemaChange::Action::alter:
        return Palette::warning;
    case SchemaChange::Action::drop:
        return Palette::danger;
    }
    return Palette::secondary;
}

class SchemaComparePage : public Surface
{
public:
    SchemaComparePage(AppModel &app, ConnectionSession &session)
        : m_app(app), m_session(session), m_state(session.compare()), m_error(named(new Banner, "compareError")),
          m_content(new QStackedWidget), m_placeholder(named(new StateView, "compareState")),
          m_list(named(new RowList, "changes")),
          m_summary(named(new Label({}, TextStyle::caption, Palette::secondary), "changeSummary")),
          m_preview(named((new TextArea)->monospaced()->readOnly(), "migrationSQL")),
          m_compare(named(new Button("Compare", Button::Role::primary, "arrow.triangle.2.circlepath"), "compare")),
          m_apply(named(new Button("Apply…", Button::Role::primary, "play.fill"), "apply")), m_spinner(new Spinner)
    {
        std::tie(m_source, m_target) = compareSides(app, session, m_state, "How it should look. Nothing here changes.",
                                                    "Will be changed to match the source.");

        m_compare->onClick([this] { m_state.compare(); });
        auto *swap = named(iconButton("arrow.left.arrow.right", "Swap source and target"), "swap");
        swap->onClick([this] { m_state.swap(); });
        auto *header =
            Column{
                Row{grow(m_source->card()), swap, grow(m_target->card())}.spacing(12),
                Row{grow(note("Tovra lists every difference and writes the SQL that updates the target. Nothing runs "
                              "until you apply it.")),
                    m_compare},
            }
                .spacing(12)
                .margins(16)
                .on(Surface::Level::panel);

        m_list->setUniformItemSizes(false);
        connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { toggle(index.row()); });
        m_list->chooseOnSpace();
        connect(m_list, &RowList::chosen, this, [this](int row) {
            if (m_list->isChoosingByKey())
                toggle(row);
        });
        auto *choices =
            Row{
                m_summary,
                stretch,
                named(new Button("All"), "chooseAll")->small()->onClick([this] {
                    m_state.choose(CompareState::Choice::all);
                }),
                named(new Button("Safe only"), "chooseSafe")
                    ->small()
                    ->tip("Everything except drops of tables, columns and code")
                    ->onClick([this] { m_state.choose(CompareState::Choice::safe); }),
                named(new Button("None"), "chooseNone")->small()->onClick([this] {
                    m_state.choose(CompareState::Choice::none);
                }),
            }
                .spacing(4)
                .margins(12, 6, 12, 6)
                .on(Surface::Level::panel);
        auto *changes = new QWidget;
        Column{choices, new Hairline, grow(m_list)}.spacing(0).attachTo(changes);

        m_apply->onClick([this] { confirmApply(); });
        auto *bar =
            Row{
                named(new Button("Copy", Button::Role::secondary, "doc.on.doc"), "copySQL")
                    ->small()
                    ->tip("Copy the migration SQL")
                    ->onClick([this] {
                        QGuiApplication::clipboard()->setText(m_state.scriptText());
                        m_app.show("Migration SQL copied");
                    }),
                named(new Button("Edit", Button::Role::secondary, "text.cursor"), "editSQL")
                    ->small()
                    ->tip("Open the script in a query tab on the target connection, to review and run it yourself")
                    ->onClick([this] { openEditor(); }),
                stretch,
                m_spinner,
                m_apply->small(),
            }
                .spacing(8)
                .margins(10)
                .on(Surface::Level::panel);
        auto *preview = new QWidget;
        Column{grow(m_preview), new Hairline, bar}.spacing(0).attachTo(preview);

        auto *split = new Splitter(Qt::Horizontal, {changes, preview});
        changes->setMinimumWidth(scaled(320));
        preview->setMinimumWidth(scaled(320));
        split->setSizes({scaled(420), scaled(600)});
        m_content->addWidget(m_placeholder);
        m_content->addWidget(split);

        Column{header, new Hairline, m_error, grow(m_content)}.spacing(0).attachTo(named(this, "schemaCompare"));
        connect(&m_state, &CompareState::changed, this, &SchemaComparePage::refresh);
        connect(&m_state, &CompareState::choiceChanged, this, &SchemaComparePage::showChoice);
        connect(&session, &ConnectionSession::catalogChanged, this,
                [this] { m_state.databases().set(m_session.profile().id, m_session.catalog().userSchemas()); });
        connect(&session, &ConnectionSession::pendingCompareChanged, this, [this] {
            if (isVisible())
                takePendingCompare();
        });
        refresh();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        Surface::showEvent(event);
        takePendingCompare();
    }

private:
    /// Two databases left for the page replace both ends, and are compared at once.
    void takePendingCompare()
    {
        const std::optional<ConnectionSession::PendingCompare> pair = m_session.takePendingCompare();
        if (!pair)
            return;
        m_state.setSource({m_session.profile(), pair->source});
        m_state.setTarget({m_session.profile(), pair->target});
        m_state.compare();
    }

    void toggle(int row)
    {
        const auto &changes = m_state.changes();
        if (row >= 0 && row < std::ssize(changes))
            m_state.setChosen(changes[size_t(row)].id(), !m_state.isChosen(changes[size_t(row)].id()));
    }

    ListRow rowOf(const SchemaChange &change) const
    {
        const bool unsafe = m_state.isUnsafe(change);
        return {
            .symbol = m_state.isChosen(change.id()) ? "checkmark.square.fill" : "square",
            .tint = m_state.isChosen(change.id()) ? Ink(Palette::accent) : Ink(Palette::secondary),
            .title = change.name,
            .detail = rawValue(change.kind),
            .subtitle = change.details.join("  ·  "),
            .trailing = unsafe ? (change.action == SchemaChange::Action::drop ? "drops" : "drops data") : QString(),
            .badge = unsafe ? Ink(Palette::danger) : Ink(),
            .trailingSymbol = changeSymbol(change.action),
            .trailingTint = changeInk(change.action),
            .toolTip = change.details.join('\n'),
        };
    }

    void refresh()
    {
        // First, since anything that lays the page out asks the list for its rows.
        m_list->setRows(int(m_state.changes().size()), [this](int row) {
            const auto &changes = m_state.changes();
            return row < std::ssize(changes) ? rowOf(changes[size_t(row)]) : ListRow();
        });
        m_source->refresh();
        m_target->refresh();
        m_compare->setEnabled(m_state.canCompare());
        const auto &result = m_state.result();
        const QString notes = result ? result->notes.join('\n') : QString();
        if (m_state.error().isEmpty())
            m_error->set(Banner::Tone::info, notes);
        else
            m_error->set(Banner::Tone::error, m_state.error());
        m_error->setVisible(!m_state.error().isEmpty() || !notes.isEmpty());
        if (m_state.isComparing()) {
            m_placeholder->showLoading("Reading both structures…");
            m_content->setCurrentIndex(0);
        } else if (result && result->changes.empty()) {
            m_placeholder->showEmpty("checkmark.seal", "Identical structure",
                                     result->target.database + " already matches " + result->source.database
                                         + ": tables, views, routines, triggers and events.");
            m_content->setCurrentIndex(0);
        } else if (result) {
            m_content->setCurrentIndex(1);
        } else {
            m_placeholder->showEmpty("arrow.left.arrow.right.square", "Compare two databases",
                                     "Pick a source (how it should look) and a target (what to change). Tovra lists "
                                     "every difference and writes the migration SQL. Nothing runs until you apply it.");
            m_content->setCurrentIndex(0);
        }
        showChoice();
        // The button gave the focus away while it was off; the work goes on in the list.
        if (std::exchange(m_wasComparing, m_state.isComparing()) && !m_wasComparing && isVisible()) {
            if (m_content->currentIndex() == 1) {
                m_list->setCurrentRow(0);
                m_list->setFocus(Qt::OtherFocusReason);
            } else {
                m_compare->setFocus(Qt::OtherFocusReason);
            }
        }
    }

    void showChoice()
    {
        const qsizetype count = std::ssize(m_state.changes());
        m_summary->setText(grouped(count) + (count == 1 ? " difference" : " differences") + " · "
                           + grouped(m_state.chosen().size()) + " selected");
        m_list->viewport()->update();
        const QString &script = m_state.previewText();
        m_preview->showText(script.isEmpty() ? nativeText("-- Select changes to see the migration SQL") : script);
        const QString refusal = m_state.applyRefusal();
        m_apply->setEnabled(refusal.isEmpty());
        m_apply->setRole(m_state.isRisky() ? Button::Role::destructive : Button::Role::primary);
        m_apply->tip(refusal.isEmpty() ? "Run the script on " + m_state.result()->target.database : refusal);
        m_spinner->setVisible(m_state.isApplying());
    }

    void openEditor()
    {
        const auto &result = m_state.result();
        if (result && result->target.profile)
            openInQueryTab(m_app, *result->target.profile, m_state.editorText());
    }

    void confirmApply()
    {
        if (!m_state.applyRefusal().isEmpty())
            return;
        const CompareState::Result &result = *m_state.result();
        const std::vector<SchemaChange> chosen = m_state.selected();
        const bool unsafe =
            std::ranges::any_of(chosen, [&](const SchemaChange &change) { return m_state.isUnsafe(change); });
        const qsizetype count = std::ssize(chosen);
        const QString detail =
            (unsafe ? QString("Some changes drop tables, columns or code that only exist in the target. That data "
                              "can't be recovered without a backup. ")
                    : QString())
            + "Target: " + result.target.description() + '.';
        const QString database = result.target.database;
        const QPointer<SchemaComparePage> self(this);
        auto *sheet = new TypeToConfirm(
            this,
            {"Apply " + QString::number(count) + (count == 1 ? " change" : " changes") + " to " + database + '?',
             detail, database, "Apply",
             [state = QPointer(&m_state), app = &m_app, target = result.target](std::stop_token,
                                                                                ConnectionSession::Completion done) {
                 if (!state)
                     return done("The compare is gone.");
                 state->apply([app, target, done](const std::optional<QString> &message) {
                     if (!message) {
                         if (ConnectionSession *open = app->existingSession(target.profile->id))
                             open->refreshCatalog();
                     }
                     done(message);
                 });
             },
             true,
             [state = QPointer(&m_state)] { return state ? state->applyRefusal() : QString("The compare is gone."); }});
        sheet->open();
    }

    AppModel &m_app;
    ConnectionSession &m_session;
    CompareState &m_state;
    EndpointSide *m_source;
    EndpointSide *m_target;
    Banner *m_error;
    QStackedWidget *m_content;
    StateView *m_placeholder;
    RowList *m_list;
    bool m_wasComparing = false;
    Label *m_summary;
    TextArea *m_preview;
    Button *m_compare;
    Button *m_apply;
    Spinner *m_spinner;
};

} // namespace

QWidget *makeSchemaComparePage(AppModel &app, ConnectionSession &session)
{
    return new SchemaComparePage(app, session);
}

void openInQueryTab(AppModel &app, const ConnectionProfile &profile, const QString &text)
{
    ConnectionSession *session = app.session(profile.id);
    if (!session)
        return;
    if (app.activeConnectionID() != profile.id)
        app.open(profile);
    session->newQuery(text);
}

} // namespace tovra
