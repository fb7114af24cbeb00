// The performer's transfers against servers in processes of their own on 127.0.0.1: a transfer gives what
// curl_easy_perform gives, and a stop ends one whose server has gone silent, where nothing else would.
#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "StallingServer.h"
#include "TestHome.h"
#include "WaitUntil.h"
#include "common/CurlPerformer.h"

#include <QFile>

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using testsupport::LoopbackServer;
using testsupport::waitUntil;

constexpr int kWaitMs = 60000;

size_t keep(char *data, size_t size, size_t count, void *user)
{
    static_cast<QByteArray *>(user)->append(data, qsizetype(size * count));
    return size * count;
}

// An easy handle that keeps the body it gets and knows no bound of time: only its server, or a stop,
// ends a transfer of it.
struct Easy
{
    CURL *curl = curl_easy_init();
    QByteArray body;

    explicit Easy(const QString &address)
    {
        curl_easy_setopt(curl, CURLOPT_URL, address.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &keep);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    }
    ~Easy() { curl_easy_cleanup(curl); }
    Easy(const Easy &) = delete;
    Easy &operator=(const Easy &) = delete;
};

// A page, a missing page and a port nobody listens on: the performer's result and body are
// curl_easy_perform's.
TEST(CurlPerformer, ATransferGivesWhatTheEasyInterfaceGives)
{
    const QString served = testsupport::makeScratchFolder(QStringLiteral("served"));
    ASSERT_TRUE(testsupport::writeFile(served + QStringLiteral("/page.htm"), "<p>page</p>"));
    const auto web = testsupport::startWebServer(served);
    ASSERT_NE(web->port(), 0) << web->errors().toStdString();
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(web->port());
    const struct
    {
        const char *name;
        QString address;
        bool failOnError;
    } cases[] = {
        {"a page", base + QStringLiteral("page.htm"), false},
        {"a missing page", base + QStringLiteral("none.htm"), true},
        {"nobody listening", QStringLiteral("http://127.0.0.1:1/"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Easy plain(c.address);
        Easy performed(c.address);
        curl_easy_setopt(plain.curl, CURLOPT_FAILONERROR, c.failOnError ? 1L : 0L);
        curl_easy_setopt(performed.curl, CURLOPT_FAILONERROR, c.failOnError ? 1L : 0L);
        const CURLcode expected = curl_easy_perform(plain.curl);
        CurlPerformer performer;
        EXPECT_EQ(performer.perform(performed.curl), expected);
        EXPECT_EQ(performed.body, plain.body);
    }
}

// The server stays silent after the start of the body, and the transfer has no progress call and no bound
// of time: the stop alone ends it, on its own thread, and the server sees the connection go. A stop asked
// before a transfer ends it before it connects.
TEST(CurlPerformer, AStopEndsATransferWhoseServerIsSilent)
{
    testsupport::StallingServer stall(testsupport::StallingServer::Protocol::Http);
    ASSERT_NE(stall.port(), 0) << stall.errors().toStdString();
    const QString address = QStringLiteral("http://127.0.0.1:%1/stall").arg(stall.port());

    auto performer = std::make_shared<CurlPerformer>();
    auto easy = std::make_shared<Easy>(address);
    auto result = std::make_shared<std::atomic<int>>(-1);
    std::thread transfer([performer, easy, result] { *result = performer->perform(easy->curl); });
    const bool held = waitUntil([&] { return stall.held(); }, kWaitMs);
    performer->stop();
    const bool returned = waitUntil([&] { return result->load() != -1; }, kWaitMs);
    if (returned)
        transfer.join();
    else
        transfer.detach();   // the fault under test: nothing else ends it
    ASSERT_TRUE(held) << stall.errors().toStdString();
    ASSERT_TRUE(returned) << "the stop did not reach the silent transfer";
    EXPECT_EQ(*result, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(easy->body, QByteArray(100, 'x'));
    EXPECT_TRUE(waitUntil([&] { return stall.gone(); }, kWaitMs));

    EXPECT_TRUE(performer->stopped());
    Easy later(address);
    EXPECT_EQ(performer->perform(later.curl), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_TRUE(later.body.isEmpty());
}

} // namespace
