// Highlight words and the story style sheet.
#include <gtest/gtest.h>

#include "ScratchDatabase.h"

#include "common/ADO_DatabaseFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/font/FontStyle.h"
#include "platform/sql/DbConnection.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>

using testsupport::Engine;

namespace {

// Taken from the settings class, so the expected texts follow the marks if these change. Both are
// set before the tests start, so the two functions must work without any database.
const QString O = cNewsDBSettings::HighlightOpening();
const QString C = cNewsDBSettings::HighlightClosing();

// Gives the settings just what they need, a Settings table and a connection, without opening a
// news database in full. The scratch database is declared first and so destroyed last, after the
// connection and the news object that use it.
class HighlightTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        connection = std::make_shared<platform::DbConnection>();
        ASSERT_TRUE(connection->open(db.connectText()));
        ASSERT_EQ(CreateSettingsTableADO(connection.get()), 0);
        news.SetADOConnection(connection);
    }

    // The list as the database holds it, read the way an opening reads it.
    void useList(const QString &list)
    {
        // The empty text is the default here, so an empty list removes the row and the reading
        // after it gives no words at all.
        news.Settings()->SetDatabaseSetting("Stories.HighlightWords", QString(), list);
        ASSERT_TRUE(news.Settings()->ReadSettings());
    }

    testsupport::ScratchDatabase db{Engine::SQLite};
    std::shared_ptr<platform::DbConnection> connection;
    cNewsDB news;
};

TEST_F(HighlightTest, MarksEveryFindOutsideMarkup)
{
    // The result tells whether the text holds a highlight, new or old, not whether it was changed.
    // Words match without regard to capitals, and only in the text between tags and entities.
    const struct
    {
        const char *name;
        QString list;
        QString text;
        QString expected;
        bool found;
    } cases[] = {
        {"each find keeps its capitals", "Fire|police", "Police say the fire was a FIRE",
         O + "Police" + C + " say the " + O + "fire" + C + " was a " + O + "FIRE" + C, true},
        {"finds side by side", "cat", "catcat", O + "cat" + C + O + "cat" + C, true},
        {"inside a longer word", "art", "start", "st" + O + "art" + C, true},
        {"no list", "", "fire", "fire", false},
        {"no find", "flood", "fire", "fire", false},
        {"empty entries are skipped", "|fire||", "fire", O + "fire" + C, true},
        {"never inside a tag", "span|class|highlight|p", "<p class=\"x\">a span</p>",
         "<p class=\"x\">a " + O + "span" + C + "</p>", true},
        {"never inside an entity", "amp", "Fish &amp; chips", "Fish &amp; chips", false},
        {"never inside an earlier find", "fire|ire", "fire", O + "fire" + C, true},
        {"an existing highlight counts but stays", "fire", O + "fire" + C + " and smoke", O + "fire" + C + " and smoke", true},
        {"text between tags", "b", "<b>bold</b>", "<b>" + O + "b" + C + "old</b>", true},
        {"across a tag is no find", "fire", "<b>fi</b>re", "<b>fi</b>re", false},
        {"a lone angle bracket is text", "fire", "3 < 4 fire", "3 < 4 " + O + "fire" + C, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        useList(c.list);
        // A copy, because the marks are put into the text passed in.
        QString text = c.text;
        EXPECT_EQ(news.Settings()->MarkHighlightWords(text), c.found);
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(HighlightTest, MarkingAMarkedBodyAgainChangesNothing)
{
    // The list holds span and highlight, words that markup can contain, and the parts ire and re
    // of fire. A second pass that looked inside tags or inside earlier finds would put marks
    // within marks.
    useList("Fire|ire|re|span|highlight|Police");
    const QString body = "<p>Police: the <b>fire</b> &amp; the <span class=\"other\">fire re-lit</span>.</p>";
    QString once = body;
    ASSERT_TRUE(news.Settings()->MarkHighlightWords(once));
    QString twice = once;
    // True although nothing is added: the highlights already there count as found.
    EXPECT_TRUE(news.Settings()->MarkHighlightWords(twice));
    EXPECT_EQ(twice, once);
    EXPECT_EQ(once.count(O), 4);   // Police, both fires and the "re" of "re-lit"
}

TEST_F(HighlightTest, ListIsCachedAndReadAgainAfterFiveClockMinutes)
{
    useList("fire");
    news.Settings()->SetDatabaseSetting("Stories.HighlightWords", QString(), "flood");
    // The row now says flood, but the list read a moment ago is still used. Setting the property
    // replaces that list at once, without a wait.
    EXPECT_EQ(news.Settings()->HighlightWords(), "fire");
    news.Settings()->SetHighlightWords("smoke");
    EXPECT_EQ(news.Settings()->HighlightWords(), "smoke");

    const QDate day(2024, 5, 1);
    // The clock minutes are compared, not the time passed: from 10:00:59 to 10:05:00 is only 241
    // seconds and due, while from 10:00:00 to 10:04:59 is 299 seconds and not due.
    const struct
    {
        QTime readAt;
        QTime now;
        bool due;
    } cases[] = {
        {QTime(10, 0, 59), QTime(10, 5, 0), true},
        {QTime(10, 0, 59), QTime(10, 4, 59), false},
        {QTime(10, 0, 0), QTime(10, 4, 59), false},
        {QTime(10, 0, 0), QTime(10, 0, 0), false},
        {QTime(10, 6, 0), QTime(10, 0, 0), true},   // the clock was set back
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.now.toString().toStdString());
        EXPECT_EQ(cNewsDBSettings::HighlightListDue(QDateTime(day, c.readAt), QDateTime(day, c.now)), c.due);
    }
    // A list that has never been read has no valid time and is due at once.
    EXPECT_TRUE(cNewsDBSettings::HighlightListDue(QDateTime(), QDateTime(day, QTime(10, 0))));
}

TEST_F(HighlightTest, StyleSheetFollowsTheFonts)
{
    ASSERT_TRUE(news.Settings()->ReadSettings());
    cNewsDBSettings &settings = *news.Settings();
    EXPECT_FALSE(settings.SetupHTMLDoc(nullptr));

    QTextDocument document;
    ASSERT_TRUE(settings.SetupHTMLDoc(&document));
    const QString sheet = document.defaultStyleSheet();
    EXPECT_TRUE(sheet.contains(".default{ font-family: Tahoma; font-size: medium;}"));
    // The stored colour has red in its lowest byte, so the highlight's default of 255 becomes
    // #FF0000. The body's default colour of 0 writes no colour at all, as the rules above and
    // below show.
    EXPECT_TRUE(sheet.contains(".highlight{ font-family: Tahoma; color: #FF0000; font-size: medium; font-weight: bold;}"));
    EXPECT_TRUE(sheet.contains("body{ font-family: Tahoma; font-size: medium;}"));

    // Each case changes one thing and expects the whole rule, so a part written without need fails
    // as well. Sizes 0 and 8 lie on both sides of the sizes that have a text and leave font-size
    // out.
    const struct
    {
        const char *name;
        std::function<void(FontStyle &)> change;
        QString rule;
    } cases[] = {
        {"size 0", [](FontStyle &f) { f.SetSize(0); }, ".default{ font-family: Tahoma;}"},
        {"size 8", [](FontStyle &f) { f.SetSize(8); }, ".default{ font-family: Tahoma;}"},
        {"size 7", [](FontStyle &f) { f.SetSize(7); }, ".default{ font-family: Tahoma; font-size: 300%;}"},
        {"colour", [](FontStyle &f) { f.SetTextColour(0x00FF00); }, ".default{ font-family: Tahoma; color: #00FF00; font-size: medium;}"},
        {"italic", [](FontStyle &f) { f.SetItalic(true); }, ".default{ font-family: Tahoma; font-size: medium; font-style: italic;}"},
        {"underline and strike-through",
         [](FontStyle &f) {
             f.SetUnderLine(true);
             f.SetStrikeThru(true);
         },
         ".default{ font-family: Tahoma; font-size: medium; text-decoration:  underline line-through ;}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Reading again brings the fonts back to their defaults; without it the changes of one
        // case would carry over into the next.
        ASSERT_TRUE(settings.ReadSettings());
        c.change(*settings.StoryBodyFont());
        // A new document for each case, since rules add up in a document used twice.
        QTextDocument fresh;
        settings.SetupHTMLDoc(&fresh);
        EXPECT_TRUE(fresh.defaultStyleSheet().contains(c.rule)) << fresh.defaultStyleSheet().toStdString();
    }

    // Each call adds its rules again.
    settings.SetupHTMLDoc(&document);
    EXPECT_EQ(document.defaultStyleSheet().count(".highlight{"), 2);

    // The rules reach the document's text.
    document.setHtml("<body>plain <span class=\"highlight\">marked</span></body>");
    QTextCursor cursor(&document);
    // The format of a cursor is that of the character before it, so it has to stand one place
    // behind the first letter of the word.
    cursor.setPosition(document.toPlainText().indexOf("marked") + 1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
}

} // namespace
