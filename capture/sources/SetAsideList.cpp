/*
 * Remembers failing items in two stages: counts held in memory per key, then a set of keys that is
 * also appended to a tab-separated list file. countFailure tells the caller when the limit is
 * reached, and setAside then drops the count, records the key and moves a local file. Load must
 * come first, since it supplies the list file and folder that setAside writes to.
 */
#include "capture/sources/SetAsideList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A key or reason is one field of one line.
QString field(QString text)
{
    for (QChar &character : text) {
        // Tabs and line breaks become spaces, because Load splits the record on them and takes the
        // second field as the key.
        if (character == QLatin1Char('\t') || character == QLatin1Char('\r') || character == QLatin1Char('\n'))
            character = QLatin1Char(' ');
    }
    return text;
}

QString freeNameIn(const QDir &folder, const QString &name)
{
    if (!folder.exists(name))
        return folder.filePath(name);
    // The number goes before the first dot: when news.tar.gz is taken, news-1.tar.gz is tried,
    // then news-2.tar.gz.
    const QFileInfo info(name);
    const QString suffix = info.completeSuffix().isEmpty() ? QString() : QLatin1Char('.') + info.completeSuffix();
    for (int number = 1;; ++number) {
        const QString candidate = info.baseName() + QLatin1Char('-') + QString::number(number) + suffix;
        if (!folder.exists(candidate))
            return folder.filePath(candidate);
    }
}

} // namespace

void SetAsideList::Load(const QString &listFile, const QString &folder)
{
    m_listFile = listFile;
    m_folder = folder;
    // Cleared before the file is opened, so a list that cannot be read leaves nothing of the
    // previous one behind.
    m_keys.clear();
    m_failures.clear();
    QFile file(listFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() >= 2)
            m_keys.insert(fields.at(1));
    }
}

bool SetAsideList::countFailure(const QString &key, const QString &reason, qint64 check)
{
    Failure &failure = m_failures[key];
    // The count test matters for a new entry: its lastCheck is 0, so check number 0 would
    // otherwise look counted already.
    if (failure.count > 0 && failure.lastCheck == check)
        return false;
    // Failures with one reason at checks 7, 8 and 9 count 1, 2, 3 and return true at 9; failures
    // at 7 and 9 alone leave the count at 1.
    if (failure.count == 0 || failure.reason != reason || failure.lastCheck != check - 1)
        failure = Failure{reason, check, 1};
    else
        failure = Failure{reason, check, failure.count + 1};
    return failure.count >= kChecksToSetAside;
}

bool SetAsideList::setAside(const QString &key, const QString &reason, const QString &localFile)
{
    m_failures.remove(key);
    m_keys.insert(field(key));
    if (!m_listFile.isEmpty()) {
        QFile list(m_listFile);
        if (list.open(QIODevice::WriteOnly | QIODevice::Append)) {
            const QString line = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\t') + field(key)
                                 + QLatin1Char('\t') + field(reason) + QLatin1Char('\n');
            list.write(line.toUtf8());
        }
    }
    if (localFile.isEmpty())
        return true;
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    // QFile::rename does not overwrite an existing file, so a free name is looked for first.
    return QFile::rename(localFile, freeNameIn(QDir(m_folder), QFileInfo(localFile).fileName()));
}
