/*
 * Marks a story as created now and fills its StartDate from the item's date where it has none.
 */
#include "capture/frame/CapturedStoryDates.h"

#include "common/GeneralFunctions.h"
#include "common/TimeFunctions.h"
#include "newsmodel/cNewsStory.h"

namespace {

// Validity alone is not enough, as a valid date can still stand for no date.
bool isSet(const QDateTime &date)
{
    return date.isValid() && !GeneralFunctions::IsDateUnset(date) && date > TimeFunctions::ZeroDate();
}

} // namespace

void SetCapturedStoryDates(cNewsStory &story, const QDateTime &itemDate)
{
    if (isSet(itemDate) && !isSet(story.StartDate()))
        story.SetStartDate(itemDate);
    story.SetCreated(QDateTime::currentDateTime());
}
