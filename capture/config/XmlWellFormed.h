#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Whether a UTF-8 document is well-formed XML 1.0, as a conforming parser (Expat) reads it: characters,
// references, tags, attributes, the XML declaration (at the very start, version 1.x), one DOCTYPE, one
// document element. Nothing outside the document is ever read, and no entity is expanded into text (the
// expansion of attribute values stops at Expat's amplification limits). A named reference that no
// declaration in the document defines ("&nbsp;") is accepted, as in a document whose outside DTD is not
// read, except in a document that declares itself standalone.
namespace xmlwellformed {

struct Fault
{
    QString reason;       // the parser's reason
    qsizetype offset = 0; // byte offset in the document where the fault lies
    qint64 line = 0;      // its line, from 1
};

// The first fault of document in reading order, or none. One pass.
std::optional<Fault> check(const QByteArray &document);

} // namespace xmlwellformed
