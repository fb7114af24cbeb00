#pragma once

#include <QString>

#include <pugixml.hpp>

// The attribute reader shared by the NewsML reader and the RSS fetcher. It depends on pugixml and Qt
// Core only, so that the fetcher can compile this file pair on its own.

// The text of the attribute called name (matched exactly as written) on node; "" when the node is
// empty, has no such attribute, or the lookup fails in any other way. Never throws.
QString GetAttributeText(const pugi::xml_node &node, const QString &name);
