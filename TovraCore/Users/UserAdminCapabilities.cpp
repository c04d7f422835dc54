#include "TovraCore/Users/UserAdminCapabilities.h"

namespace tovra {

UserAdminCapabilities UserAdminCapabilities::forServer(const ServerFlavor &flavor)
{
    const auto since = [&](const QVersionNumber &first) { return flavor.version >= first; };
    const QString nativePlugin = "mysql_native_password";
    if (flavor.isMariaDB) {
        return {.isMariaDB = true,
                .roles = since({10, 0, 5}),
                .comment = false,
                .accountLock = since({10, 4, 2}),
                .passwordExpiry = since({10, 4, 3}),
                .defaultPlugin = nativePlugin};
    }
    if (flavor.version.isNull())
        return {.comment = false, .defaultPlugin = nativePlugin};
    return {.roles = since({8}),
            .comment = since({8, 0, 21}),
            .accountLock = since({5, 7, 6}),
            .passwordExpiry = since({5, 7, 4}),
            .defaultPlugin = since({8, 0, 4}) ? "caching_sha2_password" : nativePlugin};
}

} // namespace tovra
