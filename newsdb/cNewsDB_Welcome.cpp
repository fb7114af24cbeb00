// The welcome story that a news database without stories receives when it is opened, so that the story
// lists of a new station show an example at once.

#include "newsdb/cNewsDB.h"

#include "newsmodel/cNewsStory.h"
#include "platform/sql/DbConnection.h"

namespace {

const QString kWelcomeTitle = QStringLiteral("Zephra News by Corvane");

const QString kWelcomeBody = QStringLiteral(
    "<p><font face=\"Tahoma\">Welcome to your new news database. This story was filed by the system itself "
    "when the database was opened for the first time, so that there is something to look at straight "
    "away.</font></p>"
    "<p><font face=\"Tahoma\">Stories arrive here from the capture program and from the newsroom's own "
    "journalists. Each story keeps its texts for air, for the web site and for digital radio, its "
    "category and priority, its attached pictures and files and the audio that goes with it.</font></p>"
    "<ul>"
    "<li><font face=\"Tahoma\">Capture wire services, story folders, web and FTP servers, mailboxes, "
    "NewsML files, RSS feeds and Twitter accounts unattended.</font></li>"
    "<li><font face=\"Tahoma\">Sort stories into categories and priorities, with highlight words that stand "
    "out in every story.</font></li>"
    "<li><font face=\"Tahoma\">Link audio from the playout system to a story, and build bulletins from "
    "stories and audio.</font></li>"
    "<li><font face=\"Tahoma\">Send stories on to the web site and other destinations.</font></li>"
    "</ul>"
    "<p><font face=\"Tahoma\">When you no longer need this story, simply delete it.</font></p>");

const QString kWelcomeNotes =
    QStringLiteral("For help with Zephra News, contact Corvane support through your system administrator.");

} // namespace

// Runs at the end of the opening, after ReadDatabaseSettings, because GetNewStory takes the
// reading speed from the settings. It has no result: whatever happens here, the database stays
// open.
void cNewsDB::addWelcomeStory()
{
    if (!m_context.connection || !m_context.connection->isOpen())
        return;
    // A database whose stories cannot be counted is left alone rather than given a second welcome.
    auto rs = m_context.connection->query(QStringLiteral("SELECT TOP 1 * FROM [stories]"));
    // One row of any kind is enough to stop. The test looks only at the present content, so a
    // database whose last story was removed gets the welcome again at its next opening.
    if (!rs || !rs->eof())
        return;
    // The recordset has served its purpose and is closed before the save begins.
    rs->close();
    const auto story = GetNewStory();
    story->SetReference(0);
    // GetNewStory may have chosen the current user's default category; this puts the welcome under
    // dscLocal whoever opens the database. The author it chose is kept.
    story->SetCategory(dscLocal);
    story->SetTitle(kWelcomeTitle);
    story->SetBody(kWelcomeBody);
    story->SetNotes(kWelcomeNotes);
    // A failed save is only logged, with its reason, and does not end the opening.
    const StoryOutcome saved = SaveStory(story.get(), false);
    AppendToLog(saved ? QStringLiteral("Added Default Story")
                      : QStringLiteral("Couldn't add the Default Story - ") + saved.reason);
}
