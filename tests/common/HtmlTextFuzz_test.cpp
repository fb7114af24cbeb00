// The HTML fuzz set: random bodies built from the pieces that markup goes wrong with (broken tags and
// attributes, quotes never closed, comments, scripts, declarations, references, tabs), each read by the HTML
// reader as it stands and as HtmlTextInput trims it for the text. The two readings must give the same
// elements and the same text, so that the plain text, and the empty-body check made from it, are the ones
// the body itself gives. The runs are seeded and bounded; QUENSOR_FUZZ_RUNS sets how many (and
// QUENSOR_FUZZ_SEED the seed) for a longer run by hand.
#include "common/HtmlTextInput.h"
#include "common/HtmlToText.h"

#include <gtest/gtest.h>

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <random>

namespace {

// The reader's events, one to a line; text that comes in pieces is joined.
struct Events
{
    QByteArray lines;
    bool inText = false;
};

void onStart(void *data, const xmlChar *name, const xmlChar **)
{
    auto &events = *static_cast<Events *>(data);
    events.lines += QByteArray("\n<") + reinterpret_cast<const char *>(name) + "\n";
    events.inText = false;
}

void onEnd(void *data, const xmlChar *name)
{
    auto &events = *static_cast<Events *>(data);
    events.lines += QByteArray("\n</") + reinterpret_cast<const char *>(name) + "\n";
    events.inText = false;
}

void onText(void *data, const xmlChar *text, int length)
{
    auto &events = *static_cast<Events *>(data);
    if (!events.inText)
        events.lines += "\"";
    events.lines.append(reinterpret_cast<const char *>(text), length);
    events.inText = true;
}

QByteArray readerEvents(const QByteArray &utf8)
{
    Events events;
    if (utf8.isEmpty())
        return {};
    htmlParserCtxtPtr context = htmlCreateMemoryParserCtxt(utf8.constData(), int(utf8.size()));
    htmlSAXHandler &sax = *context->sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = onStart;
    sax.endElement = onEnd;
    sax.characters = onText;
    sax.ignorableWhitespace = onText;
    sax.cdataBlock = onText;
    context->userData = &events;
    htmlCtxtUseOptions(context, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
    xmlSwitchEncoding(context, XML_CHAR_ENCODING_UTF8);
    htmlParseDocument(context);
    htmlFreeParserCtxt(context);
    return events.lines;
}

const char *const kPieces[] = {
    "<",      ">",      "/",      "</",     "/>",    "<!--",   "-->",    "--",     "<?",     "<!",     "=",
    "\"",     "'",      " ",      "\t",     "\r\n",  "p",      "a",      "b",      "x1",     "x2",     "script",
    "style",  "div",    "DOCTYPE", "&amp;", "&x;",   "&#32;",  "$",      ".",      "body",   "html",   "head",
    "br",     "title",  "pre",    "N",      "text",  "img",    "table",  "td",     "li",     "_",      ":",
    "<p ",    "<b>",    "</b>",   "<p>",    "</p>",  "a=\"",   "a='",    "<script>", "</script>", "<style>",
    "</style", "<x1 ",  "</x1>",  "<!doctype html>", "<?php ", "\xc3\xa9", "\xef\xb7\x90", "&", ";", "&lt",
};

QByteArray randomBody(std::mt19937 &random)
{
    std::uniform_int_distribution<int> length(1, 24);
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    QByteArray body;
    for (int i = length(random); i > 0; --i)
        body += kPieces[piece(random)];
    return body;
}

int setting(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

TEST(HtmlTextFuzz, TheTrimmedBodyReadsAsTheBodyDoes)
{
    const int runs = setting("QUENSOR_FUZZ_RUNS", 20000);
    std::mt19937 random(uint32_t(setting("QUENSOR_FUZZ_SEED", 916)));
    int failures = 0;
    for (int run = 0; run < runs && failures < 5; ++run) {
        const QByteArray body = randomBody(random);
        const QByteArray expected = readerEvents(body);
        const QByteArray trimmed = readerEvents(HtmlTextInput(body));
        if (expected != trimmed) {
            ++failures;
            ADD_FAILURE() << "run " << run << ": " << body.toStdString() << "\ntrimmed: " << HtmlTextInput(body).toStdString()
                          << "\nas it stands:" << expected.toStdString() << "\ntrimmed:" << trimmed.toStdString();
        }
    }
}

// The shapes that cost the reader more than their length come through it with their elements and text.
TEST(HtmlTextFuzz, CostlyShapesKeepTheirText)
{
    QByteArray attributes = "<p";
    QByteArray strays = "<p>";
    QByteArray names = "<div>";
    for (int i = 0; i < 3000; ++i) {
        attributes += " a" + QByteArray::number(i) + "=\"v\"";
        strays += "</x" + QByteArray::number(i) + ">";
        names += "<y" + QByteArray::number(i) + ">z</y" + QByteArray::number(i) + ">";
    }
    EXPECT_EQ(HtmlTextInput(attributes + ">Story</p>"), "<p>Story</p>");
    EXPECT_EQ(HtmlToPlainText(QString::fromLatin1(attributes + ">Story</p>")), "Story");
    EXPECT_EQ(HtmlToPlainText(QString::fromLatin1(strays + "Story")), "Story");
    EXPECT_EQ(HtmlToPlainText(QString::fromLatin1(names + "</div>")), QString(3000, u'z'));
    // A quoted "<" or ">" in an attribute, and a script's text, are no tags.
    EXPECT_EQ(HtmlToPlainText("<p title=\"<b>\" alt='x>y'>One</p><script a=1>if (a<b) x = '<p c=d>';</script>Two"),
              "One\r\nTwo");
}
