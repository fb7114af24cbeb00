#pragma once

#include <QDateTime>

class cNewsStory;

// The dates of a story as it is captured, the same for every source. Housekeeping counts a story's keep
// time from its Created date, so a captured story is created when it is captured: an agency's item or a
// mail written years ago is not expired a minute after it was filed. The item's own date (the agency's,
// the mail's, the feed's) is kept as the story's StartDate, unless the item set a start date of its own.
// itemDate may be invalid (the item carries none).
void SetCapturedStoryDates(cNewsStory &story, const QDateTime &itemDate);
