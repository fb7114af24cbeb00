#pragma once

#include <QString>

// The folder filter of folder scans, shared by the text and the audio settings. A name passes when it is
// not empty, is no entry of the exclude list and, when the include list is not empty, is an entry of it.
// Lists are separated by "|"; entries match whole, without regard to case.
bool FolderPassesLists(const QString &folderName, const QString &includeFolders, const QString &excludeFolders);
