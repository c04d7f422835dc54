#pragma once

#include "TovraCore/Completion/Completion.h"

#include <QSet>

namespace tovra::completion {

/// Keeps the best of the items that match a partial word: by score with the match bonus, then the shorter label, then
/// the label. Of several items with the same kind and label, the first counts.
class Ranking
{
public:
    Ranking(const QString &partial, qsizetype maxResults);

    void add(Completion item);

    /// For items that come in thousands: `describe` fills in `insert` and `detail`, only for an item that is kept.
    void add(const QString &label, Completion::Kind kind, qint64 score, const auto &describe)
    {
        if (Completion *item = admit({.label = label, .kind = kind, .score = score}))
            describe(*item);
    }

    const std::vector<Completion> &items() const { return m_best; }

private:
    Completion *admit(Completion item);

    QString m_query;
    qsizetype m_maxResults;
    QSet<std::pair<int, QString>> m_seen;
    std::vector<Completion> m_best;
};

} // namespace tovra::completion
