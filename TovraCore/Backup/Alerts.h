#pragma once

#include "TovraCore/Backup/AlertSettings.h"
#include "TovraCore/Store/RunRecord.h"

#include <stop_token>

/// Reports a finished backup on the desktop and to a webhook. Sending blocks and never throws.
namespace tovra::Alerts {

/// The style of payload that a webhook expects.
enum class Flavor { slack, discord, generic };

Flavor flavor(const QString &webhookURL);
/// A test's generic payload says that it is one, so that a receiver does not act on it.
QJsonObject payload(Flavor flavor, const RunRecord &record, const QString &jobName, bool isTest = false);

/// Sends the alert if the settings ask for one about such a run. Returns why the webhook failed, as `send` does.
std::optional<QString> backupFinished(const RunRecord &record, const QString &jobName, const AlertSettings &settings);
/// Reads the settings and does the same. When they can't be read, the defaults apply and the note says so.
/// Returns what the run's record should add: that the settings could not be read, or the alert not be sent.
std::optional<QString> backupFinished(const RunRecord &record, const QString &jobName);

/// Sends it regardless. Returns why the webhook failed, in words that never hold its address.
std::optional<QString> send(const RunRecord &record, const QString &jobName, const AlertSettings &settings,
                            std::stop_token stop = {});

/// Sends what a failed scheduled run of the job "Test alert" would send. Returns why something was not delivered:
/// the webhook's failure, or "No notification service" when a notification was asked for and nothing answered.
std::optional<QString> sendTest(const AlertSettings &settings, std::stop_token stop = {});

} // namespace tovra::Alerts
