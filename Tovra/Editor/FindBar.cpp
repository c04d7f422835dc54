#include "Tovra/Editor/FindBar.h"

#include "Tovra/Editor/Completer.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Kit/Kit.h"

#include <QScrollBar>

namespace tovra {

namespace {

constexpr int fieldWidth = 240;
constexpr qsizetype mostCounted = 10'000;
/// A script up to this long is searched at once, within the key; a longer one for `sliceBudget` at a time between
/// events, a stretch at a time: how long a stretch takes depends on how often the text matches.
constexpr qsizetype sliceLength = 250'000, stretchLength = 16 * 1024;
constexpr std::chrono::milliseconds sliceBudget{1};

/// The text with every match replaced, in one pass however many there are. Pure, and safe on any thread.
QString replacingAll(const QString &text, const QStringMatcher &matcher, const QString &replacement)
{
    const qsizetype length = matcher.pattern().size();
    QString replaced;
    qsizetype done = 0;
    for (qsizetype found; (found = matcher.indexIn(text, done)) >= 0; done = found + length) {
        if (replaced.isNull())
            replaced.reserve(text.size());
        replaced.append(QStringView(text).sliced(done, found - done)).append(replacement);
    }
    return done == 0 ? text : replaced.append(QStringView(text).sliced(done));
}

/// The position that many units of the text before or after the position, past soft breaks: how far a match that
/// reaches past it can start.
qsizetype unitsFrom(const ScriptBuffer &buffer, qsizetype position, qsizetype units)
{
    const int step = units < 0 ? -1 : 1;
    for (qsizetype left = std::abs(units); left > 0; --left) {
        position += step;
        if (buffer.isSoftBreak(step < 0 ? position : position - 1))
            position += step;
    }
    return std::clamp(position, qsizetype(0), buffer.contentLength());
}

/// Whether a selection may hold a text of at most that many units: a soft break is a position of no unit, and pieces
/// of a line are a thousand units long at the least, so a selection far longer than that is not read at all.
bool mayHoldAtMost(TextSpan selection, qsizetype units)
{
    return selection.length() <= 2 * units + 2;
}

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
    // The count takes the room left over whatever it says, so that a new count lays out no more than the bar.
    m_count->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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
    const auto recount = [this] {
        // What a scan found so far may have moved. Replace All, if it is at work, does it again on the new text.
        m_scan.reset();
        m_counted.reset();
        m_nextSlice.stop();
        if (!isHidden())
            m_recount.start();
    };
    connect(&view.buffer(), &ScriptBuffer::changed, this, recount);
    // What was counted while the script loaded covered only a part of it.
    connect(&view.buffer(), &ScriptBuffer::loaded, this, recount);
    m_awaitsEdits.setSingleShot(true);
    m_awaitsEdits.setInterval(50);
    connect(&m_awaitsEdits, &QTimer::timeout, this, &FindBar::startReplacingAll);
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
    if (!mayHoldAtMost(m_view.selection(), 500))
        return;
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
    return !m_find->text().isEmpty() && mayHoldAtMost(m_view.selection(), m_find->text().size())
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
    startScan(direction, from);
}

void FindBar::showCount()
{
    if (!isHidden())
        startScan(std::nullopt, 0);
}

void FindBar::startScan(std::optional<Direction> seeking, qsizetype from)
{
    m_recount.stop();
    m_nextSlice.stop();
    m_scan.reset();
    const QString wanted = m_find->text();
    m_view.markMatches(isHidden() ? QString() : wanted, sensitivity());
    if (wanted.isEmpty()) {
        if (seeking)
            select(std::nullopt);
        m_count->setText({});
        m_counted.reset();
        return;
    }
    // A long script is read between events, and meanwhile a count of another text would pass for this one's.
    if (m_counted != std::pair(wanted, sensitivity())) {
        m_count->setInk(Palette::tertiary);
        m_count->setText("Searching…");
    }
    m_scan = Scan{.wanted = wanted,
                  .matcher = QStringMatcher(wanted, sensitivity()),
                  .seeking = seeking,
                  .from = from,
                  .at = from};
    // A short script is read at once, within the key; a long one only between events.
    if (m_view.buffer().contentLength() <= sliceLength)
        scanSlice();
    else
        m_nextSlice.start();
}

void FindBar::scanSlice()
{
    if (!m_scan)
        return;
    Scan &scan = *m_scan;
    const ScriptBuffer &buffer = m_view.buffer();
    const qsizetype scriptLength = buffer.contentLength();
    const auto until = std::chrono::steady_clock::now() + SliceTurn::budget(sliceBudget);
    const auto hasTime = [&] { return scriptLength <= sliceLength || std::chrono::steady_clock::now() < until; };
    // Each stretch starts a match's length less one before the one before it ended, so it is longer than a match.
    const qsizetype length = scan.wanted.size(), stretch = std::max(stretchLength, 2 * length);
    if (scan.seeking) {
        while (!seekStretch(scan, scriptLength, stretch)) {
            if (!hasTime())
                return m_nextSlice.start();
        }
        if (isHidden()) {
            m_scan.reset();
            return;
        }
        // The count of a long script starts in a turn of its own, apart from the showing of what was found.
        scan.at = 0;
        if (scriptLength > sliceLength)
            return m_nextSlice.start();
    }
    const TextSpan selection = m_view.selection();
    while (scan.total < mostCounted) {
        const qsizetype end = std::min(scriptLength, scan.at + stretch);
        for (std::optional<TextSpan> found;
             scan.total < mostCounted && (found = buffer.find(scan.matcher, {scan.at, end})); scan.at = found->end) {
            ++scan.total;
            if (selection == *found)
                scan.current = scan.total;
        }
        if (end == scriptLength)
            break;
        scan.at = std::max(scan.at, unitsFrom(buffer, end, 1 - length));
        if (!hasTime())
            return m_nextSlice.start();
    }
    showTotal(scan);
    m_scan.reset();
}

/// Reads one stretch in the direction sought, and returns whether the seeking is over.
bool FindBar::seekStretch(Scan &scan, qsizetype scriptLength, qsizetype stretch)
{
    const ScriptBuffer &buffer = m_view.buffer();
    const qsizetype length = scan.wanted.size();
    std::optional<TextSpan> found;
    bool reachedEdge = false;
    if (scan.seeking == Direction::forward) {
        const qsizetype end = std::min(scriptLength, scan.at + stretch);
        found = buffer.find(scan.matcher, {scan.at, end});
        reachedEdge = end == scriptLength;
        scan.at = std::max(scan.at, unitsFrom(buffer, end, 1 - length));
    } else {
        const qsizetype start = std::max<qsizetype>(0, scan.at - stretch);
        found = buffer.find(scan.matcher, {start, scan.at}, true);
        reachedEdge = start == 0;
        scan.at = std::min(scan.at, unitsFrom(buffer, start, length - 1));
    }
    if (!found && reachedEdge && !scan.wrapped) {
        // Round the end of the script, once.
        scan.wrapped = true;
        scan.at = scan.seeking == Direction::forward ? 0 : scriptLength;
        return false;
    }
    if (!found && !reachedEdge)
        return false;
    select(found);
    scan.seeking.reset();
    return true;
}

void FindBar::select(std::optional<TextSpan> found)
{
    const int scrolledTo = m_view.verticalScrollBar()->value();
    const qsizetype caret = m_view.selection().start;
    // With nothing found and nothing selected the caret stays, which setting it again would repaint.
    if (found || m_view.textCursor().hasSelection())
        m_view.select(found ? *found : TextSpan{caret, caret});
    else
        m_view.ensureCursorVisible();
    if (m_view.verticalScrollBar()->value() != scrolledTo)
        m_view.centerCursor();
}

void FindBar::showTotal(const Scan &scan)
{
    m_counted = std::pair(scan.wanted, scan.matcher.caseSensitivity());
    const qsizetype total = scan.total;
    const QString count = grouped(total) + (total == mostCounted ? "+" : "");
    m_count->setInk(total == 0 ? Palette::danger : Palette::secondary);
    m_count->setText(total == 0         ? QString("No matches")
                     : scan.current > 0 ? grouped(scan.current) + " of " + count
                                        : count + (total == 1 ? " match" : " matches"));
}

void FindBar::replaceOne()
{
    // The editor takes no edits while it loads or formats.
    if (m_view.isReadOnly())
        return;
    if (isOnMatch()) {
        QTextCursor cursor = m_view.textCursor();
        m_view.buffer().insert(cursor, m_replacement->text());
        m_view.setTextCursor(cursor);
    }
    step(Direction::forward);
}

void FindBar::replaceAll()
{
    if (m_find->text().isEmpty() || m_view.isReadOnly() || m_replacingAll)
        return;
    m_replacingAll = ReplacingAll{QStringMatcher(m_find->text(), sensitivity()), m_replacement->text()};
    startReplacingAll();
}

void FindBar::startReplacingAll()
{
    // The editor takes no edits while a text goes in or Format is at work, which may change the text meanwhile.
    if (m_view.isReadOnly())
        return m_awaitsEdits.start();
    ScriptBuffer &buffer = m_view.buffer();
    if (buffer.contentLength() <= sliceLength)
        return replaceAllIn(buffer.snapshot(), false);
    // A long script takes longer than a click may to go through, so that is done on a worker, with a copy of its
    // own: a key typed meanwhile would otherwise copy all of a text that the worker holds too.
    buffer.snapshotApart(*this, [this](ScriptBuffer::Snapshot script) { replaceAllIn(std::move(script), true); });
}

void FindBar::replaceAllIn(ScriptBuffer::Snapshot script, bool onWorker)
{
    const qsizetype caret = m_view.selection().start;
    const auto put = [this, caret, edits = m_view.buffer().edits()](const std::shared_ptr<Replaced> &replaced) {
        // A text edited meanwhile, or about to be, would lose the edit: the new text is worked on again.
        if (m_view.buffer().edits() != edits || m_view.isReadOnly())
            return startReplacingAll();
        m_replacingAll.reset();
        if (replaced->change)
            m_view.buffer().replace(replaced->text, *replaced->change);
        const qsizetype kept = std::min(caret, m_view.buffer().contentLength());
        m_view.select({kept, kept});
        showCount();
    };
    // The worker reads the texts whole, and lets go of the old one before the new one goes in. The new one, should
    // it be dropped, is freed apart too.
    auto replace = [script = std::move(script), matcher = m_replacingAll->matcher,
                    replacement = m_replacingAll->replacement]() mutable {
        const QString before = std::exchange(script, {}).text();
        Replaced replaced{.text = replacingAll(before, matcher, replacement)};
        replaced.change = ScriptBuffer::difference(before, replaced.text);
        return freedApart(std::move(replaced));
    };
    if (!onWorker)
        return put(replace());
    m_replacing = runInBackground(this, std::move(replace), [this, put](Outcome<std::shared_ptr<Replaced>> replaced) {
        if (replaced)
            put(*replaced);
        else
            m_replacingAll.reset();
    });
}

} // namespace tovra
