/*
 * Holds for each name how often it was asked for and at which checks, and works out from that
 * whether it is due again. turnOf only decides and stamps the listing; the caller reports a real
 * ask through asked, and a name stays until forget or dropUnlisted removes it. Load and Save carry
 * the same values through a tab-separated text file.
 */
#include "capture/sources/IndexRequestBackoff.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

IndexRequestBackoff::Turn IndexRequestBackoff::turnOf(const QString &name, qint64 check)
{
    const auto found = m_names.find(name);
    if (found == m_names.end())
        return Turn::Ask;
    found->lastListed = check;
    // The wait is 2^(tries-1) checks from the last ask: first asked at check 10, a name is due at
    // 11, then at 13, then at 17.
    if (check < found->lastAsked + (qint64(1) << (found->tries - 1)))
        return Turn::Wait;
    // The last ask gets its full wait too: a fourth ask at check 17 leads to GiveUp from check 25
    // on.
    return found->tries >= kTries ? Turn::GiveUp : Turn::Ask;
}

void IndexRequestBackoff::asked(const QString &name, qint64 check)
{
    Asked &entry = m_names[name];
    if (entry.tries == 0)
        entry.firstAsked = check;
    ++entry.tries;
    entry.lastAsked = check;
    entry.lastListed = check;
}

void IndexRequestBackoff::dropUnlisted(qint64 check)
{
    for (auto it = m_names.begin(); it != m_names.end();) {
        // Relies on turnOf having stamped the whole listing of this check first; a name not yet
        // reached would be dropped and lose its count of tries.
        if (it->lastListed < check)
            it = m_names.erase(it);
        else
            ++it;
    }
}

void IndexRequestBackoff::Load(const QString &listFile)
{
    // The path is kept and the old state cleared before the file is opened, so that a first run
    // without a file starts empty and Save can still create it.
    m_listFile = listFile;
    m_names.clear();
    m_passes = 0;
    m_arrivalPass = 0;
    QFile file(listFile);
    if (listFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList counts = lines.value(0).split(QLatin1Char('\t'));
    bool read = counts.size() == 2;
    for (const QString &count : counts)
        read = read && count.toLongLong() >= 0;
    if (!read)
        return;
    m_passes = counts[0].toLongLong();
    m_arrivalPass = counts[1].toLongLong();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        if (fields.size() < 5 || fields[4].isEmpty())
            continue;
        Asked entry;
        entry.tries = fields[0].toInt();
        entry.firstAsked = fields[1].toLongLong();
        entry.lastAsked = fields[2].toLongLong();
        entry.lastListed = fields[3].toLongLong();
        // A line that does not hold together (a pass ahead of the record's) is a name asked afresh.
        if (entry.tries <= 0 || entry.lastAsked > m_passes || entry.lastListed > m_passes)
            continue;
        // A name may hold tabs itself, so everything from the fifth field on is joined again.
        m_names.insert(fields.mid(4).join(QLatin1Char('\t')), entry);
    }
}

bool IndexRequestBackoff::Save() const
{
    if (m_listFile.isEmpty())
        return true;   // a source without a slot file keeps its back-off in memory only
    QString text = QString::number(m_passes) + QLatin1Char('\t') + QString::number(m_arrivalPass) + QLatin1Char('\n');
    for (auto it = m_names.cbegin(); it != m_names.cend(); ++it) {
        // A name that cannot be one line is asked afresh after a restart.
        if (it.key().contains(QLatin1Char('\n')) || it.key().contains(QLatin1Char('\r')))
            continue;
        text += QStringLiteral("%1\t%2\t%3\t%4\t").arg(it->tries).arg(it->firstAsked).arg(it->lastAsked).arg(it->lastListed)
                + it.key() + QLatin1Char('\n');
    }
    QSaveFile file(m_listFile);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}
