/*
 * Gives callers the system's PATH_MAX as a signed 32-bit number.
 */
#include "common/ProcessFunctions.h"

#include <climits>

qint32 ProcessFunctions::PathBufferLength()
{
    return PATH_MAX;
}
