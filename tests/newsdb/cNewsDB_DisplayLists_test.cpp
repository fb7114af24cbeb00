// The display lists of stories, bulletins and news audio fail alike while nothing is open: nothing is
// given, and the one message names the list and why, unless the object is silent.
#include <gtest/gtest.h>

#include "dbsettings/cNewsDBWindows.h"
#include "newsdb/cNewsDB.h"
#include "ScriptedPrompter.h"

#include <functional>

namespace {

struct DisplayListCase
{
    const char *name;
    std::function<bool(cNewsDB &)> read;   // true when the list gave rows
    const char *message;
};

TEST(DisplayListsWithoutADatabase, GiveNothingAndSayWhyUnlessSilent)
{
    UseNewsDBWindows();   // the boxes go up to the windows a program hands the news database
    const DisplayListCase cases[] = {
        {"stories", [](cNewsDB &news) { return news.GetStoriesDisplayRS("", "", "").has_value(); },
         "There was a problem reading the Stories for Display from the database and the error's description was "
         "reported as : \n\n\"No open news database\""},
        {"bulletins", [](cNewsDB &news) { return news.GetBulletinsDisplayRS("", "").has_value(); },
         "There was a problem reading the Bulletins for Display from the database and the error's description was "
         "reported as : \n\n\"No open news database\""},
        {"audio", [](cNewsDB &news) { return news.GetAudiosDisplayRS(0, "", "").has_value(); },
         "There was a problem reading the media items for display from the database and the error's description "
         "was reported as : \n\n\"No playout media database is connected\""},
    };
    for (const DisplayListCase &c : cases) {
        for (const bool silent : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (silent ? " silent" : ""));
            testsupport::prompts().clear();
            cNewsDB news;
            news.SetSilentMode(silent);
            EXPECT_FALSE(c.read(news));
            const auto shown = testsupport::prompts().shown();
            ASSERT_EQ(shown.size(), silent ? 0 : 1);
            if (!silent) {
                EXPECT_EQ(shown[0].text, QString::fromUtf8(c.message));
            }
        }
    }
}

} // namespace
