#pragma once

#include "TovraCore/Platform/Settings.h"

/// The settings that more than one screen reads.
namespace tovra::Preferences {

inline const SettingKey<QUuid> activeConnection{"activeConnection"};

inline const SettingKey<QString> appearance{"appearance", "system"};
inline const SettingKey<QString> accentColor{"accentColor", "teal"};
inline const SettingKey<double> appTextScale{"appTextScale", 1.0};
inline const SettingKey<bool> tintWindowByEnvironment{"tintWindowByEnvironment", true};

inline const SettingKey<QString> editorFontFamily{"editorFontFamily", "System Mono"};
inline const SettingKey<double> editorFontSize{"editorFontSize", 13.0};
inline const SettingKey<QString> gridDensity{"gridDensity", "Regular"};
inline const SettingKey<bool> gridStripes{"gridStripes", true};
inline const SettingKey<bool> exportHeaders{"exportHeaders", true};
inline const SettingKey<bool> copyHeaders{"copyHeaders", false};

inline const SettingKey<bool> autoLimit{"autoLimit", true};
inline const SettingKey<qint64> autoLimitRows{"autoLimitRows", 1000};
inline const SettingKey<qint64> bulkWriteThreshold{"bulkWriteThreshold", 500};

/// The folder chosen last for backups; empty means "MySQL Backups" in the home folder.
inline const SettingKey<QString> lastBackupFolder{"lastBackupFolder", ""};

inline const SettingKey<bool> showSidebar{"layout.sidebar", true};
inline const SettingKey<bool> showInspector{"layout.inspector", false};
inline const SettingKey<bool> railExpanded{"layout.railExpanded", false};

} // namespace tovra::Preferences
