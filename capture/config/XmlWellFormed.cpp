#include "capture/config/XmlWellFormed.h"

#include <string_view>
#include <unordered_set>
#include <vector>

namespace xmlwellformed {

namespace {

bool isAllowedCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Non-ASCII bytes count as name characters: the UTF-8 pass has checked them already.
bool isNameStart(char c)
{
    return isAsciiLetter(c) || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

bool isNameCharacter(char c)
{
    return isNameStart(c) || isDigit(c) || c == '.' || c == '-';
}

QString codePointName(char32_t c)
{
    return QStringLiteral("U+") + QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

class Scanner
{
public:
    explicit Scanner(const QByteArray &document) : m_text(document.constData(), size_t(document.size())) {}

    std::optional<Fault> run()
    {
        if (checkCharacters())
            checkStructure();
        return m_fault;
    }

private:
    bool fail(const QString &reason, size_t at)
    {
        if (!m_fault)
            m_fault = Fault{reason, qsizetype(at)};
        return false;
    }

    // Strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF) of allowed characters.
    bool checkCharacters()
    {
        const auto *bytes = reinterpret_cast<const unsigned char *>(m_text.data());
        const size_t size = m_text.size();
        size_t i = 0;
        while (i < size) {
            const unsigned char lead = bytes[i];
            char32_t c = 0;
            size_t length = 1;
            char32_t smallest = 0;
            if (lead < 0x80) {
                c = lead;
            } else if (lead >= 0xC2 && lead <= 0xDF) {
                c = lead & 0x1F;
                length = 2;
                smallest = 0x80;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                c = lead & 0x0F;
                length = 3;
                smallest = 0x800;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                c = lead & 0x07;
                length = 4;
                smallest = 0x10000;
            } else {
                return fail(QStringLiteral("invalid UTF-8 byte sequence"), i);
            }
            if (i + length > size)
                return fail(QStringLiteral("invalid UTF-8 byte sequence"), i);
            for (size_t k = 1; k < length; ++k) {
                if ((bytes[i + k] & 0xC0) != 0x80)
                    return fail(QStringLiteral("invalid UTF-8 byte sequence"), i);
                c = (c << 6) | (bytes[i + k] & 0x3F);
            }
            if (c < smallest || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
                return fail(QStringLiteral("invalid UTF-8 byte sequence"), i);
            if (!isAllowedCharacter(c) && !(i == 0 && c == 0xFEFF))
                return fail(QStringLiteral("character %1 is not allowed in XML").arg(codePointName(c)), i);
            i += length;
        }
        return true;
    }

    // Every "&" in text or an attribute value between from and to begins a reference.
    bool checkReferences(size_t from, size_t to)
    {
        const std::string_view part = m_text.substr(0, to); // searches never run past the part
        for (size_t i = part.find('&', from); i != std::string_view::npos; i = part.find('&', i + 1)) {
            size_t k = i + 1;
            if (k < to && m_text[k] == '#') {
                ++k;
                const bool hex = k < to && m_text[k] == 'x';
                if (hex)
                    ++k;
                char32_t value = 0;
                size_t digits = 0;
                while (k < to && (hex ? hexValue(m_text[k]) >= 0 : isDigit(m_text[k]))) {
                    if (value <= 0x10FFFF)
                        value = value * (hex ? 16 : 10) + char32_t(hex ? hexValue(m_text[k]) : m_text[k] - '0');
                    ++k;
                    ++digits;
                }
                if (digits == 0 || k >= to || m_text[k] != ';')
                    return fail(QStringLiteral("malformed character reference"), i);
                if (!isAllowedCharacter(value))
                    return fail(QStringLiteral("character reference to a character that XML does not allow"), i);
            } else {
                if (k >= to || !isNameStart(m_text[k]))
                    return fail(QStringLiteral("'&' that begins no reference"), i);
                while (k < to && isNameCharacter(m_text[k]))
                    ++k;
                if (k >= to || m_text[k] != ';')
                    return fail(QStringLiteral("'&' that begins no reference"), i);
            }
        }
        return true;
    }

    size_t skipWhiteSpace(size_t i) const
    {
        while (i < m_text.size() && isWhiteSpace(m_text[i]))
            ++i;
        return i;
    }

    bool startsWith(size_t at, std::string_view prefix) const
    {
        return m_text.compare(at, prefix.size(), prefix) == 0;
    }

    // The position after the end of a construct that closes with terminator, or npos.
    size_t after(size_t from, std::string_view terminator) const
    {
        const size_t end = m_text.find(terminator, from);
        return end == std::string_view::npos ? end : end + terminator.size();
    }

    // A DOCTYPE declaration, its internal subset included: the position after its closing ">".
    size_t afterDeclaration(size_t i) const
    {
        char quote = 0;
        int brackets = 0;
        for (; i < m_text.size(); ++i) {
            const char c = m_text[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (startsWith(i, "<!--")) {
                i = after(i + 4, "-->");
                if (i == std::string_view::npos)
                    return i;
                --i;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                return i + 1;
            }
        }
        return std::string_view::npos;
    }

    // A start tag at i: its attributes are unique and their values hold well-formed references. Returns
    // the position after the tag, or npos on a fault; empty tells an empty-element tag.
    size_t startTag(size_t i, bool &empty)
    {
        const size_t size = m_text.size();
        size_t j = i + 1;
        while (j < size && !isWhiteSpace(m_text[j]) && m_text[j] != '/' && m_text[j] != '>')
            ++j;
        const std::string_view element = m_text.substr(i + 1, j - i - 1);
        std::vector<std::string_view> names;
        std::unordered_set<std::string_view> manyNames;
        for (;;) {
            j = skipWhiteSpace(j);
            if (j >= size)
                break;
            if (m_text[j] == '>') {
                empty = false;
                return j + 1;
            }
            if (m_text[j] == '/' && j + 1 < size && m_text[j + 1] == '>') {
                empty = true;
                return j + 2;
            }
            const size_t nameStart = j;
            while (j < size && !isWhiteSpace(m_text[j]) && m_text[j] != '=' && m_text[j] != '/' && m_text[j] != '>')
                ++j;
            const std::string_view name = m_text.substr(nameStart, j - nameStart);
            // A few attributes are compared in turn; many go through a set, so a hostile tag stays linear.
            bool repeated = false;
            if (names.size() < 16) {
                for (const std::string_view &seen : names)
                    repeated = repeated || seen == name;
                names.push_back(name);
                if (names.size() == 16)
                    manyNames.insert(names.begin(), names.end());
            } else {
                repeated = !manyNames.insert(name).second;
            }
            if (repeated) {
                fail(QStringLiteral("attribute '%1' appears twice on element '%2'")
                         .arg(QString::fromUtf8(name.data(), qsizetype(name.size())),
                              QString::fromUtf8(element.data(), qsizetype(element.size()))),
                     nameStart);
                return std::string_view::npos;
            }
            j = skipWhiteSpace(j);
            if (j >= size || m_text[j] != '=')
                break;
            j = skipWhiteSpace(j + 1);
            if (j >= size || (m_text[j] != '"' && m_text[j] != '\''))
                break;
            const size_t valueStart = j + 1;
            const size_t valueEnd = m_text.find(m_text[j], valueStart);
            if (valueEnd == std::string_view::npos)
                break;
            const size_t less = m_text.substr(0, valueEnd).find('<', valueStart);
            if (less != std::string_view::npos) {
                fail(QStringLiteral("'<' in the value of attribute '%1'")
                         .arg(QString::fromUtf8(name.data(), qsizetype(name.size()))),
                     less);
                return std::string_view::npos;
            }
            if (!checkReferences(valueStart, valueEnd))
                return std::string_view::npos;
            j = valueEnd + 1;
        }
        fail(QStringLiteral("malformed start tag"), i);
        return std::string_view::npos;
    }

    bool checkStructure()
    {
        const size_t size = m_text.size();
        size_t i = startsWith(0, "\xEF\xBB\xBF") ? 3 : 0;
        int depth = 0;
        bool rootSeen = false;
        while (i < size) {
            if (m_text[i] != '<') {
                size_t end = m_text.find('<', i);
                if (end == std::string_view::npos)
                    end = size;
                if (depth == 0) {
                    for (size_t k = i; k < end; ++k) {
                        if (!isWhiteSpace(m_text[k]))
                            return fail(QStringLiteral("text outside the document element"), k);
                    }
                } else if (!checkReferences(i, end)) {
                    return false;
                }
                i = end;
                continue;
            }
            size_t next = std::string_view::npos;
            if (startsWith(i, "<!--")) {
                next = after(i + 4, "-->");
            } else if (startsWith(i, "<![CDATA[")) {
                if (depth == 0)
                    return fail(QStringLiteral("text outside the document element"), i);
                next = after(i + 9, "]]>");
            } else if (startsWith(i, "<?")) {
                next = after(i + 2, "?>");
            } else if (startsWith(i, "<!")) {
                next = afterDeclaration(i + 2);
            } else if (startsWith(i, "</")) {
                next = after(i + 2, ">");
                --depth;
            } else {
                if (depth == 0 && rootSeen)
                    return fail(QStringLiteral("a second document element"), i);
                bool empty = false;
                next = startTag(i, empty);
                if (m_fault)
                    return false;
                if (depth == 0)
                    rootSeen = true;
                if (!empty)
                    ++depth;
            }
            if (next == std::string_view::npos)
                return fail(QStringLiteral("unterminated markup"), i);
            i = next;
        }
        return true;
    }

    std::string_view m_text;
    std::optional<Fault> m_fault;
};

} // namespace

std::optional<Fault> check(const QByteArray &document)
{
    return Scanner(document).run();
}

} // namespace xmlwellformed
