#pragma once

// A benchmark's database on the PostgreSQL server is dropped again, whatever the run left.

#include "platform/sql/DbConnection.h"

#include <QString>

namespace bench {

inline void dropServerDatabase(const QString &serverText, const QString &name)
{
    platform::DbConnection server;
    if (server.open(serverText + ";Initial Catalog=postgres"))
        server.executeNative("DROP DATABASE IF EXISTS \"" + name.toLower() + "\" WITH (FORCE)");
}

} // namespace bench
