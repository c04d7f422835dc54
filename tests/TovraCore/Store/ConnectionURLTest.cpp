#include "TovraCore/Store/ConnectionURL.h"

#include "tests/support/Test.h"

namespace tovra::test {
namespace {

TEST(ConnectionURL, ReadsEveryPart)
{
    using enum ConnectionProfile::TLSMode;
    const std::pair<const char *, ConnectionURL> cases[] = {
        {" mysql://app:s3cret@db.example.com:3307/shop\n", {"db.example.com", 3307, "app", "s3cret", "shop"}},
        {"MariaDB://localhost", {"localhost"}},
        {"mysql://app@host:/", {"host", 3306, "app"}},
        {"mysql://app:@host", {"host", 3306, "app", ""}},
        {"mysql://a%40b:p%2F%3F%23%25+%C3%A9@host/my%20db", {"host", 3306, "a@b", "p/?#%+é", "my db"}},
        {"mysql://app:p@ss:word@host", {"host", 3306, "app", "p@ss:word"}},
        {"mysql://app@[2001:db8::1]:3310/shop", {"2001:db8::1", 3310, "app", std::nullopt, "shop"}},
        {"mysql://[fe80::1%25eth0]", {"fe80::1%eth0"}},
        {"mysql://host?sslmode=disabled", {.host = "host", .tls = disabled}},
        {"mysql://host?ssl-mode=Preferred", {.host = "host", .tls = preferred}},
        {"mysql://host?ssl-mode=VERIFY_IDENTITY", {.host = "host", .tls = verifyIdentity}},
        {"mysql://host?sslmode=verify-full", {.host = "host", .tls = verifyIdentity}},
        // Whatever asks for TLS must never end in plain text, which only a verified connection rules out.
        {"mysql://host/shop?charset=utf8&ssl-mode=VERIFY_CA",
         {.host = "host", .database = "shop", .tls = verifyIdentity, .tlsRaised = true}},
        {"mysql://host?ssl-mode=REQUIRED", {.host = "host", .tls = verifyIdentity, .tlsRaised = true}},
        {"mysql://host?sslmode=require", {.host = "host", .tls = verifyIdentity, .tlsRaised = true}},
        {"mysql://host?ssl_mode=required&x=1", {.host = "host", .tls = verifyIdentity, .tlsRaised = true}},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_TRUE(ConnectionURL::parse(text) == expected) << text;
}

TEST(ConnectionURL, SaysWhatIsWrongWithoutRepeatingThePassword)
{
    const std::pair<const char *, const char *> cases[] = {
        {"postgres://app:hunter2@host", "starts with mysql://"},
        {"app:hunter2@host", "starts with mysql://"},
        {"mysql://app:hunter2@/shop", "no host"},
        {"mysql://app:hunter2@host:70000", "port"},
        {"mysql://app:hunter2", "port"},
        {"mysql://app:hunter2@::1", "brackets"},
        {"mysql://app:hunter2@[::1", "brackets"},
        {"mysql://app:hunter2%@host", "percent-encoding"},
        {"mysql://app:hunter2%FF@host", "percent-encoding"},
        {"mysql://app:hunter2%00@host", "percent-encoding"},
        {"mysql://app:x@hunter2/y@host", "%2F"},
        {"mysql://app:hunter2#@host", "%23"},
        {"mysql://app:hunter2@host?ssl-mode=REQUIRE_IT", "ssl-mode must be"},
    };
    for (const auto &[text, reason] : cases) {
        const QString error = errorOf([text = text] { ConnectionURL::parse(text); });
        EXPECT_THAT(error, Has(reason)) << text;
        EXPECT_THAT(error, testing::Not(Has("hunter2")));
    }
}

} // namespace
} // namespace tovra::test
