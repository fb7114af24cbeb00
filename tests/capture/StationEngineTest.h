#pragma once

// The set-up that the capture program's engine-parameterised tests share: each case runs once on each
// news database engine, with the station on that engine's news database.

#include "../newsdb/NewsDbTestSupport.h"
#include "CaptureProgramRun.h"
#include "ScratchDatabase.h"
#include "sources/WireTestPeers.h"

#include "ScriptedPrompter.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/sql/DbConnection.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace capturetest {

// Another program's hold on the news database, from a thread of its own: the file's write lock (SQLite)
// or the stories' table lock against every write (the server), taken at once and held until heldUntil
// says so, Release is called or a minute has passed.
class DatabaseLockHolder
{
public:
    DatabaseLockHolder(const QString &connectText, testsupport::Engine engine, std::function<bool()> heldUntil = {})
        : m_thread([this, connectText, engine, until = std::move(heldUntil)] {
            platform::DbConnection connection;
            if (connection.open(connectText)) {
                const bool held = engine == testsupport::Engine::SQLite
                    ? connection.executeNative("BEGIN IMMEDIATE").has_value()
                    : connection.executeNative("BEGIN").has_value()
                        && connection.executeNative("LOCK TABLE stories IN EXCLUSIVE MODE").has_value();
                m_locked = held;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (held && !m_release && !(until && until()) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                connection.executeNative("ROLLBACK");
            }
            m_released = true;
        })
    {
    }
    ~DatabaseLockHolder() { Release(); }
    // True once the lock is held; false when it could not be taken.
    bool Taken() const
    {
        waitFor([this] { return m_locked || m_released; }, 20000);
        return m_locked;
    }
    void Release()
    {
        m_release = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_locked = false;
    std::atomic<bool> m_release = false;
    std::atomic<bool> m_released = false;
    std::thread m_thread;
};

// A case on one engine (the test's parameter). After SetUp, database holds the connection text of the
// station's news database; it is empty when the case cannot go on (no server outside CI: skipped; any
// other reason: failed), and a derived SetUp and the case's body then return at once.
class StationEngineTest : public ::testing::TestWithParam<testsupport::Engine>
{
protected:
    // The server's news database is a copy of the run's news template (stationScratch), unless the case
    // is the station's very first start, where the program asks for the station's name.
    enum class ServerDatabase { Copied, MadeByTheProgram };

    explicit StationEngineTest(ServerDatabase server = ServerDatabase::Copied)
        : m_server(server)
    {
    }

    void SetUp() override
    {
        shortenSpoolRetry();
        m_scratch = m_server == ServerDatabase::Copied ? stationScratch(GetParam())
                                                       : std::make_unique<testsupport::ScratchDatabase>(GetParam());
        database = stationNewsDatabase(*m_scratch);
    }

    // Quick polling and start-up, and a first start of the program object without windows, which asks
    // for the station's name: made here, where the prompter answers it as a person types it, so that the
    // case's own starts ask nothing.
    void startOnceNamingTheStation()
    {
        shortenPolling();
        shortenStartup();
        testsupport::prompts().setInputAnswerer(
            [](const platform::PromptRecord &, QString &entry, const std::function<platform::PromptAnswer()> &) {
                entry = QStringLiteral("Test Radio");
                return platform::PromptAnswer::Ok;
            });
        HeadlessProgram first;
        const bool started = first.start();
        const cNewsDB *news = started ? first.program().NewsDatabase() : nullptr;
        const QString station = news && news->DatabaseInfo() ? news->DatabaseInfo()->StationName() : QString();
        const bool stopped = first.stop();
        testsupport::prompts().setInputAnswerer(nullptr);
        ASSERT_TRUE(started);
        ASSERT_TRUE(stopped);
        // Named now, whether this start asked or the server's copied database was named already.
        EXPECT_EQ(station, "Test Radio");
    }

    // The news database refuses (true) or takes again (false) every new story.
    void refuse(bool refused)
    {
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(database));
        if (refused)
            newsdbtest::refuseRows(connection, "Stories", "INSERT", "1=1");
        else
            newsdbtest::acceptRows(connection, "Stories", "INSERT");
    }

    // Declared before a derived fixture's members, so it goes last: after the program has closed the
    // database.
    std::unique_ptr<testsupport::ScratchDatabase> m_scratch;
    QString database;   // the connection text of the news database the program opens
    const ServerDatabase m_server;
};

// A case on one engine that starts the built program as a process of its own: the station is named at a
// first start in the test's process, so that the program's own starts ask nothing.
class BuiltProgramStationTest : public StationEngineTest
{
protected:
    void SetUp() override
    {
        StationEngineTest::SetUp();
        if (!database.isEmpty())
            startOnceNamingTheStation();
    }
};

// A station of two sources on the case's engine: slot 1 cuts wire stories from a pair of joined
// pseudo-terminals, slot 2 files the stories of a folder of its own, each titled by its first line.
// name tells the terminals and the folder of one test file from another's; Program runs them, with or
// without windows.
template <class Program>
class WireAndFolderStation : public StationEngineTest
{
protected:
    explicit WireAndFolderStation(const QString &name)
        : pair(name)
        , folder(testsupport::homeDir() + "/" + name + "-folder")
    {
    }

    void SetUp() override
    {
        StationEngineTest::SetUp();
        if (database.isEmpty())
            return;
        ASSERT_TRUE(pair.make());
        writeProfileSources(2);
        writeSourceSlot(1, wireStories, pair.nearEnd);
        writeSourceSlot(2, [this](cSourceConfig &config) {
            storyFolderSource(folder)(config);
            config.TextConfiguration().Title.Start = 1;
            config.TextConfiguration().Title.SetRawSuffix("{0D}{0A}");
        });
    }

    TerminalPair pair;
    const QString folder;
    Program program;
};

// A station of one source: slot 1 cuts wire stories from a pair of joined pseudo-terminals. name tells
// the terminals of one test file from another's; with InputBoxes::Answered, the input boxes the program
// shows (the station's name question) are answered. Program runs it, with or without windows.
template <class Program>
class OneWireSource : public StationEngineTest
{
protected:
    enum class InputBoxes { Shown, Answered };

    explicit OneWireSource(const QString &name, InputBoxes boxes = InputBoxes::Shown)
        : pair(name)
    {
        if (boxes == InputBoxes::Answered)
            answerer.emplace();
    }

    void SetUp() override
    {
        testsupport::prompts().clear();
        StationEngineTest::SetUp();
        if (database.isEmpty())
            return;
        ASSERT_TRUE(pair.make());
        writeSourceSlot(1, wireStories, pair.nearEnd);
    }

    // The program started with its sources begun: the wire source (its window or its runner), or null.
    auto startProgram() -> decltype(std::declval<Program &>().source(1)) { return startedSource(program); }

    // In this order, so they go program first, then the terminals, then the answerer: every box the
    // program shows until it has closed is answered.
    std::optional<newsdbtest::InputBoxAnswerer> answerer;
    TerminalPair pair;
    Program program;
};

} // namespace capturetest

// Runs the cases of suite on every engine, each named after its engine.
#define INSTANTIATE_ON_ENGINES(suite)                                                                       \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::ValuesIn(testsupport::allEngines()),                \
                             testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>)
