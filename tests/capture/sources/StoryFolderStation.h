#pragma once

// A station of story folder sources on the case's engine, with quick polling: the case writes the slots
// and their folders. Program runs the sources, with or without windows.

#include "../../newsdb/NewsDbTestSupport.h"
#include "../StationEngineTest.h"

#include "capture/sources/cSourceRunner.h"
#include "platform/sql/DbConnection.h"

#include <gtest/gtest.h>

namespace capturetest {

// A tick of the story timer and the queued steps of the check it starts.
inline bool checkStoriesNow(cSourceRunner &source)
{
    source.SourceConfig()->TextConfiguration().StoryCheckInterval = 0;
    source.Polling().tmrCheckStoryIndex_Timer();
    return waitFor([&] { return !source.StepsPending(); }, 60000);
}

template <class Program>
class StoryFolderStation : public StationEngineTest
{
protected:
    void SetUp() override
    {
        StationEngineTest::SetUp();
        shortenPolling();
    }

    // How many stories of the news database have a title like pattern.
    int storiesTitled(const QString &pattern)
    {
        platform::DbConnection connection;
        if (!connection.open(database))
            return -1;
        auto rows = connection.query("SELECT COUNT(*) FROM [Stories] WHERE [Title] LIKE ?", {pattern});
        return rows && !rows->eof() ? rows->value(0).toInt() : -1;
    }

    newsdbtest::InputBoxAnswerer answerer;
    Program program;
};

} // namespace capturetest
