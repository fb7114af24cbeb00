/*
 * Tests a folder name against two lists, the exclude list first, so a name in both is rejected.
 */
#include "capture/config/FolderFilter.h"

namespace {

bool isListEntry(const QString &name, const QString &list)
{
    // With bars around both sides, "News" is found in "|Sport|News|" but not in "|Newsroom|".
    const QString bar = QStringLiteral("|");
    return (bar + list + bar).contains(bar + name + bar, Qt::CaseInsensitive);
}

} // namespace

bool FolderPassesLists(const QString &folderName, const QString &includeFolders, const QString &excludeFolders)
{
    if (folderName.isEmpty())
        return false;
    if (!excludeFolders.isEmpty() && isListEntry(folderName, excludeFolders))
        return false;
    if (!includeFolders.isEmpty() && !isListEntry(folderName, includeFolders))
        return false;
    return true;
}
