#pragma once

#include "Tovra/Kit/Fields.h"

#include <memory>

namespace tovra {

/// A text area that gives back what it was given. Qt's own rewrites line ends and no-break spaces.
class ExactTextArea : public TextArea
{
public:
    /// Turns the document's own text back into what was given. A value, so that a long text can be turned on a
    /// worker: the document's text is only copied on the main thread.
    struct Restoring
    {
        bool endsLinesWithCRLF = false;
        bool picturesReturns = false;

        QString operator()(QString raw) const;
    };

    /// A text made into a document for the area. Made on any thread, so that a long one is made on a worker; the
    /// document then belongs to the main thread, and is deleted there unless `show` takes it.
    struct Document
    {
        struct Later
        {
            void operator()(QObject *document) const { document->deleteLater(); }
        };

        std::unique_ptr<QTextDocument, Later> document;
        Restoring restoring;
        /// False for the rare text that can be shown but not given back, and so must not be edited.
        bool isExact = false;
    };
    static Document made(const QString &text);

    /// Shows the text of `document`, in place of what the area held, and returns whether it is exact.
    bool show(Document document);
    bool setExactText(const QString &text) { return show(made(text)); }
    QString exactText() const;

    Restoring restoring() const { return m_restoring; }

private:
    Restoring m_restoring;
};

} // namespace tovra
