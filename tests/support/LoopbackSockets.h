#pragma once

#include "TovraCore/Platform/Files.h"

#include <stop_token>

namespace tovra::test {

/// A socket that listens on a free loopback port, which `port` is set to. Throws when it can't.
Files::Descriptor listenOnLoopback(int &port);

/// Waits until the socket has something to read. False once a stop is requested first.
bool awaitReadable(int socket, const std::stop_token &stop);

} // namespace tovra::test
