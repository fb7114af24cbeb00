/*
 * Downloads a feed, turns its XML into items and sends them one by one to the receiving window.
 * DownloadRSSFeed fetches into the temporary file and hands the bytes to ReadRSSFeed, which
 * converts them to UTF-8, finds the channel and keeps the items newer than the last retrieval.
 * Sending is a repeated step: the first item goes out directly and the others through the caller's
 * scheduler, so the function can return with items still unsent. The address with its login is
 * used for the download alone; items and log lines carry the shown one.
 */
#include "rssfetch/RSSFeed.h"

#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/TextFunctions.h"
#include "common/XmlText.h"
#include "common/cStepScheduler.h"
#include "common/cWinINET.h"
#include "rssfetch/Feedmole.h"
#include "rssfetch/RSSDates.h"
#include "rssfetch/RSSPost.h"
#include "shared/FeedDates.h"
#include "shared/XML.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <pugixml.hpp>

#include <cmath>

namespace {

// The pause after each item message when the run asks for one, whatever its number says.
constexpr int kItemPauseMs = 250;

// All the text inside a node, CDATA sections included (a feed may nest elements without limit).
QString nodeText(const pugi::xml_node &node)
{
    const std::string text = gatherXmlText(node);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString childText(const pugi::xml_node &node, const char *name)
{
    return nodeText(node.child(name));
}

// A limit of 0 admits every size, a positive one admits sizes up to and including itself, and a
// negative one admits none.
bool passesLimit(double value, qint16 limit)
{
    return limit == 0 || (limit > 0 && value <= limit);
}

// The document as UTF-8: a feed that declares another encoding (ISO-8859-1, Windows-1252) is decoded
// first, since the XML reader knows only the Unicode forms by themselves.
QByteArray asUtf8(const QByteArray &document)
{
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    // The declaration stands at the very start and is plain ASCII, so a short stretch read as
    // Latin-1 is enough to find it.
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(document.left(200)));
    if (!match.hasMatch())
        return document;
    const QString encoding = match.captured(1).toLower();
    if (encoding.startsWith(QLatin1String("utf")))
        return document;
    QStringDecoder decoder(encoding.toLatin1().constData());
    if (!decoder.isValid())
        return document;
    const QString text = decoder.decode(document);
    // The converted text still declares its old encoding. That does no harm because ReadRSSFeed
    // tells the parser outright that the bytes are UTF-8. A document that does not decode cleanly
    // is passed on unchanged.
    return decoder.hasError() ? document : text.toUtf8();
}

// Asks only whether a date element is present, not whether it can be read.
bool hasOwnDate(const pugi::xml_node &node)
{
    return node.child("pubDate") || node.child("dc:date");
}

// The fallback serves only a node with neither element. A pubDate that neither parser can read
// gives an invalid date, even with a dc:date beside it, and ReadRSSFeed then leaves the item out.
QDateTime itemDate(const pugi::xml_node &node, const QDateTime &fallback)
{
    // Feeds write ISO 8601 dates in pubDate too; either form is read.
    if (const pugi::xml_node pubDate = node.child("pubDate")) {
        const QString text = nodeText(pubDate);
        const QDateTime date = ParseRSSDate(text);
        return date.isValid() ? date : ParseW3CDate(text);
    }
    if (const pugi::xml_node dcDate = node.child("dc:date"))
        return ParseW3CDate(nodeText(dcDate));
    return fallback;
}

RSSItem readItem(const pugi::xml_node &node, const QDateTime &date, const QString &defaultAuthor,
                 const FeedReadOptions &options)
{
    RSSItem item;
    item.Title = childText(node, "title");
    WriteProcessLog(QStringLiteral("Found item \"") + LoggedItemText(item.Title) + QLatin1Char('"'), dbmNormal);
    item.CreateDate = FeedDateText(date);
    item.Body = childText(node, "content:encoded");
    // The full content is preferred, and the description, often a mere summary, is used when it is
    // empty.
    if (item.Body.isEmpty())
        item.Body = childText(node, "description");
    item.Author = childText(node, "dc:creator");
    if (item.Author.trimmed().isEmpty())
        item.Author = childText(node, "author");
    if (item.Author.trimmed().isEmpty())
        item.Author = defaultAuthor;
    item.URL = options.ShownAddress;
    item.Success = QStringLiteral("-1");
    // The presence of a link element decides, not its text: the guid is used only when there is no
    // link at all.
    item.Hyperlink = node.child("link") ? childText(node, "link") : childText(node, "guid");

    for (const pugi::xml_node &thumbnail : node.children("media:thumbnail")) {
        const double width = TextFunctions::LeadingNumber(GetAttributeText(thumbnail, QStringLiteral("width")));
        // The height loses its fraction before the comparison but the width does not: with both
        // limits at 100, a height of 100.9 passes and a width of 100.9 fails.
        const double height = std::trunc(TextFunctions::LeadingNumber(GetAttributeText(thumbnail, QStringLiteral("height"))));
        if (!passesLimit(width, options.MaxImageWidth) || !passesLimit(height, options.MaxImageHeight))
            continue;
        const QString url = GetAttributeText(thumbnail, QStringLiteral("url"));
        WriteProcessLog(QStringLiteral("Found thumbnail:") + url + QStringLiteral(" (width ") + QString::number(width)
                            + QStringLiteral(",height ") + QString::number(height) + QLatin1Char(')'),
                        dbmNormal);
        // Each address is followed by the separator, the last one included, so two thumbnails give
        // "a|b|".
        if (!url.isEmpty())
            item.Images += url + QLatin1Char('|');
    }
    for (const pugi::xml_node &enclosure : node.children("enclosure")) {
        if (!GetAttributeText(enclosure, QStringLiteral("type")).toLower().contains(QLatin1String("audio")))
            continue;
        const QString url = GetAttributeText(enclosure, QStringLiteral("url"));
        // There is room for one audio address, so with several audio enclosures the last one that
        // has an address stays.
        if (!url.isEmpty())
            item.Audio = url;
    }
    return item;
}

} // namespace

QString CompletedFeedAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return trimmed;
    return QStringLiteral("http://") + trimmed;
}

// The document is taken by value because parsing in place overwrites its bytes. The tree points
// into that buffer, which must stay unchanged as long as nodes are read; the items hold their own
// decoded copies and may outlive it.
FeedReadResult ReadRSSFeed(QByteArray document, const FeedReadOptions &options)
{
    FeedReadResult result;
    pugi::xml_document xml;
    // Parsed in place: the feed's bytes are held once, beside the parsed tree.
    document = asUtf8(document);
    const pugi::xml_parse_result parsed =
        xml.load_buffer_inplace(document.data(), size_t(document.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        result.Error = QStringLiteral("Your XML Document failed to load due the following error.\r\nError #: ")
                       + QString::number(int(parsed.status)) + QStringLiteral(": ") + QString::fromUtf8(parsed.description())
                       + QStringLiteral("Position In File: ") + QString::number(parsed.offset);
        return result;
    }
    result.Loaded = true;
    // RSS 2.0 keeps its items in the channel; RSS 1.0 beside it.
    pugi::xml_node channel = xml.child("rss").child("channel");
    pugi::xml_node itemParent = channel;
    // Without an RSS 2.0 channel the items are sought directly under rdf:RDF. If that is missing
    // too, the nodes are null, the loop finds nothing and the result reports no items.
    if (!channel) {
        itemParent = xml.child("rdf:RDF");
        channel = itemParent.child("channel");
    }
    // Undated items take the channel's date, or the start time if the channel has none. A channel
    // date that is present but unreadable is invalid, and the undated items are then skipped.
    QDateTime channelDate = options.StartTime;
    QString defaultAuthor = options.ShownAddress;
    if (channel) {
        if (hasOwnDate(channel))
            channelDate = itemDate(channel, options.StartTime);
        if (channel.child("dc:creator"))
            defaultAuthor = childText(channel, "dc:creator");
    }
    for (const pugi::xml_node &node : itemParent.children("item")) {
        // Counted before the date test, so that the caller can tell an empty feed from one that
        // merely has nothing new.
        ++result.ItemCount;
        const QDateTime date = itemDate(node, channelDate);
        // An item without a date it can read is never newer than anything.
        if (!date.isValid() || (options.Since.isValid() && date <= options.Since))
            continue;
        result.Items.append(readItem(node, date, defaultAuthor, options));
        // Marks an item whose date was borrowed from the channel or the start time.
        if (!hasOwnDate(node))
            result.Items.last().Undated = QStringLiteral("-1");
    }
    if (result.ItemCount == 0)
        result.Error = QStringLiteral("Error parsing RSS items : no items to read");
    return result;
}

void DownloadRSSFeed(const FeedmoleRun &run, const QString &temporaryFile, cStepScheduler &steps)
{
    WriteProcessLog(QStringLiteral("Start downloading RSS Feed : ") + FeedAddressForLog(run.URL), dbmNormal, qnIndent);
    FeedReadOptions options;
    options.FeedAddress = CompletedFeedAddress(run.URL);
    options.ShownAddress = AddressForLog(options.FeedAddress);
    options.StartTime = QDateTime::currentDateTime();
    options.Since = ReadFeedDate(run.Since);
    options.MaxImageWidth = run.MaxImageWidth;
    options.MaxImageHeight = run.MaxImageHeight;

    cWinINET internet;
    // Has to be set before the download starts, as it is what caps the size.
    internet.SetDownloadLimit(FeedDownloadLimit());
    const int code = internet.DownloadFile(options.FeedAddress, temporaryFile);
    if (code != 0) {
        WriteProcessLog(QStringLiteral("Error downloading RSS Feed : ") + internet.GetUploadResultDescription(code)
                            + QLatin1Char(' ') + QString::number(code) + QLatin1Char(' ')
                            + internet.GetLastInternetResponse(),
                        dbmNormal, qnOutdent);
        // Nothing has been scheduled at this point, so the caller finds no pending step and ends
        // without entering the event loop.
        return;
    }
    WriteProcessLog(QStringLiteral("Parsing ") + temporaryFile, dbmNormal);
    QFile file(temporaryFile);
    // A file that cannot be opened gives an empty document, which the parser rejects, so this case
    // ends in the error branch below as well.
    QByteArray document = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    const FeedReadResult feed = ReadRSSFeed(std::move(document), options);
    if (!feed.Loaded || feed.ItemCount == 0) {
        WriteProcessLog(QStringLiteral("Error downloading RSS Feed : ") + feed.Error, dbmNormal, qnOutdent);
        return;
    }
    // One item a step; the pause after each is the step's delay, waited for in the program's event loop.
    const int pauseMs = TextFunctions::LeadingNumber(run.DelayMs) > 0 ? kItemPauseMs : 0;
    // The position is shared, because the direct first call and the scheduled steps must continue
    // one count. The rest is captured by value, as this function's locals are gone when the later
    // steps run.
    auto next = std::make_shared<qsizetype>(0);
    const auto sendNext = [feed, next, destination = run.DestinationWindow, shown = options.ShownAddress, pauseMs] {
        // With three items and no pause, the first two calls return true and the third sends,
        // writes the closing lines and returns false. With a pause the third returns true as well,
        // and a fourth call, after the last pause, closes. With no new items the first call closes
        // at once.
        if (*next < feed.Items.size()) {
            SendRSSPost(feed.Items.at((*next)++), destination);
            // Without a pause the last item ends the run at once.
            if (pauseMs > 0 || *next < feed.Items.size())
                return true;
        }
        if (feed.Items.size() < feed.ItemCount)
            WriteProcessLog(QStringLiteral("Parsed ") + QString::number(feed.Items.size())
                                + QStringLiteral(" items out of ") + QString::number(feed.ItemCount),
                            dbmNormal);
        WriteProcessLog(QStringLiteral("Finish downloading RSS Feed : ") + shown, dbmNormal, qnOutdent);
        return false;
    };
    // The first item is sent without waiting; when that already ends the run, nothing is
    // scheduled.
    if (sendNext())
        steps.repeat(sendNext, pauseMs);
}
