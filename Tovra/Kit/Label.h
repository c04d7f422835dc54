#pragma once

#include "Tovra/Kit/Theme.h"
#include "Tovra/Kit/UIText.h"

#include <QLabel>

#include <map>
#include <memory>

namespace tovra {

/// Plain text in a style and an ink of the theme. The modifiers chain: `(new Label(name))->monospaced()->eliding()`.
class Label : public QLabel
{
    Q_OBJECT

public:
    explicit Label(const UIText &text = {}, TextStyle style = TextStyle::body, Ink ink = Palette::text);
    ~Label() override;

    void setText(const UIText &text);
    void setInk(Ink ink);

    Label *weight(QFont::Weight weight);
    Label *monospaced();
    Label *centered();
    /// Takes as many lines as it needs.
    Label *wrapping();
    /// Stays on one line and gives way when space is short; the tooltip then holds the whole text.
    Label *eliding(Qt::TextElideMode mode = Qt::ElideRight);
    /// Its text can be selected and copied with the mouse.
    Label *selectable();
    bool isEliding() const { return m_elide != Qt::ElideNone; }
    /// Whether, wrapping, it breaks a word too long for its width between characters; Qt's own measuring, which
    /// serves while the text is selected, lets such a word run past the edge.
    bool breaksLongWords() const { return wordWrap() && measure(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Measure;

    void applyTheme();
    /// Whether Qt keeps the text in a document of its own, to select it.
    bool isSelectableNow() const;
    /// The text measured for its font, or null when Qt's own measuring must serve.
    const Measure *measure() const;
    /// As Qt's label sizes itself for a width (-1: the width it would like), breaking words too wide for it
    /// unless told not to.
    QSize sizeFor(const Measure &measure, int width, bool breaksWords = true) const;

    mutable std::unique_ptr<Measure> m_measure;
    mutable std::map<int, int> m_heights; ///< of the text as Qt wraps it, by width, while it is selectable

    /// The width of the text on one line, for the text and font it was measured in.
    mutable struct
    {
        QString text;
        QFont font;
        int width = -1;
    } m_line;
    bool m_selectable = false;

    TextStyle m_style;
    Ink m_ink;
    std::optional<QFont::Weight> m_weight;
    Font::Design m_design = Font::Design::standard;
    Qt::TextElideMode m_elide = Qt::ElideNone;
};

/// A quiet line at the right end of the room that is left over. It asks for none, and is blank unless it fits.
class Hint : public Label
{
public:
    explicit Hint(const UIText &text = {}, Ink ink = Palette::tertiary);

protected:
    void paintEvent(QPaintEvent *event) override;
};

/// A small, quiet explanation that wraps.
Label *note(const UIText &text);
/// The heading of a group of fields or rows.
Label *sectionTitle(const UIText &text);

/// A symbol on its own. `size` is scaled with the text. Without an ink it keeps its own colours, as "app" should.
class SymbolView : public QWidget
{
public:
    explicit SymbolView(QString symbol, Ink ink = Palette::secondary, int size = 14);

    void setSymbol(QString symbol, Ink ink);
    /// Sets it on a rounded wash of its ink.
    SymbolView *tiled();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_symbol;
    Ink m_ink;
    int m_size;
    bool m_tiled = false;
};

/// A badge: a word or a count on a wash of its ink.
class Pill : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text)

public:
    explicit Pill(const UIText &text = {}, Ink ink = Palette::secondary, QString symbol = {});

    const QString &text() const { return m_text; }
    void set(const UIText &text, Ink ink = Palette::secondary, QString symbol = {});

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    Ink m_ink;
    QString m_symbol;
};

/// The heading of a page. It owns `trailing`, which stands at its right end.
class PageHeader : public QWidget
{
public:
    explicit PageHeader(const UIText &title, const UIText &subtitle = {}, const QString &symbol = {},
                        QWidget *trailing = nullptr);
};

} // namespace tovra
