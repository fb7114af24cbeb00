#include "common/HtmlToText.h"

#include <gtest/gtest.h>

TEST(HtmlToText, ParagraphsBecomeCrLfAndMarkupGoes)
{
    EXPECT_EQ(HtmlToPlainText("<p>First <b>one</b></p><p>Second</p>"), "First one\r\nSecond");
    EXPECT_EQ(HtmlToPlainText("a<br>b"), "a\r\nb");
    EXPECT_EQ(HtmlToPlainText("a\r\n   b"), "a b");   // HTML white space collapses
    EXPECT_EQ(HtmlToPlainText("Fish &amp; chips"), "Fish & chips");
}

TEST(HtmlToText, TabsAndControlCharactersAreKept)
{
    EXPECT_EQ(HtmlToPlainText(QString("<p>a\tb\x01" "c</p>")), QString("a\tb\x01" "c"));
    EXPECT_EQ(HtmlToPlainText(QString("<p>x\x1fy</p>")), QString("x\x1fy"));
}

TEST(HtmlToText, BodyMarkers)
{
    struct Case
    {
        const char *body;
        bool html;
    };
    const Case cases[] = {{"<HTML><body>x</body></HTML>", true}, {"<BODY bgcolor=1>", true}, {"<Font size=2>", true},
                          {"<P>x", true},  {"<p class=a>", true}, {"<body>", false},
                          {"<pre>x</pre>", false}, {"a<br>b", false}, {"plain", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(LooksLikeHtmlBody(c.body), c.html);
    }
}

// The private-use characters that carry controls through the HTML reader never touch the story's own.
TEST(HtmlToText, PrivateUseCharactersOfTheStoryStayAsTheyWere)
{
    const QString pua1(QChar(0xE001));
    const QString pua2(QChar(0xE01F));
    const QString astral = QString::fromUcs4(U"\U000F0001");
    struct Case { const char *name; QString html; QString text; };
    const Case cases[] = {
        {"private use alone", "<p>a" + pua1 + "b</p>", "a" + pua1 + "b"},
        {"beside a control", "<p>" + pua1 + "\x01" + pua2 + "</p>", pua1 + "\x01" + pua2},
        {"the would-be stand-in", QString("<p>\x01") + QChar(0xE000) + "</p>", QString("\x01") + QChar(0xE000)},
        {"outside the basic plane", "<p>" + astral + "\x02</p>", astral + "\x02"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HtmlToPlainText(c.html), c.text);
    }
}
