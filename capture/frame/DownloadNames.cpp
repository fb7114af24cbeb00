/*
 * Filters the extension of a remote name and makes unique local names that carry the machine's
 * name. localDownloadName does not filter the extension it is given, so one from a remote name has
 * to pass through safeDownloadExtension first.
 */
#include "capture/frame/DownloadNames.h"

#include "common/CommonHelpers.h"
#include "common/FileFunctions.h"
#include "common/SystemFunctions.h"

#include <QFile>

namespace {

constexpr int kLongestExtension = 8;

} // namespace

QString safeDownloadExtension(const QString &remoteName)
{
    // An extension of "jpg?w=200" becomes "jpg" before its length is checked.
    const QString extension = FileFunctions::FileExtension(remoteName).section(QLatin1Char('?'), 0, 0);
    if (extension.isEmpty() || extension.size() > kLongestExtension)
        return {};
    // isLetterOrNumber alone would accept letters and digits of other scripts, hence the ASCII
    // limit. One unfit character drops the whole extension.
    for (const QChar c : extension)
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return {};
    return extension;
}

QString localDownloadName(const QString &tempFolder, const QString &extension)
{
    FileFunctions::CreateFolder(tempFolder);
    const QString unique = GetTempFile(tempFolder, extension);
    if (unique.isEmpty())
        return {};
    // The reserved name only makes the download's name unique; the downloader writes the prefixed one.
    QFile::remove(unique);
    QString name = FileFunctions::FileNamePart(unique);
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return FileFunctions::FolderPart(unique) + QLatin1Char('/') + SystemFunctions::MachineName() + QLatin1Char('-')
           + name;
}
