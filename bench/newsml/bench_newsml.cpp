// Reads a batch of NewsML G2 items with cNewsML (one reader per item, as the capture sources do) and
// parses the same documents with pugixml alone, and prints both rates.
//
//   bench_newsml [items=2000] [passes=5] [--log]
//
// --log keeps the debug log at its normal level; by default it is off, so that the figure is the reading.
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <pugixml.hpp>

#include "capture/config/cNewsML.h"
#include "common/GeneralFunctions.h"

namespace {

QString g2Document(int n)
{
    QString paragraphs;
    for (int p = 0; p < 8; ++p)
        paragraphs += QStringLiteral("<p>Paragraph %1 of story %2: the council met on Tuesday and agreed the budget "
                                     "for the coming year after a long debate.</p>")
                          .arg(p + 1)
                          .arg(n);
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<newsMessage xmlns=\"http://iptc.org/std/nar/2006-10-01/\">\n"
               " <header><sent>2024-03-05T14:30:00Z</sent><priority>4</priority></header>\n"
               " <itemSet>\n"
               "  <newsItem standard=\"NewsML-G2\" guid=\"urn:newsml:example.com:20240305:%1\" version=\"1\">\n"
               "   <itemMeta><itemClass qcode=\"ninat:text\"/><provider qcode=\"nprov:EXAMPLE\"/>\n"
               "    <versionCreated>2024-03-05T14:30:00+01:00</versionCreated><pubStatus qcode=\"stat:usable\"/>\n"
               "    <title>Council agrees budget %1</title></itemMeta>\n"
               "   <contentMeta><urgency>%2</urgency><headline>Council agrees budget</headline>\n"
               "    <subject qcode=\"medtop:11000000\"><name>Politics</name></subject></contentMeta>\n"
               "   <contentSet>\n"
               "    <inlineXML contenttype=\"application/nitf+xml\"><nitf xmlns=\"http://iptc.org/std/NITF/2006-10-18/\">"
               "<body><body.head><byline><byttl>Jo Reporter</byttl></byline></body.head>"
               "<body.content>%3</body.content></body></nitf></inlineXML>\n"
               "    <remoteContent rendition=\"rnd:highRes\" contenttype=\"image/jpeg\" href=\"Pics/%1.jpg\"/>\n"
               "    <remoteContent rendition=\"rnd:thumb\" contenttype=\"image/jpeg\" href=\"Pics/%1-t.jpg\"/>\n"
               "    <remoteContent format=\"fmt:mp3\" href=\"Audio/%1.mp3\"/>\n"
               "   </contentSet>\n"
               "  </newsItem>\n"
               " </itemSet>\n"
               "</newsMessage>\n")
        .arg(n)
        .arg(1 + n % 8)
        .arg(paragraphs);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int items = 2000;
    int passes = 5;
    bool log = false;
    int position = 0;
    for (const QString &argument : app.arguments().mid(1)) {
        if (argument == QLatin1String("--log"))
            log = true;
        else if (position++ == 0)
            items = qMax(1, argument.toInt());
        else
            passes = qMax(1, argument.toInt());
    }
    GeneralFunctions::SetDebugLevel(log ? 5 : 0);

    std::vector<QString> texts;
    std::vector<QByteArray> bytes;
    qint64 totalBytes = 0;
    for (int n = 0; n < items; ++n) {
        texts.push_back(g2Document(n));
        bytes.push_back(texts.back().toUtf8());
        totalBytes += bytes.back().size();
    }

    double bestPugi = 1e300;
    double bestReader = 1e300;
    int read = 0;
    for (int pass = 0; pass < passes; ++pass) {
        auto start = std::chrono::steady_clock::now();
        int parsed = 0;
        for (const QByteArray &document : bytes) {
            pugi::xml_document parsedDocument;
            if (parsedDocument.load_buffer(document.constData(), size_t(document.size())))
                ++parsed;
        }
        bestPugi = std::min(bestPugi, secondsSince(start));

        start = std::chrono::steady_clock::now();
        read = 0;
        for (const QString &document : texts) {
            cNewsML reader;
            if (reader.LoadFromXML(document))
                read += reader.NewsItemCount;
        }
        bestReader = std::min(bestReader, secondsSince(start));
        if (parsed != items || read != items) {
            std::fprintf(stderr, "pass %d: parsed %d, read %d of %d documents\n", pass + 1, parsed, read, items);
            return 1;
        }
    }

    std::printf("%d G2 items of %.1f KB on average, best of %d passes%s\n", items,
                double(totalBytes) / items / 1024.0, passes, log ? ", debug log on" : "");
    std::printf("  pugixml parse only : %10.0f items/s  (%.1f MB/s)\n", items / bestPugi,
                double(totalBytes) / bestPugi / 1e6);
    std::printf("  cNewsML read       : %10.0f items/s  (%.1f MB/s)\n", items / bestReader,
                double(totalBytes) / bestReader / 1e6);
    std::printf("  reader / parser    : %10.2f\n", bestPugi / bestReader);
    return 0;
}
