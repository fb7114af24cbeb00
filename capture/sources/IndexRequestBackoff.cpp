#include "capture/sources/IndexRequestBackoff.h"

IndexRequestBackoff::Turn IndexRequestBackoff::turnOf(const QString &name, qint64 check)
{
    const auto found = m_names.find(name);
    if (found == m_names.end())
        return Turn::Ask;
    found->lastListed = check;
    if (check < found->lastAsked + (qint64(1) << (found->tries - 1)))
        return Turn::Wait;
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
        if (it->lastListed < check)
            it = m_names.erase(it);
        else
            ++it;
    }
}
