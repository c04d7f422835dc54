#pragma once

#include "Tovra/Kit/Palette.h"
#include "Tovra/Kit/UIText.h"

#include <QWidget>

namespace tovra {

class Label;
class SymbolView;

/// A small tile of one value under its title, such as a job's schedule or last run.
class Stat : public QWidget
{
public:
    Stat();

    void set(const UIText &title, const UIText &value, const QString &symbol, Ink tint = Palette::secondary);
    QString value() const;

private:
    SymbolView *m_symbol;
    Label *m_title;
    Label *m_value;
};

} // namespace tovra
