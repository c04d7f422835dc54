#include "TovraCore/Completion/Ranking.h"

#include "TovraCore/Completion/CompletionEngine.h"

namespace tovra {

namespace {

bool separatesParts(QChar unit)
{
    return unit == u'_' || unit == u'.' || unit == u' ';
}

QString folded(const QString &text)
{
    return text.toLower().normalized(QString::NormalizationForm_C);
}

bool ranksBefore(const Completion &one, const Completion &other)
{
    if (one.score != other.score)
        return one.score > other.score;
    return one.label.size() != other.label.size() ? one.label.size() < other.label.size() : one.label < other.label;
}

} // namespace

std::optional<int> CompletionEngine::match(QStringView query, QStringView candidate)
{
    if (query.isEmpty() || candidate.startsWith(query))
        return candidate.size() == query.size() ? 400 : 300;

    const bool fitsOnePart = std::ranges::none_of(query, separatesParts);
    qsizetype parts = 0;
    qsizetype initials = 0;
    qsizetype inOrder = 0;
    for (qsizetype i = 0; i < candidate.size(); ++i) {
        if (inOrder < query.size() && candidate[i] == query[inOrder])
            ++inOrder;
        if (separatesParts(candidate[i]) || (i > 0 && !separatesParts(candidate[i - 1])))
            continue;
        if (fitsOnePart && candidate.sliced(i).startsWith(query))
            return 220;
        if (initials == parts++ && initials < query.size() && candidate[i] == query[initials])
            ++initials;
    }
    if (initials == query.size())
        return 200;
    return inOrder == query.size() && query.size() >= 2 ? std::optional(100) : std::nullopt;
}

namespace completion {

Ranking::Ranking(const QString &partial, qsizetype maxResults) : m_query(folded(partial)), m_maxResults(maxResults) {}

void Ranking::add(Completion item)
{
    admit(std::move(item));
}

Completion *Ranking::admit(Completion item)
{
    const auto bonus = m_query.isEmpty() ? 0 : CompletionEngine::match(m_query, folded(item.label));
    if (!bonus || m_seen.contains({int(item.kind), item.label}))
        return nullptr;
    m_seen.insert({int(item.kind), item.label});
    item.score += *bonus;

    const qsizetype place = std::ranges::upper_bound(m_best, item, ranksBefore) - m_best.begin();
    if (place >= m_maxResults)
        return nullptr;
    if (std::ssize(m_best) == m_maxResults)
        m_best.pop_back();
    return &*m_best.insert(m_best.begin() + place, std::move(item));
}

} // namespace completion

} // namespace tovra
