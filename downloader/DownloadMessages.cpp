#include "downloader/DownloadMessages.h"

#include "common/CommonHelpers.h"
#include "common/GeneralFunctions.h"
#include "common/ParameterText.h"
#include "common/TextFunctions.h"


#include <cmath>
#include <limits>

namespace {

// A story reference outside the signed 32-bit range names no story: it reads as absent (0).
qint32 storyReferenceOf(const QString &text)
{
    const double value = std::round(TextFunctions::LeadingNumber(text));
    if (value < double(std::numeric_limits<qint32>::min()) || value > double(std::numeric_limits<qint32>::max()))
        return 0;
    return qint32(value);
}

QString pairValue(const QString &text, const char *key)
{
    return GetParameterValue(text, QString::fromLatin1(key), QStringLiteral("="), false, QStringLiteral(" "));
}

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The extension of a path with its point ("" when the file name has none), and the path without it.
qsizetype extensionStart(const QString &path)
{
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
    if (withoutExtension(item.SourceFileName) == withoutExtension(item.LinkedSourceFileName))
        return QStringLiteral(" + .") + extensionOf(item.LinkedSourceFileName);
    return QStringLiteral(" + ") + fileNameOf(item.LinkedSourceFileName);
}

} // namespace

bool IsDownloadRequest(const QString &text)
{
    return text.section(QLatin1Char(' '), 0, 0).toUpper() == QLatin1String("GET");
}

DownloadItem ReadDownloadRequest(const QString &text, qint32 requester)
{
    DownloadItem item;
    item.Type = pairValue(text, "Type");
    item.Reference = pairValue(text, "Reference");
    item.StoryReference = storyReferenceOf(pairValue(text, "StoryReference"));
    item.SourceFileName = pairValue(text, "SourceFileName");
    item.DestinationFileName = pairValue(text, "DestinationFileName");
    item.LinkedSourceFileName = pairValue(text, "LinkedSourceFileName");
    item.LinkedDestinationFileName = pairValue(text, "LinkedDestinationFileName");
    item.Username = pairValue(text, "Username");
    item.Password = pairValue(text, "Password");
    item.PassiveMode = TextFunctions::LeadingNumber(pairValue(text, "PassiveMode")) != 0.0;
    item.RequesterWindow = requester;
    return item;
}

QString BuildDownloadResult(const DownloadItem &item, bool linkedFetched)
{
    using GF = GeneralFunctions;
    QString result = GF::AddParameter(QStringLiteral("GOT"), QStringLiteral("Type"), item.Type);
    result = GF::AddParameter(result, QStringLiteral("Reference"), item.Reference);
    if (item.StoryReference != 0)
        result = GF::AddParameter(result, QStringLiteral("StoryReference"), QString::number(item.StoryReference));
    result = GF::AddParameter(result, QStringLiteral("SourceFileSize"), QString::number(item.SourceFileSize));
    result = GF::AddParameter(result, QStringLiteral("SourceFileName"), item.SourceFileName);
    result = GF::AddParameter(result, QStringLiteral("DestinationFileName"), item.DestinationFileName);
    result = GF::AddParameter(result, QStringLiteral("SourceFileLastWriteTime"), item.SourceFileLastWriteTime);
    if (linkedFetched) {
        result = GF::AddParameter(result, QStringLiteral("LinkedSourceFileSize"),
                                  QString::number(item.LinkedSourceFileSize));
        result = GF::AddParameter(result, QStringLiteral("LinkedSourceFileName"), item.LinkedSourceFileName);
        result = GF::AddParameter(result, QStringLiteral("LinkedDestinationFileName"), item.LinkedDestinationFileName);
        result = GF::AddParameter(result, QStringLiteral("LinkedSourceFileLastWriteTime"),
                                  item.LinkedSourceFileLastWriteTime);
    }
    return result;
}

QString LastWriteTimeText(qint64 fileTime)
{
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
    if (item.Type == QLatin1String("FTPDELETE"))
        line.prepend(QStringLiteral("Del:"));
    return line;
}

QString CurrentDownloadCaption(const DownloadItem &item)
{
    return QLatin1Char(' ') + AddressForLog(item.SourceFileName) + linkedSuffix(item);
}

QString RequestTextForLog(const QString &text)
{
    // Left out as the request reader finds the pair, so no quoting in another value can hide it.
    return AddressForLog(WithoutParameterValue(text, QStringLiteral("Password")));
}
