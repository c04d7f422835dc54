#pragma once

#include "Tovra/Kit/Palette.h"
#include "Tovra/Kit/UIText.h"

#include <QWidget>

namespace tovra {

/// A small tile of one value under its title, such as a job's schedule or last run. It paints itself, as a card
/// holds several and a page many cards.
class Stat : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text)

public:
    Stat();

    void set(const UIText &title, const UIText &value, const QString &symbol, Ink tint = Palette::secondary);
    const QString &value() const { return m_value; }
    /// Title and value, for reading out and for tests.
    QString text() const { return m_title + '\n' + m_value; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_title;
    QString m_value;
    QString m_symbol;
    Ink m_tint = Palette::secondary;
};

} // namespace tovra
