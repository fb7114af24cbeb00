// The health check of a database whose server was restarted under it (PostgreSQL). The restart cuts
// every connection to the shared test server, so these cases run while no other test runs.
#include "NewsDbPlayoutFixture.h"
#include "ScriptedPrompter.h"

#include "platform/databases/NewsDatabaseInfo.h"

#include <QProcess>
#include <QScopeGuard>

using namespace newsdbtest;
using testsupport::Engine;

namespace {

class HealthRestartTest : public NewsWithPlayoutTest
{
};

TEST_P(HealthRestartTest, HealthCheckReopensAfterTheServerRestarted)
{
    if (!testsupport::requirePostgres("QUENSOR_TEST_PG_RESTART"))
        return;
    const QString restart = qEnvironmentVariable("QUENSOR_TEST_PG_RESTART");
    OPEN_NEWS_WITH_PLAYOUT();
    const qint32 story = addStory(QStringLiteral("still here"), 100, 1);
    const std::shared_ptr<platform::DbConnection> first = news.ADOConnection();

    QProcess process;
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), restart});
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    EXPECT_TRUE(news.CheckDatabaseHealthy());
    EXPECT_NE(news.ADOConnection(), first);
    ASSERT_TRUE(news.DatabaseInfo());
    EXPECT_EQ(news.DatabaseInfo()->DatabaseName(), newsDb.name());
    EXPECT_EQ(news.GetItemTitle(nitStory, QString::number(story)), QStringLiteral("still here"));
    const QByteArray log = allFilesBelow(location + "/Logs");
    EXPECT_TRUE(log.contains("Error checking Database Health - ")) << log.toStdString();
    EXPECT_TRUE(log.contains("Successfully re-opened database")) << log.toStdString();
    EXPECT_TRUE(news.CheckDatabaseHealthy());
}

// The server stays away through the first checks: each tries to reopen, and the check after the server is
// back opens the database again.
TEST_P(HealthRestartTest, AReopeningThatFailedIsTriedAgainOnceTheServerIsBack)
{
    if (!testsupport::requirePostgres("QUENSOR_TEST_PG_RESTART"))
        return;
    const QString restart = qEnvironmentVariable("QUENSOR_TEST_PG_RESTART");
    const auto server = [](QString command) {
        QProcess process;
        process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        return process.waitForFinished(120000) && process.exitCode() == 0;
    };
    OPEN_NEWS_WITH_PLAYOUT();
    const qint32 story = addStory(QStringLiteral("kept through the outage"), 100, 1);
    ASSERT_TRUE(server(QString(restart).replace(QStringLiteral(" restart "), QStringLiteral(" stop "))));
    const auto started = qScopeGuard([&] { server(restart); });

    // A capture program runs unattended: a server still away is logged, never put to anyone in a box.
    testsupport::prompts().clear();
    EXPECT_FALSE(news.CheckDatabaseHealthy());
    EXPECT_FALSE(news.CheckDatabaseHealthy());
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
    ASSERT_TRUE(server(restart));
    EXPECT_TRUE(news.CheckDatabaseHealthy());
    ASSERT_TRUE(news.DatabaseInfo());
    EXPECT_EQ(news.GetItemTitle(nitStory, QString::number(story)), QStringLiteral("kept through the outage"));
    const QByteArray log = allFilesBelow(location + "/Logs");
    EXPECT_TRUE(log.contains("Successfully re-opened database")) << log.toStdString();
    // Closed on purpose, it stays closed.
    news.CloseNewsDatabase();
    EXPECT_FALSE(news.CheckDatabaseHealthy());
    EXPECT_FALSE(news.DatabaseInfo());
}

// Only a server can be restarted under a connection.
INSTANTIATE_TEST_SUITE_P(Engines, HealthRestartTest, ::testing::Values(Engine::PostgreSQL),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
