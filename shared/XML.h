// The module XML: the attribute reader that the NewsML reader uses on every element it reads and that
// the RSS fetcher builds into itself for the items of a feed. It depends on pugixml and Qt Core only, so
// that the fetcher can compile this file pair on its own, without the rest of the source configuration.
#pragma once

#include <QString>

#include <pugixml.hpp>

// The text of the attribute called name (matched exactly as written) on node; "" when the node is
// empty, has no such attribute, or the lookup fails in any other way. Never throws.
QString GetAttributeText(const pugi::xml_node &node, const QString &name);
