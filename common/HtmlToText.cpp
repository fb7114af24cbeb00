#include "common/HtmlToText.h"

#include "common/HtmlTextInput.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// The HTML reader keeps its open elements on a stack and searches it for some tags (an end tag that
// matches nothing, a second body): past this depth, the XML reader's own default limit, the rest of the
// text is read by a fresh reader, so that no tag costs more than this many steps whatever the nesting.
// No page a person writes comes near it.
constexpr int kMaxDepth = 256;
constexpr int kFirstPiece = 4096;

enum class Role { Inline, Block, Rule, LineBreak, Object, Hidden, Preformatted };

Role roleOf(const char *name)
{
    struct Entry
    {
        const char *name;
        Role role;
    };
    // Sorted by name: each start and end tag looks its role up.
    static const Entry entries[] = {
        {"address", Role::Block},  {"article", Role::Block},      {"aside", Role::Block},
        {"blockquote", Role::Block}, {"body", Role::Block},        {"br", Role::LineBreak},
        {"caption", Role::Block},  {"center", Role::Block},       {"dd", Role::Block},
        {"details", Role::Block},  {"dir", Role::Block},          {"div", Role::Block},
        {"dl", Role::Block},       {"dt", Role::Block},           {"fieldset", Role::Block},
        {"figcaption", Role::Block}, {"figure", Role::Block},     {"footer", Role::Block},
        {"form", Role::Block},     {"h1", Role::Block},           {"h2", Role::Block},
        {"h3", Role::Block},       {"h4", Role::Block},           {"h5", Role::Block},
        {"h6", Role::Block},       {"head", Role::Hidden},        {"header", Role::Block},
        {"hr", Role::Rule},        {"html", Role::Block},         {"img", Role::Object},
        {"legend", Role::Block},   {"li", Role::Block},           {"listing", Role::Preformatted},
        {"main", Role::Block},     {"menu", Role::Block},         {"nav", Role::Block},
        {"ol", Role::Block},       {"p", Role::Block},            {"plaintext", Role::Preformatted},
        {"pre", Role::Preformatted}, {"script", Role::Hidden},    {"section", Role::Block},
        {"style", Role::Hidden},   {"summary", Role::Block},      {"table", Role::Block},
        {"tbody", Role::Block},    {"td", Role::Block},           {"tfoot", Role::Block},
        {"th", Role::Block},       {"thead", Role::Block},        {"title", Role::Hidden},
        {"tr", Role::Block},       {"ul", Role::Block},           {"xmp", Role::Preformatted},
    };
    const auto found = std::lower_bound(std::begin(entries), std::end(entries), name,
                                        [](const Entry &entry, const char *wanted) { return std::strcmp(entry.name, wanted) < 0; });
    return found != std::end(entries) && std::strcmp(found->name, name) == 0 ? found->role : Role::Inline;
}

// Control characters are no characters to the HTML reader, which drops them and references to them:
// each one travels through it as one of 32 code points that the text does not hold (the noncharacters
// U+FDD0 to U+FDEF, or else a run of private-use characters), and comes back in the plain text. CR and
// LF are white space and collapse; the tab the reader keeps.
bool sheltered(char32_t c)
{
    return c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n';
}

constexpr char32_t kNoncharacters = 0xFDD0;
constexpr char32_t kPrivateUse = 0xF0000;
constexpr int kStandIns = 32;

// The code point at i, which then moves past it (a surrogate pair counts as one).
char32_t nextCodePoint(const QString &text, qsizetype &i)
{
    const QChar c = text.at(i++);
    if (c.isHighSurrogate() && i < text.size() && text.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i++));
    return c.unicode();
}

void append(QString &text, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        text += QChar(QChar::highSurrogate(c));
        text += QChar(QChar::lowSurrogate(c));
    } else {
        text += QChar(char16_t(c));
    }
}

// A reference to a control character at i ("&#1;", "&#x1B;", the semicolon optional as the reader has
// it), which the reader drops as well: the control it names, with i moved past the reference.
std::optional<char32_t> controlReference(const QString &html, qsizetype &i)
{
    qsizetype j = i + 2;
    if (html.at(i) != u'&' || j >= html.size() || html.at(i + 1) != u'#')
        return std::nullopt;
    const bool hex = html.at(j) == u'x' || html.at(j) == u'X';
    if (hex)
        ++j;
    const qsizetype digits = j;
    char32_t value = 0;
    for (; j < html.size(); ++j) {
        const char16_t c = html.at(j).unicode();
        const int digit = c >= u'0' && c <= u'9'                ? c - u'0'
                          : hex && c >= u'a' && c <= u'f'       ? c - u'a' + 10
                          : hex && c >= u'A' && c <= u'F'       ? c - u'A' + 10
                                                                : -1;
        if (digit < 0)
            break;
        value = value * (hex ? 16 : 10) + char32_t(digit);
        if (value >= 0x20)
            return std::nullopt; // no control, and no overflow
    }
    if (j == digits || !sheltered(value))
        return std::nullopt;
    i = j < html.size() && html.at(j) == u';' ? j + 1 : j;
    return value;
}

// The first of the 32 stand-ins, or 0 when the text holds no control character (or every run of them).
char32_t standInBase(const QString &html)
{
    bool anyControl = false;
    std::vector<bool> taken(1 + (0x110000 - kPrivateUse) / kStandIns, false);
    for (qsizetype i = 0; i < html.size();) {
        if (controlReference(html, i)) {
            anyControl = true;
            continue;
        }
        const char32_t c = nextCodePoint(html, i);
        if (sheltered(c))
            anyControl = true;
        else if (c >= kNoncharacters && c < kNoncharacters + kStandIns)
            taken[0] = true;
        else if (c >= kPrivateUse)
            taken[1 + (c - kPrivateUse) / kStandIns] = true;
    }
    if (!anyControl)
        return 0;
    for (size_t run = 0; run < taken.size(); ++run) {
        if (!taken[run])
            return run == 0 ? kNoncharacters : kPrivateUse + char32_t(run - 1) * kStandIns;
    }
    return 0;
}

QString withStandIns(const QString &html, char32_t base)
{
    QString text;
    text.reserve(html.size() + html.size() / 8);
    for (qsizetype i = 0; i < html.size();) {
        if (const auto control = controlReference(html, i)) {
            append(text, base + *control);
            continue;
        }
        const char32_t c = nextCodePoint(html, i);
        append(text, sheltered(c) ? base + c : c);
    }
    return text;
}

// Only the white space of the markup collapses; tabs and other control characters are text (the
// corrupted-story check looks for them).
bool collapses(char32_t c)
{
    return c == u' ' || c == u'\r' || c == u'\n' || (c >= 0x80 && c != 0xA0 && QChar::isSpace(c));
}

// The plain text as it is rendered: a block starts on a line of its own (empty blocks take none), a
// line break and a rule always make one, runs of white space become one space inside a line and none
// at its ends, a non-breaking space is a space that stays, a picture is the object character.
class PlainTextWriter
{
public:
    void start(const char *name)
    {
        m_deepest = std::max(m_deepest, ++m_depth);
        switch (roleOf(name)) {
        case Role::Block: blockBoundary(); break;
        case Role::Rule:
            // A rule is a line of its own, empty.
            blockBoundary();
            breakLine();
            m_lineBreakPending = true;
            break;
        case Role::LineBreak:
            breakLine();
            m_text += QLatin1String("\r\n");
            m_atLineStart = true;
            break;
        case Role::Object: content(QChar::ObjectReplacementCharacter); break;
        case Role::Hidden: ++m_hidden; break;
        case Role::Preformatted:
            blockBoundary();
            ++m_preformatted;
            m_preformattedStart = true;
            break;
        case Role::Inline: break;
        }
    }

    void end(const char *name)
    {
        --m_depth;
        switch (roleOf(name)) {
        case Role::Block: blockBoundary(); break;
        case Role::Hidden: m_hidden = std::max(0, m_hidden - 1); break;
        case Role::Preformatted:
            m_preformatted = std::max(0, m_preformatted - 1);
            blockBoundary();
            break;
        default: break;
        }
    }

    explicit PlainTextWriter(char32_t standIns) : m_standIns(standIns) {}

    void characters(const char *utf8, int length)
    {
        if (m_hidden > 0 || length <= 0)
            return;
        const QString chunk = QString::fromUtf8(utf8, length);
        for (qsizetype i = 0; i < chunk.size();) {
            char32_t c = nextCodePoint(chunk, i);
            if (m_standIns != 0 && c >= m_standIns && c < m_standIns + kStandIns)
                c -= m_standIns;
            if (m_preformatted > 0)
                preformatted(c);
            else if (collapses(c))
                m_spacePending = !m_atLineStart;
            else
                content(c == QChar::Nbsp ? u' ' : c);
        }
    }

    int depth() const { return m_depth; }
    int deepest() const { return m_deepest; }

    // A fresh reader goes on with the rest of the text: the elements open so far are forgotten.
    void restart()
    {
        m_depth = 0;
        m_hidden = 0;
        m_preformatted = 0;
    }

    QString take() { return std::move(m_text); }

private:
    void blockBoundary()
    {
        if (!m_text.isEmpty())
            m_lineBreakPending = true;
        m_spacePending = false;
        m_atLineStart = true;
    }

    void breakLine()
    {
        if (m_lineBreakPending && !m_text.isEmpty()) {
            m_text += QLatin1String("\r\n");
            m_spacePending = false;
        }
        m_lineBreakPending = false;
    }

    void content(char32_t c)
    {
        breakLine();
        if (m_spacePending && !m_atLineStart)
            m_text += u' ';
        m_spacePending = false;
        m_atLineStart = false;
        append(m_text, c);
    }

    // Inside pre the text stays as it is, each line end made CR LF; the line end right after its start
    // tag belongs to the markup.
    void preformatted(char32_t c)
    {
        const bool first = m_preformattedStart;
        m_preformattedStart = false;
        if (c == u'\r' || c == u'\n') {
            if (c == u'\n' && m_previousWasCr) {
                m_previousWasCr = false;
                return;
            }
            m_previousWasCr = c == u'\r';
            if (first)
                return;
            breakLine();
            m_text += QLatin1String("\r\n");
            m_atLineStart = true;
            return;
        }
        m_previousWasCr = false;
        breakLine();
        m_atLineStart = false;
        append(m_text, c == QChar::Nbsp ? u' ' : c);
    }

    const char32_t m_standIns;
    QString m_text;
    int m_depth = 0;
    int m_deepest = 0;
    int m_hidden = 0;
    int m_preformatted = 0;
    bool m_preformattedStart = false;
    bool m_previousWasCr = false;
    bool m_lineBreakPending = false;
    bool m_spacePending = false;
    bool m_atLineStart = true;
};

// The rest of the text as one reader is given it: a piece at a time as it asks, so that a reader which
// stops at kMaxDepth has been given little more than it read, whatever is left after it.
struct Source
{
    const char *data;
    qsizetype size;
    qsizetype given = 0;
};

int giveMore(void *data, char *buffer, int length)
{
    auto &source = *static_cast<Source *>(data);
    const int size = int(std::min<qsizetype>(length, source.size - source.given));
    std::memcpy(buffer, source.data + source.given, size_t(size));
    source.given += size;
    return size;
}

// One reader over part of the text: its events go to the writer until the text ends or the elements
// open reach kMaxDepth, where it stops and tells how far it read.
struct ReaderRun
{
    PlainTextWriter &writer;
    htmlParserCtxtPtr context = nullptr;
    const Source &source;
    qsizetype stoppedAt = -1; // the byte after the deepest start tag, or -1 when it read to the end
};

// How far the reader has read its part: what it was given less what its buffer still holds unread (its
// own count of bytes consumed does not follow the buffer's moves).
qsizetype bytesRead(const ReaderRun &run)
{
    const xmlParserInputPtr input = run.context->input;
    return run.source.given - qsizetype(input->end - input->cur);
}

void onStart(void *data, const xmlChar *name, const xmlChar **)
{
    auto &run = *static_cast<ReaderRun *>(data);
    run.writer.start(reinterpret_cast<const char *>(name));
    if (run.writer.depth() >= kMaxDepth && run.stoppedAt < 0) {
        run.stoppedAt = bytesRead(run);
        xmlStopParser(run.context);
    }
}

void onEnd(void *data, const xmlChar *name)
{
    static_cast<ReaderRun *>(data)->writer.end(reinterpret_cast<const char *>(name));
}

void onCharacters(void *data, const xmlChar *text, int length)
{
    static_cast<ReaderRun *>(data)->writer.characters(reinterpret_cast<const char *>(text), length);
}

struct ContextFree
{
    void operator()(htmlParserCtxtPtr context) const { htmlFreeParserCtxt(context); }
};

// Reads the UTF-8 bytes from offset on; returns where it stopped, or -1 at the end.
qsizetype readPart(const QByteArray &utf8, qsizetype offset, PlainTextWriter &writer)
{
    Source source{utf8.constData() + offset, utf8.size() - offset};
    std::unique_ptr<htmlParserCtxt, ContextFree> context(htmlNewParserCtxt());
    if (!context)
        return -1;
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateIO(giveMore, nullptr, &source, XML_CHAR_ENCODING_NONE);
    if (!buffer)
        return -1;
    // Its first piece is there before the reader looks at how the text starts (a byte order mark).
    xmlParserInputBufferGrow(buffer, kFirstPiece);
    xmlParserInputPtr input = xmlNewIOInputStream(context.get(), buffer, XML_CHAR_ENCODING_NONE);
    if (!input) {
        xmlFreeParserInputBuffer(buffer);
        return -1;
    }
    inputPush(context.get(), input);
    ReaderRun run{writer, context.get(), source};
    htmlSAXHandler &sax = *context->sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = onStart;
    sax.endElement = onEnd;
    sax.characters = onCharacters;
    sax.ignorableWhitespace = onCharacters;
    sax.cdataBlock = onCharacters;
    context->userData = &run;
    // The text is UTF-8 whatever a meta element in it says, and it never fetches anything.
    htmlCtxtUseOptions(context.get(), HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET
                                          | HTML_PARSE_IGNORE_ENC);
    xmlSwitchEncoding(context.get(), XML_CHAR_ENCODING_UTF8);
    htmlParseDocument(context.get());
    if (run.stoppedAt < 0)
        return -1;
    qsizetype next = offset + run.stoppedAt;
    // The reader stops inside the deepest start tag, before its end.
    if (next < utf8.size() && utf8.at(next) == '/')
        ++next;
    if (next < utf8.size() && utf8.at(next) == '>')
        ++next;
    return next < utf8.size() ? next : -1;
}

// Reads the whole text, or only as far as the first kMaxDepth open elements.
PlainTextWriter read(const QString &html, bool whole)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    const char32_t standIns = standInBase(html);
    // The reader is given only what makes the text, which it then reads in time proportional to its length.
    const QByteArray utf8 = HtmlTextInput(standIns != 0 ? withStandIns(html, standIns).toUtf8() : html.toUtf8());
    PlainTextWriter writer(standIns);
    for (qsizetype offset = 0; offset >= 0 && offset < utf8.size();) {
        offset = readPart(utf8, offset, writer);
        writer.restart();
        if (!whole)
            break;
    }
    return writer;
}

} // namespace

QString HtmlToPlainText(const QString &html)
{
    return read(html, true).take();
}

bool HtmlNestsDeeperThan(const QString &html, int levels)
{
    return read(html, false).deepest() > std::min(levels, kMaxDepth - 1);
}

bool PlainTextMayHoldControls(const QString &html)
{
    const char16_t *const begin = reinterpret_cast<const char16_t *>(html.constData());
    const char16_t *const end = begin + html.size();
    for (const char16_t *c = begin; c < end; ++c) {
        if (*c < 0x20 && *c != u'\r' && *c != u'\n')
            return true;
        if (*c == u'&' && c + 1 < end && c[1] == u'#')
            return true;
    }
    return false;
}

bool HoldsMarkup(QStringView text, std::initializer_list<QLatin1String> markers)
{
    // A quick search for "<", then the markers compared where it stands: a case-insensitive search for
    // each marker went through a large body once a marker, several times slower than this.
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        const QStringView here = text.mid(at);
        for (const QLatin1String marker : markers) {
            Q_ASSERT(marker.startsWith(u'<'));
            if (here.startsWith(marker, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

bool LooksLikeHtmlBody(const QString &body)
{
    return HoldsMarkup(body, {QLatin1String("<html>"), QLatin1String("<body "), QLatin1String("<font "),
                              QLatin1String("<p>"), QLatin1String("<p ")});
}
