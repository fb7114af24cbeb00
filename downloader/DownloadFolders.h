#pragma once

#include <QString>
#include <QStringList>

// The folders that the web downloader writes into and deletes from. A requester names its destination
// files itself, so without this list any program of the user could have the downloader overwrite or
// delete any of the user's files.
//
// The list is the machine value "SOFTWARE\Quensor\Utils\Pagewick4" DownloadFolders (one folder a line);
// without that value it is the Temp folder of every news database known to this machine.
class DownloadFolders
{
public:
    // Reads the configured list (or the default) now.
    DownloadFolders();
    // A list of one's own (a test's).
    explicit DownloadFolders(const QStringList &folders);

    QStringList Folders() const { return m_folders; }

    // True when path names a file inside one of the folders or their sub-folders: it holds no control
    // character (NUL included), its folder exists, its file name is a plain name and the file, when it
    // exists, is a regular file and no link.
    // Links of the folders themselves are followed before the comparison.
    bool Contains(const QString &path) const;

    static const QString kSettingsKey;

private:
    QStringList m_folders;  // canonical, existing folders
};
