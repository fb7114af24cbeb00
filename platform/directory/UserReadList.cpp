#include "platform/directory/UserReadList.h"

#include "platform/paths/QuensorHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <sys/stat.h>

UserReadList::UserReadList(const QString &LoginName)
{
    // Percent-encoding leaves no separator and no "..": the name always stays inside Users/.
    const QString bare = QString::fromLatin1(QUrl::toPercentEncoding(LoginName));
    m_file = platform::quensorHome() + "/Users/ReadList-" + bare + ".txt";
}

bool UserReadList::IsStoryRead(qint32 Reference)
{
    load();
    return m_marks.contains(Reference);
}

void UserReadList::MarkStoryRead(qint32 Reference)
{
    load();
    if (Reference <= 0 || m_marks.contains(Reference))
        return;
    addMark(Reference);
    append(QLatin1Char('+') + QString::number(Reference));
    if (m_fileLines > 2 * MaximumEntries)
        compact();
}

void UserReadList::MarkStoryUnread(qint32 Reference)
{
    load();
    if (!m_marks.contains(Reference))
        return;
    removeMark(Reference);
    append(QLatin1Char('-') + QString::number(Reference));
    if (m_fileLines > 2 * MaximumEntries)
        compact();
}

void UserReadList::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        ++m_fileLines;
        bool ok = false;
        const qint32 reference = line.mid(1).toInt(&ok);
        // A damaged line (a write cut short) is passed over; the others still count.
        if (!ok || reference <= 0)
            continue;
        if (line.startsWith('+')) {
            removeMark(reference);
            addMark(reference);
        } else if (line.startsWith('-')) {
            removeMark(reference);
        }
    }
    if (m_fileLines > 2 * MaximumEntries)
        compact();
}

void UserReadList::addMark(qint32 reference)
{
    m_marks.insert(reference, m_nextOrder);
    m_byOrder.emplace(m_nextOrder++, reference);
    // The oldest goes from memory at once; its line goes with the next compaction, so a mark costs a line
    // and not the whole file written again.
    if (m_marks.size() > MaximumEntries) {
        m_marks.remove(m_byOrder.begin()->second);
        m_byOrder.erase(m_byOrder.begin());
    }
}

void UserReadList::removeMark(qint32 reference)
{
    const auto found = m_marks.constFind(reference);
    if (found == m_marks.cend())
        return;
    m_byOrder.erase(found.value());
    m_marks.erase(found);
}

void UserReadList::append(const QString &line)
{
    if (!openForAppending())
        return;
    m_appended.write(line.toLatin1() + '\n');
    ++m_fileLines;
}

bool UserReadList::openForAppending()
{
    // Kept open from one mark to the next, since opening it cost more than the mark, and unbuffered, so
    // a mark is in the file at once. A file removed or written afresh meanwhile (by another program of the
    // same user) is opened again by its name.
    struct stat info {};
    if (m_appended.isOpen() && ::fstat(m_appended.handle(), &info) == 0 && info.st_nlink > 0)
        return true;
    m_appended.close();
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    m_appended.setFileName(m_file);
    return m_appended.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void UserReadList::compact()
{
    QByteArray text;
    for (const auto &[order, reference] : m_byOrder)
        text += '+' + QByteArray::number(reference) + '\n';
    m_appended.close();
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return;
    m_fileLines = qint64(m_byOrder.size());
}
