#pragma once

#include "Tovra/Kit/Palette.h"
#include "Tovra/Kit/UIText.h"

#include <QCheckBox>
#include <QComboBox>

// Controls for choosing. Each `on…` callback hears the user only, so a view can show its model's state without
// hearing it back.

namespace tovra {

class CheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit CheckBox(const UIText &title = {}, bool checked = false);

    CheckBox *onToggle(std::function<void(bool)> changed);
    /// Lets a long title run onto further lines where the row is narrow, instead of widening it.
    CheckBox *wrapping();

    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;

protected:
    bool hitButton(const QPoint &point) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    /// Where the title goes, beside the box.
    int textLeft() const;

    bool m_wraps = false;
};

/// A check box drawn as a sliding switch, for what takes effect as a mode.
class Switch : public CheckBox
{
    Q_OBJECT

public:
    using CheckBox::CheckBox;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint &point) const override { return rect().contains(point); }
    void paintEvent(QPaintEvent *) override;
};

/// A drop-down list. The wheel changes it only while it has the focus (see `Style`), and a long item does not make it
/// wide.
class Picker : public QComboBox
{
    Q_OBJECT

public:
    explicit Picker(const QStringList &items = {});

    /// Replaces the items, keeping the chosen text if it is still among them. The same items change nothing.
    void setItems(const QStringList &items);
    Picker *onPick(std::function<void(int)> picked);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void showPopup() override;

protected:
    bool event(QEvent *event) override;
};

/// A few choices side by side. Left and Right move between them.
class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedControl(const QStringList &items = {});

    const QStringList &items() const { return m_items; }
    void setItems(const QStringList &items);
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    SegmentedControl *onPick(std::function<void(int)> picked);

    QRect segmentRect(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static constexpr int segmentPadding = 24;
    static constexpr int minimumSegmentPadding = 10;

    int naturalWidth(int index) const;
    void pick(int index);

    QStringList m_items;
    int m_current = 0;
};

/// A `Picker` or `SegmentedControl` over the cases of an enumeration, shown by their labels.
template <TabledEnum E, class Control>
class EnumChoice : public Control
{
public:
    explicit EnumChoice(std::vector<E> cases = allCases<E>()) : m_cases(std::move(cases))
    {
        QStringList labels;
        for (const E value : m_cases)
            labels << nativeText(label(value));
        Control::setItems(labels);
    }

    E value() const { return m_cases[size_t(std::max(0, Control::currentIndex()))]; }
    void setValue(E value) { Control::setCurrentIndex(int(std::ranges::find(m_cases, value) - m_cases.begin())); }

    EnumChoice *onPick(std::function<void(E)> picked)
    {
        Control::onPick([this, picked = std::move(picked)](int) { picked(value()); });
        return this;
    }

private:
    std::vector<E> m_cases;
};

template <TabledEnum E>
using EnumPicker = EnumChoice<E, Picker>;
template <TabledEnum E>
using EnumSegments = EnumChoice<E, SegmentedControl>;

/// Shows and changes the application's appearance.
class AppearancePicker : public EnumPicker<AppAppearance>
{
public:
    AppearancePicker();
};

/// A row of coloured dots, one of which wears a ring. Left and Right move it.
class Swatches : public QWidget
{
    Q_OBJECT

public:
    struct Swatch
    {
        QString name;
        Ink ink; ///< without one it is drawn hollow: "no colour of its own"
    };

    explicit Swatches(std::vector<Swatch> swatches);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    Swatches *onPick(std::function<void(int)> picked);

    QRect swatchRect(int index) const;
    QSize sizeHint() const override;

signals:
    void activated(int index);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int indexAt(const QPoint &point) const;
    void pick(int index);

    std::vector<Swatch> m_swatches;
    int m_current = 0;
};

} // namespace tovra
