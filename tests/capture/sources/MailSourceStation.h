#pragma once

// A station of one mail source on the case's engine: slot 1 checks the mailbox of a loopback POP3
// server, whose mails the case puts in its spool. Program runs the source, with or without windows.

#include "../../newsdb/NewsDbTestSupport.h"
#include "../StationEngineTest.h"
#include "LoopbackServer.h"
#include "Pop3TestServer.h"
#include "ScriptedPrompter.h"
#include "TestHome.h"

#include "capture/sources/cSourceRunner.h"
#include "capture/sources/mail/SourceMailbox.h"
#include "capture/sources/mail/uPop3.h"
#include "platform/sql/DbConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace capturetest {

inline const QString kMailUser = QStringLiteral("desk");
inline const QString kMailPassword = QStringLiteral("s3cret");

struct Filed
{
    qint32 reference;
    QString title;
};

template <class Program>
class MailSourceStation : public StationEngineTest
{
protected:
    void SetUp() override
    {
        testsupport::prompts().clear();
        StationEngineTest::SetUp();
        if (database.isEmpty())
            return;
        spool = testsupport::makeScratchFolder("spool");
        server = pop3test::startPop3Server(spool, kMailUser, kMailPassword);
        ASSERT_GT(server->port(), 0) << server->errors().toStdString();
        writeMailSlot([](cSourceText &text) {
            text.StoryLinkedAudioExtensions = "wav,mp3";
            // The whole of a mail's text is the story's body.
            text.Body.Start = 1;
        });
    }

    // Slot 1: a mail source on the test's server, with the text settings more makes.
    void writeMailSlot(const std::function<void(cSourceText &)> &more)
    {
        const QString address = "127.0.0.1:" + QString::number(server->port());
        writeSourceSlot(1, [&](cSourceConfig &config) {
            cSourceText &text = config.TextConfiguration();
            text.SourceType = 3;
            text.EMailServer = address;
            text.EMailUsername = kMailUser;
            text.EMailPassword = kMailPassword;
            text.StoryCheckInterval = 3600;
            more(text);
        });
    }

    // The program started with its sources begun; source 1, or null.
    auto startProgram()
    {
        return program.start() && program.beginSources() ? program.source(1) : nullptr;
    }

    // One check of the mailbox, to its end; False when it did not end in time.
    static bool checkMailbox(cSourceRunner &source)
    {
        source.Mailbox().Check();
        return pop3test::waitForIdle(source.Mailbox().Control());
    }

    // The stories filed since the program made its database (which greets the station with one), oldest
    // first.
    std::vector<Filed> filed()
    {
        std::vector<Filed> stories;
        platform::DbConnection connection;
        if (!connection.open(database))
            return stories;
        auto rows = connection.query("SELECT [Reference],[Title] FROM [Stories] ORDER BY [Reference]");
        for (; rows && !rows->eof(); rows->moveNext())
            stories.push_back({rows->value("Reference").toInt(), rows->value("Title").toString()});
        stories.erase(stories.begin(), stories.begin() + std::min(stories.size(), m_before));
        return stories;
    }

    QString spool;
    std::unique_ptr<testsupport::LoopbackServer> server;
    newsdbtest::InputBoxAnswerer answerer;
    Program program;
    size_t m_before = 0;
};

} // namespace capturetest
