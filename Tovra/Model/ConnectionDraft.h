#pragma once

#include "TovraCore/Store/ConnectionProfile.h"

#include <stop_token>

namespace tovra {

/// A profile as it stands in the editor, with the secrets typed for it. An absent secret is the stored one.
struct ConnectionDraft
{
    ConnectionProfile profile;
    std::optional<QString> password;
    std::optional<QString> sshSecret;

    /// Why it can be neither saved nor tested.
    std::optional<QString> problem() const;

    /// With both secrets present, if only as empty texts. Waits for the keychain, and throws when a stored one can't
    /// be read.
    ConnectionDraft withStoredSecrets() const;
    /// Connects once, apart from any open session or tunnel, and returns the server's version. Blocks and throws.
    QString test(std::stop_token stop) const;

    bool operator==(const ConnectionDraft &) const = default;
};

} // namespace tovra
