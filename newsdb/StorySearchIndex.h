#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class BackgroundJob;
class DbConnection;
}

// The stories' search index: the searched texts of every story as the search folds them, indexed for the
// substrings a search looks for, so that a search reads the stories it finds rather than every story.
// On SQLite a trigram FTS5 table holds the folded copy, kept by triggers on the stories in the statement
// that changes them (a save, an edit, a deletion, a purge alike); on PostgreSQL a trigram GIN index over the
// folded columns, which the server keeps with the row. A database that had stories before gets it built
// in the background, on a connection of its own, while the search reads every story as before; a marker
// says when it is complete (SQLite: the build's own row; PostgreSQL: the index valid).
//
// The index only narrows: the search's own conditions still decide every row, so its hits are the plain
// search's. A text of fewer than kMinimumLength characters, and one that more than kCandidateLimit stories
// hold (the plain search's first rows come soon then), are searched as before.
class StorySearchIndex
{
public:
    static constexpr int kMinimumLength = 3;
    static constexpr int kCandidateLimit = 2000;
    // The stories read for the copy in one transaction of the build at first; the background build makes
    // its batches larger or smaller so that each holds SQLite's write lock about kBuildBatchMs.
    static constexpr int kBuildBatch = 500;
    static constexpr int kBuildBatchMs = 40;

    // What narrows a search: a T-SQL condition to join with AND, and its values in order.
    struct Narrowing
    {
        QString condition;
        QVariantList values;
    };

    using Log = std::function<void(const QString &)>;

    StorySearchIndex();
    ~StorySearchIndex();
    StorySearchIndex(const StorySearchIndex &) = delete;
    StorySearchIndex &operator=(const StorySearchIndex &) = delete;

    // Sets the index up on a news database just opened, and starts its build when stories wait for it.
    // What keeps the search reading every story goes to log, once.
    void open(std::shared_ptr<platform::DbConnection> connection, Log log);
    // Stops a build under way (it goes on from where it was at the next opening) and lets the connection go.
    void close();
    // True once the index names every story (asked of the database until it does).
    bool complete();
    // True while this object's build runs.
    bool building() const;
    // The narrowing of a search for text in the given story columns (as the list names them), or nothing
    // when the search is to read every story.
    std::optional<Narrowing> narrowing(const QStringList &columns, const QString &text);

    // The pieces of the set-up and the build, each on the connection given; for the background build and
    // the tests. setUp makes what the index needs (False when the engine cannot have it); buildPiece
    // builds the next part (SQLite: one batch of stories; PostgreSQL: the whole index, unless another
    // program is building it) and gives whether the index is complete, nothing on failure.
    static bool setUp(platform::DbConnection &connection);
    static std::optional<bool> buildPiece(platform::DbConnection &connection, int batch = kBuildBatch);
    static bool isComplete(platform::DbConnection &connection);

private:
    void startBuild();

    std::shared_ptr<platform::DbConnection> m_connection;
    Log m_log;
    bool m_usable = false;
    bool m_complete = false;
    std::unique_ptr<platform::BackgroundJob> m_build;
};
