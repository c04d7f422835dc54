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

/// Takes over the data, settings and schedules, once per user, and returns nothing ever after. Its report counts no
/// secrets. Overwrites nothing, removes only the old agents, and skips what fails. Blocks on files only; the
/// application calls it before it reads any of its data.
std::optional<Report> runIfNeeded(const QString &cliPath);

/// Copies each old secret that has no new one, and returns how many, until a run has read every one of them, and
/// returns nothing ever after; a run whose keyring couldn't be asked, or held some of them locked, counts as none.
/// Other threads' reads of secrets wait for it. Blocks on the keyring, which may wait for the user to unlock it, so
/// it belongs off the main thread.
std::optional<int> copySecretsIfNeeded();

} // namespace tovra::LegacyMigration
