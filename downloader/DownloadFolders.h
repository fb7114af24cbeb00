#pragma once

#include <QString>
#include <QList>
#include <QStringList>

#include <utility>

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
    // A list given by the caller in place of the machine's.
    explicit DownloadFolders(const QStringList &folders);

    QStringList Folders() const { return m_folders; }

    // True when path names a file inside one of the folders or their sub-folders: it holds no control
    // character (NUL included), its folder exists, its file name is a plain name and the file, when it
    // exists, is a regular file and no link.
    // Links of the folders themselves are followed before the comparison.
    bool Contains(const QString &path) const;

    // An open folder, closed with the object.
    class Folder
    {
    public:
        explicit Folder(int descriptor = -1) : m_descriptor(descriptor) {}
        ~Folder();
        Folder(Folder &&other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
        Folder &operator=(Folder &&other) noexcept;
        Folder(const Folder &) = delete;
        Folder &operator=(const Folder &) = delete;
        bool isOpen() const { return m_descriptor >= 0; }
        int descriptor() const { return m_descriptor; }

    private:
        int m_descriptor;
    };

    // The folder that path (which Contains) lies in, opened for the files inside it to be made, replaced
    // and removed relative to it: reached from its download folder, which must still be the very folder
    // found when the list was read, one folder at a time without following a link, so that a folder
    // swapped for a link after the check is refused, not followed. Not open when it cannot be reached so.
    Folder OpenFolderOf(const QString &path) const;

    static const QString kSettingsKey;

private:
    struct Allowed
    {
        QString path;   // canonical
        quint64 device = 0;
        quint64 inode = 0;
    };
    void read(const QStringList &folders);

    QStringList m_folders;  // canonical, existing folders
    QList<Allowed> m_allowed;   // the same, with the identity each had when read
};
