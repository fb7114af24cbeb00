/*
 * Keeps an ordered list of destination and source pairs and tells whether a named file matches one
 * of them. Contains looks for the exact pair before it examines the path, while Forget goes by the
 * destination alone.
 */
#include "capture/sources/DownloadRequestBook.h"

#include "common/FileFunctions.h"
#include "common/SystemFunctions.h"

#include <QDir>

DownloadRequestBook::DownloadRequestBook(qsizetype capacity)
    : m_capacity(qMax<qsizetype>(1, capacity))
{
}

void DownloadRequestBook::Note(const QString &destination, const QString &source)
{
    if (destination.isEmpty())
        return;
    // An earlier entry for this destination goes first, so that it is held once, with its latest
    // source, and counts as the newest when the loop below trims from the front.
    Forget(destination);
    m_destinations.append({destination, source});
    while (m_destinations.size() > m_capacity)
        m_destinations.removeFirst();
}

bool DownloadRequestBook::Contains(const QString &destination, const QString &source, const QString &tempFolder) const
{
    if (destination.isEmpty() || tempFolder.isEmpty() || !m_destinations.contains(std::pair(destination, source)))
        return false;
    const QString name = FileFunctions::FileNamePart(destination);
    return QDir::cleanPath(FileFunctions::FolderPart(destination)) == QDir::cleanPath(tempFolder)
           && name.startsWith(SystemFunctions::MachineName() + QLatin1Char('-')) && !name.contains(QLatin1String(".."));
}

void DownloadRequestBook::Forget(const QString &destination)
{
    m_destinations.removeIf([&](const auto &entry) { return entry.first == destination; });
}
