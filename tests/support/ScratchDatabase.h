#pragma once

#include <QString>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

class DatabaseTemplate;

enum class Engine { SQLite, PostgreSQL };

// Both engines, for INSTANTIATE_TEST_SUITE_P; a case on PostgreSQL skips itself when the test
// script gave no server (never in CI, where a missing server fails the case: see requirePostgres).
std::vector<Engine> allEngines();
std::string engineName(Engine engine);
// For the name of a parameterised case: "SQLite" or "PostgreSQL".
template <class Info> std::string engineParamName(const Info &info) { return engineName(info.param); }
// How GoogleTest prints an engine parameter in a case's name.
inline void PrintTo(Engine engine, std::ostream *os) { *os << engineName(engine); }

// The server's connection text without a database ("Provider=PostgreSQL;Data Source=...;User ID=...;
// Password=..."), from $QUENSOR_TEST_PG; empty when there is none.
QString postgresServerText();

// The one place that decides what a missing PostgreSQL server means for a case that needs it: true when
// the environment variable (by default QUENSOR_TEST_PG, set by scripts/test) names it; otherwise the case
// is marked skipped on a developer's machine, or failed in CI ($CI set), and the caller returns at once:
//     if (!testsupport::requirePostgres()) return;
bool requirePostgres(const char *variable = "QUENSOR_TEST_PG");

// A new, empty database of its own for one test, dropped again at the end; or a copy of a template.
// connectText() is what a caller hands to the data layer: it ends in ";Initial Catalog=" + name().
class ScratchDatabase
{
public:
    explicit ScratchDatabase(Engine engine, const QString &name = {});
    ScratchDatabase(Engine engine, const DatabaseTemplate &from);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }
    Engine engine() const { return m_engine; }
    QString name() const { return m_name; }
    QString serverText() const { return m_serverText; }   // without Initial Catalog
    QString connectText() const;                        // with Initial Catalog
    QString sqliteFile() const;                         // SQLite only: the file of the database
    // The database outlives this object (a template): every connection to it is ended, as a copy of it
    // can only be made while it has none. Its name.
    QString keep();

private:
    void make(const QString &name, const QString &copyOf);
    void endConnections() const;

    Engine m_engine;
    QString m_name;
    QString m_serverText;
    QString m_error;
    bool m_ready = false;
};

} // namespace testsupport

// Opens a scratch database for the current engine, or skips (fails in CI) when there is no server.
// QUENSOR_SCRATCH_DB(db, engine, aTemplate) makes it a copy of a DatabaseTemplate.
#define QUENSOR_SCRATCH_DB(var, engine, ...)                                                    \
    ::testsupport::ScratchDatabase var(engine __VA_OPT__(, ) __VA_ARGS__);                      \
    if (!var.isReady()) {                                                                       \
        if ((engine) == ::testsupport::Engine::PostgreSQL && !::testsupport::requirePostgres())  \
            return;                                                                             \
        FAIL() << "scratch database: " << var.error().toStdString();                           \
    }
