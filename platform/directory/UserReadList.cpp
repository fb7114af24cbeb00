#include "platform/directory/UserReadList.h"

#include "platform/paths/QuensorHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <vector>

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
    m_marks.insert(Reference, m_nextOrder++);
    append(QLatin1Char('+') + QString::number(Reference));
    if (m_marks.size() > MaximumEntries || m_fileLines > 2 * MaximumEntries)
        compact();
}

void UserReadList::MarkStoryUnread(qint32 Reference)
{
    load();
    if (!m_marks.remove(Reference))
        return;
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
        if (line.startsWith('+'))
            m_marks.insert(reference, m_nextOrder++);
        else if (line.startsWith('-'))
            m_marks.remove(reference);
    }
    if (m_marks.size() > MaximumEntries)
        compact();
}

void UserReadList::append(const QString &line)
{
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QFile file(m_file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    file.write(line.toLatin1() + '\n');
    ++m_fileLines;
}

void UserReadList::compact()
{
    std::vector<std::pair<qint64, qint32>> byOrder;
    byOrder.reserve(size_t(m_marks.size()));
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it)
        byOrder.emplace_back(it.value(), it.key());
    std::sort(byOrder.begin(), byOrder.end());
    if (byOrder.size() > size_t(MaximumEntries))
        byOrder.erase(byOrder.begin(), byOrder.end() - MaximumEntries);
    m_marks.clear();
    QByteArray text;
    for (const auto &[order, reference] : byOrder) {
        m_marks.insert(reference, order);
        text += '+' + QByteArray::number(reference) + '\n';
    }
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return;
    m_fileLines = qint64(byOrder.size());
}
