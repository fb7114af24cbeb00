#pragma once

#include "platform/ipc/WindowMessages.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class QLocalSocket;
struct sockaddr_un;

namespace platform {

class MessageWindow;

// Private to the messaging layer: the windows of this process, the frames on the wire and the wait of a
// blocked sender.
//
// A message frame is six little-endian 32-bit words (magic, message, dwData, cbData, wParam, number of
// bytes) followed by the bytes; the answer is two words (magic, result).
class MessageHub
{
public:
    static MessageHub &instance();

    void add(MessageWindow *window);
    void remove(MessageWindow *window);
    MessageWindow *localWindow(qint32 handle) const;

    static constexpr quint32 kMagic = 0x314D4E51;  // "QNM1"
    static constexpr int kFrameHeaderSize = 24;
    static constexpr int kAnswerSize = 8;
    // A message larger than this is refused: no text between the programs comes near it.
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

    struct Frame
    {
        quint32 message = 0;
        CopyDataRecord record;
        qint32 wParam = 0;
    };
    static QByteArray encodeFrame(quint32 message, const CopyDataRecord &record, qint32 wParam);
    // Takes one whole frame from the front of buffer. Empty while the frame is incomplete; bad is set
    // (and nothing taken) when the front of buffer is no frame.
    static std::optional<Frame> takeFrame(QByteArray &buffer, bool &bad);
    // The number of bytes that the frame header at the front of buffer announces.
    static qint64 frameLength(const QByteArray &buffer);
    static QByteArray encodeAnswer(qint32 result);

    // The socket path of a handle in the message folder ("" without a usable folder).
    static QString socketPath(qint32 handle);
    static QString captionPath(qint32 handle);
    // The address of the socket at path; false when the path is too long for one.
    static bool socketAddress(const QString &path, sockaddr_un &address);
    // True when the process at the other end of the connected socket runs as this user.
    static bool peerIsSameUser(qintptr descriptor);

    // Sends one frame to another program and waits for its answer, serving this program's own windows
    // meanwhile.
    SendResult send(qint32 handle, quint32 message, const CopyDataRecord &record, qint32 wParam,
                    int timeoutMs);

private:
    MessageHub() = default;
    // One round of the blocked sender's wait: waits at most until the deadline (and a short while) for
    // the outgoing socket or one of this program's windows to have something, and serves it.
    void serveWhileWaiting(QLocalSocket &outgoing, const QDeadlineTimer &deadline);

    QList<QPointer<MessageWindow>> m_windows;
};

} // namespace platform
