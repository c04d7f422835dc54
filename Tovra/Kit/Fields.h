#pragma once

#include "Tovra/Kit/UIText.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <functional>

namespace tovra {

/// One line of text, of any length.
class TextField : public QLineEdit
{
    Q_OBJECT

public:
    explicit TextField(const UIText &placeholder = {});

    /// Called for the user's edits only, not for `setText`.
    TextField *onEdit(std::function<void(const QString &)> edited);
    TextField *monospaced();
    /// Without frame and background: for the search row of a popover, or renaming in place.
    TextField *bare();

    /// Like `setText`, but leaves the cursor and the undo history alone when the text is the same.
    void showText(const QString &text);
};

/// A text field with a magnifier and a clear button. Escape empties it first, and passes on when it is empty.
class SearchField : public TextField
{
    Q_OBJECT

public:
    explicit SearchField(const UIText &placeholder, QString symbol = "magnifyingglass");

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_symbol;
};

/// Hides what is typed, unless the user presses the eye.
class SecretField : public TextField
{
    Q_OBJECT

public:
    explicit SecretField(const UIText &placeholder = {});
};

/// A whole number within limits. The wheel changes it only while it has the focus, as `Style` has every spin box.
class NumberField : public QSpinBox
{
    Q_OBJECT

public:
    NumberField(int minimum, int maximum, int step = 1);
};

/// Several lines of plain text in a field's frame. Tab moves the focus on.
class TextArea : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TextArea(const UIText &placeholder = {});

    TextArea *monospaced();
    /// For showing text that can be selected and copied.
    TextArea *readOnly();

    /// Shows the text in a read-only area, changing only the part that differs from what it showed, so that a small
    /// change to a long text stays quick. A line of more than a few thousand characters is held as several blocks,
    /// each broken after a space or a comma where there is one near its end, so that it wraps as the line would and
    /// no layout shapes all of it. A copy of a selection, and `shownText`, are exactly the text.
    void showText(const QString &text);
    const QString &shownText() const { return m_text; }

protected:
    bool event(QEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    QString m_text;
    /// The document's text: `m_text` with a block break at each of `m_breaks`, which are in the document's positions.
    QString m_shown;
    std::vector<qsizetype> m_breaks;
};

/// What Edit › Find asks of the widget with the focus, or of the nearest one around it that derives from this.
class FindTarget
{
public:
    enum class Action { showFind, showReplace, next, previous, useSelection };

    virtual void performFind(Action action) = 0;

protected:
    ~FindTarget() = default;
};

} // namespace tovra
