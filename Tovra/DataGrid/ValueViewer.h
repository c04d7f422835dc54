#pragma once

#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/ResultState.h"

class QStackedWidget;

namespace tovra {

class Banner;
class ExactTextArea;
class JSONTree;
class Label;
class SegmentedControl;
class StateView;

/// Whether the cell is text that a field of one line can hold. Any other needs the viewer.
bool fitsInField(const ResultState &state, qsizetype row, qsizetype column);
/// "PNG image · 12 KB" for a value that is shown in hexadecimal; empty for any other.
QString binaryDescription(CellView bytes, ValueType type);

/// Shows one value in full, as text or as a JSON tree, and lets it be changed.
class ValueViewer : public Sheet
{
    Q_OBJECT

public:
    struct Value
    {
        QString name;
        QString type; ///< the column's; empty when unknown
        Cell original;
        bool editable = false; ///< a value that isn't text can still only be set to NULL
        /// What the bytes of `original` lie in when they aren't its own, so that a long value isn't copied. It is
        /// kept while the viewer or its work lives.
        std::shared_ptr<const void> source;
    };

    /// Gets the new text, or nothing for NULL. Called at most once.
    using Commit = std::function<void(const std::optional<QString> &)>;

    ValueViewer(QWidget *owner, Value value, Commit commit = {});

    /// Opens one on a cell; saving stages an edit.
    static void open(QWidget *owner, ResultState &state, qsizetype row, qsizetype column);
    using Sheet::open;

private:
    struct Shown;
    static Shown prepare(const Cell &cell, const QString &columnType);
    /// What the header and Save say of the text being edited.
    struct Judgement
    {
        qsizetype characters = 0;
        std::optional<QString> error; ///< why it isn't JSON, for a JSON value
        bool isChange = false;
    };
    void present(Shown shown);
    void copy();
    QWidget *header();
    QWidget *footer();
    QString text() const;
    void rewrite(std::optional<QString> (*formatter)(const QString &));
    void showMode();
    void refresh();
    void showJudgement(const Judgement &judged);
    /// Saves unless the text is unchanged or not valid.
    void save();
    void finish(const std::optional<QString> &text);

    const Value m_value;
    const Commit m_commit;
    QString m_original;
    QString m_opened; ///< what the editor started with
    bool m_isText = true;
    bool m_isJSON = false;
    bool m_isCut = false;
    bool m_wasRewritten = false;
    bool m_isEdited = false; ///< whether the editor may hold other than what it opened with

    ExactTextArea *m_editor;
    JSONTree *m_tree;
    StateView *m_invalid;
    QStackedWidget *m_pages;
    SegmentedControl *m_mode;
    Label *m_length;
    Banner *m_error;
    Button *m_format;
    Button *m_minify;
    Button *m_save;
    Label *m_limit;
    Task m_preparing;
    Task m_copying;
    Task m_judging;
    QTimer m_pause;
};

} // namespace tovra
