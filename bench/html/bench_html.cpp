// HTML to plain text (HtmlToPlainText) of a body of 1,000, 16,000 and 100,000 nested elements and of an
// ordinary story body of about 20 KB, beside the HTML reader's own parse of the same bytes with no work
// for its events. The time per level at each depth beside that at the smallest shows whether the
// conversion stays linear as the nesting grows (as the reader's own parse does).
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
    return 0;
}
