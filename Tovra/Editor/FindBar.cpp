#include "Tovra/Editor/FindBar.h"

#include "Tovra/Editor/Completer.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Kit/Kit.h"

#include <QScrollBar>

namespace tovra {

namespace {

constexpr int fieldWidth = 240;
constexpr qsizetype mostCounted = 10'000;

} // namespace

FindBar::FindBar(SQLTextView &view)
    : Surface(Level::panel), m_view(view), m_find(named(new SearchField("Find"), "findText")),
      m_matchCase(named(new Button("Aa", Button::Role::plain), "matchCase", "Match case")),
      m_count(named(new Label({}, TextStyle::callout, Palette::secondary), "matchCount")),
      m_replacement(named(new SearchField("Replace with", "pencil.line"), "replacementText")),
      m_showsReplace(iconButton("arrow.left.arrow.right", "Replace (⌥⌘F)"))
{
    const auto stepButton = [this](const char *symbol, const char *tip, Direction direction) {
        return iconButton(symbol, tip)->onClick([this, direction] { step(direction); });
    };
    m_replaceRow = Row{withWidth(m_replacement, fieldWidth), (new Button("Replace"))->onClick([this] { replaceOne(); }),
                       (new Button("Replace All"))->onClick([this] { replaceAll(); }), stretch}
                       .spacing(6)
                       .widget();
    Column{
        Column{Row{withWidth(m_find, fieldWidth), gap(2),
                   stepButton("chevron.up", "Previous match (⇧⌘G)", Direction::backward),
                   stepButton("chevron.down", "Next match (⌘G)", Direction::forward),
                   m_matchCase->tip("Match case")->onToggle([this](bool) { search(); }),
                   m_showsReplace->onToggle([this](bool on) { m_replaceRow->setVisible(on); }), gap(4),
                   grow(m_count->eliding()), iconButton("xmark", "Close (Esc)")->onClick([this] { dismiss(); })}
                   .spacing(2),
               m_replaceRow}
            .spacing(6)
            .margins(8, 6),
        new Hairline,
    }
        .spacing(0)
        .attachTo(this);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    setTabOrder(m_find, m_replacement);
    hide();

    m_find->onEdit([this](const QString &) { search(); });
    addFocusShortcut(m_find, "↩", [this] { step(Direction::forward); });
    addFocusShortcut(m_find, "⇧↩", [this] { step(Direction::backward); });
    addFocusShortcut(m_replacement, "↩", [this] { replaceOne(); });
    view.installEventFilter(this);
    for (QWidget *widget : findChildren<QWidget *>())
        widget->installEventFilter(this);

    // Counting reads the whole script, so it waits for a pause in the typing.
    m_recount.setSingleShot(true);
    m_recount.setInterval(150);
    connect(&m_recount, &QTimer::timeout, this, &FindBar::showCount);
    connect(&view.buffer(), &ScriptBuffer::changed, this, [this] {
        if (!isHidden())
            m_recount.start();
    });
}

bool FindBar::eventFilter(QObject *, QEvent *event)
{
    const bool isEscape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    if (!isEscape || isHidden() || m_view.completer().isOpen())
        return false;
    dismiss();
    return true;
}

void FindBar::perform(FindTarget::Action action)
{
    using enum FindTarget::Action;
    if (action == useSelection) {
        takeSelection();
        showCount();
    } else if (action == showFind || action == showReplace || m_find->text().isEmpty()) {
        open(action == showReplace);
    } else {
        step(action == next ? Direction::forward : Direction::backward);
    }
}

void FindBar::open(bool withReplace)
{
    if (m_view.hasFocus())
        takeSelection();
    withReplace = withReplace && !m_view.isReadOnly();
    m_showsReplace->setEnabled(!m_view.isReadOnly());
    m_showsReplace->setChecked(withReplace);
    m_replaceRow->setVisible(withReplace);
    show();
    m_find->setFocus();
    m_find->selectAll();
    showCount();
}

void FindBar::dismiss()
{
    m_view.setFocus();
    hide();
    m_view.markMatches({}, sensitivity());
}

void FindBar::takeSelection()
{
    const QString selected = m_view.buffer().text(m_view.selection());
    if (!selected.isEmpty() && !selected.contains(u'\n') && selected.size() <= 500)
        m_find->setText(selected);
}

Qt::CaseSensitivity FindBar::sensitivity() const
{
    return m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

bool FindBar::isOnMatch() const
{
    return !m_find->text().isEmpty()
           && m_view.buffer().text(m_view.selection()).compare(m_find->text(), sensitivity()) == 0;
}

void FindBar::search()
{
    selectMatch(m_view.selection().start, Direction::forward);
}

void FindBar::step(Direction direction)
{
    const TextSpan selection = m_view.selection();
    selectMatch(direction == Direction::forward ? selection.end : selection.start, direction);
}

void FindBar::selectMatch(qsizetype from, Direction direction)
{
    const QStringView script = m_view.buffer().content();
    const QString wanted = m_find->text();
    const bool forward = direction == Direction::forward;
    qsizetype found =
        forward ? script.indexOf(wanted, from, sensitivity()) : script.left(from).lastIndexOf(wanted, sensitivity());
    if (found < 0)
        found = forward ? script.indexOf(wanted, 0, sensitivity()) : script.lastIndexOf(wanted, sensitivity());

    const int scrolledTo = m_view.verticalScrollBar()->value();
    const qsizetype caret = m_view.selection().start;
    m_view.select(found < 0 || wanted.isEmpty() ? TextSpan{caret, caret} : TextSpan{found, found + wanted.size()});
    if (m_view.verticalScrollBar()->value() != scrolledTo)
        m_view.centerCursor();
    showCount();
}

void FindBar::showCount()
{
    if (isHidden())
        return;
    const QString wanted = m_find->text();
    m_view.markMatches(wanted, sensitivity());
    if (wanted.isEmpty())
        return m_count->setText({});

    const QStringMatcher matcher(wanted, sensitivity());
    const TextSpan selection = m_view.selection();
    qsizetype total = 0;
    qsizetype current = 0;
    for (qsizetype at = 0; total < mostCounted && (at = matcher.indexIn(m_view.buffer().content(), at)) >= 0;
         at += wanted.size()) {
        ++total;
        if (selection == TextSpan{at, at + wanted.size()})
            current = total;
    }
    const QString count = grouped(total) + (total == mostCounted ? "+" : "");
    m_count->setInk(total == 0 ? Palette::danger : Palette::secondary);
    m_count->setText(total == 0    ? QString("No matches")
                     : current > 0 ? grouped(current) + " of " + count
                                   : count + (total == 1 ? " match" : " matches"));
}

void FindBar::replaceOne()
{
    if (isOnMatch()) {
        QTextCursor cursor = m_view.textCursor();
        m_view.buffer().insert(cursor, m_replacement->text());
        m_view.setTextCursor(cursor);
    }
    step(Direction::forward);
}

void FindBar::replaceAll()
{
    if (m_find->text().isEmpty())
        return;
    const qsizetype caret = m_view.selection().start;
    m_view.buffer().replace(m_view.text().replace(m_find->text(), m_replacement->text(), sensitivity()));
    const qsizetype kept = std::min(caret, m_view.buffer().content().size());
    m_view.select({kept, kept});
    showCount();
}

} // namespace tovra
