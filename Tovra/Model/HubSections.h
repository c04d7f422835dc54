#pragma once

#include "TovraCore/Base/Enum.h"

// The pages of the three tabs that carry several. A raw value is the page's title.

namespace tovra {

enum class ServerSection { dashboard, processes, variables, status, users, console };
enum class SyncSection { structure, data, transfer };
enum class BackupSection { backups, restore, history };

constexpr auto enumCases(ServerSection)
{
    using enum ServerSection;
    return std::to_array<EnumCase<ServerSection>>({{dashboard, "Dashboard"},
                                                   {processes, "Processes"},
                                                   {variables, "Variables"},
                                                   {status, "Status"},
                                                   {users, "Users"},
                                                   {console, "Console"}});
}

constexpr auto enumCases(SyncSection)
{
    using enum SyncSection;
    return std::to_array<EnumCase<SyncSection>>({{structure, "Structure"}, {data, "Data"}, {transfer, "Transfer"}});
}

constexpr auto enumCases(BackupSection)
{
    using enum BackupSection;
    return std::to_array<EnumCase<BackupSection>>({{backups, "Backups"}, {restore, "Restore"}, {history, "History"}});
}

/// The page that each of those tabs shows.
struct HubSections
{
    ServerSection server = ServerSection::dashboard;
    SyncSection sync = SyncSection::structure;
    BackupSection backup = BackupSection::backups;

    bool operator==(const HubSections &) const = default;
};

} // namespace tovra
