#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace platform {

// A column as the catalog reports it.
struct DbColumnInfo
{
    QString name;
    int adoType = 0;        // ADO data type number (platform/sql/AdoType.h)
    int size = 0;           // defined size of text and binary types, else 0
    bool nullable = true;
    bool identity = false;  // values made by the database (auto-increment)
    QString nativeType;     // the engine's own type text
};

// An index as the catalog reports it; columns in key order.
struct DbIndexInfo
{
    QString name;
    QStringList columns;
    bool primaryKey = false;
    bool unique = false;
};

// A column to create.
struct DbColumnSpec
{
    QString name;
    int adoType = 0;
    int size = 0;           // characters for text types; 0: the type's own size (long text)
    bool nullable = true;
};

// An index to create. A primary key is unique as well.
struct DbIndexSpec
{
    QString name;
    QStringList columns;
    bool primaryKey = false;
    bool unique = false;
};

// A table to create: its columns in order, the first one an identity when identityFirst is set, and the
// indexes made with it.
struct DbTableSpec
{
    QString name;
    bool identityFirst = false;
    std::vector<DbColumnSpec> columns;
    std::vector<DbIndexSpec> indexes;
};

} // namespace platform
