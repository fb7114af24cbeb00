#include "capture/config/XmlWellFormed.h"

#include <QRandomGenerator>

#include <expat.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace xmlwellformed {

namespace {

struct ParserFree
{
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<XML_ParserStruct, ParserFree>;

struct CheckState
{
    XML_Parser parser = nullptr;
    std::optional<Fault> fault;
};

// Expat checks how a version is spelt, not which it is: XML 1.0 documents say 1.0 (or 1.x).
void XMLCALL xmlDeclaration(void *data, const XML_Char *version, const XML_Char *, int)
{
    auto *state = static_cast<CheckState *>(data);
    if (!version)
        return;
    const std::string_view text(version);
    const bool known = text.size() > 2 && text.substr(0, 2) == "1."
                       && std::all_of(text.begin() + 2, text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (known)
        return;
    // Expat takes a declaration only at the very start of the document.
    state->fault = Fault{QStringLiteral("XML declaration of version '%1', not 1.x").arg(QString::fromUtf8(version)), 0, 1};
    XML_StopParser(state->parser, XML_FALSE);
}

// Nothing outside the document is opened. Only the empty stand-in subset (no system id) is parsed, which
// makes Expat treat an undeclared named reference as one an unread DTD might declare.
int XMLCALL externalEntity(XML_Parser parser, const XML_Char *context, const XML_Char *, const XML_Char *systemId,
                           const XML_Char *)
{
    if (systemId)
        return XML_STATUS_OK;
    const Parser subset(XML_ExternalEntityParserCreate(parser, context, nullptr));
    if (!subset)
        return XML_STATUS_ERROR;
    return XML_Parse(subset.get(), "", 0, XML_TRUE);
}

// The parser of this thread, made once and reset for each document (making one costs as much as checking
// a small document). Its hash salt is random, once per thread, so that no document can pick names that
// collide in its tables.
thread_local Parser t_parser;

XML_Parser threadParser()
{
    Parser &parser = t_parser;
    thread_local unsigned long salt = 0;
    if (!parser) {
        parser.reset(XML_ParserCreate("UTF-8"));
        while (salt == 0)
            salt = static_cast<unsigned long>(QRandomGenerator::system()->generate64());
    } else if (!XML_ParserReset(parser.get(), "UTF-8")) {
        parser.reset(XML_ParserCreate("UTF-8"));
    }
    if (parser)
        XML_SetHashSalt(parser.get(), salt);
    return parser.get();
}

} // namespace

std::optional<Fault> check(const QByteArray &document)
{
    // Told UTF-8 whatever the declaration says: the readers hand over UTF-8 only. A reset parser keeps no
    // handler or setting of the document before.
    XML_Parser const parser = threadParser();
    if (!parser)
        return Fault{QStringLiteral("out of memory"), 0, 0};
    CheckState state;
    state.parser = parser;
    XML_SetUserData(parser, &state);
    XML_SetXmlDeclHandler(parser, xmlDeclaration);
    // A default handler, even none, stops internal entities being expanded in text: a DOCTYPE's entities
    // never multiply the work (the reader keeps their references as written anyway).
    XML_SetDefaultHandler(parser, nullptr);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, 100.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, 8 * 1024 * 1024);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE);
    XML_UseForeignDTD(parser, XML_TRUE);
    XML_SetExternalEntityRefHandler(parser, externalEntity);

    // Expat takes an int length: a larger document goes in pieces.
    constexpr qsizetype kPiece = 1 << 30;
    qsizetype at = 0;
    XML_Status status = XML_STATUS_OK;
    do {
        const qsizetype length = std::min(kPiece, document.size() - at);
        const bool last = at + length == document.size();
        status = XML_Parse(parser, document.constData() + at, int(length), last ? XML_TRUE : XML_FALSE);
        at += length;
    } while (status == XML_STATUS_OK && at < document.size());
    std::optional<Fault> fault = state.fault;
    if (status != XML_STATUS_OK && !fault)
        fault = Fault{QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser))),
                      qsizetype(XML_GetCurrentByteIndex(parser)), qint64(XML_GetCurrentLineNumber(parser))};
    // The buffers of a large document are not kept for the next one.
    if (document.size() > (1 << 20))
        t_parser.reset();
    return fault;
}

} // namespace xmlwellformed
