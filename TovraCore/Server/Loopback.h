#pragma once

#include "TovraCore/Platform/Files.h"

/// TCP on this machine's IPv4 loopback address.
namespace tovra::Loopback {

inline constexpr auto address = "127.0.0.1";

/// A port on which nothing listens right now. Throws when there is none.
int freePort();

/// Not open when nothing accepts the connection.
Files::Descriptor connect(int port);

} // namespace tovra::Loopback
