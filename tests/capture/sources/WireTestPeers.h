#pragma once

// What the wire tests of the running program share: numbered stories and the source that cuts them, a
// pair of joined pseudo-terminals whose far end a writer process of its own feeds.
#include "../CaptureProgramRun.h"

#include "capture/config/CaptureRegistryKey.h"
#include "capture/config/cSourceConfig.h"
#include "platform/registry/Registry.h"
#include "platform/sql/DbConnection.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>

namespace capturetest {

// What a case does to a wire source while its port is busy: the program closes, the source is removed or
// its settings are saved.
enum class Action { CloseProgram, RemoveSource, SaveSettings };

// A story titled "WIRE STORY <number>" between the markers that wireStories cuts at.
inline QByteArray wireStory(int number)
{
    return "ZCZC WIRE STORY " + QByteArray::number(number) + "\r\nThe river rose overnight and roads were closed.\r\nNNNN\r\n";
}

// The numbers of the wire stories filed in the news database, in the order of their rows.
inline QList<int> filedWireStories(const QString &database)
{
    QList<int> numbers;
    platform::DbConnection connection;
    if (!connection.open(database))
        return numbers;
    auto rows = connection.query("SELECT [Title] FROM [Stories] ORDER BY [Reference]");
    for (; rows && !rows->eof(); rows->moveNext()) {
        const QString title = rows->value(0).toString();
        if (title.startsWith("WIRE STORY "))
            numbers << title.mid(11).toInt();
    }
    return numbers;
}

// A wire source cutting stories between "ZCZC" and "NNNN", titled by their first line.
inline void wireStories(cSourceConfig &config)
{
    wireSource(config);
    cSourceText &text = config.TextConfiguration();
    text.story.SetRawPrefix("ZCZC");
    text.story.SetRawSuffix("NNNN");
    text.MinimumStorySize = 10;
    text.Title.Start = 1;
    text.Title.SetRawSuffix("{0D}{0A}");
    text.Header.Start = 1;
    text.Header.SetRawSuffix("{0D}{0A}");
}

// Slot 1 captures the wire from a loopback TCP port that nobody listens on: its address, or "" when no
// port was free.
inline QString writeRefusedCaptureSlot()
{
    const quint16 port = unusedLoopbackPort();
    if (port == 0)
        return {};
    const QString address = "127.0.0.1:" + QString::number(port);
    writeSourceSlot(1, wireSource, address);
    return address;
}

// A machine value of the port control, in milliseconds: "ConnectTimeoutMs" or "FirstReopenMs". The port
// control reads its values under a key of its own.
inline void setPortMilliseconds(const char *name, int milliseconds)
{
    platform::Registry::writeNumber(platform::Hive::Machine, QStringLiteral("SOFTWARE\\Quensor\\Capture"),
                                    QString::fromLatin1(name), milliseconds);
}

// socat's pair of joined pseudo-terminals, made again under the same names after a close. What is written
// goes through a process of its own that holds the far end open, so bytes arrive while the program works.
class TerminalPair
{
public:
    explicit TerminalPair(const QString &name)
        : nearEnd(testsupport::homeDir() + "/" + name + "-near")
        , farEnd(testsupport::homeDir() + "/" + name + "-far")
    {
    }
    ~TerminalPair() { close(); }
    bool make()
    {
        m_socat.start("socat", {"pty,raw,echo=0,link=" + nearEnd, "pty,raw,echo=0,link=" + farEnd});
        return m_socat.waitForStarted(5000)
            && waitFor([this] { return QFile::exists(nearEnd) && QFile::exists(farEnd); }, 10000)
            && makeRaw(nearEnd) && makeRaw(farEnd);
    }
    void close()
    {
        if (m_writer.state() != QProcess::NotRunning) {
            m_writer.closeWriteChannel();
            if (!m_writer.waitForFinished(5000))
                m_writer.kill();
            m_writer.waitForFinished(5000);
        }
        m_socat.terminate();
        m_socat.waitForFinished(5000);
    }
    // Hands the bytes to the writer process (started at the first write), which writes them whole.
    bool write(const QByteArray &bytes)
    {
        if (m_writer.state() == QProcess::NotRunning) {
            const QString script = QStringLiteral(R"(
import os, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
while True:
    line = sys.stdin.readline()
    if not line:
        break
    data = bytes.fromhex(line.strip())
    while data:
        data = data[os.write(fd, data):]
)");
            m_writer.start("python3", {"-c", script, farEnd});
            if (!m_writer.waitForStarted(5000))
                return false;
        }
        return m_writer.write(bytes.toHex() + "\n") == bytes.toHex().size() + 1 && m_writer.waitForBytesWritten(5000);
    }
    const QString nearEnd;
    const QString farEnd;

private:
    // socat links the terminals before it has set their modes: a byte written meanwhile would be taken as
    // a line discipline's (echoed, a carriage return made a newline), so the pair is set raw here first.
    static bool makeRaw(const QString &end)
    {
        return QProcess::execute("stty", {"-F", end, "raw", "-echo"}) == 0;
    }
    QProcess m_socat;
    QProcess m_writer;
};

} // namespace capturetest
