// The clean-up of captured story bodies: sections, banned characters, trimming, line joining and the
// normal font.
#include "capture/config/cSourceText.h"
#include "capture/sources/cStoryTextCleanup.h"
#include "newsmodel/cNewsStory.h"
#include "platform/font/FontStyle.h"

#include <gtest/gtest.h>

namespace {

QString crlf(const QString &text)
{
    return QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

QString cleaned(cSourceText &text, const QString &body, const FontStyle *font = nullptr, QStringList *log = nullptr)
{
    cNewsStory story;
    story.SetBody(body);
    cStoryTextCleanup(text, font, [log](const QString &line, qint32, qint32) {
        if (log)
            *log << line;
    }).Text_CropAndNormalFont(&story);
    return story.Body();
}

TEST(StoryTextCleanupJoining, LineEndsAreJoinedOnlyWhereALineWasWrapped)
{
    // 70 characters of short words, not ending in a full stop.
    const QString line70 = QStringLiteral("abcdefghi ").repeated(6) + QStringLiteral("abcdefghij");
    struct Case
    {
        const char *name;
        QString in;
        QString out;
    };
    const Case cases[] = {
        {"70 + 8 after a kept line end joins", "x\n\n" + line70 + "\nabcdefgh rest",
         "x\r\n\r\n" + line70 + " abcdefgh rest"},
        {"70 + 7 after a kept line end stays", "x\n\n" + line70 + "\nabcdefg rest",
         "x\r\n\r\n" + line70 + "\r\nabcdefg rest"},
        {"the first line counts one more", line70 + "\nabcdefg rest", line70 + " abcdefg rest"},
        {"a sentence end keeps its line end", QString(70, 'a') + ".  \nabcdefghijk more",
         QString(70, 'a') + ".  \r\nabcdefghijk more"},
        {"a blank line stays a paragraph break", "one\n\ntwo", "one\r\n\r\ntwo"},
        {"line end, blank, line end collapse", "one  \n \ntwo", "one\r\ntwo"},
        {"a single letter between line ends stays a line of its own", "abc\nX\ndef", "abc\r\nX\r\ndef"},
        {"a next line starting with a space keeps the line end", line70 + "\n abcdefgh", line70 + "\r\n abcdefgh"},
        {"CR alone and LF alone become CR LF", "one\rtwo\nthree", "one\r\ntwo\r\nthree"},
    };
    cSourceText text;
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cleaned(text, row.in), row.out);
    }
}

// Every form of line end, and runs of them mixed, come out as CR LF, one for each.
TEST(StoryTextCleanupJoining, EveryLineEndFormBecomesOneCrLf)
{
    struct Case
    {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"a\r\nb", "a\r\nb"},           {"a\r\r\nb", "a\r\n\r\nb"}, {"a\n\rb", "a\r\n\r\nb"},
        {"a\r\n\r\nb", "a\r\n\r\nb"},   {"a\n\r\nb", "a\r\n\r\nb"}, {"a\r\rb", "a\r\n\r\nb"},
        {"\r\na\r", "\r\na\r\n"},       {"a\nb\r", "a\r\nb\r\n"},   {"no line end", "no line end"},
    };
    cSourceText text;
    const cStoryTextCleanup cleanup(text, nullptr, {});
    for (const Case &row : cases) {
        SCOPED_TRACE(QString::fromLatin1(row.in).toUtf8().toPercentEncoding().constData());
        EXPECT_EQ(cleanup.JoinWrappedLines(QString::fromLatin1(row.in)), QString::fromLatin1(row.out));
    }
}

TEST(StoryTextCleanupSteps, SectionsCharactersAndEndsGo)
{
    cSourceText text;
    cTextField *section = text.RemoveSection(1);
    section->SetRawPrefix(QStringLiteral("[AD]"));
    section->SetRawSuffix(QStringLiteral("[/AD]"));
    text.SetRemoveChar(1, 0x07);
    text.SetRemoveChar(2, 0);

    struct Case
    {
        const char *name;
        QString in;
        QString out;
    };
    const Case cases[] = {
        {"a section goes wherever it stands, in any case", "News [AD]buy now[/AD] here [ad]BUY NOW[/ad]!",
         "News  here !"},
        {"the same frame with other content stays", "News [AD]buy now[/AD] and [AD]other[/AD].",
         "News  and [AD]other[/AD]."},
        {"banned characters go", "Bell\a rings\a", "Bell rings"},
        {"both ends are trimmed of blanks and control characters", " \r\n\t Story text \r\n", "Story text"},
        {"an HTML body keeps its end", "\r\n <html>text</html> \r\n", "<html>text</html> \r\n"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cleaned(text, row.in), row.out);
    }

    // Code 13 removes the carriage returns first: the line ends come from the line feeds alone.
    text.SetRemoveChar(3, 13);
    QStringList log;
    EXPECT_EQ(cleaned(text, QStringLiteral("one\r\ntwo\rthree"), nullptr, &log), QStringLiteral("one\r\ntwothree"));
    EXPECT_TRUE(log.contains(QStringLiteral("Removing any Banned Characters - Hex D")));
    EXPECT_EQ(log.first(), QStringLiteral("Starting Text_CropAndNormalFont"));
    EXPECT_EQ(log.last(), QStringLiteral("Finished Text_CropAndNormalFont"));
}

TEST(StoryTextCleanupFont, PlainTextBecomesEscapedParagraphsInTheStoryFont)
{
    cSourceText text;
    text.ForceNormalFont = true;
    FontStyle font;
    font.SetFontName(QStringLiteral("Arial"));
    font.SetTextColour(0x0000FF);   // red, as 0x00BBGGRR
    font.SetBold(true);
    font.SetUnderLine(true);
    font.SetSize(4);

    EXPECT_EQ(cleaned(text, crlf("Tom & Jerry <live>\n\nSecond line")),
              QStringLiteral("<p>Tom &amp; Jerry &lt;live&gt;</p><p>Second line</p>"));
    EXPECT_EQ(cleaned(text, crlf("Tom & Jerry\n\nSecond"), &font),
              QStringLiteral("<p><font color=\"#FF0000\" size=\"4\"><b><u>Tom &amp; Jerry</u></b></font></p>"
                             "<p><font color=\"#FF0000\" size=\"4\"><b><u>Second</u></b></font></p>"));
    // An HTML body loses its own formatting and takes the font's.
    EXPECT_EQ(cleaned(text, QStringLiteral("<p class=\"x\"><font face=\"Courier\"><i>Old</i></font> text</p>"), &font),
              QStringLiteral("<p class=\"x\"><font color=\"#FF0000\" size=\"4\"><b><u>Old text</u></b></font></p>"));
    // Without a face name the paragraphs stay unformatted.
    font.SetFontName(QString());
    EXPECT_EQ(cleaned(text, QStringLiteral("Plain"), &font), QStringLiteral("<p>Plain</p>"));
}

// A mail of 100,000 paragraphs left open, then a closed one, takes the font in time in proportion to its
// length: the open ones have no end to wrap up to and stay as they came.
TEST(StoryTextCleanupFont, ParagraphsLeftOpenAreScannedOnce)
{
    cSourceText text;
    text.ForceNormalFont = true;
    FontStyle font;
    font.SetFontName(QStringLiteral("Arial"));
    font.SetTextColour(0);
    QString open;
    for (int i = 0; i < 100000; ++i)
        open += QStringLiteral("<p>");
    EXPECT_EQ(cleaned(text, "<html><p>First</p>" + open, &font),
              "<html><p><font color=\"#000000\">First</font></p>" + open);
    // Closed at last: the first start tag's paragraph runs to it, as the first end after it.
    EXPECT_EQ(cleaned(text, "<html>" + open + "Last</p>", &font),
              "<html><p><font color=\"#000000\">" + open.mid(3) + "Last</font></p>");
}

} // namespace
