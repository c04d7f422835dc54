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

    /// Turns the document's own text back into what was given. A value, so that a long text can be turned on a
    /// worker: the document's text is only copied on the main thread.
    struct Restoring
    {
        bool endsLinesWithCRLF = false;
        bool picturesReturns = false;

        QString operator()(QString raw) const;
    };
    Restoring restoring() const { return m_restoring; }

private:
    Restoring m_restoring;
};

} // namespace tovra
