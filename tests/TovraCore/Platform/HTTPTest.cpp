#include "TovraCore/Platform/HTTP.h"

#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/Test.h"

using namespace tovra;
using namespace tovra::test;

TEST(HTTP, SendsTheTargetUntouchedAndFollowsNoRedirect)
{
    LoopbackHTTPServer other;
    LoopbackHTTPServer server(
        [&](auto &, auto &reply) { reply.send(307, "moved", "Location: " + other.url().toUtf8() + "\r\n"); });

    const HTTP::Response response = HTTP::send({.method = "POST",
                                                .url = server.url().toUtf8() + "/a/../b%2Fc?x=%20",
                                                .headers = {{"x-api-key", "k"}},
                                                .body = QByteArray("a\0b", 3)});

    EXPECT_EQ(response.status, 307);
    EXPECT_EQ(response.body, "moved");
    EXPECT_EQ(server.requests().at(0).target, "/a/../b%2Fc?x=%20");
    EXPECT_EQ(server.requests().at(0).body, QByteArray("a\0b", 3));
    EXPECT_TRUE(other.requests().empty());
}

TEST(HTTP, ASilentStreamEndsByStopOrByTimeOut)
{
    LoopbackHTTPServer server([](auto &, auto &reply) {
        reply.begin();
        reply.chunk("first");
        reply.stall();
    });
    std::stop_source stop;
    const auto stopAtFirstPiece = [&](QByteArrayView) { return stop.request_stop(); };

    EXPECT_EQ(errorOf([&] { HTTP::send({.url = server.url().toUtf8()}, stop.get_token(), stopAtFirstPiece); }),
              "Cancelled.");
    EXPECT_EQ(errorOf([&] { HTTP::send({.url = server.url().toUtf8(), .idleTimeout = std::chrono::seconds(1)}); }),
              "Timeout was reached.");
}

TEST(HTTP, RefusesFileAddressesAndSmuggledHeaders)
{
    LoopbackHTTPServer server;
    EXPECT_THROW(HTTP::send({.url = "file:///etc/passwd"}), HTTP::TransportError);
    EXPECT_THROW(HTTP::send({.url = server.url().toUtf8(), .headers = {{"a", "b\r\nc: d"}}}), HTTP::TransportError);
}
