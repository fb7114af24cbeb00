#include "common/HtmlTextInput.h"

#include <libxml/HTMLparser.h>

#include <QHash>

namespace {

// The reader takes at most this many characters of a name; the rest of it reads as the tag's attributes.
constexpr qsizetype kNameLimit = 100;
// Distinct names the reader does not know that keep their own name, and the names shared past them.
constexpr qsizetype kOwnNames = 512;
constexpr uint kSharedNames = 256;
// What an end tag that closes nothing is called: no start tag is given this name.
const QByteArray kStrayName = QByteArrayLiteral("stray-end");

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameCharacter(char c)
{
    return isLetter(c) || (c >= '0' && c <= '9') || c == ':' || c == '-' || c == '_' || c == '.';
}

// The reader's start of an attribute's name.
bool startsAttributeName(char c)
{
    return isLetter(c) || c == '_' || c == ':' || c == '.';
}

// Reads the text as the reader would, tag by tag, writing what the reader is given. The reader's own
// rules decide where each tag ends, so that the rest is read alike: a start tag's attributes run to the
// first ">" or "/>" outside a quoted value, an attribute that is no name runs to the next blank, a quote
// never closed runs to the end.
class Trimmer
{
public:
    explicit Trimmer(const QByteArray &html) : m_in(html), m_end(html.size()) { m_out.reserve(html.size()); }

    QByteArray run()
    {
        qsizetype i = 0;
        while (i < m_end && !m_verbatim) {
            if (!m_rawText.isEmpty()) {
                i = rawText(i);
                continue;
            }
            const qsizetype lt = m_in.indexOf('<', i);
            if (lt < 0)
                break;
            for (qsizetype t = i; t < lt && m_prolog; ++t)
                m_prolog = isBlank(m_in.at(t));
            copyText(i, lt);
            i = lt;
            const char next = at(i + 1);
            if (next == '!' && at(i + 2) == '-' && at(i + 3) == '-') {
                // A comment ends at the first "-->" or "--!>".
                qsizetype end = m_end;
                for (qsizetype dash = m_in.indexOf("--", i + 4); dash >= 0; dash = m_in.indexOf("--", dash + 1)) {
                    if (at(dash + 2) == '>' || (at(dash + 2) == '!' && at(dash + 3) == '>')) {
                        end = dash + (at(dash + 2) == '>' ? 3 : 4);
                        break;
                    }
                }
                i = copy(i, end);
            } else if (next == '!' && QByteArray(m_in.constData() + i + 2, std::min<qsizetype>(7, m_end - i - 2))
                                              .compare("DOCTYPE", Qt::CaseInsensitive) == 0) {
                // A declaration's quoted parts are read by rules of their own, and after one that stands
                // among the elements the reader takes the next tag as text: the rest goes unchanged then.
                const qsizetype gt = m_in.indexOf('>', i);
                const qsizetype end = gt < 0 ? m_end : gt + 1;
                if (!m_prolog || QByteArrayView(m_in.constData() + i, end - i).contains('"')
                    || QByteArrayView(m_in.constData() + i, end - i).contains('\''))
                    return m_out + m_in.mid(i);
                m_prolog = false;
                i = copy(i, end);
            } else if (next == '?' && (isLetter(at(i + 2)) || at(i + 2) == '_' || at(i + 2) == ':')) {
                // A processing instruction, which gives no text, runs to the next ">". An empty comment
                // stands in its place, which parts what stood on either side as it did.
                const qsizetype gt = m_in.indexOf('>', i);
                if (gt < 0)
                    break;
                m_out += "<!---->";
                i = gt + 1;
            } else if (next == '?' && uchar(at(i + 2)) >= 0x80) {
                // Whether a name starts here is the reader's to say: the rest goes unchanged.
                return m_out + m_in.mid(i);
            } else if (next == '/' && startsAttributeName(at(i + 2))) {
                m_prolog = false;
                i = endTag(i);
            } else if (next == '?' || next == '/') {
                m_prolog = false;
                i = copy(i, std::min(m_end, i + 2));   // the reader drops a "<?" or "</" that no name follows
            } else if (isLetter(next)) {
                m_prolog = false;
                i = startTag(i);
            } else {
                m_prolog = false;
                m_out += '<';
                ++i;
            }
        }
        if (!m_verbatim)
            copyText(i, m_end);
        return std::move(m_out);
    }

private:
    char at(qsizetype i) const { return i < m_end ? m_in.at(i) : '\0'; }

    qsizetype copy(qsizetype from, qsizetype to)
    {
        if (to > from)
            m_out.append(m_in.constData() + from, to - from);
        return to;
    }

    // Text between tags. A reference to an entity the reader does not know it gives as "&" and the name,
    // as written; it would keep the name in its table of names first: the "&" is given as a reference to
    // itself instead, and the name as text.
    void copyText(qsizetype from, qsizetype to)
    {
        // Each search ends with the text: the next "&" may be far beyond it.
        const auto nextAmpersand = [this, to](qsizetype after) {
            const qsizetype found = QByteArrayView(m_in.constData() + after, to - after).indexOf('&');
            return found < 0 ? -1 : after + found;
        };
        for (qsizetype amp = nextAmpersand(from); amp >= 0; amp = nextAmpersand(amp + 1)) {
            if (!startsAttributeName(at(amp + 1)) || at(amp + 1) == '.')
                continue;
            qsizetype end = amp + 1;
            while (end < to && isNameCharacter(m_in.at(end)))
                ++end;
            const QByteArray name(m_in.constData() + amp + 1, end - amp - 1);
            if (htmlEntityLookup(reinterpret_cast<const xmlChar *>(name.constData())) != nullptr)
                continue;
            copy(from, amp);
            m_out += "&amp;";
            from = amp + 1;
        }
        copy(from, to);
    }

    qsizetype nameEnd(qsizetype i) const
    {
        const qsizetype limit = std::min(m_end, i + kNameLimit);
        while (i < limit && isNameCharacter(m_in.at(i)))
            ++i;
        return i;
    }

    qsizetype skipBlanks(qsizetype i) const
    {
        while (i < m_end && isBlank(m_in.at(i)))
            ++i;
        return i;
    }

    // The element name the reader is given for name (lower-cased), as a start tag (opening) or an end tag.
    QByteArray elementName(const QByteArray &name, bool opening)
    {
        const auto named = m_names.constFind(name);
        if (named != m_names.constEnd())
            return *named;
        // The reader's own elements keep their names: it closes some of them without a start tag.
        if (htmlTagLookup(reinterpret_cast<const xmlChar *>(name.constData())) != nullptr) {
            m_names.insert(name, name);
            return name;
        }
        // An end tag of a name no start tag had closes nothing.
        if (!opening)
            return kStrayName;
        QByteArray given = name;
        if (m_ownNames >= kOwnNames || name == kStrayName)
            given = QByteArrayLiteral("shared-") + QByteArray::number(qHash(name) % kSharedNames);
        else
            ++m_ownNames;
        m_names.insert(name, given);
        return given;
    }

    qsizetype startTag(qsizetype i)
    {
        const qsizetype nameStart = i + 1;
        const qsizetype attributes = nameEnd(nameStart);
        const QByteArray name = QByteArray(m_in.constData() + nameStart, attributes - nameStart).toLower();
        qsizetype k = skipBlanks(attributes);
        while (k < m_end && at(k) != '>' && !(at(k) == '/' && at(k + 1) == '>')) {
            if (startsAttributeName(at(k))) {
                k = skipBlanks(nameEnd(k));
                if (at(k) == '=') {
                    k = skipBlanks(k + 1);
                    if (at(k) == '"' || at(k) == '\'') {
                        const qsizetype close = m_in.indexOf(at(k), k + 1);
                        k = close < 0 ? m_end : close + 1;
                    } else {
                        while (k < m_end && !isBlank(at(k)) && at(k) != '>')
                            ++k;
                    }
                }
            } else {
                while (k < m_end && !isBlank(at(k)) && at(k) != '>' && !(at(k) == '/' && at(k + 1) == '>'))
                    ++k;
            }
            k = skipBlanks(k);
        }
        const qsizetype closing = k;
        const qsizetype end = k >= m_end ? m_end : (at(k) == '>' ? k + 1 : k + 2);
        const bool opensRawText = end > closing && at(closing) == '>'
                                  && (name == QByteArrayLiteral("script") || name == QByteArrayLiteral("style"));
        if (opensRawText)
            m_rawText = name;
        // Attributes that hold what ends a comment or a script stay: where the reader stands inside one
        // of those, they end it there.
        const QByteArrayView dropped(m_in.constData() + attributes, closing - attributes);
        const bool keep = dropped.contains("</") || dropped.contains("-->") || dropped.contains("--!>");
        m_out += '<';
        m_out += elementName(name, true);
        return copy(keep ? attributes : closing, end);
    }

    qsizetype endTag(qsizetype i)
    {
        const qsizetype nameStart = i + 2;
        const qsizetype after = nameEnd(nameStart);
        m_out += "</";
        m_out += elementName(QByteArray(m_in.constData() + nameStart, after - nameStart).toLower(), false);
        // The reader passes over what stands between the name and the next ">".
        const qsizetype gt = m_in.indexOf('>', after);
        return copy(after, gt < 0 ? m_end : gt + 1);
    }

    // Inside a script or style everything is its text up to "</" and a letter. An end tag there, or one
    // of any name right after the start tag or another end tag, the reader passes over up to its ">", and
    // goes on with the text unless it was of the script's own name. An end tag of an element that may be
    // open around the script ends it too, as the reader's open elements say: the rest goes unchanged then.
    qsizetype rawText(qsizetype i)
    {
        qsizetype at = i;
        while (at < m_end) {
            if (this->at(at) == '<' && this->at(at + 1) == '/') {
                if (!startsAttributeName(this->at(at + 2))) {
                    at += 2;
                } else {
                    const qsizetype after = nameEnd(at + 2);
                    const QByteArray name = QByteArray(m_in.constData() + at + 2, after - at - 2).toLower();
                    if (name == m_rawText) {
                        m_rawText.clear();
                        return copy(i, at);
                    }
                    if (m_names.contains(name)
                        || htmlTagLookup(reinterpret_cast<const xmlChar *>(name.constData())) != nullptr) {
                        m_verbatim = true;
                        return copy(i, m_end);
                    }
                    const qsizetype gt = m_in.indexOf('>', after);
                    at = gt < 0 ? m_end : gt + 1;
                    continue;
                }
            }
            qsizetype next = m_in.indexOf("</", at);
            while (next >= 0 && !isLetter(this->at(next + 2)))
                next = m_in.indexOf("</", next + 2);
            at = next < 0 ? m_end : next;
        }
        return copy(i, m_end);
    }

    const QByteArray &m_in;
    const qsizetype m_end;
    QByteArray m_out;
    QByteArray m_rawText;   // the script or style element whose text is being read, or empty
    QHash<QByteArray, QByteArray> m_names;
    qsizetype m_ownNames = 0;
    bool m_prolog = true;
    bool m_verbatim = false;   // the rest has gone unchanged   // nothing but blanks, comments and processing instructions so far
};

} // namespace

QByteArray HtmlTextInput(const QByteArray &html)
{
    return Trimmer(html).run();
}
