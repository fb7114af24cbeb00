#pragma once

#include "platform/sql/DbDialect.h"

namespace platform {

// The program's end has begun (a close signal, a close accepted). From then on no statement of the
// program waits for another program's lock: a SQLite connection stops waiting for the file's lock and a
// server connection's lock waits end at once, and the statements waiting for one when it began are
// stopped. The work they were doing fails as the database's refusal, so what they were filing stays
// where it waits (a spool, a journal) for the next start, and the close never waits on another program.
class DbClosing
{
public:
    // Safe in a signal handler; the first call stops the statements under way, later calls do nothing.
    static void Begin();
    static bool Begun();

    // An open connection's way to stop its statement from another thread, kept from its opening to its
    // closing (DbConnection's). Forget waits for a stop under way to end.
    static void Watch(const void *connection, DbDialect::Interruption hooks);
    static void Forget(const void *connection);
};

} // namespace platform
