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
