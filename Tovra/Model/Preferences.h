#pragma once

#include "TovraCore/Platform/Settings.h"

/// The settings that more than one screen reads.
namespace tovra::Preferences {

inline constexpr SettingKey<QUuid> activeConnection{"activeConnection"};

inline constexpr SettingKey<QString> appearance{"appearance", "system"};
inline constexpr SettingKey<QString> accentColor{"accentColor", "teal"};
inline constexpr SettingKey<double> appTextScale{"appTextScale", 1.0};
inline constexpr SettingKey<bool> tintWindowByEnvironment{"tintWindowByEnvironment", true};

inline constexpr SettingKey<QString> editorFontFamily{"editorFontFamily", "System Mono"};
inline constexpr SettingKey<double> editorFontSize{"editorFontSize", 13.0};
inline constexpr SettingKey<QString> gridDensity{"gridDensity", "Regular"};
inline constexpr SettingKey<bool> gridStripes{"gridStripes", true};
inline constexpr SettingKey<bool> exportHeaders{"exportHeaders", true};
inline constexpr SettingKey<bool> copyHeaders{"copyHeaders", false};

inline constexpr SettingKey<bool> autoLimit{"autoLimit", true};
inline constexpr SettingKey<qint64> autoLimitRows{"autoLimitRows", 1000};
inline constexpr SettingKey<qint64> bulkWriteThreshold{"bulkWriteThreshold", 500};

/// The folder chosen last for backups; empty means "MySQL Backups" in the home folder.
inline constexpr SettingKey<QString> lastBackupFolder{"lastBackupFolder", ""};

inline constexpr SettingKey<bool> showSidebar{"layout.sidebar", true};
inline constexpr SettingKey<bool> showInspector{"layout.inspector", false};
inline constexpr SettingKey<bool> railExpanded{"layout.railExpanded", false};

} // namespace tovra::Preferences
