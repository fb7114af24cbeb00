// HTML to plain text (HtmlToPlainText) of a body of 1,000, 16,000 and 100,000 nested elements and of an
// ordinary story body of about 20 KB, beside the HTML reader's own parse of the same bytes with no work
// for its events. The time per level at each depth beside that at the smallest shows whether the
// conversion stays linear as the nesting grows (as the reader's own parse does).
//
// Then a table of hostile shapes, each at a count N and at 4N (the larger about a megabyte): the time at
// 4N beside that at N, which stays near 4 where the conversion is linear, and beside the reader's own
// parse of the same bytes.
//
// Every figure is the median of the passes.
//
//   bench_html [passes=5] [levels...]   (the depths to measure instead of 1,000, 16,000 and 100,000)
#include "bench/BenchFigures.h"
#include "common/HtmlToText.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using bench::medianMs;

QString nested(int levels)
{
    QString html = QStringLiteral("<html><body>");
    for (int i = 0; i < levels; ++i)
        html += QLatin1String("<div>");
    html += QLatin1String("The bottom of the story.");
    for (int i = 0; i < levels; ++i)
        html += QLatin1String("</div>");
    return html + QStringLiteral("</body></html>");
}

// Paragraphs of wire copy in the story font, as the capture program files them.
QString ordinaryBody()
{
    static const char *const sentences[] = {
        "The council approved the new bridge after a long debate in the chamber on Tuesday evening.",
        "Residents had objected to the plans for months, saying the traffic would &quot;ruin&quot; the square.",
        "The minister said work would begin in the spring &amp; end before the <b>winter</b> of next year.",
    };
    QString html = QStringLiteral("<html><body>");
    for (int i = 0; html.size() < 20 * 1024; ++i) {
        html += QStringLiteral("<p><font face=\"Arial\" size=\"3\">");
        for (int s = 0; s < 3; ++s)
            html += QLatin1String(sentences[(i + s) % 3]) + QLatin1Char(' ');
        html += QStringLiteral("</font></p>\r\n");
    }
    return html + QStringLiteral("</body></html>");
}

// One hostile shape of story body: count repeats of a piece of markup, numbered where the piece says %1.
struct Shape
{
    const char *name;
    const char *head;
    const char *piece;
    const char *tail;
    int count; // N, the smaller count measured
};

const Shape shapes[] = {
    {"attributes", "<p ", "a%1=\"v\" ", ">The story.</p>", 25000},
    {"stray end tags", "<p>", "</x%1>", "The story.", 25000},
    {"nested divs", "<body>", "<div>", "The story.", 50000},
    {"unclosed b", "<p>", "<b>a", "", 50000},
    {"unclosed distinct", "<p>", "<x%1>a", "", 25000},
    {"comment", "<p><!--", "xxxxxxxx", "-->The story.", 30000},
    {"comment unclosed", "<p><!--", "xxxxxxxx", "", 30000},
    {"many comments", "<p>", "<!--a-->b", "", 30000},
    {"attribute value", "<p title=\"", "xxxxxxxx", "\">The story.</p>", 30000},
    {"value unclosed", "<p title=\"", "xxxxxxxx", ">The story.</p>", 30000},
    {"known entities", "<p>", "&amp;&lt;", "", 25000},
    {"unknown entities", "<p>", "&x%1;", "", 25000},
    {"script", "<p><script>", "x</y>", "</script>The story.", 50000},
    {"style unclosed", "<p><style>", "x</y>", "", 50000},
    {"tables", "<p>", "<table><tr><td>a", "", 20000},
    {"paragraphs and lists", "<p>", "<p><li><dd>a", "", 20000},
    {"html and body", "<p>", "<html><body>a", "", 20000},
    {"bogus tags", "<p>", "<!x%1><?y%1>", "", 15000},
    {"control characters", "<p>", "a\x01&#2;", "", 50000},
    {"broken attributes", "<p>", "<p$l/=\". a=\">N", "", 20000},
};

QString shaped(const Shape &shape, int count)
{
    QString html = QLatin1String(shape.head);
    const QString piece = QLatin1String(shape.piece);
    const bool numbered = piece.contains(QLatin1String("%1"));
    for (int i = 0; i < count; ++i)
        html += numbered ? QString(piece).replace(QLatin1String("%1"), QString::number(i)) : piece;
    return html + QLatin1String(shape.tail);
}

// The reader alone: its parse of the bytes, every event dropped.
void readerParse(const QByteArray &utf8)
{
    htmlParserCtxtPtr context = htmlCreateMemoryParserCtxt(utf8.constData(), int(utf8.size()));
    std::memset(context->sax, 0, sizeof *context->sax);
    htmlCtxtUseOptions(context, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
    xmlSwitchEncoding(context, XML_CHAR_ENCODING_UTF8);
    htmlParseDocument(context);
    htmlFreeParserCtxt(context);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int passes = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    xmlInitParser();

    std::printf("%-16s %10s %12s %12s %8s %14s %14s\n", "body", "bytes", "to text ms", "reader ms", "ratio",
                "us per level", "per level x");
    double firstPerLevel = 0;
    std::vector<int> depths;
    for (int i = 2; i < argc; ++i)
        depths.push_back(std::max(1, QString::fromLocal8Bit(argv[i]).toInt()));
    if (depths.empty())
        depths = {1000, 16000, 100000};
    for (const int levels : depths) {
        const QString html = nested(levels);
        const QByteArray utf8 = html.toUtf8();
        qsizetype text = 0;
        const double convert = medianMs(passes, [&] { text = HtmlToPlainText(html).size(); });
        const double reader = medianMs(passes, [&] { readerParse(utf8); });
        const double perLevel = convert * 1000 / levels;
        if (firstPerLevel == 0)
            firstPerLevel = perLevel;
        std::printf("%-16s %10lld %12.2f %12.2f %8.2f %14.3f %14.2f   (%lld characters of text)\n",
                    qPrintable(QStringLiteral("%1 levels").arg(levels)), qlonglong(utf8.size()), convert, reader,
                    convert / reader, perLevel, perLevel / firstPerLevel, qlonglong(text));
    }
    const QString body = ordinaryBody();
    const QByteArray utf8 = body.toUtf8();
    qsizetype text = 0;
    const double convert = medianMs(passes * 20, [&] { text = HtmlToPlainText(body).size(); });
    const double reader = medianMs(passes * 20, [&] { readerParse(utf8); });
    std::printf("%-16s %10lld %12.3f %12.3f %8.2f   (%lld characters of text)\n", "ordinary body", qlonglong(utf8.size()),
                convert, reader, convert / reader, qlonglong(text));

    std::printf("\n%-22s %9s %9s %11s %11s %8s %12s %8s\n", "shape", "N", "bytes 4N", "text ms N", "text ms 4N",
                "4N / N", "reader ms 4N", "ratio");
    for (const Shape &shape : shapes) {
        double times[2] = {};
        double reader = 0;
        qsizetype bytes = 0;
        for (int k = 0; k < 2; ++k) {
            const QString html = shaped(shape, shape.count * (k == 0 ? 1 : 4));
            times[k] = medianMs(passes, [&] { HtmlToPlainText(html); });
            if (k == 1) {
                const QByteArray utf8 = html.toUtf8();
                bytes = utf8.size();
                reader = medianMs(passes, [&] { readerParse(utf8); });
            }
        }
        std::printf("%-22s %9d %9lld %11.2f %11.2f %8.2f %12.2f %8.2f\n", shape.name, shape.count, qlonglong(bytes),
                    times[0], times[1], times[1] / times[0], reader, times[1] / reader);
    }
    return 0;
}
