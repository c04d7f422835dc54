#pragma once

#include <QString>

#include <optional>

/// Takes over what Dorv, the product's earlier name, left behind: data, settings, secrets and schedules.
namespace tovra::LegacyMigration {

struct Report
{
    bool copiedFolder = false;
    int preferences = 0;
    int secrets = 0;
    int agents = 0;

    bool operator==(const Report &) const = default;
};

/// Runs once per user, and returns nothing ever after; a run whose keyring couldn't be asked counts as none. Overwrites
/// nothing, removes only the old agents, and skips what fails. Blocks; the application calls it before it reads any
/// of its data.
std::optional<Report> runIfNeeded(const QString &cliPath);

} // namespace tovra::LegacyMigration
