#pragma once

#include "TovraCore/SQL/Splitter.h"

#include <QObject>

class QTextCursor;
class QTextDocument;

namespace tovra {

/// From `start` up to `end`, in the positions of a text document.
struct TextSpan
{
    qsizetype start = 0;
    qsizetype end = 0;

    qsizetype length() const { return end - start; }
    bool operator==(const TextSpan &) const = default;
};

/// Keeps the exact text of a document, and finds its tokens and statements without reading all of it after an edit.
///
/// A document knows one kind of line break, but in a string literal the kind is data. So text goes in through this
/// class, which marks each break with what it stands for, where undo and redo keep the mark.
class ScriptBuffer : public QObject
{
    Q_OBJECT

public:
    /// The document must be empty. It owns the buffer.
    explicit ScriptBuffer(QTextDocument &document);

    /// The text, position for position with the document: a CR LF is only its LF here.
    const QString &content() const { return m_content; }
    QString text() const { return text({0, m_content.size()}); }
    QString text(TextSpan span) const;
    /// The document's position for an offset into `text`, and the reverse.
    int position(qsizetype offset) const;
    qsizetype offset(qsizetype position) const;

    /// Starts anew, with nothing to undo.
    void load(const QString &text);
    /// Replaces what differs, as an undo step of its own. Returns the position after it; nothing if all is the same.
    std::optional<int> replace(const QString &text);
    void insert(QTextCursor &cursor, const QString &text);
    /// Keeps the next edit out of the undo step before it.
    void endUndoStep();

    /// A scanner of `content` that stands at or a little before the position. It is good until the next edit.
    SQLScanner scannerNear(qsizetype position);
    /// Chooses as `SQL::statement` does.
    std::optional<SQL::StatementRange> statementAt(qsizetype position);
    SQL::StatementFinder &statements() { return m_statements; }

signals:
    void changed();

private:
    void mirror(int position, int added);

    QTextDocument &m_document;
    QString m_content;
    std::vector<qsizetype> m_pairs;          ///< the positions of the breaks that stand for CR LF
    std::vector<qsizetype> m_tokenStarts{0}; ///< some of them, as far as the text has been scanned
    SQL::StatementFinder m_statements;
    std::optional<SQL::StatementRange> m_lastFound;
    bool m_hasMarks = false;
    bool m_hasChanged = false;
};

} // namespace tovra
