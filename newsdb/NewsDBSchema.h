#pragma once

#include <QString>
#include <QtGlobal>

class NewsDBContext;

namespace platform {
class DbConnection;
}

// The news database's tables and their validation, on the context's connection. Validation only adds: a
// missing table, column or index is made; nothing is dropped, renamed or retyped.
class NewsDBSchema
{
public:
    explicit NewsDBSchema(NewsDBContext &context);

    // Every table in turn: 0 when all passed, else the code of the first table creation that failed.
    qint32 ValidateDatabaseTables(bool isFileDatabase);

private:
    // Each gives 0 or the code of the table creation.
    qint32 ValidateCategoryTable(platform::DbConnection *connection, bool isFileDatabase, const QString &tableName);
    qint32 ValidateStoriesTable(platform::DbConnection *connection, bool isFileDatabase);
    qint32 ValidateAudioTable(platform::DbConnection *connection, bool isFileDatabase);
    qint32 ValidateStoriesAudioTable(platform::DbConnection *connection, bool isFileDatabase);
    qint32 ValidateBulletinsTable(platform::DbConnection *connection, bool isFileDatabase);
    qint32 ValidateBulletinItemsTable(platform::DbConnection *connection, bool isFileDatabase);
    qint32 ValidateEditHistoryTable(platform::DbConnection *connection, bool isFileDatabase);
    qint32 ValidateSourcesTable(platform::DbConnection *connection, bool isFileDatabase);
    qint32 ValidateStoryDestinationsTable(platform::DbConnection *connection, bool isFileDatabase);
    qint32 ValidateSendToTable(platform::DbConnection *connection, bool isFileDatabase);
    qint32 ValidateTwitterRSSFeedsTable(platform::DbConnection *connection, bool isFileDatabase);
    qint32 ValidateStoryAttachmentsTable(platform::DbConnection *connection, bool isFileDatabase);

    NewsDBContext &m_context;
};
