#include "common/HtmlToText.h"
#include "common/TextFunctions.h"

#include <gtest/gtest.h>

TEST(HtmlToText, ParagraphsBecomeCrLfAndMarkupGoes)
{
    EXPECT_EQ(HtmlToPlainText("<p>First <b>one</b></p><p>Second</p>"), "First one\r\nSecond");
    EXPECT_EQ(HtmlToPlainText("a<br>b"), "a\r\nb");
    EXPECT_EQ(HtmlToPlainText("a\r\n   b"), "a b");   // HTML white space collapses
    EXPECT_EQ(HtmlToPlainText("Fish &amp; chips"), "Fish & chips");
}

// Written out or as references, tabs and control characters are text.
TEST(HtmlToText, TabsAndControlCharactersAreKept)
{
    struct Case { const char *html; QString text; };
    const Case cases[] = {
        {"<p>a\tb\x01" "c</p>", QString("a\tb\x01" "c")},
        {"<p>x\x1fy</p>", QString("x\x1fy")},
        {"<p>a&#1;b</p>", QString("a\x01" "b")},
        {"<p>a&#0031;b&#9;c</p>", QString("a\x1f" "b\tc")},
        {"<p>&#x1B;[0m&#X1f;&#x7;</p>", QString("\x1b[0m\x1f\x07")},
        {"<p>a&#2 b</p>", QString("a\x02 b")},                         // no semicolon, as the reader takes it
        {"<pre>&#3;\x04</pre>", QString("\x03\x04")},
        {"<p>&#0;</p>", QString(QChar(0))},
        {"<p>x&#32;&#x41;&#65;&#x20;y</p>", QString("x AA y")},              // no control: as the reader has it
        {"<p>&#99999999999999999999;x</p>", QString("x")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(HtmlToPlainText(QString::fromUtf8(c.html)), c.text);
    }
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

TEST(HtmlToText, BlocksBreaksAndWhiteSpaceAsRendered)
{
    struct Case { const char *html; const char *text; };
    const Case cases[] = {
        {"<p>a</p><p></p><p>b</p>", "a\r\nb"},                     // an empty block takes no line
        {"<div>a<div>b</div>c</div>", "a\r\nb\r\nc"},
        {"<p>a</p>\n\n<p>b</p>", "a\r\nb"},
        {"<ul><li>x</li><li>y</li></ul>", "x\r\ny"},
        {"<table><tr><td>a</td><td>b</td></tr></table>z", "a\r\nb\r\nz"},
        {"<p>a<br></p><p>b</p>", "a\r\n\r\nb"},
        {"a<br><br>b", "a\r\n\r\nb"},
        {"<br>a", "\r\na"},
        {"a<hr>b", "a\r\n\r\nb"},
        {"<p>a<b> b </b> c</p>", "a b c"},
        {"<p> x </p>", "x"},
        {"<p>x</p><p>&nbsp;</p><p>y</p>", "x\r\n \r\ny"},          // a non-breaking space is a space that stays
        {"<pre>\na\r\n  b</pre>c", "a\r\n  b\r\nc"},
        {"<html><head><title>T</title><style>p{}</style></head><body><p>x</p><script>y</script></body></html>", "x"},
        {"<p>x<img src=a>y</p>", "x\xEF\xBF\xBCy"},                 // a picture is the object character
        {"<!-- c -->AT&T &lt;b&gt; &#65;&unknown;", "AT&T <b> A&unknown;"},
        {"<p>a<p>b", "a\r\nb"},
        {"<meta charset=iso-8859-1><p>\xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xBB</p>", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xBB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(HtmlToPlainText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text));
    }
}

// A NUL and the controls travel through the reader, which would drop them, also inside pre and beside
// the text's own noncharacters.
TEST(HtmlToText, EveryControlCharacterComesBack)
{
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c) {
        if (c != u'\r' && c != u'\n')
            controls += QChar(c);
    }
    EXPECT_EQ(HtmlToPlainText("<p>" + controls + "</p>"), controls);
    EXPECT_EQ(HtmlToPlainText("<pre>" + controls + "</pre>"), controls);
    const QString nonchar(QChar(0xFDD1));
    EXPECT_EQ(HtmlToPlainText("<p>" + nonchar + QChar(0x01) + "</p>"), nonchar + QChar(0x01));
}

// Deep markup takes time in proportion to its length: 100,000 levels opened and closed, and 100,000 end
// tags that close nothing, keep every word and every block.
TEST(HtmlToText, DeepNestingKeepsItsText)
{
    constexpr int levels = 100000;
    for (const char *closing : {"div", "span"}) {
        SCOPED_TRACE(closing);
        QString html;
        QString expected;
        for (int i = 0; i < levels; ++i) {
            html += QLatin1String("<div>");
            if (i % 10000 == 0) {
                html += QStringLiteral("w%1").arg(i);
                expected += (expected.isEmpty() ? QString() : QStringLiteral("\r\n")) + QStringLiteral("w%1").arg(i);
            }
        }
        html += QLatin1String("x");
        for (int i = 0; i < levels; ++i)
            html += QStringLiteral("</%1>").arg(QLatin1String(closing));
        html += QLatin1String("<p>end</p>");
        EXPECT_EQ(HtmlToPlainText(html), expected + QStringLiteral("\r\nx\r\nend"));
    }
}

// A body longer than the reader's buffer gives each of its paragraphs once, in order.
TEST(HtmlToText, ALongBodyGivesEachParagraphOnce)
{
    QString html = QStringLiteral("<html><body>");
    QStringList paragraphs;
    for (int i = 0; i < 2000; ++i) {
        paragraphs << QStringLiteral("Sentence number %1 is here.").arg(i);
        html += "<p><font face=\"Arial\" size=\"3\">" + paragraphs.last() + "</font></p>\r\n";
    }
    EXPECT_EQ(HtmlToPlainText(html + "</body></html>"), paragraphs.join("\r\n"));
}

// A body is blank as its plain text is (the reader's own reading, markup that hides what looks like text
// included), and where the control scan says no control can come, the text holds none.
TEST(HtmlToText, BlankBodiesAndTheControlScanAgreeWithThePlainText)
{
    QString deep;
    for (int i = 0; i < 3000; ++i)
        deep += QLatin1String("<div>");
    struct Case
    {
        const char *name;
        QString html;
        bool blank;   // the plain text is empty or only spaces
        bool mayHoldControls;
    };
    const Case cases[] = {
        {"text", "<p>Council meets</p>", false, false},
        {"empty paragraph", "<p></p>", true, false},
        {"spaces and line ends", " <p> \r\n </p> ", true, false},
        {"text after deep markup", deep + "x", false, false},
        {"a header is a block", "<header>x</header>", false, false},
        {"text in a head goes to the body", "<head>x</head>", false, false},
        {"title in capitals", "<TITLE>x</TITLE>", true, false},
        {"line break", "<BR/>", false, false},
        {"picture", "<img src=a>", false, false},
        {"script after text", "x<script>y</script>", false, false},
        {"quoted bracket in a tag", "<font face=\"a>b\"></font>", true, false},
        {"end tag of head", "</head>x", false, false},
        {"reference to a space", "&nbsp;", true, false},
        {"numeric reference", "&#32;", true, true},
        {"named reference", "&amp;x", false, false},
        {"less-than alone", "< x", false, false},
        {"comment", "<!-- x -->", true, false},
        {"tab", "<p>a\tb</p>", false, true},
        {"control reference", "<p>a&#1;b</p>", false, true},
        {"line ends only", "<p>a\r\nb</p>", false, false},
        {"a lone tab, which the reader drops", "\t", true, true},
        {"a tab in a paragraph is text", " \t <p>\t</p>", false, true},
        {"a quote in a broken attribute runs to the end", "<p$l/=\". a=\">N", true, false},
        {"the broken attribute's tag closed", "<p$l/=\". a=\">N\"", true, false},
        {"text after a tag with a broken attribute", "<p$l/=\".>N", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = HtmlToPlainText(c.html);
        EXPECT_EQ(TextFunctions::TrimSpaces(text).isEmpty(), c.blank) << text.toStdString();
        EXPECT_EQ(PlainTextMayHoldControls(c.html), c.mayHoldControls);
        if (!c.mayHoldControls) {
            for (const QChar ch : text)
                EXPECT_FALSE(ch.unicode() < 0x20 && ch != u'\r' && ch != u'\n') << int(ch.unicode());
        }
    }
}
