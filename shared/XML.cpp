/*
 * Looks up one attribute by its UTF-8 name and gives back its UTF-8 value as QString.
 */
#include "shared/XML.h"

QString GetAttributeText(const pugi::xml_node &node, const QString &name)
{
    if (!node || name.isEmpty())
        return {};
    const QByteArray key = name.toUtf8();
    const pugi::xml_attribute attribute = node.attribute(key.constData());
    if (!attribute)
        return {};
    return QString::fromUtf8(attribute.value());
}
