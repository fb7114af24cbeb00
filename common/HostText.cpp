/*
 * Splits a host setting into name and port, checks both on local copies and writes the results
 * only at the end, so a refusal leaves the caller's values alone. "[::1]:8080" gives "[::1]",
 * brackets kept, and 8080.
 */
#include "common/HostText.h"

#include <algorithm>

bool SplitHostText(const QString &hostText, int defaultPort, QString &host, int &port)
{
    QString name = hostText.trimmed();
    int number = defaultPort;
    QString portText;
    if (name.startsWith('[')) {
        const qsizetype close = name.indexOf(']');
        if (close < 0)
            return false;
        portText = name.mid(close + 1);
        name = name.left(close + 1);
        if (!portText.isEmpty() && !portText.startsWith(':'))
            return false;
        portText = portText.mid(1);
    } else if (const qsizetype colon = name.lastIndexOf(':'); colon >= 0) {
        // Splitting at the last colon leaves any earlier one in the name, where it is forbidden:
        // an unbracketed "::1" is refused.
        portText = name.mid(colon + 1);
        name = name.left(colon);
    }
    // An empty port, as in "host:", keeps defaultPort, which is not range-checked here.
    if (!portText.isEmpty()) {
        bool ok = false;
        number = portText.toInt(&ok);
        if (!ok || number < 1 || number > 65535)
            return false;
    }
    static const QString forbidden = QStringLiteral("@/\\?#:% ");
    const bool v6 = name.startsWith('[');
    const QString inner = v6 ? name.mid(1, name.size() - 2) : name;
    const bool bad = std::any_of(inner.begin(), inner.end(), [v6](QChar c) {
        if (v6)
            return !(c.isDigit() || (c.toLower() >= 'a' && c.toLower() <= 'f') || c == ':' || c == '.');
        return forbidden.contains(c) || c.unicode() < 33;
    });
    if (inner.isEmpty() || bad)
        return false;
    host = name;
    port = number;
    return true;
}
