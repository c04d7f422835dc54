#pragma once

#include "Tovra/Editor/ScriptBuffer.h"

#include <QColor>

namespace tovra::Highlighting {

struct Run
{
    TextSpan span;
    QColor color;
};

/// The theme's colours for the tokens that reach into the span, in order. Plain text is left out.
std::vector<Run> runs(ScriptBuffer &buffer, TextSpan span);

/// The parenthesis beside the position and its partner, if both lie within the span.
std::vector<TextSpan> matchingParentheses(ScriptBuffer &buffer, qsizetype position, TextSpan span);

} // namespace tovra::Highlighting
