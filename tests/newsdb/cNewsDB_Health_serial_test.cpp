// The health check of a database whose server was restarted under it (PostgreSQL). The restart cuts
// every connection to the shared test server, so these cases run while no other test runs.
#include "NewsDbPlayoutFixture.h"

#include "platform/databases/NewsDatabaseInfo.h"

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

// Only a server can be restarted under a connection.
INSTANTIATE_TEST_SUITE_P(Engines, HealthRestartTest, ::testing::Values(Engine::PostgreSQL),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
