/*
 * Turns request texts into list items, items into result texts, and both into the short forms
 * shown in the window and the log. DownloadMessage does the reading and writing of pairs, while
 * the functions here add the requester's window and clear fields that a request must not set. The
 * display texts pass the source through AddressForLog first and share linkedSuffix for the linked
 * file.
 */
#include "downloader/DownloadMessages.h"

#include "common/CommonHelpers.h"
#include "common/GeneralFunctions.h"
#include "common/ParameterText.h"
#include "common/TextFunctions.h"


#include <cmath>
#include <limits>

namespace {

QString fileNameOf(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the whole text is returned.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The extension of a path with its point ("" when the file name has none), and the path without it.
qsizetype extensionStart(const QString &path)
{
    // A point counts only after the last slash: in "/a.b/story" it is at 2 and the slash at 4, so
    // there is no extension. With neither present, both are -1 and the result is -1 too.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > path.lastIndexOf(QLatin1Char('/')) ? dot : -1;
}

QString withoutExtension(const QString &path)
{
    const qsizetype dot = extensionStart(path);
    return dot < 0 ? path : path.left(dot);
}

QString extensionOf(const QString &path)
{
    const qsizetype dot = extensionStart(path);
    return dot < 0 ? QString() : path.mid(dot + 1);
}

QString linkedSuffix(const DownloadItem &item)
{
    if (item.LinkedSourceFileName.isEmpty())
        return QString();
    // The folders are compared as well: "a/story.txt" with "a/story.wav" gives " + .wav", but with
    // "b/story.wav" it gives " + story.wav".
    if (withoutExtension(item.SourceFileName) == withoutExtension(item.LinkedSourceFileName))
        return QStringLiteral(" + .") + extensionOf(item.LinkedSourceFileName);
    return QStringLiteral(" + ") + fileNameOf(item.LinkedSourceFileName);
}

} // namespace

bool IsDownloadRequest(const QString &text)
{
    return DownloadMessage::IsRequest(text);
}

DownloadItem ReadDownloadRequest(const QString &text, qint32 requester)
{
    // Only the request's pairs: the result's fields are the runner's to fill.
    DownloadMessage request = DownloadMessage::Read(text);
    request.SourceFileSize = 0;
    request.SourceFileLastWriteTime.clear();
    request.LinkedSourceFileSize = 0;
    request.LinkedSourceFileLastWriteTime.clear();
    DownloadItem item{request};
    // The window comes from the caller's argument, not from the request's text.
    item.RequesterWindow = requester;
    return item;
}

QString BuildDownloadResult(const DownloadItem &item, bool linkedFetched)
{
    return item.ResultText(linkedFetched);
}

QString LastWriteTimeText(qint64 fileTime)
{
    // Each half is read as a signed number, so a low half of 2^31 or more comes out negative:
    // 8589934591 (0x1FFFFFFFF) gives "1$-1".
    const auto bits = static_cast<quint64>(fileTime);
    return QString::number(static_cast<qint32>(bits >> 32)) + QLatin1Char('$')
           + QString::number(static_cast<qint32>(bits & 0xFFFFFFFFu));
}

QString PendingLine(const DownloadItem &item)
{
    QString line = AddressForLog(item.SourceFileName);
    if (line.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        const qsizetype slash = line.indexOf(QLatin1Char('/'), 7);
        if (slash >= 0)
            line = line.left(7) + line.mid(7, slash - 7) + QStringLiteral("/.../") + fileNameOf(line);
    }
    line += linkedSuffix(item);
    // The prefix goes on last, since the address test above looks at the start of the line.
    if (item.Type == QLatin1String("FTPDELETE"))
        line.prepend(QStringLiteral("Del:"));
    return line;
}

QString CurrentDownloadCaption(const DownloadItem &item)
{
    // Unlike the pending line, the address is not shortened to host and file name.
    return QLatin1Char(' ') + AddressForLog(item.SourceFileName) + linkedSuffix(item);
}

QString RequestTextForLog(const QString &text)
{
    // Left out as the request reader finds the pair, so no quoting in another value can hide it.
    return AddressForLog(WithoutParameterValue(text, QStringLiteral("Password")));
}
