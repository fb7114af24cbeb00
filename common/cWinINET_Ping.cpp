// The ICMP echo of cWinINET, on an unprivileged ICMP datagram socket.
#include "common/cWinINET.h"

#include "common/DebugLog.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr int kNoReply = -255;
constexpr int kEchoFailed = -1;
constexpr int kWaitMilliseconds = 2000;
constexpr int kPayloadBytes = 32;
constexpr int kReplyBufferBytes = 163;

// Closes the descriptor on every return path of PingComputer; -1 marks that none was opened, so
// nothing is closed then.
struct Socket
{
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The first IPv4 address of the name, or none.
bool resolveIPv4(const QString &name, sockaddr_in &address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    // An empty name is turned away before the lookup. AF_INET in the hints means each entry found
    // holds a sockaddr_in, so the copy below fits.
    if (name.isEmpty() || ::getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
        return false;
    // Copied out because the list, and the address inside it, goes away with freeaddrinfo.
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    return true;
}

} // namespace

qint32 cWinINET::PingComputer(const QString &strComputerName)
{
    WriteDebugLog(QStringLiteral("Start cWinINET:PingComputer"), dbmNormal, qnIndent);
    // Every return after the Start line goes through here, so that the indent opened in the log is
    // closed again. Both failure codes are negative and cannot be mistaken for a time.
    const auto finish = [](qint32 result, const QString &how) {
        WriteDebugLog(QStringLiteral("Finish cWinINET:PingComputer - ") + how, dbmNormal, qnOutdent);
        return result;
    };

    sockaddr_in address{};
    if (!resolveIPv4(strComputerName, address))
        return finish(kNoReply, QStringLiteral("No IPv4 address for '") + strComputerName + QLatin1Char('\''));

    // The kernel fills in the echo identifier of a datagram ICMP socket and hands back only our replies.
    // It is allowed only to the groups in net.ipv4.ping_group_range.
    Socket icmp;
    icmp.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (icmp.fd < 0)
        return finish(kEchoFailed, QStringLiteral("No ICMP echo socket: ") + QString::fromLocal8Bit(std::strerror(errno)));
    const int ttl = 255;
    ::setsockopt(icmp.fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    // Connected, so that an unreachable host comes back as an error rather than as silence.
    if (::connect(icmp.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return finish(kEchoFailed, QStringLiteral("Cannot address the host"));

    // The 8-byte ICMP header and 32 bytes of filler make a 40-byte request. The checksum stays
    // zero because the kernel computes it for this kind of socket.
    unsigned char request[sizeof(icmphdr) + kPayloadBytes];
    icmphdr header{};
    header.type = ICMP_ECHO;
    header.un.echo.sequence = htons(1);
    std::memcpy(request, &header, sizeof header);
    std::memset(request + sizeof header, 'A', kPayloadBytes);

    const auto started = std::chrono::steady_clock::now();
    if (::send(icmp.fd, request, sizeof request, 0) != static_cast<ssize_t>(sizeof request))
        return finish(kEchoFailed, QStringLiteral("The echo could not be sent"));

    // One fixed deadline for the whole wait. Each pass works out what is left of it, so signals
    // and skipped packets cannot stretch the wait: after 1500 ms the next poll gets at most 500
    // ms.
    const auto deadline = started + std::chrono::milliseconds(kWaitMilliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return finish(kNoReply, QStringLiteral("No reply"));
        // An error on the socket also wakes poll, although only POLLIN is asked for; the recv
        // below then fails and reports it.
        pollfd waiting{icmp.fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return finish(kNoReply, QStringLiteral("No reply"));
        unsigned char reply[kReplyBufferBytes];
        const ssize_t got = ::recv(icmp.fd, reply, sizeof reply, 0);
        if (got < 0)
            return finish(kEchoFailed, QStringLiteral("Error reply: ") + QString::fromLocal8Bit(std::strerror(errno)));
        icmphdr answer{};
        // Too short to hold a header, so the packet is passed over and the wait goes on.
        if (got < static_cast<ssize_t>(sizeof answer))
            continue;
        std::memcpy(&answer, reply, sizeof answer);
        if (answer.type != ICMP_ECHOREPLY || answer.un.echo.sequence != htons(1))
            continue;
        // Whole milliseconds, rounded down: a reply after 0.6 ms returns 0, which still means
        // success.
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        return finish(static_cast<qint32>(took.count()), QStringLiteral("Reply"));
    }
}
