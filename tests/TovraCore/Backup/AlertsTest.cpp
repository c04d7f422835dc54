#include "TovraCore/Backup/Alerts.h"

#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/Test.h"

#include <QSysInfo>

using namespace tovra;
using namespace testing;
using test::Has;
using enum RunRecord::Status;

TEST(Alerts, OnlyTheRunsAskedForAreReported)
{
    const struct
    {
        RunRecord::Status status;
        bool scheduled, onSuccess, manualRuns, sent;
    } cases[] = {
        {failed, true, false, false, true},   {failed, false, true, false, false},
        {failed, false, false, true, true},   {succeeded, true, false, true, false},
        {succeeded, true, true, false, true}, {cancelled, true, true, true, false},
    };
    for (const auto &row : cases) {
        const test::LoopbackHTTPServer webhook;
        Alerts::backupFinished({.status = row.status, .scheduled = row.scheduled}, "Nightly",
                               {" " + webhook.url() + "\t", false, row.onSuccess, row.manualRuns});
        EXPECT_EQ(webhook.requests().size(), size_t(row.sent)) << "row " << &row - cases;
    }
}

TEST(Alerts, EachServiceGetsItsOwnPayload)
{
    const RunRecord record{.path = "/d",
                           .startedAt = QDateTime::fromString("2024-03-05T02:00:00+01:00", Qt::ISODate),
                           .status = succeeded,
                           .bytes = 12'300'000};
    const auto payload = [&](const QString &url) { return Alerts::payload(Alerts::flavor(url), record, "Nightly"); };
    EXPECT_EQ(payload("https://hooks.slack.com/services/x"),
              (QJsonObject{{"text", "*✅ Backup finished: Nightly*\n/d\n12.3 MB"}}));
    EXPECT_EQ(payload("https://discordapp.com/api/webhooks/1"),
              (QJsonObject{{"content", "**✅ Backup finished: Nightly**\n/d\n12.3 MB"}}));
    EXPECT_EQ(payload("https://example.com"), (QJsonObject{{"event", "backup.succeeded"},
                                                           {"job", "Nightly"},
                                                           {"status", "succeeded"},
                                                           {"title", "✅ Backup finished: Nightly"},
                                                           {"text", "/d\n12.3 MB"},
                                                           {"path", "/d"},
                                                           {"startedAt", "2024-03-05T01:00:00Z"},
                                                           {"host", QSysInfo::machineHostName()},
                                                           {"scheduled", false},
                                                           {"bytes", 12'300'000}}));
}

TEST(Alerts, ChatTextsShowOutsideTextAsItIsAndPingNobody)
{
    const QString name = "<!channel> @everyone & [site](https://e.example) *b*";
    const RunRecord record{.path = "/d", .status = failed, .message = "Access denied for <@here> @Here <https://x|y>"};
    const QString slack = Alerts::payload(Alerts::Flavor::slack, record, name)["text"].toString();
    EXPECT_EQ(
        slack,
        QStringLiteral(u"*🔴 Backup failed: &lt;!channel&gt; @\u200Beveryone &amp; [site](https://e.example) *b**\n/d\n"
                       u"Access denied for &lt;@\u200Bhere&gt; @\u200BHere &lt;https://x|y&gt;"));
    const QString discord = Alerts::payload(Alerts::Flavor::discord, record, name)["content"].toString();
    EXPECT_EQ(discord, QStringLiteral(
                           u"**🔴 Backup failed: \\<!channel\\> @\u200Beveryone & \\[site\\](https://e.example) \\*b\\*"
                           u"**\n/d\nAccess denied for \\<@\u200Bhere\\> @\u200BHere \\<https://x\\|y\\>"));
    EXPECT_EQ(Alerts::payload(Alerts::Flavor::generic, record, name)["job"], name);
}

TEST(Alerts, TheFlavorComesFromTheWebhooksHost)
{
    using enum Alerts::Flavor;
    const std::pair<const char *, Alerts::Flavor> cases[] = {
        {"https://hooks.slack.com/services/T0/B0/x", slack},
        {" https://HOOKS.SLACK.COM/services/x", slack},
        {"https://discord.com/api/webhooks/1/x", discord},
        {"https://ptb.discord.com/api/v10/webhooks/1/x", discord},
        {"https://discordapp.com/api/webhooks/1/x", discord},
        {"https://example.com/hooks.slack.com/services/x", generic},
        {"https://hooks.slack.com.example.com/services/x", generic},
        {"https://example.com/?to=discord.com/api/webhooks/1", generic},
        {"https://notdiscord.com/api/webhooks/1", generic},
        {"https://discord.com/channels/1", generic},
        {"http://localhost:8080/hooks.slack.com", generic},
    };
    for (const auto &[url, flavor] : cases)
        EXPECT_EQ(Alerts::flavor(url), flavor) << url;
}

TEST(Alerts, AFailureNeverShowsTheAddress)
{
    const test::LoopbackHTTPServer quoting(
        [](const auto &request, auto &reply) { reply.send(404, "Cannot POST " + request.target); });
    const auto failure = [](const QString &url) { return Alerts::send({}, "Nightly", {url, false}); };
    EXPECT_EQ(failure(quoting.url() + "/hook/s3cret?token=s3cret"), "Webhook: HTTP 404: Cannot POST /…?…");
    EXPECT_THAT(failure("http://127.0.0.1:1/s3cret"), Optional(AllOf(Has("Webhook: "), Not(Has("s3cret")))));
    for (const char *unencrypted : {"http://example.com/s3cret", "http://localhost@example.com/", "s3cret"})
        EXPECT_EQ(failure(unencrypted), "Webhook: Webhook URL must start with https://");
    EXPECT_EQ(failure("  "), std::nullopt);
}

TEST(Alerts, AnAnswerThatQuotesPiecesOfTheAddressShowsNoneOfThem)
{
    // How receivers quote what they were sent: whole, a piece, decoded, JSON-escaped, or the full address.
    using Quote = std::function<QByteArray(const QByteArray &target, const QByteArray &address)>;
    const Quote quotes[] = {
        [](const QByteArray &target, const QByteArray &) { return "no hook " + target; },
        [](const QByteArray &, const QByteArray &) { return "unknown token T0KENs3cret for team TEAM7"; },
        [](const QByteArray &, const QByteArray &) { return "bad key=k3yV4lue"; },
        [](const QByteArray &target, const QByteArray &) {
            return QJsonDocument(QJsonObject{{"error", QString(target).replace("%C3%A9", "é")}}).toJson();
        },
        [](const QByteArray &, const QByteArray &address) { return "<a href=\"" + address + "\">retry</a>"; },
        [](const QByteArray &target, const QByteArray &) { return QByteArray(target).replace('/', "\\/"); },
    };
    const QByteArray path = "/services/TEAM7/T0KENs3cret/s%C3%A9cr%C3%A9t?key=k3yV4lue&v=2";
    for (const Quote &quote : quotes) {
        QByteArray address;
        const test::LoopbackHTTPServer quoting(
            [&](const auto &request, auto &reply) { reply.send(403, quote(request.target, address)); });
        address = quoting.url().toUtf8() + path;
        const auto sent = Alerts::send({}, "Nightly", {address, false});
        const auto tested = Alerts::sendTest({address, false});
        for (const std::optional<QString> &problem : {sent, tested}) {
            ASSERT_TRUE(problem && problem->startsWith("Webhook: HTTP 403: ")) << problem.value_or("nothing");
            for (const char *secret : {"T0KENs3cret", "TEAM7", "k3yV4lue", "sécrét", "s%C3%A9cr"})
                EXPECT_THAT(*problem, Not(Has(secret))) << quote({path}, address).toStdString();
        }
    }
}

TEST(Alerts, AnAnswerThatQuotesTheAddressInPartOrEncodedShowsNoneOfIt)
{
    // A token's start or end, the address as a query value, escapes in lower case, the account of the address.
    const std::function<QByteArray(const QByteArray &address)> quotes[] = {
        [](const QByteArray &) { return "invalid token 0a1b2c3d4e5f... for 3f2504e0-4f89"; },
        [](const QByteArray &) { return "token ending 4e5f6789aa11 revoked"; },
        [](const QByteArray &address) { return "see /retry?next=" + QUrl::toPercentEncoding(address); },
        [](const QByteArray &address) {
            return QUrl::toPercentEncoding(address).replace("%40", "%40").replace("%2F", "%2f").replace("%3A", "%3a");
        },
        [](const QByteArray &) { return "user hookuser with password pa55word is locked"; },
    };
    const QByteArray path = "/webhookb2/3f2504e0-4f89-11d3@72f988bf-86f1/0a1b2c3d4e5f6789aa11?sig=Zm9vYmFyYmF6&v=1";
    for (const auto &quote : quotes) {
        QByteArray address;
        const test::LoopbackHTTPServer quoting([&](const auto &, auto &reply) { reply.send(400, quote(address)); });
        address = quoting.url().toUtf8().replace("://", "://hookuser:pa55word@") + path;
        const auto problem = Alerts::sendTest({address, false});
        ASSERT_TRUE(problem && problem->startsWith("Webhook: HTTP 400: ")) << problem.value_or("nothing");
        for (const char *secret : {"0a1b2c3d", "4e5f6789", "3f2504e0", "72f988bf", "Zm9vYmFy", "pa55word", "hookuser"})
            EXPECT_THAT(*problem, Not(Has(secret))) << quote(address).toStdString();
    }
}

TEST(AlertSettings, ArePrivateAndSurviveAPartialOrDamagedFile)
{
    const AlertSettings settings{"https://example.com/hook", false, true, true};
    settings.save();
    EXPECT_EQ(AlertSettings::load(), settings);
    EXPECT_FALSE(QFile::permissions(AlertSettings::path()) & (QFile::ReadGroup | QFile::ReadOther));

    Files::writeAtomically(AlertSettings::path(), R"({"webhookURL": "x"})");
    EXPECT_EQ(AlertSettings::load(), AlertSettings{"x"});
    Files::writeAtomically(AlertSettings::path(), R"({"webhookURL": "x", "onSuccess": "yes"})");
    EXPECT_EQ(AlertSettings::load(), AlertSettings());
}

TEST(Alerts, TheTestIsAFailedScheduledRunThatSaysItIsATest)
{
    const test::LoopbackHTTPServer webhook;
    EXPECT_EQ(Alerts::sendTest({webhook.url(), false}), std::nullopt);
    ASSERT_EQ(webhook.requests().size(), 1U);
    const QJsonObject sent = QJsonDocument::fromJson(webhook.requests()[0].body).object();
    EXPECT_EQ(sent["event"], "backup.failed");
    EXPECT_EQ(sent["job"], "Test alert");
    EXPECT_EQ(sent["test"], true);
    EXPECT_EQ(sent["scheduled"], true);
    EXPECT_FALSE(Alerts::payload(Alerts::Flavor::generic, {}, "Nightly").contains("test"));

    const test::LoopbackHTTPServer failing([](const auto &, auto &reply) { reply.send(500, "down for upkeep"); });
    EXPECT_EQ(Alerts::sendTest({failing.url(), false}), "Webhook: HTTP 500: down for upkeep");
    EXPECT_EQ(Alerts::sendTest({"   ", false}), std::nullopt) << "A blank address sends nothing.";
}
