#pragma once

#include <QString>

// A server named by a setting: "host", "host:port" or "[v6 address]:port". A port in the text wins over
// the protocol's fixed one. The host is a name or an address, nothing that could carry a login, a path or
// a second command. False, leaving host and port alone, when the text is no such name.
bool SplitHostText(const QString &hostText, int defaultPort, QString &host, int &port);
