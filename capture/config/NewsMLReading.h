#pragma once

#include <QDateTime>
#include <QString>

#include <pugixml.hpp>

#include "common/TimeStamp.h"

// Helpers that the two halves of the NewsML reader share. Not part of any interface: a ReadFailure
// thrown by them is always caught inside the reader, which turns it into its false result and log line.
namespace newsmlreading {

struct ReadFailure
{
    QString description;
};

// The attribute's text; throws ReadFailure when node is empty or has no such attribute (the reader
// reads these attributes directly, and a missing one ends the reading).
QString requiredAttribute(const pugi::xml_node &node, const char *name);

// The number at the start of a text, blanks skipped anywhere, 0 when there is none, rounded to the
// nearest integer with halves to even. Throws ReadFailure when it does not fit 16 bits signed.
qint16 wholeNumber(const QString &text);

// The whole text (blanks around it allowed) as a 16-bit number, rounded as wholeNumber; false, with
// value unchanged, for an empty text, one that is not a number, or a number out of range.
bool toInt16(const QString &text, qint16 &value);

// True when text matches pattern, where "*" stands for any run of characters (possibly none) and every
// other character for itself.
bool matchesPattern(const QString &text, const QString &pattern);

// A local date-time record as a local date value; the zero date for day 0 at 0 seconds.
QDateTime toDate(const TimeStamp &stamp);

// A UTC date-time record as the local one. Both conversions use the local time zone loaded once (again
// only when $TZ changes), not the C library's local time, which looks at the zone file on every call.
TimeStamp utcToLocal(const TimeStamp &stamp);

// The status word of a publishing status that withdraws an item ("canceled", "cancelled" or "withheld",
// lower-cased), or "" for any other. The status may be a bare word, a code with its scheme in front
// ("stat:canceled") or the code's address ("http://cv.iptc.org/newscodes/pubstatusg2/withheld").
QString withdrawingStatus(const QString &status);

// Whether the debug log writes the reader's lines (level 5) now: a line put together from parts for
// every picture or item is only put together then.
bool logsReading();

} // namespace newsmlreading
