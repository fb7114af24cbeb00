#pragma once

#include "platform/sql/DbError.h"

#include <QString>

// What became of a story handed over to be filed (cNewsDB::SaveStory, cStoryProcessor::ProcessStory):
// stored, or why not. A refusal of the news database carries the database's error number, and what it
// came from waits to be tried again; a text that makes no story (too short, an unreadable NewsML
// document) carries only its reason, since no retry of the same text would change it; an item its agency
// withdrew is done with, though nothing was filed.
struct [[nodiscard]] StoryOutcome
{
    bool ok = false;
    QString reason;      // why nothing was stored; empty when it was
    int errorCode = 0;   // the database's platform::DbError number when the database refused; else 0
    bool withdrawn = false; // the text is an item its agency cancelled or withheld: done with, nothing filed

    static StoryOutcome stored() { return {true, {}, platform::DbError::None}; }
    static StoryOutcome refusedByDatabase(const QString &reason, int errorCode)
    {
        return {false, reason, errorCode == platform::DbError::None ? int(platform::DbError::Unspecified) : errorCode};
    }
    static StoryOutcome noStory(const QString &reason) { return {false, reason, platform::DbError::None}; }
    static StoryOutcome withdrawnItem(const QString &reason) { return {false, reason, platform::DbError::None, true}; }

    explicit operator bool() const { return ok; }
    bool databaseRefused() const { return !ok && errorCode != platform::DbError::None; }
    // Why the database did not take the story; empty when it was stored or the text made none.
    QString databaseRefusal() const { return databaseRefused() ? reason : QString(); }
    // Why the text itself made no story; empty when it was stored or only the database refused it.
    QString textRefusal() const { return databaseRefused() ? QString() : reason; }
};
