#pragma once

// A stand-in for the web downloader: the message peer program serving a window under the downloader's
// caption, which prints every message it is sent. The test reads the requests back in order.

#include "ChildProgram.h"
#include "EventWait.h"
#include "shared/CopyDataMessage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

#include <optional>
#include <utility>

class StandInDownloader
{
public:
    StandInDownloader()
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/quensor_message_peer"));
        m_process.setArguments({QStringLiteral("serve"), QStringLiteral("Quensor Pagewick v4")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        const QByteArray line = nextLine();
        m_handle = line.startsWith("READY ") ? line.mid(6).toInt() : 0;
    }
    ~StandInDownloader()
    {
        release();
        // Asked to end, it ends well: a crash or a finding of the stand-in fails the test.
        if (m_handle != 0 && SendCopyData(m_handle, QString(), QStringLiteral("QUIT"), 0) == 1) {
            EXPECT_TRUE(testsupport::programEnded(m_process, 0, 20000));
        }
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    StandInDownloader(const StandInDownloader &) = delete;
    StandInDownloader &operator=(const StandInDownloader &) = delete;

    bool ready() const { return m_handle != 0; }

    // Holds the stand-in's thread, as a hung downloader holds its own, until release(): true once it
    // holds (it answers the message, then holds).
    bool hold()
    {
        if (SendCopyData(m_handle, QString(), QStringLiteral("HOLD"), 0) != 2)
            return false;
        m_held = true;
        const QDeadlineTimer deadline(60000);
        while (m_process.canReadLine() || m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            if (!m_process.canReadLine())
                continue;
            const QByteArray line = m_process.readLine();
            if (line.trimmed() == "HOLDING")
                return true;
            if (const std::optional<QString> text = request(line); text && *text != QLatin1String("HOLD"))
                m_unread << *text;
        }
        return false;
    }
    void release()
    {
        if (!m_held)
            return;
        m_held = false;
        m_process.write("\n");
        m_process.waitForBytesWritten(5000);
    }

    // Every request received so far (each send waits for the peer, so all have been printed).
    QStringList requests()
    {
        QStringList texts = std::exchange(m_unread, {});
        // Waits only while no whole line is buffered: a wait for more with lines already at hand would
        // cost its time-out for every line.
        while (m_process.canReadLine() || m_process.waitForReadyRead(200)) {
            if (!m_process.canReadLine())
                continue;
            if (const std::optional<QString> text = request(m_process.readLine()))
                texts << *text;
        }
        return texts;
    }

private:
    // The text of a message the stand-in printed ("MSG ..."), or nothing for another line.
    static std::optional<QString> request(const QByteArray &line)
    {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 7 || parts[0] != "MSG")
            return std::nullopt;
        return QString::fromUtf8(parts[5] == "-" ? QByteArray() : QByteArray::fromHex(parts[5]));
    }

    QByteArray nextLine() { return testsupport::nextLine(m_process); }

    QProcess m_process;
    qint32 m_handle = 0;
    bool m_held = false;
    QStringList m_unread;   // requests read while waiting for the hold
};
