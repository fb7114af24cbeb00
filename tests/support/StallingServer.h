#pragma once

#include "LoopbackServer.h"

#include <QString>

namespace testsupport {

// A server on 127.0.0.1, in a process of its own, that starts an answer and then says nothing more until
// the client goes: the peer for a transfer that only a stop, a cancel or the client's end can end. Over
// HTTP it sends the headers and the first 100 of 100,000 announced bytes ("x"); over POP3 it greets,
// takes any log-on and falls silent at the listing (UIDL). It takes one connection after another and
// marks, for the n-th (from 1), when it has fallen silent and when the client has gone.
class StallingServer
{
public:
    enum class Protocol { Http, Pop3 };

    explicit StallingServer(Protocol protocol);

    int port() const { return m_server.port(); }
    QString errors() { return m_server.errors(); }

    bool held(int connection = 1) const;   // the n-th connection's answer stopped short
    bool gone(int connection = 1) const;   // and its client has let it go since

private:
    QString m_marks;
    LoopbackServer m_server;
};

} // namespace testsupport
