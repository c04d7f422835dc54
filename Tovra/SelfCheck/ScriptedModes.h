#pragma once

#include "Tovra/Model/AppModel.h"

// The modes that drive the live interface from a script: the screenshot run (TOVRA_SNAPSHOT), the self-check
// (TOVRA_UITEST) and the demonstration (TOVRA_DEMO). Each ends the process with a status of its own.

namespace tovra::ScriptedModes {

/// Whether the host is this machine's own: exactly "localhost", or text that parses whole as an address in
/// 127.0.0.0/8 or as ::1. No name is looked up, so nothing else decides where it leads.
bool isLoopbackHost(const QString &host);
/// Whether the http or https address names such a host, as it is written.
bool isLoopbackAddress(const QString &address);

/// Whether the environment asks for any of them.
bool requested();

/// Whether the asked-for mode may run in this process: it drives a data folder of its own, so $TOVRA_HOME must be
/// set, must not be any folder where the user's own data or settings may live, and every profile in it must lead to
/// this machine's loopback address, also through SSH, as must the assistant's and the bucket's addresses that the
/// scenarios use; and TOVRA_UITEST must name a check. When it may not, prints why and returns the exit status,
/// 1 or 2. Reads files only; call it before anything else touches the data folder.
std::optional<int> refuse();

/// Notes the stores that a mode may change on its way but must leave as it found them: the settings (with the
/// pinned tabs, the remembered databases and the assistant's configuration in them), the projects, the saved
/// queries and the keychain's items (but the keychain probe's own). Call it after `refuse` agreed, before anything else
/// reads them.
void keepStores();
/// Writes them back as they were noted, or removes those that weren't there, keychain items too. Call it once the
/// application has shut down; nothing happens when `keepStores` wasn't called.
void putStoresBack();

/// Runs the asked-for mode once the window is up. Returns its exit status, or nothing when no mode was asked for
/// or the mode handed the application back to the user.
std::optional<int> run(AppModel &app);

} // namespace tovra::ScriptedModes
