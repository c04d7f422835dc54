#pragma once

#include "TovraCore/Catalog/SchemaCatalog.h"
#include "TovraCore/Completion/Completion.h"
#include "TovraCore/SQL/Splitter.h"
#include "TovraCore/SQL/Words.h"

#include <functional>

namespace tovra {

/// Completes SQL from a catalog and the statement being typed. Never fails, never asks a server, and is safe on any
/// thread. Making one costs next to nothing.
struct CompletionEngine
{
    SchemaCatalog catalog;
    qsizetype maxResults = 60;

    /// A scanner of the whole text that stands at or a little before the position, at a token's start or inside the
    /// quote or comment that its first token `continues`.
    using ScannerNear = std::function<SQLScanner(qsizetype position)>;

    CompletionResult complete(QStringView text, qsizetype cursor) const;
    /// The same for an editor that keeps a finder and places to scan from, so that a long script isn't split again,
    /// and a long statement is read only at its edges and around the cursor. Without places, a long statement is
    /// read from its start up to there.
    CompletionResult complete(QStringView text, qsizetype cursor, SQL::StatementFinder &statements,
                              const ScannerNear &scannerNear) const;
    /// A view that counts positions from the text's start and holds the span given, at least.
    using TextAround = std::function<QStringView(qsizetype start, qsizetype end)>;
    /// The same for an editor that keeps the text apart: of a long statement only windows are read, at its edges and
    /// around the cursor, each of at most a few hundred thousand units; `statement` is the one at the unit before the
    /// cursor, as `SQL::statement` chooses.
    CompletionResult complete(qsizetype length, const TextAround &text, qsizetype cursor,
                              const std::optional<SQL::StatementRange> &statement,
                              const ScannerNear &scannerNear) const;

    /// The bonus, from 100 to 400, when the candidate matches what was typed; nothing when it doesn't.
    /// Letter case counts, so callers fold it first.
    static std::optional<int> match(QStringView query, QStringView candidate);
    /// "999", "1.2K", "2.5M", "1.0B".
    static QString compact(qint64 count);

    /// The words that an editor colours.
    static const SQL::WordSet &functions();
    static const SQL::WordSet &allKeywordSet();
};

} // namespace tovra
