#pragma once

#include "Tovra/Editor/SliceTurn.h"

#include <QObject>
#include <QPointer>

class QTextDocument;

namespace tovra {

class ScriptBuffer;

/// Knows whether a buffer's text is all white space, as `QString::trimmed` counts it, at the cost of what the edits
/// changed rather than of the whole text. Main thread only.
///
/// It keeps a span that holds every other character, with a flag for each end that tells whether the character there
/// is known to be one: while one is known the text is not blank. An edit moves the span and leaves what it put in to
/// be read once the edit is over. Only when both ends are gone is the span read from its start, as far as its first
/// such character. A load leaves all of the text unread, which is read between events a slice at a time.
class BlankTracker : public QObject
{
    Q_OBJECT

public:
    explicit BlankTracker(ScriptBuffer &buffer);

    /// Of the buffer's content, which has a space for a soft break, and a line feed for a CR LF: neither changes the
    /// answer. Asked before the slices after a load are read, it reads on at once as far as it takes to know.
    bool isBlank();

    /// The first unit at or after `from` that isn't white space, or the size; the last one before `to`, or -1.
    static qsizetype firstInk(QStringView text, qsizetype from);
    static qsizetype lastInk(QStringView text, qsizetype to);

private:
    void listenTo(QTextDocument &document);
    void follow(qsizetype position, qsizetype removed, qsizetype added);
    /// Leaves all of the content unread.
    void forgetAll();
    void readEdited();
    /// Reads on in what a load left unread, that much at most, and returns whether all of it is read.
    bool readUnread(qsizetype most);
    /// Takes in the characters other than white space that the span holds.
    void read(qsizetype from, qsizetype to);
    /// Whether a character that isn't white space is known, which makes the text not blank.
    bool isInkKnown() const { return !m_isEmpty && (m_isFirstInk || m_isLastInk); }

    ScriptBuffer &m_buffer;
    QPointer<QTextDocument> m_document;
    qsizetype m_length = 0; ///< of the document's text, after the edits followed
    bool m_isKnown = false; ///< false after a load, until all of the content is read
    /// What isn't white space lies from `m_first` to `m_last`, both included, outside what edits put in and what is
    /// still unread.
    bool m_isEmpty = true;
    qsizetype m_first = 0;
    qsizetype m_last = 0;
    bool m_isFirstInk = false; ///< the character at `m_first` is known not to be white space
    bool m_isLastInk = false;
    /// What edits put in since it was last read, from `m_edited` up to `m_editedEnd`.
    qsizetype m_edited = 0;
    qsizetype m_editedEnd = 0;
    /// What a load put in and isn't read yet, from `m_unread` up to `m_unreadEnd`, which edits move.
    qsizetype m_unread = 0;
    qsizetype m_unreadEnd = 0;
    void readAhead();
    SliceTurn m_readAhead{[this] { readAhead(); }};
};

} // namespace tovra
