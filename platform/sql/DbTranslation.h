#pragma once

#include "platform/sql/SqlToken.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace platform {

class DbDialect;

// One statement on its way from T-SQL to the engine: a few passes over its tokens that move or remove
// pieces, then a rendering that rewrites the rest in place.
class DbTranslation
{
public:
    DbTranslation(const DbDialect &dialect, const QString &sql);

    QString run();

private:
    static constexpr size_t npos = size_t(-1);

    // --- navigation ---

    size_t next(size_t i) const;
    size_t prev(size_t i) const;
    bool at(size_t i, const char *symbol) const;
    bool word(size_t i, const char *keyword) const;
    bool isIdentifier(size_t i) const;
    bool sameName(size_t a, size_t b) const;
    size_t matchClose(size_t open) const;
    size_t matchOpen(size_t close) const;
    // The parenthesis that pairs with the one at from, walking forwards (step 1) or backwards (-1).
    size_t matchBracket(size_t from, int step) const;
    // One step of a walk that follows the parentheses: a parenthesis changes depth and is false;
    // true for any other token.
    bool followDepth(size_t i, int &depth) const;
    // Where the statement that holds i ends: its ";" or the end of the text.
    size_t statementEnd(size_t i) const;
    bool startsStatement(size_t i) const;
    // Before the blanks that end the range [from, end).
    size_t beforeBlanks(size_t from, size_t end) const;
    void blank(size_t from, size_t to);
    // The same, with the white space that followed, so no double gap is left.
    void cut(size_t from, size_t to);
    void insert(size_t at, SqlTokens tokens);
    static SqlToken raw(const QString &text);

    // --- passes ---

    // [dbo].[Table] and dbo.Table: the engines have no such schema.
    void dropSchema();

    // T-SQL joins texts with +; a chain of + with a text among its operands is a text chain (||).
    void markConcatenation();
    static bool isKeyword(const SqlToken &token);
    size_t operandEnd(size_t start) const;
    size_t operandStart(size_t end) const;
    bool isTextOperand(size_t start, size_t end) const;

    // DELETE TOP (n) [T] FROM T ... WHERE ...: the engines have no limited delete; the rows go by their
    // hidden key, chosen by a limited sub-select.
    void rewriteDeleteTop();
    // TOP at top and its count, bare or in parentheses: the count's text and its last token.
    bool readTop(size_t top, QString *count, size_t *last) const;

    // CREATE [UNIQUE] [NON]CLUSTERED INDEX n ON t (keys) INCLUDE (...) WITH (...) ON [PRIMARY]: the
    // storage options are the original server's own; the keys make a plain index.
    void rewriteCreateIndex();

    // UPDATE T SET T.col = ...: neither engine takes a qualified column to set.
    void rewriteUpdateSet();

    // SELECT [DISTINCT] TOP n ... : LIMIT n at the end of that SELECT (its parentheses or the statement).
    void rewriteTop();

    // --- rendering ---

    QString render(size_t from, size_t to) const;

    // Renders the word at k (and what belongs to it); returns the last token used.
    size_t renderWord(size_t k, size_t to, QString &out) const;

    // The pattern after LIKE when it is texts and parameters joined by || (a column stays as it is, and so
    // does a pattern with its own ESCAPE): the index of its last token and its text.
    std::optional<std::pair<size_t, QString>> likeOperand(size_t start, size_t to) const;

    std::vector<std::pair<size_t, size_t>> arguments(size_t open, size_t close) const;

    // STUFF((SELECT sep + expr FROM ... [ORDER BY ...] FOR XML PATH('')), 1, len(sep), ''); "" when the
    // call is some other STUFF.
    QString stringAggregate(size_t open, size_t close) const;

    QString stringText(const SqlToken &token) const;

    // A T-SQL LIKE pattern under ESCAPE '\': [%], [_] and [[] were its escapes; a backslash was plain.
    static QString likePattern(const QString &pattern);

    const DbDialect &m_dialect;
    SqlTokens m_tokens;
};

} // namespace platform
