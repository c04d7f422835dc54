#include "TovraCore/SQL/Words.h"

#include <array>

namespace tovra::SQL {

WordSet::WordSet(std::string_view words)
{
    while (!words.empty()) {
        const size_t length = std::min(words.find(' '), words.size());
        m_sorted.push_back(words.substr(0, length));
        words.remove_prefix(std::min(length + 1, words.size()));
    }
    std::ranges::sort(m_sorted);
}

bool WordSet::contains(QStringView word) const
{
    std::array<char, 40> upper;
    if (word.size() > std::ssize(upper))
        return false;
    std::ranges::transform(word, upper.begin(), [](QChar unit) {
        const char letter = unit.toLatin1();
        return letter >= 'a' && letter <= 'z' ? char(letter - 32) : letter;
    });
    return std::ranges::binary_search(m_sorted, std::string_view(upper.data(), word.size()));
}

} // namespace tovra::SQL
