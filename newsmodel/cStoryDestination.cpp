/*
 * Gives the sent date a defined start, since a default QDateTime is null.
 */
#include "newsmodel/cStoryDestination.h"

#include "common/TimeFunctions.h"

cStoryDestination::cStoryDestination()
    : m_dateSent(TimeFunctions::ZeroDate())
{
}
