#pragma once

#include "TovraCore/Platform/Settings.h"

#include <optional>
#include <span>

/// The pages of the Settings window, and which of them a search finds.
namespace tovra::SettingsSearch {

struct Page
{
    QString title; ///< what "settings.page" stores
    QString symbol;
    QString keywords; ///< lower case, one space between words
};

inline constexpr SettingKey<QString> chosenPage{"settings.page", "Appearance"};

/// All seven, in the order of the list.
std::span<const Page> pages();

/// The pages whose title or keywords contain the query, spaces and tabs trimmed and case ignored; all of them when it
/// is empty.
std::vector<Page> matching(const QString &query);

/// The page to choose once the search finds `matches`: nothing when the chosen one is among them or none matched,
/// else the first match.
std::optional<QString> choiceAfterSearch(const QString &chosen, const std::vector<Page> &matches);

/// The stored page, or Appearance when it names none.
QString shownPage(const QString &stored);

} // namespace tovra::SettingsSearch
