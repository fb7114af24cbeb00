// Reads a batch of NewsML G2 items with cNewsML (one reader per item, as the capture sources do) and
// parses the same documents with pugixml alone and checks them with Expat alone (the well-formedness check
// that the reader runs before pugixml builds its tree), and prints the rates. Then reads one newsMessage of
// many items (5,000 by default, each with ten pictures) and one of half as many, beside pugixml's parse
// of the same documents, so that a time per item that grows with the item count shows.
//
// Every figure is the median of the passes.
//
//   bench_newsml [items=2000] [passes=3] [messageItems=5000] [--log]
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

#include "capture/config/XmlWellFormed.h"
#include "capture/config/cNewsML.h"
#include "capture/config/cNewsMLItem.h"
#include "common/GeneralFunctions.h"

namespace {

// Builds a message with one item, whose text, guid and file names vary with n. The urgency runs
// through 1 to 8: n = 9 gives 1 + 9 % 8 = 2.
QString g2Document(int n)
{
    QString paragraphs;
    for (int p = 0; p < 8; ++p)
        paragraphs += QStringLiteral("<p>Paragraph %1 of story %2: the council met on Tuesday and agreed the budget "
                                     "for the coming year after a long debate.</p>")
                          .arg(p + 1)
                          .arg(n);
    // Each arg call fills the lowest-numbered marker left, wherever it occurs, so the calls must
    // stay in the order number, urgency, paragraphs. The paragraphs go in last, so nothing in
    // their text can be taken for a marker.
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

// One newsMessage of count items, each with its own title, body and ten pictures.
QByteArray g2Message(int count)
{
    // Built as bytes from the start, since pugixml is given bytes; main makes the QString for the
    // reader from them. Item 3 gets the pictures Pics/3-0.jpg to Pics/3-9.jpg, and main checks for
    // exactly ten, so the two numbers must change together.
    QByteArray items;
    for (int n = 0; n < count; ++n) {
        QByteArray pictures;
        for (int p = 0; p < 10; ++p)
            pictures += "<remoteContent rendition=\"rnd:highRes\" contenttype=\"image/jpeg\" href=\"Pics/"
                        + QByteArray::number(n) + "-" + QByteArray::number(p) + ".jpg\"/>";
        items += "<newsItem standard=\"NewsML-G2\" guid=\"urn:newsml:example.com:" + QByteArray::number(n)
                 + "\"><itemMeta><itemClass qcode=\"ninat:text\"/><provider qcode=\"nprov:EXAMPLE\"/>"
                   "<versionCreated>2024-03-05T14:30:00Z</versionCreated><title>Story "
                 + QByteArray::number(n)
                 + "</title></itemMeta><contentMeta><urgency>4</urgency></contentMeta><contentSet>"
                   "<inlineXML><nitf><body><body.content><p>First paragraph.</p><p>Second paragraph.</p>"
                   "</body.content></body></nitf></inlineXML>"
                 + pictures + "</contentSet></newsItem>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<newsMessage xmlns=\"http://iptc.org/std/nar/2006-10-01/\">"
           "<header><sent>2024-03-05T14:30:00Z</sent></header><itemSet>\n"
           + items + "</itemSet></newsMessage>\n";
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes its list by value, so sorting leaves the caller's order alone. An even count gives the
// upper middle value (1, 2, 3, 4 gives 3). The list must not be empty, which main ensures by
// running at least one pass.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int items = 2000;
    int passes = 3;
    int messageItems = 5000;
    bool log = false;
    // Counts only the arguments other than --log, so the switch can stand anywhere: "200 --log 5"
    // sets items to 200 and passes to 5. The increment happens in the first comparison, which is
    // why the second argument is tested as position 2.
    int position = 0;
    for (const QString &argument : app.arguments().mid(1)) {
        if (argument == QLatin1String("--log"))
            log = true;
        else if (position++ == 0)
            items = qMax(1, argument.toInt());
        else if (position == 2)
            passes = qMax(1, argument.toInt());
        else
            messageItems = qMax(2, argument.toInt());
    }
    // Set before any reader runs, so that both the batch and the large messages are timed at the
    // same log level.
    GeneralFunctions::SetDebugLevel(log ? 5 : 0);

    // Both forms of each document are made before the clock starts: the reader takes the QString,
    // the two parsers take the UTF-8 bytes. Building the texts therefore counts in none of the
    // times.
    std::vector<QString> texts;
    std::vector<QByteArray> bytes;
    qint64 totalBytes = 0;
    for (int n = 0; n < items; ++n) {
        texts.push_back(g2Document(n));
        bytes.push_back(texts.back().toUtf8());
        totalBytes += bytes.back().size();
    }

    std::vector<double> pugiTimes;
    std::vector<double> expatTimes;
    std::vector<double> readerTimes;
    int read = 0;
    for (int pass = 0; pass < passes; ++pass) {
        auto start = std::chrono::steady_clock::now();
        int parsed = 0;
        for (const QByteArray &document : bytes) {
            // Created inside the loop, so building and freeing the tree are both part of the parse
            // time. load_buffer works on a copy of its own, which leaves the bytes intact for the
            // next pass.
            pugi::xml_document parsedDocument;
            if (parsedDocument.load_buffer(document.constData(), size_t(document.size())))
                ++parsed;
        }
        pugiTimes.push_back(secondsSince(start));

        start = std::chrono::steady_clock::now();
        int checked = 0;
        // A result that tests true counts as a failed check, so checked ends up as the number of
        // documents that passed.
        for (const QByteArray &document : bytes)
            checked += xmlwellformed::check(document) ? 0 : 1;
        expatTimes.push_back(secondsSince(start));

        start = std::chrono::steady_clock::now();
        read = 0;
        for (const QString &document : texts) {
            // A new reader for each document puts its construction and destruction in the time as
            // well. Each document holds one item, so the counts must add up to items.
            cNewsML reader;
            if (reader.LoadFromXML(document))
                read += reader.NewsItemCount;
        }
        readerTimes.push_back(secondsSince(start));
        // A document that failed early would make its step look fast, so a shortfall in any of the
        // three counts ends the run before a rate is printed.
        if (parsed != items || checked != items || read != items) {
            std::fprintf(stderr, "pass %d: parsed %d, checked %d, read %d of %d documents\n", pass + 1, parsed,
                         checked, read, items);
            return 1;
        }
    }

    // These three hold medians, not the fastest pass, in seconds for the whole batch.
    const double bestPugi = median(pugiTimes);
    const double bestExpat = median(expatTimes);
    const double bestReader = median(readerTimes);
    std::printf("%d G2 items of %.1f KB on average, median of %d passes%s\n", items,
                double(totalBytes) / items / 1024.0, passes, log ? ", debug log on" : "");
    std::printf("  pugixml parse only : %10.0f items/s  (%.1f MB/s)\n", items / bestPugi,
                double(totalBytes) / bestPugi / 1e6);
    std::printf("  cNewsML read       : %10.0f items/s  (%.1f MB/s)\n", items / bestReader,
                double(totalBytes) / bestReader / 1e6);
    std::printf("  Expat check only   : %10.0f items/s  (%.1f MB/s)\n", items / bestExpat,
                double(totalBytes) / bestExpat / 1e6);
    // Time of the parser over time of the reader, so a smaller figure means a slower reader. With
    // 0.1 s for pugixml, 0.1 s for Expat and 0.4 s for the reader it prints 0.25, and 0.50 in the
    // brackets; 1.00 there would mean no cost beyond the two parsers.
    std::printf("  reader / parser    : %10.2f   (reader / both parsers it runs: %.2f)\n", bestPugi / bestReader,
                (bestPugi + bestExpat) / bestReader);

    std::printf("one newsMessage of many items with ten pictures each, median of %d passes\n", passes);
    // Seconds per item for the half-size message first, then for the full one; the last line
    // compares the two.
    double perItem[2] = {0, 0};
    for (int size = 0; size < 2; ++size) {
        // The default gives 2500 and then 5000 items. messageItems is at least 2, so the half is
        // never 0 and the divisions by count hold.
        const int count = size == 0 ? messageItems / 2 : messageItems;
        const QByteArray message = g2Message(count);
        const QString text = QString::fromUtf8(message);
        std::vector<double> parseTimes;
        std::vector<double> readTimes;
        for (int pass = 0; pass < passes; ++pass) {
            auto start = std::chrono::steady_clock::now();
            // Unlike in the batch above, the tree and the reader both live until the end of the
            // pass, so freeing them falls outside both times.
            pugi::xml_document parsedDocument;
            const bool parsed = parsedDocument.load_buffer(message.constData(), size_t(message.size()));
            parseTimes.push_back(secondsSince(start));
            start = std::chrono::steady_clock::now();
            cNewsML reader;
            const bool read = reader.LoadFromXML(text);
            readTimes.push_back(secondsSince(start));
            // The order of the tests matters: the item numbered count is asked for only once the
            // reader is known to hold that many. Its ten pictures show that the message was read
            // through to its last item.
            if (!parsed || !read || reader.NewsItemCount != count || reader.newsItem(count)->ImageFileCount != 10) {
                std::fprintf(stderr, "message of %d items: parsed %d, read %d, %d items\n", count, parsed, read,
                             reader.NewsItemCount);
                return 1;
            }
        }
        const double bestParse = median(parseTimes);
        const double bestRead = median(readTimes);
        // Divided by the item count of its own message, so a reader whose work is linear gives
        // about the same value at both sizes.
        perItem[size] = bestRead / count;
        std::printf("  %5d items (%.1f MB): pugixml parse %10.0f items/s, cNewsML read %10.0f items/s"
                    " (%.1f us per item)\n",
                    count, double(message.size()) / 1e6, count / bestParse, count / bestRead, perItem[size] * 1e6);
    }
    // About 1 means that the time per item stays level. If doubling the items made the whole read
    // take four times as long, this would print 2.00.
    std::printf("  time per item, %d items / %d items: %.2f\n", messageItems, messageItems / 2,
                perItem[0] > 0 ? perItem[1] / perItem[0] : 0.0);
    return 0;
}
