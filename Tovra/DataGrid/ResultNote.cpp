#include "Tovra/DataGrid/ResultNote.h"

#include "Tovra/Kit/Kit.h"

namespace tovra {

namespace {

std::pair<const char *, Ink> lookOf(ResultState::Note::Kind kind)
{
    using enum ResultState::Note::Kind;
    switch (kind) {
    case readOnlyConnection:
        return {"lock.fill", Palette::warning};
    case weakKey:
        return {"exclamationmark.triangle", Palette::warning};
    case noKey:
        return {"lock", Palette::secondary};
    case editable:
        return {"pencil.line", Palette::secondary};
    }
    Q_UNREACHABLE();
}

} // namespace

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
    const auto [symbol, ink] = lookOf(note->kind);
    m_symbol->setSymbol(symbol, ink);
    m_text->setText(note->text);
    m_text->setInk(ink);
}

} // namespace tovra
