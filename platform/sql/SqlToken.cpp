/*
 * Cuts SQL text into tokens and puts tokens back together as text. tokenizeSql keeps spaces and
 * comments as tokens, so renderSql gives back the source except for the N before a string, which
 * is dropped. Tokens hold their text with its quotes; identifier and stringValue take them off.
 * Nothing is refused: a quote or block comment left open runs to the end of the text.
 */
#include "platform/sql/SqlToken.h"

namespace platform {

bool SqlToken::isWord(const char *word) const
{
    // A quoted or bracketed name is of another kind, so [select] does not count as the word
    // select.
    return kind == Word && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool SqlToken::isSymbol(const char *symbol) const
{
    return kind == Symbol && text == QLatin1String(symbol);
}

QString SqlToken::identifier() const
{
    if (kind == Bracketed)
        return text.mid(1, text.size() - 2).replace("]]", "]");
    if (kind == Quoted)
        return text.mid(1, text.size() - 2).replace("\"\"", "\"");
    return text;
}

QString SqlToken::stringValue() const
{
    // Valid only for a String token, as the first and last characters are cut unseen: 'it''s'
    // gives it's.
    return text.mid(1, text.size() - 2).replace("''", "'");
}

namespace {

bool isNameStart(QChar c)
{
    // @ and # start T-SQL variables and temporary tables. A digit or $ may only follow.
    return c.isLetter() || c == '_' || c == '@' || c == '#';
}

bool isNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == '_' || c == '@' || c == '#' || c == '$';
}

// Index one past a run that starts at i with open and ends at close, where a doubled close stands for one.
qsizetype endOfQuoted(const QString &s, qsizetype i, QChar close)
{
    qsizetype j = i + 1;
    while (j < s.size()) {
        if (s.at(j) == close) {
            // In 'a''b' the quote at 2 is followed by another, so the scan goes on at 4 and ends
            // at the quote at 5, returning 6.
            if (j + 1 < s.size() && s.at(j + 1) == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return s.size();
}

} // namespace

SqlTokens tokenizeSql(const QString &s)
{
    SqlTokens tokens;
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto push = [&tokens](SqlToken::Kind kind, const QString &text) { tokens.push_back({kind, text}); };
    while (i < n) {
        const QChar c = s.at(i);
        const QChar next = i + 1 < n ? s.at(i + 1) : QChar();
        qsizetype j = i + 1;
        if (c.isSpace()) {
            while (j < n && s.at(j).isSpace())
                ++j;
            push(SqlToken::Space, s.mid(i, j - i));
        } else if (c == '-' && next == '-') {
            j = s.indexOf('\n', i);
            j = j < 0 ? n : j;
            push(SqlToken::Comment, s.mid(i, j - i));
        } else if (c == '/' && next == '*') {
            j = s.indexOf("*/", i + 2);
            j = j < 0 ? n : j + 2;
            push(SqlToken::Comment, s.mid(i, j - i));
        } else if (c == '\'') {
            j = endOfQuoted(s, i, '\'');
            push(SqlToken::String, s.mid(i, j - i));
        } else if ((c == 'N' || c == 'n') && next == '\'') {
            // This test must come before the one for names, which would take the N as a word.
            j = endOfQuoted(s, i + 1, '\'');
            push(SqlToken::String, s.mid(i + 1, j - i - 1));
        } else if (c == '[') {
            j = endOfQuoted(s, i, ']');
            push(SqlToken::Bracketed, s.mid(i, j - i));
        } else if (c == '"') {
            j = endOfQuoted(s, i, '"');
            push(SqlToken::Quoted, s.mid(i, j - i));
        } else if (isNameStart(c)) {
            while (j < n && isNamePart(s.at(j)))
                ++j;
            push(SqlToken::Word, s.mid(i, j - i));
        } else if (c.isDigit() || (c == '.' && next.isDigit())) {
            while (j < n && (s.at(j).isDigit() || s.at(j) == '.'))
                ++j;
            if (j < n && (s.at(j) == 'e' || s.at(j) == 'E')) {
                // The exponent counts only if a digit follows, so k looks ahead and j stays put:
                // 1.5e-3 is one number, but 2e+x gives 2, e, + and x.
                qsizetype k = j + 1;
                if (k < n && (s.at(k) == '+' || s.at(k) == '-'))
                    ++k;
                if (k < n && s.at(k).isDigit()) {
                    j = k;
                    while (j < n && s.at(j).isDigit())
                        ++j;
                }
            }
            push(SqlToken::Number, s.mid(i, j - i));
        } else if (c == '?') {
            // Marks inside strings, quoted names and comments were taken with those tokens, so
            // this one is a real parameter.
            push(SqlToken::Param, "?");
        } else {
            static const char *const pairs[] = {"<=", ">=", "<>", "!=", "||", "::", "!<", "!>"};
            QString symbol(c);
            for (const char *pair : pairs)
                if (c == QLatin1Char(pair[0]) && next == QLatin1Char(pair[1])) {
                    symbol = QLatin1String(pair);
                    j = i + 2;
                    break;
                }
            push(SqlToken::Symbol, symbol);
        }
        // j is at least i + 1 in each branch, so the loop moves on and ends.
        i = j;
    }
    return tokens;
}

QString renderSql(const SqlTokens &tokens, size_t from, size_t to)
{
    QString out;
    // The range stops before to, which may lie past the end of the tokens.
    for (size_t i = from; i < to && i < tokens.size(); ++i)
        out += tokens[i].text;
    return out;
}

QString sqlStringLiteral(const QString &value)
{
    return "'" + QString(value).replace("'", "''") + "'";
}

} // namespace platform
