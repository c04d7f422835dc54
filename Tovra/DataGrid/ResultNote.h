#pragma once

#include "Tovra/Model/ResultState.h"

#include <QWidget>

namespace tovra {

class Label;
class SymbolView;

/// One line that says why rows can't be edited, or how they are matched. Empty when there is nothing to say.
class ResultNote : public QWidget
{
public:
    ResultNote();

    void setNote(const std::optional<ResultState::Note> &note);

private:
    SymbolView *m_symbol;
    Label *m_text;
};

} // namespace tovra
