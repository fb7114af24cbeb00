// How the story list follows its database's saved and deleted events and its poll timer.

#include "controls/storylist/StoryListWatch.h"

#include "controls/storylist/StoryListContext.h"
#include "controls/storylist/StoryListFiller.h"
#include "controls/storylist/StoryListQuery.h"
#include "controls/storylist/StoryListRows.h"
#include "common/TimeFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsBulletin.h"
#include "newsmodel/cNewsStory.h"

#include <QPointer>

#include <algorithm>

namespace {

// Decides when the list must catch up with its database, by two routes: saved and deleted signals
// for the listed type, and a timer that compares the database's marks with those last seen. For
// each item type it remembers a filed time, a change mark and a last reference, and the timer
// skips the refresh while all three are unchanged for the type on show. The signals arrive after
// bind, while the timer reads the database from the context.
bool dateUnset(const QDateTime &date)
{
    return !date.isValid() || date <= TimeFunctions::ZeroDate();
}

// Gives the position in the three-element mark arrays. It has to follow the order of
// kListedItemTypes, which is read with the same index; -1 means no listed type is selected.
int typeIndex(qint32 itemType)
{
    return itemType == nitStory ? 0 : itemType == nitAudio ? 1 : itemType == nitBulletin ? 2 : -1;
}

} // namespace

StoryListWatch::StoryListWatch(StoryListContext &context)
    : m_context(context)
{
}

void StoryListWatch::bind(cNewsDB *database)
{
    // Without this, binding the same database again would deliver each signal twice. Passing null
    // simply unbinds.
    unbind();
    if (!database)
        return;
    // The list is the context object of the connections, so Qt drops them when it is destroyed and
    // no handler runs for a list that is gone.
    QObject *list = &m_context.List();
    m_databaseConnections
        << QObject::connect(database, &cNewsDB::StorySaved, list, [this](qint32 reference) { onItemSaved(nitStory, reference); })
        << QObject::connect(database, &cNewsDB::AudioSaved, list, [this](qint32 reference) { onItemSaved(nitAudio, reference); })
        << QObject::connect(database, &cNewsDB::BulletinSaved, list,
                            [this](qint32 reference) { onItemSaved(nitBulletin, reference); })
        << QObject::connect(database, &cNewsDB::ItemDeleted, list,
                            [this](enNewsItemType type, qint32 reference) { onItemDeleted(type, reference); });
}

void StoryListWatch::unbind()
{
    // The handles are kept for this, because a connected lambda cannot be named again to
    // disconnect it.
    for (const auto &connection : std::as_const(m_databaseConnections))
        QObject::disconnect(connection);
    m_databaseConnections.clear();
}

void StoryListWatch::takeChangeMarks(const QString (&marks)[3])
{
    std::copy(std::begin(marks), std::end(marks), std::begin(m_lastItemChange));
}

void StoryListWatch::refreshLastItemRecord(bool noteChanges, bool changed[3])
{
    for (int i = 0; i < 3; ++i) {
        changed[i] = false;
        if (!m_context.Database())
            continue;
        m_lastItemFiled[i] = m_context.Database()->GetLastItemFiled(kListedItemTypes[i]);
        m_lastItemChange[i] = m_context.Database()->GetLastItemChange(kListedItemTypes[i]);
        const qint32 reference = m_context.Database()->GetLastItemReference(kListedItemTypes[i]);
        // Compared before the remembered reference is overwritten below. With noteChanges false
        // the flags stay false even if a reference moved.
        if (noteChanges && reference != m_lastItemReference[i])
            changed[i] = true;
        m_lastItemReference[i] = reference;
    }
}

void StoryListWatch::onItemSaved(enNewsItemType type, qint32 Reference)
{
    if (!m_context.List().UpdateOnItemChange() || type != m_context.Selection().type)
        return;
    m_context.Filler().noteItemChanged();
    // A listed item needs just its own row redone; one that is not listed may now belong there,
    // which takes a refresh of the display.
    if (const int row = m_context.Rows().findRow(Reference))
        m_context.Rows().UpdateItemRow(Reference, row);
    else
        m_context.Filler().UpdateDisplay();
}

void StoryListWatch::onItemDeleted(enNewsItemType NewsItemType, qint32 Reference)
{
    if (!m_context.List().UpdateOnItemChange() || NewsItemType != m_context.Selection().type)
        return;
    m_context.Filler().noteItemChanged();
    // Deleting an item that is not listed affects no row, so the display is left alone.
    if (m_context.Rows().findRow(Reference))
        m_context.Filler().UpdateDisplay();
}

void StoryListWatch::timerUpdateList_Timer()
{
    if (!m_context.Database() || !m_context.Database()->DatabaseInfo())
        return;
    QDateTime filed[3];
    for (int i = 0; i < 3; ++i) {
        filed[i] = m_context.Database()->GetLastItemFiled(kListedItemTypes[i]);
        // Gives a type without a filed time a starting one. The local copy stays unset, so if this
        // is the type on show, the test below does not return early in this tick.
        if (dateUnset(filed[i]))
            m_context.Database()->SetLastItemFiled(kListedItemTypes[i], TimeFunctions::UtcToLocal(m_context.Now()));
    }
    // Copied before the refresh, which may renew the remembered references.
    qint32 before[3];
    std::copy(std::begin(m_lastItemReference), std::end(m_lastItemReference), std::begin(before));
    const int shown = typeIndex(m_context.Selection().type);
    // The filed time is kept to the second, so an item filed in the same second as the last one seen
    // leaves it unchanged: the type's highest reference tells that case apart. And the time only rises:
    // one written by a clock ahead of the others would hide every change until that time came, which the
    // type's change mark, new at every change, shows all the same.
    if (shown >= 0 && !dateUnset(filed[shown]) && filed[shown] == m_lastItemFiled[shown]
        && m_context.Database()->GetLastItemReference(kListedItemTypes[shown]) == m_lastItemReference[shown]
        && m_context.Database()->GetLastItemChange(kListedItemTypes[shown]) == m_lastItemChange[shown])
        return;
    // The list may be destroyed in the course of the refresh, and then nothing after it may touch
    // the list.
    const QPointer<uStoryList> alive(&m_context.List());
    m_context.Filler().UpdateDisplay();
    if (!alive)
        return;
    bool changed[3];
    // References 10, 20, 30 before and 11, 20, 30 after report the first type alone. A change that
    // moves no reference sends no signal.
    for (int i = 0; i < 3; ++i)
        changed[i] = m_lastItemReference[i] != before[i];
    if (changed[0] || changed[1] || changed[2])
        emit m_context.List().NewContentAvailable(changed[0], changed[1], changed[2]);
}
