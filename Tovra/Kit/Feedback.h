#pragma once

#include "Tovra/Kit/Button.h"
#include "Tovra/Kit/Label.h"

#include <QBasicTimer>
#include <QVariantAnimation>

class QBoxLayout;

// How a screen says that it is busy, empty or in trouble.

namespace tovra {

/// Repaints itself steadily, but only while it is on screen and moving.
class AnimatedWidget : public QWidget
{
protected:
    void setMoving(bool moving);
    /// Runs from 0 to 1, again and again.
    static double phase(int periodMilliseconds);

    bool event(QEvent *event) override;

private:
    QBasicTimer m_timer;
    bool m_moving = true;
};

class Spinner : public AnimatedWidget
{
    Q_OBJECT

public:
    explicit Spinner(int size = 14);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_size;
};

class ProgressBar : public AnimatedWidget
{
    Q_OBJECT

public:
    ProgressBar();

    std::optional<double> fraction() const { return m_fraction; }
    /// From 0 to 1. Without one, as at first, it shows that work of unknown length goes on.
    void setFraction(std::optional<double> fraction);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<double> m_fraction;
};

/// A message on a coloured wash, such as a sheet's error. It is hidden while it has no text.
class Banner : public QWidget
{
    Q_OBJECT

public:
    enum class Tone { error, warning, success, info };

    explicit Banner(Tone tone = Tone::error, const UIText &text = {});

    QString text() const { return m_text->text(); }
    void setText(const UIText &text);
    void set(Tone tone, const UIText &text);
    /// Adds a button or the like at the right end.
    void addTrailing(QWidget *widget);

    /// As tall as its lines are at the width it has: it never grows past that, nor hides a line when narrow.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Tone m_tone;
    SymbolView *m_symbol;
    Label *m_text;
};

/// Stands in the middle of an area that has nothing else to show.
class StateView : public QWidget
{
    Q_OBJECT

public:
    StateView();

    void showEmpty(const QString &symbol, const UIText &title, const UIText &detail = {});
    void showLoading(const UIText &title);
    void showError(const UIText &title, const UIText &detail, const QString &symbol = "exclamationmark.triangle");

    /// Adds a button below the text, and returns it so that it can be hidden in states it doesn't suit.
    Button *addButton(Button *button);

private:
    void showTexts(const UIText &title, const UIText &detail, bool loading);

    SymbolView *m_symbol;
    Spinner *m_spinner;
    Label *m_title;
    Label *m_detail;
    QBoxLayout *m_buttons;
};

/// The passing message near the bottom of a window or sheet: as low as it can be without covering any of its controls
/// or messages, such as a footer's buttons, and at the bottom when the lower half has no such place. Screens don't use
/// it; they ask the application's model for a toast.
class ToastView : public QWidget
{
    Q_OBJECT

public:
    explicit ToastView(QWidget *window);

    void present(const QString &message, bool isError);
    void dismiss();

signals:
    void clicked();

protected:
    bool eventFilter(QObject *, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override { emit clicked(); }

private:
    void slideTo(double presence);
    /// Finds where it rests, once per message and size: the controls don't move while it slides.
    void findPlace();
    void place();

    SymbolView *m_symbol;
    Label *m_message;
    bool m_isError = false;
    double m_presence = 0;
    QRect m_rest;
    QVariantAnimation m_slide;
};

} // namespace tovra
