/*
 * Builds the key=value text of one feed item and passes it to a window as counted copy-data.
 * SendRSSPost lets RSSItemMessage write the text, which runs the prose fields through CleanRSSText
 * and the addresses through their own escape, so no raw double quote stays in those values.
 * Nothing is kept between calls.
 */
#include "rssfetch/RSSPost.h"

#include "common/KeyValueText.h"
#include "rssfetch/Feedmole.h"
#include "shared/CopyDataMessage.h"

namespace {

// Touches the quote alone: decoding entities, as CleanRSSText does, could change where an address
// leads.
QString address(const QString &text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('"'), QStringLiteral("%22"));
}

} // namespace

QString CleanRSSText(const QString &text)
{
    QString clean = text;
    clean.replace(QChar(0x2018), QLatin1Char('\''));
    clean.replace(QChar(0x2019), QLatin1Char('\''));
    clean.replace(QChar(0x201C), QLatin1Char('"'));
    clean.replace(QChar(0x201D), QLatin1Char('"'));
    clean.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    clean.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    clean.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    clean.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // Must come last: the curly double quotes have become straight ones above and need the same
    // escape, so “Hi” ends as {0x22}Hi{0x22}.
    clean.replace(QLatin1Char('"'), QStringLiteral("{0x22}"));
    return clean;
}

QString RSSItemMessage(const RSSItem &item)
{
    KeyValueText message;
    message.Add("Reference", "2");
    message.Add("Success", item.Success);
    message.Add("CreateDate", item.CreateDate);
    message.Add("Title", CleanRSSText(item.Title));
    message.Add("Author", CleanRSSText(item.Author));
    message.Add("Body", CleanRSSText(item.Body));
    message.Add("Description", CleanRSSText(item.Description));
    message.Add("Hyperlink", address(item.Hyperlink));
    message.Add("URL", address(item.URL));
    message.Add("Images", address(item.Images));
    message.Add("Audio", address(item.Audio));
    if (!item.Undated.isEmpty())
        message.Add("Undated", item.Undated);
    return message.Text();
}

bool SendRSSPost(const RSSItem &item, const QString &destinationWindow)
{
    WriteProcessLog(QStringLiteral("Start SendRSSPost"), dbmNormal, qnIndent);
    const QString message = RSSItemMessage(item);
    WriteProcessLog(QStringLiteral("Sending data to window : ") + message, dbmNormal);
    bool numeric = false;
    // Read as decimal, so "0x1A2" is not numeric and counts as no handle.
    const qint32 window = destinationWindow.trimmed().toInt(&numeric);
    // No handle: nothing is looked up by an empty caption, the item goes nowhere.
    if (!numeric || window == 0) {
        WriteProcessLog(QStringLiteral("Error sending data to window - no destination window"), dbmNormal, qnOutdent);
        return false;
    }
    // The window is non-zero here, so the empty caption is not searched for; wParam 0 names no
    // window for an answer.
    SendCopyData(window, QString(), message, 0);
    WriteProcessLog(QStringLiteral("Finish SendRSSPost"), dbmNormal, qnOutdent);
    return true;
}
