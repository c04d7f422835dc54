#pragma once

#include "Tovra/Kit/Fields.h"

namespace tovra {

/// A text area that gives back what it was given. Qt's own rewrites line ends and no-break spaces.
class ExactTextArea : public TextArea
{
public:
    /// Returns false for the rare text that can be shown but not given back, and so must not be edited.
    bool setExactText(const QString &text);
    QString exactText() const;

private:
    bool m_endsLinesWithCRLF = false;
    bool m_picturesReturns = false;
};

} // namespace tovra
