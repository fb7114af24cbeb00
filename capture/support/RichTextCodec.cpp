#include "capture/support/RichTextCodec.h"

#include "platform/text/AnsiText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cctype>
#include <vector>

namespace {

struct GroupState
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool skip = false;
    int unicodeFallback = 1;   // characters after \uN that stand in for it
};

// Groups whose text is not part of the document.
bool isDestination(const QByteArray &word)
{
    static const char *const destinations[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header",
                                               "footer", "headerl", "headerr", "footerl", "footerr", "object",
                                               "listtable", "listoverridetable", "rsidtbl", "generator",
                                               "xmlnstbl", "themedata", "latentstyles", "filetbl", "revtbl"};
    for (const char *destination : destinations)
        if (word == destination)
            return true;
    return false;
}

class Reader
{
public:
    Reader(const QByteArray &bytes, QTextDocument &document)
        : m_bytes(bytes)
        , m_cursor(&document)
    {
    }

    void run()
    {
        m_states.push_back(GroupState());
        qsizetype position = 0;
        while (position < m_bytes.size()) {
            const char c = m_bytes.at(position);
            if (c == '{') {
                flush();
                m_states.push_back(m_states.back());
                ++position;
            } else if (c == '}') {
                flush();
                if (m_states.size() > 1)
                    m_states.pop_back();
                ++position;
            } else if (c == '\\') {
                position = controlAt(position + 1);
            } else {
                if (c != '\r' && c != '\n')
                    text(platform::fromAnsi(QByteArray(1, c)));
                ++position;
            }
        }
        flush();
    }

private:
    GroupState &state() { return m_states.back(); }

    // Reads the control word or symbol after a backslash; returns where reading goes on.
    qsizetype controlAt(qsizetype position)
    {
        if (position >= m_bytes.size())
            return position;
        const char first = m_bytes.at(position);
        if (!std::isalpha(static_cast<unsigned char>(first)))
            return symbolAt(position);
        qsizetype end = position;
        while (end < m_bytes.size() && std::isalpha(static_cast<unsigned char>(m_bytes.at(end))))
            ++end;
        const QByteArray word = m_bytes.mid(position, end - position);
        bool hasNumber = false;
        int number = 0;
        qsizetype digits = end;
        if (digits < m_bytes.size() && (m_bytes.at(digits) == '-' || std::isdigit(static_cast<unsigned char>(m_bytes.at(digits))))) {
            ++digits;
            while (digits < m_bytes.size() && std::isdigit(static_cast<unsigned char>(m_bytes.at(digits))))
                ++digits;
            number = m_bytes.mid(end, digits - end).toInt(&hasNumber);
            end = digits;
        }
        if (end < m_bytes.size() && m_bytes.at(end) == ' ')
            ++end;
        return controlWord(word, hasNumber, number, end);
    }

    qsizetype symbolAt(qsizetype position)
    {
        const char symbol = m_bytes.at(position);
        if (symbol == '\'') {
            bool ok = false;
            const int code = m_bytes.mid(position + 1, 2).toInt(&ok, 16);
            if (ok)
                text(platform::fromAnsi(QByteArray(1, char(code))));
            return position + 3;
        }
        if (symbol == '*') {
            state().skip = true;
        } else if (symbol == '\\' || symbol == '{' || symbol == '}') {
            text(QString(QLatin1Char(symbol)));
        } else if (symbol == '~') {
            text(QString(QChar(0x00A0)));
        } else if (symbol == '\r' || symbol == '\n') {
            paragraph();
        }
        return position + 1;
    }

    qsizetype controlWord(const QByteArray &word, bool hasNumber, int number, qsizetype next)
    {
        const bool on = !hasNumber || number != 0;
        if (isDestination(word)) {
            state().skip = true;
        } else if (word == "par") {
            paragraph();
        } else if (word == "line") {
            text(QString(QChar::LineSeparator));
        } else if (word == "tab") {
            text(QStringLiteral("\t"));
        } else if (word == "b") {
            setFormat(state().bold, on);
        } else if (word == "i") {
            setFormat(state().italic, on);
        } else if (word == "ul") {
            setFormat(state().underline, on);
        } else if (word == "ulnone") {
            setFormat(state().underline, false);
        } else if (word == "plain") {
            flush();
            state().bold = state().italic = state().underline = false;
        } else if (word == "uc" && hasNumber) {
            state().unicodeFallback = qMax(0, number);
        } else if (word == "u" && hasNumber) {
            text(QString(QChar(char16_t(number < 0 ? number + 65536 : number))));
            return skipFallback(next);
        }
        return next;
    }

    // Steps over the stand-in characters of a \uN (a \'hh counts as one).
    qsizetype skipFallback(qsizetype position)
    {
        for (int left = state().unicodeFallback; left > 0 && position < m_bytes.size(); --left) {
            const char c = m_bytes.at(position);
            if (c == '{' || c == '}')
                break;
            if (c == '\\' && position + 1 < m_bytes.size() && m_bytes.at(position + 1) == '\'')
                position += 4;
            else
                ++position;
        }
        return position;
    }

    void setFormat(bool &flag, bool on)
    {
        if (flag == on)
            return;
        flush();
        flag = on;
    }

    void text(const QString &characters)
    {
        if (!state().skip)
            m_pending += characters;
    }

    void paragraph()
    {
        if (state().skip)
            return;
        flush();
        m_cursor.insertBlock();
    }

    void flush()
    {
        if (m_pending.isEmpty())
            return;
        QTextCharFormat format;
        format.setFontWeight(state().bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(state().italic);
        format.setFontUnderline(state().underline);
        m_cursor.insertText(m_pending, format);
        m_pending.clear();
    }

    const QByteArray &m_bytes;
    QTextCursor m_cursor;
    std::vector<GroupState> m_states;
    QString m_pending;
};

void writeCharacter(QByteArray &out, QChar character)
{
    const char16_t code = character.unicode();
    if (code == u'\\' || code == u'{' || code == u'}') {
        out += '\\';
        out += char(code);
    } else if (code == u'\t') {
        out += "\\tab ";
    } else if (code == QChar::LineSeparator) {
        out += "\\line ";
    } else if (code >= 32 && code < 128) {
        out += char(code);
    } else if (const unsigned char ansi = platform::ansiCode(character); ansi != '?' && code >= 32) {
        out += "\\'" + QByteArray::number(ansi, 16).rightJustified(2, '0');
    } else if (code >= 32) {
        out += "\\u" + QByteArray::number(qint16(code)) + '?';
    }
}

void writeSwitch(QByteArray &out, const char *word, bool &current, bool wanted)
{
    if (current == wanted)
        return;
    current = wanted;
    out += '\\';
    out += word;
    out += wanted ? " " : "0 ";
}

} // namespace

namespace RichTextCodec {

bool IsRichText(const QByteArray &bytes)
{
    return bytes.startsWith("{\\rtf");
}

bool Read(const QByteArray &bytes, QTextDocument &document)
{
    if (!IsRichText(bytes))
        return false;
    document.clear();
    Reader(bytes, document).run();
    return true;
}

QByteArray Write(const QTextDocument &document)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n\\uc1\\f0\\fs17 ";
    bool bold = false;
    bool italic = false;
    bool underline = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            out += "\\par\r\n";
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            writeSwitch(out, "b", bold, format.fontWeight() >= QFont::Bold);
            writeSwitch(out, "i", italic, format.fontItalic());
            if (format.fontUnderline() != underline) {
                underline = format.fontUnderline();
                out += underline ? "\\ul " : "\\ulnone ";
            }
            for (const QChar character : fragment.fragment().text())
                writeCharacter(out, character);
        }
    }
    out += "}\r\n";
    return out;
}

} // namespace RichTextCodec
