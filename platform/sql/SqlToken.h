#pragma once

#include <QString>

#include <vector>

namespace platform {

// One lexical piece of a statement, as the dialect's translation sees it.
struct SqlToken
{
    enum Kind {
        Space,      // white space (and removed tokens: empty text)
        Comment,    // -- to the end of the line, or /* */
        Word,       // a bare name or keyword
        Number,
        String,     // '...' with its quotes; a national N'...' is kept without its N
        Bracketed,  // [name] with its brackets
        Quoted,     // "name" with its quotes
        Param,      // ?
        Symbol,     // operators and punctuation, one or two characters
        Raw,        // text the translation wrote; never looked at again
    };

    Kind kind = Space;
    QString text;

    bool isWord(const char *word) const;
    bool isSymbol(const char *symbol) const;
    bool isBlank() const { return kind == Space || kind == Comment; }
    // The name of an identifier token without its brackets or quotes (doubled closers undone).
    QString identifier() const;
    // The value of a String token without its quotes.
    QString stringValue() const;
};

using SqlTokens = std::vector<SqlToken>;

SqlTokens tokenizeSql(const QString &sql);
QString renderSql(const SqlTokens &tokens, size_t from, size_t to);
QString sqlStringLiteral(const QString &value);

} // namespace platform
