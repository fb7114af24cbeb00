#pragma once

#include "ScratchDatabase.h"
#include "platform/sql/DbConnection.h"

#include <gtest/gtest.h>

#include <QString>

// Each case of these suites runs once per engine, on a fresh database of its own.
class SqlEngineTest : public ::testing::TestWithParam<testsupport::Engine>
{
};

inline std::string text(const QString &value)
{
    return value.toStdString();
}

// Opens `connection` on a new scratch database of the case's engine, or skips / fails the case.
#define OPEN_SCRATCH(connection)                                                                   \
    QUENSOR_SCRATCH_DB(scratch, GetParam());                                                       \
    platform::DbConnection connection;                                                             \
    ASSERT_TRUE(connection.open(scratch.connectText())) << text(connection.lastError().description)

#define INSTANTIATE_FOR_ENGINES(suite)                                                             \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::ValuesIn(testsupport::allEngines()),       \
                             [](const auto &info) { return testsupport::engineParamName(info); })

#include "platform/sql/AdoType.h"
#include "platform/sql/DbCatalog.h"

// A table made through the catalog, as the system makes all of its tables.
inline bool makeTable(platform::DbConnection &connection, const QString &name,
                      std::vector<platform::DbColumnSpec> columns, bool identityFirst = false,
                      std::vector<platform::DbIndexSpec> indexes = {})
{
    platform::DbTableSpec table{name, identityFirst, std::move(columns), std::move(indexes)};
    const bool ok = platform::DbCatalog(connection).createTable(table);
    EXPECT_TRUE(ok) << text(connection.lastError().description);
    return ok;
}

// The values of one column of a statement's rows, in order.
inline QVariantList columnValues(platform::DbConnection &connection, const QString &sql,
                                 const QVariantList &params = {})
{
    QVariantList values;
    auto rs = connection.query(sql, params);
    EXPECT_TRUE(rs) << text(connection.lastError().description);
    if (rs)
        for (; !rs->eof(); rs->moveNext())
            values << rs->value(0);
    return values;
}
