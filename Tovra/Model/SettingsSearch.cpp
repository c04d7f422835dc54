#include "Tovra/Model/SettingsSearch.h"

namespace tovra::SettingsSearch {

namespace {

const Page table[] = {
    {"Appearance", "paintpalette", "theme dark light black accent colour color text size tint window"},
    {"Editor & Grid", "text.cursor", "font editor grid density rows stripes zebra limit zoom"},
    {"Safety", "shield.lefthalf.filled", "write update delete confirm rows threshold safe"},
    {"MySQL Shell", "terminal", "mysqlsh path backup restore"},
    {"AI Assistant", "sparkles", "claude gemini openai ollama key model provider"},
    {"Alerts", "bell.badge", "slack discord webhook notification failure"},
    {"Storage", "internaldrive", "data folder files finder"},
};

QString trimmedOfSpaces(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto isBlank = [](QChar character) { return character == ' ' || character == '\t'; };
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

} // namespace

std::span<const Page> pages()
{
    return table;
}

std::vector<Page> matching(const QString &query)
{
    const QString needle = trimmedOfSpaces(query).toLower();
    std::vector<Page> found;
    for (const Page &page : table) {
        if (needle.isEmpty() || page.title.toLower().contains(needle) || page.keywords.contains(needle))
            found.push_back(page);
    }
    return found;
}

std::optional<QString> choiceAfterSearch(const QString &chosen, const std::vector<Page> &matches)
{
    if (matches.empty() || std::ranges::any_of(matches, [&](const Page &page) { return page.title == chosen; }))
        return std::nullopt;
    return matches.front().title;
}

QString shownPage(const QString &stored)
{
    const bool known = std::ranges::any_of(table, [&](const Page &page) { return page.title == stored; });
    return known ? stored : table[0].title;
}

} // namespace tovra::SettingsSearch
