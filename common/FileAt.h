#pragma once

#include <QtGlobal>

// Reads or writes a whole range of an open file at an offset, going on after a short transfer or an
// interruption by a signal. False when the file ended first (a read) or refused the rest (a write; errno
// says why, ENOSPC where the disk took nothing more); what was written before stays written.
bool ReadAllAt(int fd, char *bytes, qint64 size, qint64 at);
bool WriteAllAt(int fd, const char *bytes, qint64 size, qint64 at);
