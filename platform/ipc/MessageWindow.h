#pragma once

#include "platform/ipc/WindowMessages.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QLocalSocket;
class QSocketNotifier;

namespace platform {

class MessageHub;

// A message window: an endpoint that other programs (and this one) can find and send messages to, the
// way a window receives WM_COPYDATA. It is registered while the object lives and removed when it is
// destroyed.
//
// Every connection is checked to come from a process of this same user; any other is closed unread.
// Messages from one sender arrive in the order they were sent; each is handled inside its sender's send.
class MessageWindow : public QObject
{
    Q_OBJECT

public:
    explicit MessageWindow(const QString &caption = {}, QObject *parent = nullptr);
    ~MessageWindow() override;

    MessageWindow(const MessageWindow &) = delete;
    MessageWindow &operator=(const MessageWindow &) = delete;

    // The window's handle, positive and unique among this user's live windows; 0 when the window could
    // not be registered (see messageFolder), and then it receives nothing.
    qint32 handle() const { return m_handle; }

    QString caption() const { return m_caption; }
    // A new caption is found by findWindow from now on; the window keeps its place in the lookup order.
    void setCaption(const QString &caption);

signals:
    // One per copy-data message. result starts at 0; what the handler leaves in it is the sender's
    // result. Connect it directly: the handler runs inside the sender's send and may take its time,
    // process events or send messages itself (also back to the sender) before it returns.
    void copyDataReceived(const platform::CopyDataRecord &record, qint32 wParam, qint32 &result);

private:
    friend class MessageHub;

    // Takes every connection waiting on the listening socket. The socket never blocks: the event loop
    // and a blocked sender's wait both accept from it, and whichever comes second finds nothing left.
    void acceptConnections();
    void serveConnection(QLocalSocket *connection);
    qint32 deliver(quint32 message, const CopyDataRecord &record, qint32 wParam);
    bool writeCaptionFile() const;

    int m_listener = -1;               // the listening socket (non-blocking), closed by the destructor
    QSocketNotifier *m_listenerNotifier = nullptr;  // child of this object
    QList<QPointer<QLocalSocket>> m_connections;
    QSet<QLocalSocket *> m_busy;       // connections whose message is being handled
    qint32 m_handle = 0;
    qint64 m_registered = 0;           // lookup order among windows of the same caption
    QString m_caption;
};

} // namespace platform
