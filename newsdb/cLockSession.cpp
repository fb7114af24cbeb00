// The session a lock belongs to: an advisory lock of the connection on PostgreSQL, the process on its
// computer on SQLite.

#include "newsdb/cLockSession.h"

#include "common/SystemFunctions.h"
#include "platform/sql/DbConnection.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <limits>

#include <unistd.h>

namespace {

const QString kServerSession = QStringLiteral("pg:");

// The start of a process since the computer's boot (clock ticks, the 22nd field of its stat line); empty
// when there is no such process.
QString processStart(qint64 pid)
{
    QFile stat("/proc/" + QString::number(pid) + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The name in parentheses may hold blanks: the fields are counted after its closing parenthesis.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 19 ? QString::fromLatin1(fields.at(19)) : QString();
}

QString bootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
}

// A process on a computer: "<pid>/<start>/<boot>@<computer>", the computer last since only it may hold
// other characters.
struct ProcessSession
{
    qint64 pid = 0;
    QString start;
    QString boot;
    QString computer;

    QString text() const { return QString::number(pid) + '/' + start + '/' + boot + '@' + computer; }
    static std::optional<ProcessSession> read(const QString &text)
    {
        const qsizetype at = text.indexOf('@');
        const QStringList parts = text.left(at).split('/');
        bool ok = false;
        ProcessSession session{parts.value(0).toLongLong(&ok), parts.value(1), parts.value(2), text.mid(at + 1)};
        if (at < 0 || parts.size() != 3 || !ok || session.pid <= 0)
            return std::nullopt;
        return session;
    }
};

} // namespace

std::optional<QString> cLockSession::token(platform::DbConnection &connection)
{
    if (connection.engine() == platform::DbEngine::SQLite) {
        const qint64 pid = ::getpid();
        return ProcessSession{pid, processStart(pid), bootId(), SystemFunctions::MachineName()}.text();
    }
    // Taken again at each lock (the session holds it once more, which costs nothing), so that a session
    // opened anew holds it as well. A key another session holds already is given up for a new one.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (m_key == 0)
            m_key = int(QRandomGenerator::global()->bounded(1, std::numeric_limits<int>::max()));
        auto rs = connection.queryNative(QStringLiteral("SELECT pg_try_advisory_lock(?, ?)"), {kAdvisoryClass, m_key});
        if (!rs || rs->eof())
            return std::nullopt;
        if (rs->value(0).toBool())
            return kServerSession + QString::number(m_key);
        m_key = 0;
    }
    return std::nullopt;
}

bool cLockSession::isGone(platform::DbConnection &connection, const QString &token) const
{
    if (token.startsWith(kServerSession)) {
        if (connection.engine() != platform::DbEngine::PostgreSQL)
            return false;
        bool ok = false;
        const qint64 key = token.mid(kServerSession.size()).toLongLong(&ok);
        if (!ok)
            return false;
        auto rs = connection.queryNative(
            QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted"
                           " AND database = (SELECT oid FROM pg_database WHERE datname = current_database())"
                           " AND CAST(classid AS bigint) = ? AND CAST(objid AS bigint) = ? AND objsubid = 2"),
            {qint64(kAdvisoryClass), key});
        return rs && !rs->eof() && rs->value(0).toLongLong() == 0;
    }
    const std::optional<ProcessSession> holder = ProcessSession::read(token);
    if (!holder || holder->computer != SystemFunctions::MachineName())
        return false;
    if (holder->boot != bootId())
        return true;
    const QString start = processStart(holder->pid);
    return start.isEmpty() || start != holder->start;
}
