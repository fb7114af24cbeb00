#pragma once

#include <QList>
#include <QString>

// The story list's search at the sizes given, on SQLite and (when $QUENSOR_TEST_PG names a server)
// PostgreSQL: the search index built for a database that had its stories before, and each search's first
// rows and whole read through the product, beside the engine's own client on the same statement and on the
// plain scan; the databases are made in home. True when every engine ran.
bool runStoryListSearchBench(const QString &home, const QList<int> &counts);
