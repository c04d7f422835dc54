#pragma once

#include "Tovra/Editor/ScriptBuffer.h"
#include "Tovra/Kit/Fields.h"
#include "Tovra/Kit/Surface.h"
#include "Tovra/Model/Task.h"

#include <QStringMatcher>
#include <QTimer>

namespace tovra {

class Button;
class Label;
class SQLTextView;

/// Finds text in a view as it is typed, and replaces it. It is hidden until it is asked for, and Escape hides it again.
class FindBar : public Surface
{
    Q_OBJECT

public:
    explicit FindBar(SQLTextView &view);

    void perform(FindTarget::Action action);
    void dismiss();
    /// Whether a search, a count or Replace All is still reading the script.
    bool isSearching() const { return m_scan.has_value() || m_replacingAll.has_value(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Direction { forward, backward };

    /// A search, and then a count, that read the script a slice at a time between events. A new key, an edit or a
    /// step replaces it.
    struct Scan
    {
        QString wanted;
        QStringMatcher matcher;
        std::optional<Direction> seeking; ///< until the match to select is found
        qsizetype from = 0;               ///< where the seeking started
        qsizetype at = 0;
        bool wrapped = false;
        qsizetype total = 0;
        qsizetype current = 0;
    };

    /// What Replace All makes of the script.
    struct Replaced
    {
        QString text;
        std::optional<TextChange> change;
    };
    /// What Replace All was asked to replace, until it is done.
    struct ReplacingAll
    {
        QStringMatcher matcher;
        QString replacement;
    };

    Qt::CaseSensitivity sensitivity() const;
    bool isOnMatch() const;
    void open(bool withReplace);
    void takeSelection();
    void search();
    void step(Direction direction);
    void selectMatch(qsizetype from, Direction direction);
    void showCount();
    void startScan(std::optional<Direction> seeking, qsizetype from);
    void scanSlice();
    bool seekStretch(Scan &scan, qsizetype scriptLength, qsizetype stretch);
    void select(std::optional<TextSpan> found);
    void showTotal(const Scan &scan);
    void replaceOne();
    void replaceAll();
    /// Works Replace All out on the text as it is, and puts it in unless the text changed meanwhile.
    void startReplacingAll();
    void replaceAllIn(ScriptBuffer::Snapshot script, bool onWorker);

    SQLTextView &m_view;
    SearchField *m_find;
    Button *m_matchCase;
    Label *m_count;
    TextField *m_replacement;
    Button *m_showsReplace;
    QWidget *m_replaceRow;
    QTimer m_recount;
    std::optional<Scan> m_scan;
    /// What the count shown is of, once it is known.
    std::optional<std::pair<QString, Qt::CaseSensitivity>> m_counted;
    SliceTurn m_nextSlice{[this] { scanSlice(); }};
    std::optional<ReplacingAll> m_replacingAll;
    Task m_replacing;
    QTimer m_awaitsEdits; ///< for an editor that takes none, for Replace All
};

} // namespace tovra
