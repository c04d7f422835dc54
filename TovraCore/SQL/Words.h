#pragma once

#include <QString>

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

/// Keyword tests. Like the server, they fold the case of ASCII letters only.
namespace tovra::SQL {

/// `keyword` is in upper case.
inline bool isKeyword(QStringView word, std::string_view keyword)
{
    return std::ranges::equal(word, keyword, [](QChar unit, char letter) {
        const char16_t code = unit.unicode();
        return (code >= 'a' && code <= 'z' ? code - 32 : code) == letter;
    });
}

inline bool isOneOf(QStringView word, std::initializer_list<std::string_view> keywords)
{
    return std::ranges::any_of(keywords, [word](std::string_view keyword) { return isKeyword(word, keyword); });
}

/// A fixed set of keywords, for lists too long for `isOneOf`.
class WordSet
{
public:
    /// `words` is a string literal: upper-case words with single blanks between them.
    explicit WordSet(std::string_view words);

    bool contains(QStringView word) const;
    const std::vector<std::string_view> &words() const { return m_sorted; }

private:
    std::vector<std::string_view> m_sorted;
};

} // namespace tovra::SQL
