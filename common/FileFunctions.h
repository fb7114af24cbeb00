#pragma once

#include <QString>

class QWidget;

// The general functions component's file object. Paths use "/". Failures come back as results.
class FileFunctions
{
public:
    static bool FileExists(const QString &path);
    static bool FolderExists(const QString &path);
    // Makes the folder and every folder above it; an existing folder counts as made. showError True
    // also reports a failure in a message box.
    static bool CreateFolder(const QString &path, bool showError = false);
    // Bytes; below 0 when the file is missing (or is a folder), 0 when empty.
    static double FileSize(const QString &path);
    // The extension without its dot; "" when the file name has none.
    static QString FileExtension(const QString &path);
    static QString FileNamePart(const QString &path);
    // The folder of a path without its final "/" ("/" for a file in the root), or with it when
    // withSeparator; "" when the path holds no folder.
    static QString FolderPart(const QString &path, bool withSeparator = false);
    // The file name without folder and extension.
    static QString BaseNamePart(const QString &path);
    static QString PathWithoutExtension(const QString &path);
    // The stand-ins of the system's special folders: 36 (the Windows folder), 26, 28, 35, 37 and 43
    // (application data, common files) are $QUENSOR_HOME (default ~/.local/share/quensor); 38 and 42
    // (program files) the running binary's folder; 5 documents; 16 desktop. "" for any other.
    static QString SpecialFolder(int folderId);

    // Moves a file or a folder; never replaces anything at the destination. 0 when done, otherwise an
    // error number (53 source missing, 58 destination exists, 70 permission denied, 76 path not found,
    // 75 any other failure). The progress title and flags are kept for the callers' sake: the move
    // shows no progress window.
    static qint32 MoveFile(const QString &source, const QString &destination, const QString &progressTitle = {},
                           int flags = 0, bool noConfirmation = true, QWidget *owner = nullptr);
    // Copies every file of sourceFolder into destinationFolder (made when missing), never replacing a
    // file already there: such a file is left as it is and skipped. With a progress title, a progress
    // window of that caption over owner names each file as it is copied. 0 when every file was copied or
    // skipped, otherwise the error number (as MoveFile's) of the first that could not be.
    static qint32 CopyFiles(const QString &sourceFolder, const QString &destinationFolder,
                            const QString &progressTitle = {}, QWidget *owner = nullptr);
    // Removes a file, or a folder with its contents (links are removed, never followed). 0 when done
    // (also when nothing was there), otherwise an error number as MoveFile's.
    static qint32 RemoveFile(const QString &path, const QString &progressTitle = {}, int flags = 0,
                             bool toRecycleBin = false);
};
