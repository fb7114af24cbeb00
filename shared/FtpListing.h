#pragma once

#include "shared/FtpFindData.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

// Reading the lines of an FTP folder listing into entries. Names are UTF-8 when they are valid UTF-8,
// else read as ANSI. "." and ".." are no entries.
namespace FtpListing {

// A line of a machine listing (MLSD): "fact=value;fact=value; name". The time is the "modify" fact (UTC).
std::optional<FtpFindData> parseMlsdLine(const QByteArray &line);

// A line of a LIST answer in the Unix form ("drwxr-xr-x 2 user group 4096 Mar  1 12:30 name") or the
// DOS form ("03-01-24  12:30PM  <DIR>  name"). Times are read as UTC; a Unix time without a year is in
// the last twelve months before now. Links count as files, named without their " -> target".
std::optional<FtpFindData> parseListLine(const QByteArray &line, const QDateTime &now);

// 100 ns since 1601 of a UTC time; 0 for an invalid one.
qint64 fileTimeOf(const QDateTime &utc);

} // namespace FtpListing
