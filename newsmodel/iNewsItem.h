#pragma once

#include <QString>

#include "newsmodel/NewsEnums.h"

// The one interface through which lists, bulletins, send-to locations and the news database treat
// stories (cNewsStory), news audio (cNewsAudio) and bulletins (cNewsBulletin) alike. Code that needs
// more than these members reads ItemType and then uses the item as its concrete class.
class iNewsItem
{
public:
    virtual ~iNewsItem() = default;

    virtual QString Title() const = 0;
    virtual void SetTitle(const QString &Title) = 0;
    // The category number in the category tree of the item's kind.
    virtual qint16 Category() const = 0;
    virtual void SetCategory(qint16 Category) = 0;
    // Locked against editing: a flag of the item's own, never tied to a story's sfLocked bit.
    virtual bool Locked() const = 0;
    virtual void SetLocked(bool Locked) = 0;
    virtual enNewsItemType ItemType() const = 0;
    // Clears the item's creation and modification times.
    virtual void ResetDates() = 0;
    // Makes the item a new, unsaved one: Reference becomes 0.
    virtual void ClearReference() = 0;
    // The item's number in its table, or the media number of news audio; 0 for an unsaved item.
    virtual qint32 Reference() const = 0;
};
