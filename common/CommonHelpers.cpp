/*
 * Helpers for temporary files, SQL and date text, file and folder choosers, and text shown in
 * windows or logs. The file choosers share one path: chooseFile settles the start folder and the
 * filter, then gives the prompter a callback that runs the Qt dialog. Dates held as a day and
 * seconds go through DateFromDaySeconds before they are formatted, so they roll over midnight in
 * the same way. Most helpers stand alone and signal failure or cancelling by what they return,
 * some with a message as well.
 */
#include "common/CommonHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPalette>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTreeView>

#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/FormFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/TimeFunctions.h"
#include "platform/prompt/iPrompter.h"

namespace {

void warn(const QString &text)
{
    platform::Prompter().show(text, platform::PromptButtons::Ok, platform::PromptIcon::Exclamation,
                              GeneralFunctions::ApplicationTitle());
}

QString withoutFinalSeparator(const QString &path)
{
    QString result = path;
    // Stops at one character, so that the root "/" survives; "/news//" becomes "/news".
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

QString dialogPicker(QWidget *owner, const QString &title, const QString &startFolder)
{
    QFileDialog dialog(owner, title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // An empty text is the sign for cancelled; value(0) gives the same for an empty selection
    // instead of failing.
    return dialog.selectedFiles().value(0);
}

QString dialogFilePicker(QWidget *owner, FileChooserMode mode, const QString &title, const QString &startPath,
                         const QString &filter)
{
    QFileDialog dialog(owner, title, startPath, filter);
    dialog.setAcceptMode(mode == FileChooserMode::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(mode == FileChooserMode::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Name only asks for a path, which may exist already, so the save dialog's question about
    // overwriting is turned off.
    if (mode == FileChooserMode::Name)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

// Both spellings of a pattern, so that "*.ini" also finds "NEWS.INI"; "*.*" is every file.
QStringList chooserPatterns(const QString &patterns)
{
    QStringList result;
    for (const QString &part : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        if (pattern.isEmpty())
            continue;
        if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*")) {
            // The pattern for every file replaces those gathered so far, and the rest need not be
            // read.
            result = QStringList{QStringLiteral("*")};
            break;
        }
        // "*.Ini" yields "*.INI", "*.ini" and "*.Ini"; the check below drops a spelling that
        // repeats, so "*.ini" yields two.
        for (const QString &spelling : {pattern.toUpper(), pattern.toLower(), pattern})
            if (!result.contains(spelling))
                result << spelling;
    }
    return result;
}

QString chooseFile(QWidget *owner, FileChooserMode mode, const QString &title, const QString &startPath,
                   const QString &filter)
{
    const QString start = startPath.isEmpty() ? QDir::homePath() : startPath;
    const QString chooserFilter = FileChooserFilter(filter);
    // The callback refers to this function's locals, so it must run before chooseFile returns.
    return platform::Prompter().chooseFile(owner, mode, title, start, chooserFilter, [&] {
        return dialogFilePicker(owner, mode, title, start, chooserFilter);
    });
}

} // namespace

// Makes the file as well as its name: the caller gets the path of an existing empty file and has
// to remove it. An empty text means that none could be made.
QString GetTempFile(const QString &folder, const QString &extension)
{
    WriteDebugLog(QStringLiteral("Start GetTempFile"), dbmNormal, qnIndent);
    WriteDebugLog(QStringLiteral("Assign a string"));
    QString directory = folder;
    if (directory.isEmpty()) {
        WriteDebugLog(QStringLiteral("Get the user's temp path"));
        directory = QDir::tempPath();
        if (directory.isEmpty()) {
            platform::Prompter().show(QStringLiteral("Error getting a temporary file name :")
                                                         + QString::number(errno),
                                                     platform::PromptButtons::Ok, platform::PromptIcon::Critical,
                                                     GeneralFunctions::ApplicationTitle());
            WriteDebugLog(QStringLiteral("Exit GetTempFile - No temporary folder"), dbmNormal, qnOutdent);
            return QString();
        }
    }
    directory = withoutFinalSeparator(directory);

    WriteDebugLog(QStringLiteral("AlphaNum the app.title"));
    QString prefix;
    // At most three accepted characters of the title start the file name; a title with none leaves
    // the prefix empty.
    for (const QChar character : GeneralFunctions::ApplicationTitle().toUpper()) {
        if (GeneralFunctions::IsPlainCharacter(character, 1) && prefix.size() < 3)
            prefix += character;
    }

    WriteDebugLog(QStringLiteral("Call GetTempFilename"));
    QString name;
    const bool keepTmp = extension.compare(QStringLiteral("TMP"), Qt::CaseInsensitive) == 0;
    // A slash in the extension would point the name into another folder, so such a call gets no
    // file.
    if (!extension.contains(QLatin1Char('/'))) {
        // Each attempt reserves a unique stem; another extension is then created exclusively beside it.
        for (int attempt = 0; attempt < 100 && name.isEmpty(); ++attempt) {
            QTemporaryFile reserved(directory + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX.tmp"));
            // For TMP the reserved file is itself the result and must outlive this object.
            // Otherwise it only holds the stem, and goes when the attempt ends.
            reserved.setAutoRemove(!keepTmp);
            // A folder that refuses the reserved file ends the search at once, with an empty
            // result.
            if (!reserved.open())
                break;
            if (keepTmp) {
                name = reserved.fileName();
                break;
            }
            // Cutting three characters takes off "tmp" but leaves the dot, so extension is
            // expected without one: "NEWa1b2c3.tmp" with "wav" gives "NEWa1b2c3.wav".
            const QString candidate = reserved.fileName().chopped(3) + extension;
            QFile target(candidate);
            // NewOnly fails on a file that exists, so nothing is overwritten; the next attempt
            // then tries another stem.
            if (target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                name = candidate;
        }
    }
    WriteDebugLog(QStringLiteral("Process the return"));
    WriteDebugLog(QStringLiteral("End GetTempFile"), dbmNormal, qnOutdent);
    return name.trimmed();
}

// Returns the inner text only; the quotes around it are the caller's. With sqlServer and
// escapeWildcards, 5%_a's becomes 5[%][_]a''s. Without sqlServer the percent sign is bracketed
// whatever escapeWildcards says.
QString SQLSafeString(const QString &text, bool sqlServer, bool escapeWildcards)
{
    QString result = text;
    result.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (sqlServer) {
        if (escapeWildcards) {
            result.replace(QLatin1Char('%'), QStringLiteral("[%]"));
            result.replace(QLatin1Char('_'), QStringLiteral("[_]"));
        }
    } else {
        result.replace(QLatin1Char('%'), QStringLiteral("[%]"));
    }
    return result;
}

QString SQLDateLiteral(const QDateTime &date, bool sqlServer)
{
    // The bare word, without quotes, so that the result can stand in a statement as it is.
    if (!date.isValid())
        return QStringLiteral("NULL");
    // SQL Server reads year, month and day without separators the same way under any language or
    // date format setting.
    if (sqlServer)
        return QLatin1Char('\'') + TimeFunctions::FormatDate(date, QStringLiteral("yyyymmdd hh:mm:ss"), dlEnglish)
               + QLatin1Char('\'');
    return QLatin1Char('#') + TimeFunctions::FormatDate(date, QStringLiteral("mmm d yyyy hh:mm:ss"), dlSystem)
           + QLatin1Char('#');
}

QString FormatDateYMDT(const TimeStamp &stamp)
{
    // Through the date, so that seconds rounding up to midnight move the day on as well.
    TimeStamp whole = stamp;
    // Negative seconds count as midnight. Without this, a Seconds of -1 would be taken for the "no
    // date" mark in DateFromDaySeconds and lose its day.
    if (whole.Seconds < 0)
        whole.Seconds = 0;
    const QDateTime date = DateFromDaySeconds(whole);
    return TimeFunctions::FormatDate(date, QStringLiteral("yyyy-mm-dd"), dlEnglish) + QLatin1Char('T')
           + TimeFunctions::TimeText(date.time().msecsSinceStartOfDay() / 1000.0, 2);
}

QDateTime DateFromDaySeconds(const TimeStamp &stamp)
{
    // A -1 in either field marks a missing date and gives 29 December 1899, the day before day 0.
    if (stamp.Seconds == -1 || stamp.Day == -1)
        return QDateTime(QDate(1899, 12, 29), QTime(0, 0), Qt::LocalTime);
    // Rounded before the day is split off, so that 86399.6 becomes 86400 and thus 00:00 of the
    // next day, not an invalid time.
    const qint64 seconds = qRound64(double(stamp.Seconds));
    // Divides downwards for negative seconds too: -2 gives one day back and a rest of 86398, which
    // is 23:59:58 of the day before, and 90000 gives one day on and 01:00. The rest therefore
    // stays within 0 to 86399, as QTime needs.
    const qint64 days = stamp.Day + (seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400));
    const qint64 rest = seconds - (days - stamp.Day) * 86400;
    return QDateTime(QDate(1899, 12, 30).addDays(days), QTime::fromMSecsSinceStartOfDay(int(rest * 1000)),
                     Qt::LocalTime);
}

QString FormatDateISO8601(const TimeStamp &stamp, bool toUtc, bool addZ)
{
    const TimeStamp moment = toUtc ? TimeFunctions::StampToUtc(stamp) : stamp;
    QString text = TimeFunctions::FormatDate(DateFromDaySeconds(moment), QStringLiteral("yyyy-MM-ddTHH:nn:ss"),
                                             dlEnglish);
    // Z states that the time is UTC, so addZ has no effect on a stamp that was not converted.
    if (toUtc && addZ)
        text += QLatin1Char('Z');
    return text;
}

bool AppendLineToFile(const QString &path, const QString &line)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
    const bool written = file.write(bytes) == bytes.size();
    // The file is buffered, so a full disk may show only when close flushes it; the error is
    // therefore looked at after closing.
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

qint32 RenameFile(const QString &oldPath, const QString &newPath)
{
    // Ends inside the quotation of newPath; each message below begins with the closing quote.
    const QString prefix = QStringLiteral("Could not rename '") + oldPath + QStringLiteral("' to '") + newPath;
    if (FileFunctions::FolderPart(oldPath).isEmpty() || FileFunctions::FolderPart(newPath).isEmpty()) {
        warn(prefix + QStringLiteral("' as there was no folder path information included."));
        return -1;
    }
    if (FileFunctions::FileExists(newPath)) {
        warn(prefix + QStringLiteral("' as the destination file already exists.."));
        return -1;
    }
    // The move itself refuses a destination that appears after the check.
    return FileFunctions::MoveFile(oldPath, newPath, QStringLiteral("Renaming File..."));
}

QString BrowseForFolder(QWidget *owner, const QString &title, const QString &startFolder, int options)
{
    // Bit 0x10, or -1, asks that the folder exist on return; without it the chosen path is
    // returned unchecked.
    const bool validate = options == -1 || (options & 0x10) != 0;
    const QString start = startFolder.isEmpty() ? QDir::homePath() : startFolder;
    // Answering No, or a folder that cannot be created, opens the chooser again at the same start.
    // Cancelling the chooser is the way out without a folder.
    for (;;) {
        const QString chosen = withoutFinalSeparator(platform::Prompter().chooseFolder(
            owner, title, start, [&] { return dialogPicker(owner, title, start); }));
        if (chosen.isEmpty())
            return QString();
        if (!validate || FileFunctions::FolderExists(chosen))
            return chosen;
        const platform::PromptAnswer answer = platform::Prompter().show(
            QStringLiteral("The folder '") + chosen + QStringLiteral("' cannot be found\n\nDo you want it to be created for you?"),
            platform::PromptButtons::YesNo, platform::PromptIcon::Question, title, owner);
        if (answer == platform::PromptAnswer::Yes && FileFunctions::CreateFolder(chosen))
            return chosen;
    }
}

QString FileChooserFilter(const QString &filter)
{
    // Without a bar the text is taken to be in Qt's form already and passes unchanged.
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // The parts come in pairs, description then patterns, and a last part without a partner is
    // ignored. "Sounds (*.wav)|*.wav" becomes "Sounds (*.WAV *.wav)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i).trimmed();
        const qsizetype bracket = description.lastIndexOf(QLatin1Char('('));
        // A closing bracketed note is cut because the patterns are added in brackets below; a
        // description that is nothing but brackets is kept.
        if (bracket > 0 && description.endsWith(QLatin1Char(')')))
            description = description.left(bracket).trimmed();
        const QStringList patterns = chooserPatterns(parts.at(i + 1));
        if (!patterns.isEmpty())
            filters << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

QString ChooseOpenFile(QWidget *owner, const QString &title, const QString &startPath, const QString &filter)
{
    return chooseFile(owner, FileChooserMode::Open, title, startPath, filter);
}

QString ChooseSaveFile(QWidget *owner, const QString &title, const QString &startPath, const QString &filter)
{
    return chooseFile(owner, FileChooserMode::Save, title, startPath, filter);
}

QString ChooseFileName(QWidget *owner, const QString &title, const QString &startPath, const QString &filter)
{
    return chooseFile(owner, FileChooserMode::Name, title, startPath, filter);
}

QString FitTextToWidth(const QFontMetrics &metrics, const QString &text, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // The longest beginning that fits, found by halving: a beginning never measures narrower than a
    // shorter one, and a title costs a handful of measures instead of one per character.
    qsizetype fits = 0;
    // The whole text is known to be too wide, so the loop always has a length that fits below one
    // that does not, and ends when they are neighbours. If not even one character fits, the result
    // is empty.
    qsizetype tooWide = text.size();
    while (tooWide - fits > 1) {
        const qsizetype middle = fits + (tooWide - fits) / 2;
        if (metrics.horizontalAdvance(text.left(middle)) <= width)
            fits = middle;
        else
            tooWide = middle;
    }
    // Back to the last space up to the first character that does not fit (that one included).
    const qsizetype lastSpace = text.lastIndexOf(QLatin1Char(' '), fits);
    // With "News at Ten" and 9 characters fitting, the last space is at 7 and "News at" remains. A
    // text with no space that early is cut within the word.
    return lastSpace >= 0 ? text.left(lastSpace) : text.left(fits);
}

QString FitTextToWidth(const QFont &font, const QString &text, int width)
{
    return FitTextToWidth(QFontMetrics(font), text, width);
}

void SetComboEnabled(QComboBox *combo, bool enabled)
{
    FormFunctions::EnableControl(combo, enabled);
}

int GetOtherColumnsWidth(const QTreeView *list, int column)
{
    if (!list || !list->header())
        return 0;
    int width = 0;
    // The column argument counts from 1, columnWidth from 0. Widths of 50, 90 and 30 with column 2
    // give 80; a number outside the range, such as 0, leaves nothing out and gives the sum of them
    // all.
    for (int index = 1; index <= list->header()->count(); ++index) {
        if (index != column)
            width += list->columnWidth(index - 1);
    }
    return width;
}

QString AddressForLog(const QString &text)
{
    // Matches a scheme, its slashes and the user part up to the @, of which only the scheme and
    // slashes are put back, so a name and password before the host are dropped. A slash ends the
    // match, so an @ later in the path stays.
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/@\\s\"]*@"));
    QString shown = text;
    shown.replace(userInfo, QStringLiteral("\\1"));
    // Control characters, line breaks among them, become question marks, so that the text cannot
    // split a log line in two.
    for (QChar &character : shown) {
        if (character.unicode() < 32 || character.unicode() == 127)
            character = QLatin1Char('?');
    }
    return shown;
}

