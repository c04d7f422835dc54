#include "Tovra/Users/ReviewSheet.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/UsersState.h"
#include "TovraCore/SQL/Redaction.h"

#include <numeric>

namespace tovra {

namespace {

bool anyStartsWith(const QStringList &statements, const QStringList &prefixes)
{
    return std::ranges::any_of(statements, [&](const QString &statement) {
        return std::ranges::any_of(prefixes, [&](const QString &prefix) { return statement.startsWith(prefix); });
    });
}

} // namespace

QStringList ReviewSheet::warnings(const QStringList &statements, const std::optional<AccountName> &currentUser,
                                  bool production)
{
    QStringList lines;
    if (currentUser && std::ranges::any_of(statements, [&](const QString &statement) {
            return statement.contains(currentUser->sql());
        })) {
        lines << "These change the account Tovra is connected as (" + currentUser->display()
                     + "). Keep at least one way back in.";
    }
    if (anyStartsWith(statements, {"DROP "}))
        lines << "Dropping can't be undone.";
    if (anyStartsWith(statements, {"RENAME USER"}))
        lines << "Apps logging in with the old name will fail until they're updated.";
    if (production)
        lines << "This is a Production connection.";
    return lines;
}

ReviewSheet::ReviewSheet(QWidget *owner, ConnectionSession &session)
    : Sheet(owner, 640), m_session(session), m_users(session.users()),
      m_title(named((new Label({}, TextStyle::title))->weight(QFont::DemiBold), "reviewTitle")),
      m_statements(new QWidget), m_more(pageFoot("moreStatements",
                                                 [this] {
                                                     m_limit += listPageSize;
                                                     refresh();
                                                 })),
      m_summary(named((new Label({}, TextStyle::caption, Palette::secondary))->wrapping(), "reviewSummary")),
      m_dismiss(named(new Button("Cancel"), "cancel")),
      m_run(named(new Button("Run", Button::Role::primary), "confirm")), m_spinner(new Spinner(14))
{
    setObjectName("accountReview");
    const QStringList statements = m_users.review().value_or(QStringList());
    const ConnectionProfile &profile = session.profile();
    Column warningLines;
    for (const QString &warning :
         warnings(statements, m_users.snapshot() ? m_users.snapshot()->currentUser : std::nullopt,
                  profile.environment == ConnectionEnvironment::production)) {
        warningLines.add(Row{new SymbolView("exclamationmark.triangle.fill", Palette::warning, 12),
                             grow((new Label(warning, TextStyle::callout, Palette::warning))->wrapping())}
                             .spacing(6)
                             .widget());
    }
    auto *scroll = new ScrollArea(Column{m_statements, m_more.widget, stretch}.spacing(8).margins(12).widget());
    scroll->setMinimumHeight(120);
    scroll->setMaximumHeight(340);
    auto *list = Column{scroll}.margins(1).on(Surface::Level::well);

    m_dismiss->onClick([this] { reject(); });
    m_run->onClick([this] {
        if (m_users.review() && m_users.applied().empty() && !m_users.applying())
            m_users.apply(*m_users.review());
    });
    if (anyStartsWith(statements, {"DROP ", "KILL "}))
        m_run->setRole(Button::Role::destructive);

    Column{
        m_title,
        (new Label("On " + profile.displayName()
                       + ". Statements run in order; account statements can't be rolled back, so Tovra stops at the "
                         "first error.",
                   TextStyle::callout, Palette::secondary))
            ->wrapping(),
        warningLines.spacing(4).widget(),
        list,
        Row{grow(m_summary), m_spinner, m_dismiss, m_run}.spacing(8),
    }
        .spacing(12)
        .attachTo(this);
    connect(&m_users, &UsersState::reviewChanged, this, &ReviewSheet::refresh);
    refresh();
    // Run writes, and account statements can't be rolled back: the review opens on Cancel, and Return presses only
    // the button that has the focus.
    m_dismiss->setFocus();
    keepReturnToFocus();
}

void ReviewSheet::refresh()
{
    const QStringList statements = m_users.review().value_or(QStringList());
    const auto &applied = m_users.applied();
    const bool applying = m_users.applying();
    setBusy(applying);
    m_title->setText(applied.empty() ? "Review changes" : "Result");

    // A page at a time, and the statement that failed wherever it is: the summary says how many ran before it.
    const auto failure = std::ranges::find_if(applied, [](const auto &entry) { return entry.error.has_value(); });
    const qsizetype shown = std::min(statements.size(), m_limit);
    std::vector<qsizetype> indices(static_cast<size_t>(shown));
    std::iota(indices.begin(), indices.end(), 0);
    if (const qsizetype failed = failure - applied.begin();
        failure != applied.end() && failed >= shown && failed < statements.size())
        indices.push_back(failed);
    Column rows;
    for (const qsizetype i : indices) {
        QWidget *status;
        const AppliedStatement *result = i < qsizetype(applied.size()) ? &applied[size_t(i)] : nullptr;
        if (result) {
            status = named(result->error ? new SymbolView("xmark.octagon.fill", Palette::danger)
                                         : new SymbolView("checkmark.circle.fill", Palette::success),
                           result->error ? "failed" : "succeeded");
        } else if (applying) {
            status = named(new SymbolView("circle.dotted"), "waiting");
        } else {
            status = withWidth(
                (new Label(QString::number(i + 1), TextStyle::caption, Palette::secondary))->monospaced()->centered(),
                16);
        }
        Column text{(new Label(SQL::redactingSecrets(statements[i]) + ';', TextStyle::callout))
                        ->monospaced()
                        ->selectable()
                        ->wrapping()};
        if (result && result->error)
            text.add(named((new Label(*result->error, TextStyle::caption, Palette::danger))->selectable()->wrapping(),
                           "statementError"));
        rows.add(Row{aligned(status, Qt::AlignTop), grow(text.spacing(2))}.spacing(8).widget());
    }
    replaceContent(m_statements, rows.spacing(8));
    m_more.update(qsizetype(indices.size()), statements.size(), "statements");

    const bool failed = failure != applied.end();
    const auto succeeded = std::ranges::count_if(applied, [](const auto &entry) { return !entry.error; });
    m_summary->setText(failed ? QString::number(succeeded) + " of " + QString::number(statements.size())
                                    + " applied. Fix the problem and apply again — the remaining changes are still "
                                      "staged."
                              : QString());
    m_dismiss->setTitle(applied.empty() ? "Cancel" : "Close");
    m_dismiss->setEnabled(!applying);
    m_run->setVisible(applied.empty());
    m_run->setEnabled(!applying);
    m_run->setTitle("Run " + QString::number(statements.size()) + " Statement" + (statements.size() == 1 ? "" : "s"));
    m_spinner->setVisible(applying);
    // Run has gone with the result: the focus goes to Close, which the keys then answer.
    if (!applied.empty() && !applying)
        m_dismiss->setFocus();
}

} // namespace tovra
