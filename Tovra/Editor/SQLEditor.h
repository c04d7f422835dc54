#pragma once

#include "Tovra/Editor/CaretMap.h"
#include "Tovra/Editor/LineEdits.h"
#include "Tovra/Editor/ScriptBuffer.h"
#include "Tovra/Kit/Fields.h"
#include "Tovra/Kit/Surface.h"
#include "Tovra/Model/QueryDocument.h"
#include "Tovra/Model/Task.h"

#include <QTimer>

#include <type_traits>

namespace tovra {

class FindBar;
class Label;
class SchemaCatalog;
class SQLTextView;

/// Edits SQL, with its find bar and its run keys. Text comes out exactly as it went in, and offsets count its
/// UTF-16 units. Font and zoom follow the settings.
class SQLEditor : public Surface, public FindTarget
{
    Q_OBJECT

public:
    /// It starts with nothing to undo.
    explicit SQLEditor(const QString &text = {});

    QString text() const;
    /// The first units of `text`, up to that many, at the cost of those alone.
    QString textHead(qsizetype length) const;
    /// The length of `text`, without reading it.
    qsizetype textLength() const;
    /// Changes what differs, as one undo step, and puts the caret behind it. After a mere change of layout the caret
    /// stays with its word. A long text is compared on a worker, and then goes in a slice at a time if it must; the
    /// editor counts as loading until then, with `text` the new one. Set while a change goes in, or while an Undo
    /// or Redo waits for one, it waits in turn, and `text` is the new one meanwhile.
    void setText(const QString &text);
    /// Puts the text in place of the units from `from` up to `to`, offsets into `text` (an offset past its end stands
    /// for the end), as an edit of its own that Undo takes back, with the caret behind it. It costs about the units
    /// changed. Returns false, changing nothing, while a text or a change is still going in.
    bool replaceSpan(qsizetype from, qsizetype to, const QString &text);
    /// Carries out the edit at once, or, while a text or a change still goes in, once that is in, in turn with what
    /// else was asked meanwhile. A load drops it, as it drops a text set meanwhile.
    void whenSettled(std::function<void()> edit);
    /// Starts anew with the text, and with nothing to undo. A long script loads a slice at a time between events,
    /// taking no keys meanwhile; commands given until it is in are carried out then, and a caret put elsewhere
    /// meanwhile stays there.
    void load(const QString &text);
    /// Waits for a text that is still being read, taking no keys, until one is set or loaded, which goes in as a load
    /// with nothing to undo. Commands given meanwhile are carried out then.
    void awaitText();
    /// Whether a text is still to go in: one awaited, a load, a change going in by slices, a text set being compared,
    /// or what was asked for meanwhile.
    bool isLoading() const;
    /// A long script is laid out on a worker and goes back in a slice at a time, as one undo step; it takes no keys
    /// until it is done, and a caret put elsewhere meanwhile ends there in the new text.
    void format();
    /// Whether Format, or a line key over a long selection, is at work, or its text still goes in.
    bool isFormatting() const;
    /// Takes back the last undo step, or puts back the last one taken back, with the caret where it was on that side.
    /// A long one goes in a slice at a time, taking no keys until it is in. One asked for while a change goes in, or
    /// while Format is at work, waits for it, and each is carried out in turn.
    void undo();
    void redo();
    /// Whether the find bar is still reading the script, which it does a slice at a time.
    bool isSearching() const;

    /// The start of the selection.
    qsizetype caret() const;
    void setCaret(qsizetype offset);
    /// What the run key would run: the selection, or else the statement at the caret.
    QString currentSQL() const;
    /// Hands that to `take`: at once, or, when it is long, once a worker has copied it from the script as it is now.
    /// A newer request drops it, as does the editor's end.
    void takeCurrentSQL(std::function<void(const QString &)> take);
    void run(EditorCommand command);
    /// The statement at the caret, in offsets into `text`, and its text from its start to its end, if the editor knows
    /// it without reading the script and it is short enough to copy at once. Nothing while a text goes in.
    struct StatementText
    {
        SQL::StatementRange range;
        QString text;
    };
    std::optional<StatementText> knownStatementAtCaret() const;

    /// What completion knows of the server.
    void setCatalog(const SchemaCatalog &catalog);
    SQLTextView &textView() const { return *m_view; }
    void performFind(Action action) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

signals:
    void textChanged();
    /// A load that took slices is done.
    void loaded();
    void cursorMoved();
    /// A script is yet to be split. Otherwise it is one statement, whatever semicolons it holds.
    void runRequested(const QString &sql, bool isScript);

private:
    /// Where what the run key would run lies, and whether it is the statement at the caret, whose text is trimmed.
    struct Runnable
    {
        TextSpan span;
        bool isStatement = false;

        /// Its text, of the buffer or of a snapshot of it.
        QString in(const auto &script) const
        {
            QString sql = script.text(span);
            return isStatement ? std::move(sql).trimmed() : sql;
        }
    };
    Runnable runnable() const;
    /// Hands the text of the span to `take`, as `takeCurrentSQL` does.
    void takeSQL(Runnable runnable, std::function<void(const QString &)> take);
    /// Hands `take` what `cut` makes of the script as it is now, on a worker.
    template <typename Cut = QString>
    void takeFromWorker(std::type_identity_t<std::function<Cut(const ScriptBuffer::Snapshot &)>> cut,
                        std::type_identity_t<std::function<void(const Cut &)>> take);
    bool hasScriptSelected() const;
    /// Whether a change goes in, or a text set is compared on the worker: what is asked for then waits.
    bool isSettling() const;
    void finishLoading();
    struct Formatted;
    /// What a worker makes, freed apart since an edit meanwhile may drop it.
    using Made = std::shared_ptr<Formatted>;
    /// Reads both texts whole, on the worker, and lets go of the old one before the new one goes in.
    static Formatted compared(QString before, const QString &text);
    /// Makes the new text on a worker from the present one, taking no keys meanwhile, and puts it in as one undo step,
    /// as Format does. What is asked meanwhile waits for it.
    void changeOnAWorker(std::function<Formatted(QString before)> change, bool isFormat);
    /// Carries out a line key over a long selection that way, with the caret behind what changed.
    void editLongSelection(LineEdits::Command command);
    /// As `setText`, with the caret where the map puts it, or else behind the change; with the difference to the
    /// present text, if it is known.
    void replaceText(const QString &text, CaretMap carets, const std::optional<TextChange> &change = std::nullopt);
    /// Where the caret goes in the new text, as the map tells.
    std::optional<qsizetype> mappedCaret(const CaretMap &carets, const QString &after) const;
    void followCaretWhileLoading();
    using HistoryStep = std::optional<qsizetype> (ScriptBuffer::*)();
    void stepHistory(HistoryStep step);
    /// What was asked for while the editor was busy: a command, a step of the history, a text to set, or an edit.
    using Asked = std::variant<EditorCommand, HistoryStep, QString, std::shared_ptr<const std::function<void()>>>;
    /// Carries out in turn what waits, of which the first that finds the editor busy again waits with the rest.
    void carryOutAsked();
    /// Binds the find keys in the widget, which takes typing.
    void addFindKeys(QWidget *typedInto);
    FindBar &findBar();
    /// What keeps the editor from taking keys, as the note over it says; empty when it takes them.
    QString busyWith() const;
    /// Shows what the editor is busy with over its text, while it is, and then goes. Made when first needed.
    void showBusy();
    void placeBusyNote();
    /// Checks now and then while the editor is busy, so that work that ends soon shows nothing.
    void watchBusy();

    SQLTextView *m_view;
    FindBar *m_findBar = nullptr;
    QWidget *m_busyNote = nullptr;
    Label *m_busyText = nullptr;
    QTimer m_busyCheck;
    bool m_editsSelection = false; ///< the work on a worker is a line key's, not Format's
    Task m_formatting;
    Task m_comparing;
    Task m_cutting;                           ///< of a long statement or script that is to run
    std::optional<QString> m_settingText;     ///< the last text set, while it waits or is compared
    std::function<void()> m_formattedPutBack; ///< waits for a load to end
    /// Of a change that goes in by slices.
    struct Incoming
    {
        CaretMap carets;
        QString text;
    };
    std::optional<Incoming> m_incoming;
    bool m_formatGoesIn = false; ///< Format's new text goes in by slices
    bool m_isPlacingCaret = false;
    bool m_awaitsText = false;
    std::optional<qsizetype> m_caretAfterLoading;
    std::vector<Asked> m_afterLoading;
};

} // namespace tovra
