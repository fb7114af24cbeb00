#pragma once

// The temporary folder of one benchmark run, removed at its end.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>

namespace bench {

// The folder /tmp/quensor-bench-NAME.XXXXXX, made $QUENSOR_HOME as well, so that the registry, the logs
// and the databases of the run (and of the programs it starts) stay in it and nothing of an earlier run
// is read again. Made before the application object, which may read the home.
class BenchHome
{
public:
    explicit BenchHome(const char *name)
        : m_folder(QDir::tempPath() + QStringLiteral("/quensor-bench-") + QString::fromUtf8(name) + QStringLiteral(".XXXXXX"))
    {
        if (m_folder.isValid())
            qputenv("QUENSOR_HOME", QFile::encodeName(m_folder.path()));
        else
            std::fprintf(stderr, "no temporary folder\n");
    }

    BenchHome(const BenchHome &) = delete;
    BenchHome &operator=(const BenchHome &) = delete;

    // False when no folder could be made (said on standard error); the run cannot go on.
    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
};

} // namespace bench
