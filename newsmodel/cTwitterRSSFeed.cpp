/*
 * Starts the last retrieval at the zero date, since a default QDateTime is null.
 */
#include "newsmodel/cTwitterRSSFeed.h"

#include "common/TimeFunctions.h"

cTwitterRSSFeed::cTwitterRSSFeed()
    : m_lastRetrieval(TimeFunctions::ZeroDate())
{
}
