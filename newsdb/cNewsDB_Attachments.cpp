// The attached files of a story: copies named "<reference>-<name>" in the database's StoryFiles folder,
// listed in order in StoryAttachments.

#include "newsdb/cNewsDB.h"

#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "newsmodel/BareFileName.h"
#include "newsmodel/cNewsStory.h"
#include "platform/sql/DbConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The dash closes the number, so that story 5 does not claim the files of story 57: "57-clip.jpg"
// starts with "5" but not with "5-". Copying, recognising and naming attachments all take the
// prefix from here and must keep agreeing on it.
QString referencePrefix(qint32 reference)
{
    return QString::number(reference) + QLatin1Char('-');
}

// The attachment name of an attachment file: its file name without the story's "<reference>-".
QString attachmentName(const QString &path, qint32 reference)
{
    // At most one prefix is taken off: for story 12, "12-12-plan.pdf" gives "12-plan.pdf". A name
    // without the prefix comes back whole, so MoveStoryAttachment can also be given a bare name
    // such as "plan.pdf".
    QString name = FileFunctions::FileNamePart(path);
    if (name.startsWith(referencePrefix(reference)))
        name.remove(0, referencePrefix(reference).size());
    return name;
}

// Brings a folder to one spelling, so that isStoryFile can compare two folders as plain text.
QString cleanFolder(const QString &folder)
{
    const QFileInfo info(folder);
    // canonicalFilePath resolves links and "..", but gives an empty string for a path that does
    // not exist. The fallback then only tidies the absolute path and follows no links.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The file's bytes on disk: the item it came from (a mail on its server) may leave once its row is in.
bool syncedToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // A failed open leaves fd at -1, which skips both fsync and close and gives false. The result
    // is taken before the descriptor is closed.
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return synced;
}

} // namespace

// Decides whether RemoveAttachmentFromStory may delete a path. It looks at the path and its name,
// not at the rows in StoryAttachments.
bool cNewsDB::isStoryFile(const QString &path, qint32 reference) const
{
    const QFileInfo info(path);
    // An unsaved story, an unset story files folder and a directory are refused before any
    // comparison. Without the folder test, an empty setting would be resolved as some path and
    // compared as if it were the real folder.
    if (reference <= 0 || m_context.StoryFilesFolder().isEmpty() || info.isDir())
        return false;
    // The file must lie directly in the folder, not in a subfolder, and something must follow the
    // prefix: for story 12, "12-a.jpg" passes, while "12-" and "112-a.jpg" do not.
    return cleanFolder(info.absolutePath()) == cleanFolder(m_context.StoryFilesFolder())
        && info.fileName().startsWith(referencePrefix(reference)) && info.fileName().size() > referencePrefix(reference).size();
}

// The empty name makes the longer overload take the name from the source file. The name it finally
// stores is not handed back here.
bool cNewsDB::AddAttachmentToStory(cNewsStory *clsStory, const QString &SourceFilename)
{
    QString name;
    return AddAttachmentToStory(clsStory, SourceFilename, name);
}

// Copies the file first and writes the row second, so that a stored row has a finished copy behind
// it. strAttachFilename goes in as the wanted name and comes out as the bare name used, without
// the story prefix; it may have changed even when the result is false.
bool cNewsDB::AddAttachmentToStory(cNewsStory *clsStory, const QString &SourceFilename, QString &strAttachFilename)
{
    // An unsaved story has no number to name its files by: its rows would belong to no story.
    if (!m_context.connection || !m_context.connection->isOpen() || !clsStory || clsStory->Reference() <= 0)
        return false;
    if (FileFunctions::FileSize(SourceFilename) == 0)
        return false;
    // From here on each return has to write a line with qnOutdent, to pair with this qnIndent.
    WriteDebugLog(QStringLiteral("Start AddAttachmentToStory"), dbmNormal, qnIndent);
    if (strAttachFilename.isEmpty())
        strAttachFilename = FileFunctions::FileNamePart(SourceFilename);
    // The name joins the folder: whatever it came with, it stays a bare file name inside it.
    strAttachFilename = BareFileName(strAttachFilename);

    // Attachments count from 1. Case is ignored because "Photo.JPG" and "photo.jpg" would be one
    // file on a case-insensitive file system. This check must come before the copy, which removes
    // whatever file already has the target name.
    for (qint16 index = 1; index <= clsStory->NumberAttachments(); ++index) {
        if (clsStory->AttachmentFileName(index).compare(strAttachFilename, Qt::CaseInsensitive) == 0) {
            WriteDebugLog(QStringLiteral("Finish AddAttachmentToStory - already exists"), dbmNormal, qnOutdent);
            return false;
        }
    }

    const qint32 reference = clsStory->Reference();
    const QString target = m_context.StoryFilesFolder() + QLatin1Char('/') + referencePrefix(reference) + strAttachFilename;
    // Doubles as the result of the copy: while it stays empty, no step has failed.
    QString copyError;
    if (!QFileInfo(SourceFilename).isFile())
        copyError = QStringLiteral("The source file is missing Error No:") + QString::number(errFileNotFound);
    else if (QFileInfo(target).isDir())
        copyError = QStringLiteral("The attachment name is a folder Error No:") + QString::number(errPathFileAccess);
    else {
        // QFile::copy does not overwrite, so a leftover file under this name would make it fail.
        // The name is not in the story's list at this point, as the loop above has shown.
        QFile::remove(target);
        QFile source(SourceFilename);
        if (!source.copy(target))
            copyError = source.errorString() + QStringLiteral(" Error No:") + QString::number(int(source.error()));
        else if (!syncedToDisk(target))
            copyError = QStringLiteral("The attachment could not be synced to disk Error No:") + QString::number(errPathFileAccess);
    }
    if (!copyError.isEmpty()) {
        WriteDebugLog(QStringLiteral("Error copying attachment (") + SourceFilename + QStringLiteral(") : ") + copyError,
                      dbmNormal);
        WriteDebugLog(QStringLiteral("Finish AddAttachmentToStory"), dbmNormal, qnOutdent);
        return false;
    }

    // Finding the next position and inserting the row run as one unit; if either fails, the lambda
    // returns false and the copy is removed below.
    const bool stored = m_context.connection->runAtomically([&] {
        auto rs = m_context.connection->query(
            QStringLiteral("SELECT MAX([Position]) FROM [StoryAttachments] WHERE [StoryReference] = ?"), {reference});
        if (!rs)
            return false;
        // MAX without GROUP BY gives one row even for a story with no attachments, and its NULL
        // reads as 0, so the first attachment gets position 1. With positions 1 to 3 in use the
        // next one gets 4.
        const qint64 position = rs->eof() ? 1 : rs->value(0).toLongLong() + 1;
        rs->close();
        return m_context.connection
            ->execute(QStringLiteral("INSERT INTO [StoryAttachments] ([StoryReference], [Position], [ImageFilename]) "
                                     "VALUES (?,?,?)"),
                      {reference, position, strAttachFilename})
            .has_value();
    });
    if (!stored) {
        // No row names the copy: it must not stay behind as a file of nobody's.
        QFile::remove(target);
        WriteDebugLog(QStringLiteral("Error storing attachment (") + SourceFilename + QStringLiteral(") : ")
                          + m_context.connection->lastError().description,
                      dbmNormal);
        WriteDebugLog(QStringLiteral("Finish AddAttachmentToStory"), dbmNormal, qnOutdent);
        return false;
    }
    // The story object learns the name only once the row is stored. The duplicate check of a later
    // call reads this list.
    clsStory->AddAttachmentName(strAttachFilename);
    WriteDebugLog(QStringLiteral("Finish AddAttachmentToStory"), dbmNormal, qnOutdent);
    return true;
}

// Takes the path of the copy in the story files folder, not the bare attachment name. True means
// that both the delete statement and the removal of the file succeeded.
bool cNewsDB::RemoveAttachmentFromStory(cNewsStory *clsStory, const QString &Filename)
{
    if (!clsStory || !m_context.connection || !m_context.connection->isOpen() || FileFunctions::FileSize(Filename) == 0)
        return false;
    const qint32 reference = clsStory->Reference();
    WriteDebugLog(QStringLiteral("Start RemoveAttachmentFromStory : ") + Filename, dbmNormal, qnIndent);
    // Only a file of this story in the story files folder is ever deleted.
    if (!isStoryFile(Filename, reference)) {
        WriteDebugLog(QStringLiteral("Finish RemoveAttachmentFromStory - not an attachment file of this story"),
                      dbmNormal, qnOutdent);
        return false;
    }
    const QString name = attachmentName(Filename, reference);
    // The row goes before the file: if the statement fails, the file is still there for the row to
    // name. The result is tested only for success, not for the number of rows, so a file without a
    // row is removed too.
    if (!m_context.connection->execute(
            QStringLiteral("DELETE FROM [StoryAttachments] WHERE [StoryReference] = ? AND [ImageFilename] = ?"),
            {reference, name})) {
        WriteDebugLog(QStringLiteral("Error removing attachment row : ") + m_context.connection->lastError().description,
                      dbmNormal);
        WriteDebugLog(QStringLiteral("Finish RemoveAttachmentFromStory"), dbmNormal, qnOutdent);
        return false;
    }
    // RemoveFile reports success as 0. The row is already gone here, so a false result from this
    // step means that only the file remained.
    const bool deleted =
        FileFunctions::RemoveFile(Filename, QStringLiteral("Removing attachment '") + Filename + QLatin1Char('\''), 0,
                                  false)
        == 0;
    if (!deleted)
        WriteDebugLog(QStringLiteral("Error deleting file"), dbmNormal);
    WriteDebugLog(QStringLiteral("Finish RemoveAttachmentFromStory"), dbmNormal, qnOutdent);
    return deleted;
}

// Swaps the attachment with its neighbour in the list. Only positions in the database change; the
// files keep their names.
bool cNewsDB::MoveStoryAttachment(cNewsStory *clsStory, const QString &Filename, bool MoveUp)
{
    if (!clsStory || clsStory->Reference() <= 0 || !m_context.connection || !m_context.connection->isOpen() || Filename.isEmpty())
        return false;
    const qint32 reference = clsStory->Reference();
    WriteDebugLog(QStringLiteral("Start MoveStoryAttachment"), dbmNormal, qnIndent);
    WriteDebugLog(QStringLiteral("Story : '") + LoggedItemText(clsStory->Title()) + QLatin1Char('\''), dbmNormal);

    const QString name = attachmentName(Filename, reference);
    auto row = m_context.connection->query(QStringLiteral("SELECT [Reference],[Position] FROM [StoryAttachments] "
                                                  "WHERE [StoryReference] = ? AND [ImageFilename] = ?"),
                                   {reference, name});
    if (!row || row->eof()) {
        WriteDebugLog(QStringLiteral("Finish MoveStoryAttachment - attachment (") + Filename
                          + QStringLiteral(") not found in database"),
                      dbmNormal, qnOutdent);
        return false;
    }
    const qint16 position = qint16(row->value(QStringLiteral("Position")).toInt());
    // The row's own key, so that the first update below parks exactly this row.
    const qint32 key = row->value(QStringLiteral("Reference")).toInt();
    row->close();

    auto limit = m_context.connection->query((MoveUp ? QStringLiteral("SELECT MIN([Position]) AS limitpos ")
                                             : QStringLiteral("SELECT MAX([Position]) AS limitpos "))
                                         + QStringLiteral(" FROM [StoryAttachments] WHERE [StoryReference] = ?"),
                                     {reference});
    // Moving up compares with the lowest position, moving down with the highest. With positions 1
    // to 3, moving 1 up or 3 down stops here and returns false.
    if (!limit || limit->eof() || limit->value(0).toInt() == position) {
        WriteDebugLog(QStringLiteral("Finish MoveStoryAttachment - attachment already at ")
                          + (MoveUp ? QStringLiteral("top") : QStringLiteral("bottom")),
                      dbmNormal, qnOutdent);
        return false;
    }
    limit->close();
    const qint16 target = MoveUp ? qint16(position - 1) : qint16(position + 1);

    WriteDebugLog(QStringLiteral("Updating position of (") + Filename + QStringLiteral(") (")
                      + (MoveUp ? QStringLiteral("up") : QStringLiteral("down")) + QLatin1Char(')'),
                  dbmNormal);
    // Moving position 3 up: the row goes to -1, the row at 2 goes to 3, and the row at -1 goes to
    // 2. Without the parking step both rows would share a position and the next update could not
    // tell them apart. New rows count from 1, so -1 is free, and each update is limited to this
    // story. The && stops at the first failure.
    const bool moved = m_context.connection->runAtomically([&] {
        // The moving row is parked at -1 while its neighbour takes its place.
        return m_context.connection
                   ->execute(QStringLiteral("UPDATE [StoryAttachments] SET [Position] = -1 "
                                            "WHERE [Reference] = ? AND [StoryReference] = ?"),
                             {key, reference})
                   .has_value()
            && m_context.connection
                   ->execute(QStringLiteral("UPDATE [StoryAttachments] SET [Position] = ? "
                                            "WHERE [Position] = ? AND [StoryReference] = ?"),
                             {position, target, reference})
                   .has_value()
            && m_context.connection
                   ->execute(QStringLiteral("UPDATE [StoryAttachments] SET [Position] = ? "
                                            "WHERE [Position] = -1 AND [StoryReference] = ?"),
                             {target, reference})
                   .has_value();
    });
    if (!moved) {
        WriteDebugLog(QStringLiteral("Transaction error : ") + m_context.connection->lastError().description, dbmNormal,
                      qnOutdent);
        return false;
    }
    WriteDebugLog(QStringLiteral("Position updated"), dbmNormal);
    WriteDebugLog(QStringLiteral("Finish MoveStoryAttachment"), dbmNormal, qnOutdent);
    return true;
}
