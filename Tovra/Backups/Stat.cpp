#include "Tovra/Backups/Stat.h"

#include "Tovra/Kit/Kit.h"

namespace tovra {

Stat::Stat()
    : m_symbol(new SymbolView({}, Palette::secondary, 11)), m_title(new Label({}, TextStyle::caption)),
      m_value((new Label({}, TextStyle::callout))->weight(QFont::Medium)->eliding())
{
    Column{Row{m_symbol, m_title}.spacing(4), m_value}.spacing(2).attachTo(this);
}

void Stat::set(const UIText &title, const UIText &value, const QString &symbol, Ink tint)
{
    m_symbol->setSymbol(symbol, tint);
    m_title->setText(title);
    m_title->setInk(tint);
    m_value->setText(value);
}

QString Stat::value() const
{
    return m_value->text();
}

} // namespace tovra
