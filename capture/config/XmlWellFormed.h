#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The well-formedness rules of XML 1.0 that pugixml leaves unchecked, applied to a UTF-8 document that it
// has parsed without error: the text is valid UTF-8 of characters that XML allows; every "&" begins a
// well-formed reference and every character reference names an allowed character; no element repeats
// an attribute; there is exactly one document element and no text outside it. No entity is expanded or
// looked up: a named reference only has to be spelt as one.
namespace xmlwellformed {

struct Fault
{
    QString reason;
    qsizetype offset = 0; // byte offset in the document where the fault lies
};

// The first fault of document in reading order, or none. One pass, no recursion.
std::optional<Fault> check(const QByteArray &document);

} // namespace xmlwellformed
