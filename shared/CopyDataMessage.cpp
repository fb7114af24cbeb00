/*
 * Packs a text into a copy-data record for another window and unpacks a received one. Both senders
 * settle the window first, then encode through textBytes and differ only in data kind and
 * terminator. The readers choose by data kind and decode through textOf, which undoes textBytes by
 * looking for the UTF-8 mark. A change to one of these two therefore needs the same change in the
 * other.
 */
#include "shared/CopyDataMessage.h"

#include "platform/text/AnsiText.h"

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

// ANSI bytes when ANSI holds every character, else the mark and UTF-8. A text that itself begins with the
// mark's three ANSI characters goes as UTF-8 too, so a receiver never mistakes it for the mark.
QByteArray textBytes(const QString &text)
{
    QByteArray ansi = platform::toAnsi(text);
    if (ansi.startsWith(kUtf8Mark))
        return kUtf8Mark + text.toUtf8();
    // Relies on toAnsi giving one byte per QChar and '?' for what it cannot hold. A '?' that stood
    // in the text already is no loss, so "why?" stays ANSI.
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (ansi.at(index) == '?' && text.at(index) != QLatin1Char('?'))
            return kUtf8Mark + text.toUtf8();
    }
    return ansi;
}

QString textOf(const QByteArray &bytes)
{
    if (bytes.startsWith(kUtf8Mark))
        return QString::fromUtf8(bytes.sliced(kUtf8Mark.size()));
    return platform::fromAnsi(bytes);
}

// The bytes the record says it carries, never more than arrived.
QByteArray recordBytes(const CopyDataMessage &record)
{
    if (record.cbData <= 0)
        return {};
    return record.lpData.left(record.cbData);
}

QString terminatedText(const CopyDataMessage &record)
{
    // Decoded before the cut, so the mark is already gone and the NUL is looked for among
    // characters.
    QString text = textOf(recordBytes(record));
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

qint32 sendRecord(qint32 hWnd, const CopyDataMessage &record, qint32 wParam)
{
    return platform::sendCopyData(hWnd, record, wParam).result;
}

qint32 windowFor(qint32 hWnd, const QString &WindowCaption)
{
    return hWnd != 0 ? hWnd : platform::findWindow(WindowCaption);
}

} // namespace

qint32 SendCopyDataString(qint32 hWnd, const QString &WindowCaption, const QString &Text, qint32 wParam)
{
    const qint32 window = windowFor(hWnd, WindowCaption);
    if (window == 0)
        return 0;
    // The window found is handed on, so the caption is not searched a second time.
    if (Text.isEmpty())
        return SendCopyData(window, QString(), Text, wParam);
    CopyDataMessage record;
    record.dwData = kCopyDataTerminated;
    record.lpData = textBytes(Text);
    record.lpData.append('\0');
    // Counts the NUL and any mark: "abc" gives 4, "Ł" gives 3 + 2 + 1 = 6.
    record.cbData = static_cast<qint32>(record.lpData.size());
    return sendRecord(window, record, wParam);
}

qint32 SendCopyData(qint32 hWnd, const QString &WindowCaption, const QString &Text, qint32 wParam)
{
    const qint32 window = windowFor(hWnd, WindowCaption);
    if (window == 0)
        return 0;
    CopyDataMessage record;
    record.dwData = kCopyDataCounted;
    record.lpData = textBytes(Text);
    record.cbData = static_cast<qint32>(record.lpData.size());
    return sendRecord(window, record, wParam);
}

QString GetCopyDataString(const CopyDataMessage &lParam)
{
    if (lParam.cbData <= 0)
        return {};
    if (lParam.dwData == kCopyDataTerminated)
        return terminatedText(lParam);
    if (lParam.dwData == kCopyDataCounted)
        return textOf(recordBytes(lParam));
    return {};
}

QString ReadCopyDataString(const CopyDataMessage &lParam)
{
    // Kind 3 is decoded here and kind 4 by GetCopyDataString, with the same handling of a count of
    // 0 or less.
    if (lParam.dwData == kCopyDataTerminated)
        return lParam.cbData > 0 ? terminatedText(lParam) : QString();
    if (lParam.dwData == kCopyDataCounted)
        return GetCopyDataString(lParam);
    return {};
}
