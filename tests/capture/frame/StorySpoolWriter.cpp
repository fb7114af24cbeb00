// A program that keeps a spool as the capture does, for the spool's kill test to end with SIGKILL at
// any moment:
//   quensor_spool_writer FOLDER DATABASE SEED
// It appends numbered items of random size, notes each appended number in FOLDER/../kept (the journal's
// mark of the capture: what follows it is cut again at a start), and now and then files the oldest items:
// a line "N" appended to the DATABASE file is the commit, then the item is removed. After a start the
// oldest item is looked for in the database before it is filed, as the capture does. The item's number
// comes after the kept mark and after the newest waiting item. "kept N" on standard output after each
// mark; "empty" and an exit once the spool is empty when SEED is "drain".
#include "capture/frame/StorySpool.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

QSet<qint64> filedNumbers(const QString &database)
{
    QSet<qint64> numbers;
    QFile file(database);
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty())
                numbers.insert(line.toLongLong());
    return numbers;
}

bool appendLine(const QString &path, qint64 number)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray line = QByteArray::number(number) + '\n';
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    ::close(fd);
    return written;
}

qint64 readMark(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

bool writeMark(const QString &path, qint64 number)
{
    // Written over in place: the number is padded, so a shorter one never leaves digits behind.
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.write(QByteArray::number(number).rightJustified(20, ' ')) == 20;
}

// Files the oldest items down to what is left; false when the spool could not be read or changed.
bool fileOldest(StorySpool &spool, const QString &database, qsizetype left, bool &headUncertain)
{
    QStringList waiting = spool.Waiting();
    while (waiting.size() > left) {
        const QString name = waiting.takeFirst();
        const std::optional<StorySpool::Item> item = spool.Read(name);
        if (!item)
            return false;
        const qint64 number = item->value("Number").toLongLong();
        if (!(headUncertain && filedNumbers(database).contains(number)) && !appendLine(database, number))
            return false;
        headUncertain = false;
        if (!spool.Remove(name))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4)
        return 2;
    StorySpool spool(arguments[1]);
    const QString database = arguments[2];
    const QString markFile = arguments[1] + "/../kept";
    bool headUncertain = true;
    if (arguments[3] == "drain") {
        if (!fileOldest(spool, database, 0, headUncertain))
            return 3;
        std::printf("empty\n");
        return 0;
    }
    QRandomGenerator random(arguments[3].toUInt());
    qint64 number = readMark(markFile);
    const QStringList waiting = spool.Waiting();
    if (!waiting.isEmpty())
        number = qMax(number, spool.Read(waiting.last()).value_or(StorySpool::Item()).value("Number").toLongLong());
    for (;;) {
        ++number;
        // Up to 40 KB, so that a record spans pages and a kill can cut it anywhere.
        const QByteArray body(random.bounded(1, 40 * 1024), char('a' + number % 26));
        const StorySpool::Item item{{"Number", QString::number(number)},
                                    {"Body", QString::fromLatin1(body)},
                                    {"Sum", QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex())}};
        if (spool.Append(item).isEmpty() || !writeMark(markFile, number))
            return 4;
        std::printf("kept %lld\n", static_cast<long long>(number));
        std::fflush(stdout);
        // Now and then the database takes what waits: all of it, or all but a backlog.
        if (random.bounded(8) == 0 && !fileOldest(spool, database, random.bounded(2) ? 0 : 30, headUncertain))
            return 5;
    }
}
