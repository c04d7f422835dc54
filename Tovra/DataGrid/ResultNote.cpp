#include "Tovra/DataGrid/ResultNote.h"

#include "Tovra/Kit/Kit.h"

namespace tovra {

ResultNote::ResultNote()
    : m_symbol(new SymbolView("lock", Palette::secondary, 11)),
      m_text((new Label({}, TextStyle::subheadline))->eliding())
{
    Row{m_symbol, m_text}.spacing(5).attachTo(named(this, "resultNote"));
    setNote(std::nullopt);
}

void ResultNote::setNote(const std::optional<ResultState::Note> &note)
{
    m_symbol->setVisible(note.has_value());
    m_text->setVisible(note.has_value());
    if (!note)
        return;
    using enum ResultState::Note::Kind;
    const Ink ink = note->kind == noKey ? Palette::secondary : Palette::warning;
    m_symbol->setSymbol(note->kind == weakKey ? "exclamationmark.triangle"
                        : note->kind == noKey ? "lock"
                                              : "lock.fill",
                        ink);
    m_text->setText(note->text);
    m_text->setInk(ink);
}

} // namespace tovra
