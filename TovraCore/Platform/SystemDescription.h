#pragma once

#include <QString>

/// How this computer describes itself, for problem reports.
namespace tovra::SystemDescription {

/// The first "model name" of /proc/cpuinfo, such as "AMD Ryzen 7 5800X 8-Core Processor"; empty when there is none.
QString processor(const QString &cpuinfoPath = "/proc/cpuinfo");
/// PRETTY_NAME of os-release, else NAME and VERSION_ID; empty when the file says nothing of it.
QString system(const QString &osReleasePath = "/etc/os-release");

/// The same, from the texts of those files.
QString processorIn(const QString &cpuinfo);
QString systemIn(const QString &osRelease);

} // namespace tovra::SystemDescription
