/*
 * Turns a T-SQL text into the SQL of the engine behind the given dialect. The constructor splits
 * the text into tokens, run() sends the token list through passes that change it in place, and
 * render() then writes it out, translating functions, casts, dates and LIKE patterns on the way.
 * The passes work by token index: removed tokens are blanked rather than erased, so indexes stay
 * good, and insert() is the step that shifts them. The search helpers answer with npos or the
 * token count when nothing is found, and at(), word() and isIdentifier() take such an index and
 * say false.
 */
#include "platform/sql/DbTranslation.h"

#include "platform/sql/DbDialect.h"

#include <QDateTime>
#include <QRegularExpression>

namespace platform {

DbTranslation::DbTranslation(const DbDialect &dialect, const QString &sql)
    : m_dialect(dialect), m_tokens(tokenizeSql(sql))
{
}

QString DbTranslation::run()
{
    // The schema goes first because later passes expect a table name to be a single token, as in
    // UPDATE T SET or INDEX n ON T. Concatenation is marked before rendering because likeOperand()
    // looks for ||. The passes change m_tokens for good, so run() is meant for one call.
    dropSchema();
    markConcatenation();
    rewriteDeleteTop();
    rewriteCreateIndex();
    rewriteUpdateSet();
    rewriteTop();
    return render(0, m_tokens.size()).trimmed();
}

// --- navigation ---

size_t DbTranslation::next(size_t i) const
{
    // Gives the token count when nothing but blanks follows, and stays there when called again, so
    // calls can be nested without a check between them.
    size_t j = i + 1;
    while (j < m_tokens.size() && m_tokens[j].isBlank())
        ++j;
    return qMin(j, m_tokens.size());
}

size_t DbTranslation::prev(size_t i) const
{
    // Going back from "nothing before" stays there, so prev(prev(i)) needs no check in between.
    if (i == npos)
        return npos;
    while (i > 0) {
        --i;
        if (!m_tokens[i].isBlank())
            return i;
    }
    return npos;
}

bool DbTranslation::at(size_t i, const char *symbol) const
{
    return i < m_tokens.size() && m_tokens[i].isSymbol(symbol);
}

bool DbTranslation::word(size_t i, const char *keyword) const
{
    return i < m_tokens.size() && m_tokens[i].isWord(keyword);
}

bool DbTranslation::isIdentifier(size_t i) const
{
    if (i >= m_tokens.size())
        return false;
    const SqlToken::Kind kind = m_tokens[i].kind;
    return kind == SqlToken::Word || kind == SqlToken::Bracketed || kind == SqlToken::Quoted;
}

bool DbTranslation::sameName(size_t a, size_t b) const
{
    // Quoting does not count: [Users] and users are the same name.
    return isIdentifier(a) && isIdentifier(b)
        && m_tokens[a].identifier().compare(m_tokens[b].identifier(), Qt::CaseInsensitive) == 0;
}

size_t DbTranslation::matchClose(size_t open) const
{
    return matchBracket(open, 1);
}

size_t DbTranslation::matchOpen(size_t close) const
{
    return matchBracket(close, -1);
}

size_t DbTranslation::matchBracket(size_t from, int step) const
{
    const char *const opening = step > 0 ? "(" : ")";
    const char *const closing = step > 0 ? ")" : "(";
    // from must be a bracket itself, as the count starts with it: in "(a(b)c)" the depth goes 1,
    // 2, 1, 0, and the last bracket is the answer. Going backwards the two brackets swap roles. A
    // bracket without its partner gives npos.
    int depth = 0;
    // Backwards, the index wraps past the first token to beyond the last.
    for (size_t i = from; i < m_tokens.size(); i += size_t(step)) {
        if (m_tokens[i].isSymbol(opening))
            ++depth;
        else if (m_tokens[i].isSymbol(closing) && --depth == 0)
            return i;
    }
    return npos;
}

bool DbTranslation::followDepth(size_t i, int &depth) const
{
    // True means an ordinary token, with depth as it stands there; a bracket adjusts depth and
    // gives false, so callers skip it. Depth drops below 0 when a scan leaves the parentheses it
    // began in.
    if (m_tokens[i].isSymbol("("))
        ++depth;
    else if (m_tokens[i].isSymbol(")"))
        --depth;
    else
        return true;
    return false;
}

// Where the statement that holds i ends: its ";" or the end of the text.
size_t DbTranslation::statementEnd(size_t i) const
{
    int depth = 0;
    for (size_t j = i; j < m_tokens.size(); ++j) {
        // A scan that began inside parentheses reaches the ";" at a negative depth, hence <= 0.
        if (followDepth(j, depth) && depth <= 0 && m_tokens[j].isSymbol(";"))
            return j;
    }
    return m_tokens.size();
}

bool DbTranslation::startsStatement(size_t i) const
{
    const size_t p = prev(i);
    return p == npos || m_tokens[p].isSymbol(";");
}

// Before the blanks that end the range [from, end).
size_t DbTranslation::beforeBlanks(size_t from, size_t end) const
{
    while (end > from && m_tokens[end - 1].isBlank())
        --end;
    return end;
}

void DbTranslation::blank(size_t from, size_t to)
{
    // Both ends are included. The tokens stay as empty spaces, which print nothing, so indexes
    // held by the caller remain right.
    for (size_t i = from; i <= to && i < m_tokens.size(); ++i)
        m_tokens[i] = SqlToken{SqlToken::Space, QString()};
}

// The same, with the white space that followed, so no double gap is left.
void DbTranslation::cut(size_t from, size_t to)
{
    blank(from, to);
    if (to + 1 < m_tokens.size() && m_tokens[to + 1].kind == SqlToken::Space)
        blank(to + 1, to + 1);
}

void DbTranslation::insert(size_t at, SqlTokens tokens)
{
    // Tokens from at onwards move up, so a caller with several places to insert starts with the
    // last one.
    m_tokens.insert(m_tokens.begin() + qint64(at), tokens.begin(), tokens.end());
}

SqlToken DbTranslation::raw(const QString &text)
{
    // render() copies this text as it is, so it must already be in the engine's own SQL.
    return SqlToken{SqlToken::Raw, text};
}

// --- passes ---

// [dbo].[Table] and dbo.Table: the engines have no such schema.
void DbTranslation::dropSchema()
{
    // In "dbo.Users" the name and the dot are blanked and Users stays. A dbo that follows a dot,
    // as in "x.dbo.Users", is the middle of a longer name and is left.
    for (size_t i = 0; i + 1 < m_tokens.size(); ++i)
        if (isIdentifier(i) && m_tokens[i].identifier().compare("dbo", Qt::CaseInsensitive) == 0
            && m_tokens[i + 1].isSymbol(".") && !at(prev(i), "."))
            blank(i, i + 1);
}

// T-SQL joins texts with +; a chain of + with a text among its operands is a text chain (||).
void DbTranslation::markConcatenation()
{
    for (size_t i = 0; i < m_tokens.size(); ++i) {
        if (!m_tokens[i].isSymbol("+"))
            continue;
        // For a + 'x' + b, the first + finds a on its left, then 'x' and b on its right,
        // collecting both pluses; the literal makes the chain a text one and both become ||. The
        // loop then passes the second, which is no longer a +. In 1 + 2 nothing is text, so the
        // sum stays.
        std::vector<size_t> pluses{i};
        bool text = false;
        // From this + outwards on one side: each operand, and the + beyond it while the chain goes on.
        const auto follow = [&](bool leftwards) {
            size_t p = i;
            while (true) {
                // The near end is the operand's edge beside the + and the far end its other edge;
                // going left, they are its last and first tokens.
                const size_t nearEnd = leftwards ? prev(p) : next(p);
                const size_t farEnd = leftwards ? operandStart(nearEnd) : operandEnd(nearEnd);
                if (farEnd == npos)
                    break;
                text = text || (leftwards ? isTextOperand(farEnd, nearEnd) : isTextOperand(nearEnd, farEnd));
                const size_t beyond = leftwards ? prev(farEnd) : next(farEnd);
                if (!at(beyond, "+"))
                    break;
                pluses.push_back(beyond);
                p = beyond;
            }
        };
        follow(true);
        follow(false);
        if (text)
            for (size_t plus : pluses)
                m_tokens[plus].text = "||";
    }
}

bool DbTranslation::isKeyword(const SqlToken &token)
{
    // Words that may stand before a parenthesis or beside an operand without being names: without
    // this list, "IN (1)" would be taken for a call of a function IN.
    static const char *const words[] = {"AND", "OR", "NOT", "IN", "EXISTS", "WHERE", "SELECT", "ON",
                                        "AS", "WHEN", "THEN", "ELSE", "VALUES", "BY", "FROM", "IS",
                                        "LIKE", "SET", "JOIN", "CASE", "INTO", "RETURN", "HAVING"};
    for (const char *keyword : words)
        if (token.isWord(keyword))
            return true;
    return false;
}

size_t DbTranslation::operandEnd(size_t start) const
{
    if (start >= m_tokens.size())
        return npos;
    const SqlToken &token = m_tokens[start];
    if (token.kind == SqlToken::String || token.kind == SqlToken::Number || token.kind == SqlToken::Param
        || token.kind == SqlToken::Raw)
        return start;
    if (token.isSymbol("("))
        return matchClose(start);
    if (!isIdentifier(start) || isKeyword(token))
        return npos;
    // Walks along a dotted name to its last part, then over the argument list if that part is a
    // call: for "t.Name" the answer is Name, for "f(x)" the closing bracket. npos means that no
    // operand starts here.
    size_t q = start;
    while (at(next(q), ".") && isIdentifier(next(next(q))))
        q = next(next(q));
    if (m_tokens[q].kind == SqlToken::Word && at(next(q), "("))
        return matchClose(next(q));
    return q;
}

size_t DbTranslation::operandStart(size_t end) const
{
    if (end == npos || end >= m_tokens.size())
        return npos;
    const SqlToken &token = m_tokens[end];
    if (token.kind == SqlToken::String || token.kind == SqlToken::Number || token.kind == SqlToken::Param
        || token.kind == SqlToken::Raw)
        return end;
    if (token.isSymbol(")")) {
        const size_t open = matchOpen(end);
        if (open == npos)
            return npos;
        // A word before the brackets makes them a call, whose operand starts at the name; after a
        // keyword, as in "WHERE (a)", it starts at the bracket.
        const size_t name = prev(open);
        if (name != npos && m_tokens[name].kind == SqlToken::Word && !isKeyword(m_tokens[name]))
            return name;
        return open;
    }
    if (!isIdentifier(end) || isKeyword(token))
        return npos;
    size_t q = end;
    while (at(prev(q), ".") && isIdentifier(prev(prev(q))))
        q = prev(prev(q));
    return q;
}

bool DbTranslation::isTextOperand(size_t start, size_t end) const
{
    // The tokens tell the type of a literal or of a cast to a character type, such as CAST(Id AS
    // nvarchar(10)). A column or a parameter has no type here, so it does not make a chain a text
    // one.
    if (start == end)
        return m_tokens[start].kind == SqlToken::String;
    if (m_tokens[start].isWord("CAST") || m_tokens[start].isWord("CONVERT")) {
        static const QRegularExpression textType("\\bAS\\s+N?(VAR)?CHAR\\b|\\bAS\\s+N?TEXT\\b",
                                                 QRegularExpression::CaseInsensitiveOption);
        return textType.match(renderSql(m_tokens, start, end + 1)).hasMatch();
    }
    return false;
}

// DELETE TOP (n) [T] FROM T ... WHERE ...: the engines have no limited delete; the rows go by their
// hidden key, chosen by a limited sub-select.
void DbTranslation::rewriteDeleteTop()
{
    // With k for the hidden key, DELETE TOP (5) FROM T WHERE a = 1 becomes DELETE FROM T WHERE k
    // IN (SELECT k FROM T WHERE a = 1 LIMIT 5).
    for (size_t i = 0; i < m_tokens.size(); ++i) {
        if (!m_tokens[i].isWord("DELETE") || !startsStatement(i))
            continue;
        const size_t top = next(i);
        QString count;
        size_t last = 0;
        if (!readTop(top, &count, &last))
            continue;
        size_t target = next(last);
        size_t from = target;
        // Here npos stands for a statement that names no target before FROM, so the key needs no
        // qualifier.
        if (word(target, "FROM")) {
            target = npos;
        } else if (isIdentifier(target)) {
            from = next(target);
            if (!word(from, "FROM"))
                continue;
        } else {
            continue;
        }
        const size_t first = next(from);
        if (!isIdentifier(first))
            continue;
        // The target must be the first table of FROM or its alias, since the new outer DELETE
        // takes that table's name; other statements are left as they are.
        if (target != npos && !sameName(target, first)) {
            size_t alias = next(first);
            if (word(alias, "AS"))
                alias = next(alias);
            if (!sameName(target, alias))
                continue;
        }
        const size_t end = beforeBlanks(from, statementEnd(from));
        // The end goes in first: top, from, first and target lie before it and keep their indexes.
        insert(end, {raw(" LIMIT " + count + ")")});
        SqlTokens head{raw("FROM "), m_tokens[first], raw(" WHERE " + m_dialect.rowKey() + " IN (SELECT ")};
        // With a join in the sub-select the key could belong to several tables, so it is
        // qualified. The target is copied before cut() blanks it, as it stands between TOP and
        // FROM.
        if (target != npos) {
            head.push_back(m_tokens[target]);
            head.push_back(SqlToken{SqlToken::Symbol, "."});
        }
        head.push_back(raw(m_dialect.rowKey() + " FROM "));
        cut(top, from);
        insert(from + 1, head);
    }
}

bool DbTranslation::readTop(size_t top, QString *count, size_t *last) const
{
    // Takes TOP 5 and TOP (5), with last set to the number or the closing bracket. A parameter or
    // an expression as the count gives false and leaves both outputs untouched.
    if (!word(top, "TOP"))
        return false;
    const size_t k = next(top);
    if (at(k, "(")) {
        const size_t close = matchClose(k);
        const size_t inner = next(k);
        if (close == npos || inner >= m_tokens.size() || m_tokens[inner].kind != SqlToken::Number
            || next(inner) != close)
            return false;
        *count = m_tokens[inner].text;
        *last = close;
        return true;
    }
    if (k < m_tokens.size() && m_tokens[k].kind == SqlToken::Number) {
        *count = m_tokens[k].text;
        *last = k;
        return true;
    }
    return false;
}

// CREATE [UNIQUE] [NON]CLUSTERED INDEX n ON t (keys) INCLUDE (...) WITH (...) ON [PRIMARY]: the
// storage options are the original server's own; the keys make a plain index.
void DbTranslation::rewriteCreateIndex()
{
    for (size_t i = 0; i < m_tokens.size(); ++i) {
        if (!m_tokens[i].isWord("CREATE") || !startsStatement(i))
            continue;
        size_t j = next(i);
        if (word(j, "UNIQUE"))
            j = next(j);
        if (word(j, "CLUSTERED") || word(j, "NONCLUSTERED")) {
            cut(j, j);
            j = next(j);
        }
        if (!word(j, "INDEX"))
            continue;
        // Steps over the index name, and below over the table name, each as one token.
        const size_t on = next(next(j));
        if (!word(on, "ON"))
            continue;
        const size_t open = next(next(on));
        if (!at(open, "("))
            continue;
        const size_t close = matchClose(open);
        if (close == npos)
            continue;
        // The options may come in varying order and number, so they are blanked one after another
        // until a token that starts none of them, such as the ";".
        size_t q = next(close);
        while (q < m_tokens.size()) {
            if ((word(q, "INCLUDE") || word(q, "WITH")) && at(next(q), "(")) {
                const size_t end = matchClose(next(q));
                if (end == npos)
                    break;
                blank(q, end);
                q = next(end);
            } else if (word(q, "ON") && isIdentifier(next(q))) {
                const size_t name = next(q);
                blank(q, name);
                q = next(name);
            } else {
                break;
            }
        }
    }
}

// UPDATE T SET T.col = ...: neither engine takes a qualified column to set.
void DbTranslation::rewriteUpdateSet()
{
    for (size_t i = 0; i < m_tokens.size(); ++i) {
        if (!m_tokens[i].isWord("UPDATE") || !startsStatement(i))
            continue;
        const size_t table = next(i);
        const size_t set = next(table);
        if (!isIdentifier(table) || !word(set, "SET"))
            continue;
        size_t q = next(set);
        while (q < m_tokens.size()) {
            // In UPDATE T SET T.a = T.b + 1, the first T and its dot go, while T.b stays: the
            // check is made at the start of each item, where the column to set stands.
            const size_t dot = next(q);
            const size_t column = next(dot);
            if (sameName(q, table) && at(dot, ".") && isIdentifier(column) && at(next(column), "="))
                blank(q, dot);
            // on to the next item of the list
            int depth = 0;
            size_t r = q;
            bool more = false;
            for (; r < m_tokens.size(); ++r) {
                if (!followDepth(r, depth))
                    continue;
                // A comma inside parentheses, as in f(2, 3), belongs to the value and does not end
                // the item.
                if (depth == 0 && m_tokens[r].isSymbol(",")) {
                    more = true;
                    break;
                }
                // A WHERE or FROM inside a sub-select lies deeper and is passed over; at this
                // level it ends the SET list.
                if (depth <= 0
                    && (m_tokens[r].isWord("WHERE") || m_tokens[r].isWord("FROM") || m_tokens[r].isSymbol(";")))
                    break;
            }
            if (!more)
                break;
            q = next(r);
        }
    }
}

// SELECT [DISTINCT] TOP n ... : LIMIT n at the end of that SELECT (its parentheses or the statement).
void DbTranslation::rewriteTop()
{
    // Going from the end, the LIMIT of a SELECT shifts only tokens after it, and the SELECTs still
    // to be visited keep their indexes. Inner SELECTs thus come before the ones around them.
    for (size_t i = m_tokens.size(); i-- > 0;) {
        if (!m_tokens[i].isWord("SELECT"))
            continue;
        size_t top = next(i);
        if (word(top, "DISTINCT") || word(top, "ALL"))
            top = next(top);
        QString count;
        size_t last = 0;
        if (!readTop(top, &count, &last))
            continue;
        const size_t after = next(last);
        // LIMIT counts rows and can express neither a percentage nor ties, so these keep their
        // TOP.
        if (word(after, "PERCENT") || (word(after, "WITH") && word(next(after), "TIES")))
            continue;
        cut(top, last);
        // The first unmatched ")" closes the parentheses around this SELECT: (SELECT TOP 1 a FROM
        // b) becomes (SELECT a FROM b LIMIT 1). At the top level the ";" or the end of the text
        // serves, after an ORDER BY, where LIMIT belongs.
        int depth = 0;
        size_t end = i + 1;
        for (; end < m_tokens.size(); ++end) {
            if (m_tokens[end].isSymbol("("))
                ++depth;
            else if (m_tokens[end].isSymbol(")")) {
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0 && m_tokens[end].isSymbol(";"))
                break;
        }
        insert(beforeBlanks(i + 1, end), {raw(" LIMIT " + count)});
    }
}

// --- rendering ---

QString DbTranslation::render(size_t from, size_t to) const
{
    QString out;
    for (size_t k = from; k < to && k < m_tokens.size(); ++k) {
        const SqlToken &token = m_tokens[k];
        switch (token.kind) {
        case SqlToken::Bracketed:
        case SqlToken::Quoted:
            out += m_dialect.quoteIdentifier(token.identifier());
            break;
        case SqlToken::String:
            out += stringText(token);
            break;
        case SqlToken::Word:
            // renderWord() may use up a whole call; k becomes its last token, and the loop goes on
            // after it.
            k = renderWord(k, to, out);
            break;
        default:
            out += token.text;
        }
    }
    return out;
}

// Renders the word at k (and what belongs to it); returns the last token used.
size_t DbTranslation::renderWord(size_t k, size_t to, QString &out) const
{
    const SqlToken &token = m_tokens[k];
    const size_t open = next(k);
    // A name counts as a call when its brackets close inside the range being rendered. Where a
    // branch below finds no translation, the word is written as it is and its arguments are
    // rendered by the loop in render().
    if (open < to && m_tokens[open].isSymbol("(")) {
        const size_t close = matchClose(open);
        if (close != npos && close < to) {
            const bool empty = next(open) == close;
            if (token.isWord("STUFF")) {
                const QString aggregate = stringAggregate(open, close);
                if (!aggregate.isEmpty()) {
                    out += aggregate;
                    return close;
                }
            } else if (empty && (token.isWord("GETUTCDATE") || token.isWord("SYSUTCDATETIME"))) {
                out += m_dialect.utcNowExpression();
                return close;
            } else if (empty && (token.isWord("GETDATE") || token.isWord("SYSDATETIME"))) {
                out += m_dialect.localNowExpression();
                return close;
            } else if (token.isWord("DATEADD")) {
                // The unit may be a word or a quoted text, so 'day' loses its quotes. The amount
                // and the date are rendered first, so a GETDATE() inside them is translated as
                // well.
                const auto args = arguments(open, close);
                if (args.size() == 3) {
                    const QString unit = renderSql(m_tokens, args[0].first, args[0].second).trimmed();
                    const QString expression = m_dialect.dateAddExpression(
                        unit.startsWith('\'') ? unit.mid(1, unit.size() - 2) : unit,
                        render(args[1].first, args[1].second).trimmed(),
                        render(args[2].first, args[2].second).trimmed());
                    if (!expression.isEmpty()) {
                        out += expression;
                        return close;
                    }
                }
            } else if (token.isWord("CAST")) {
                size_t as = npos;
                int depth = 0;
                for (size_t q = open + 1; q < close; ++q) {
                    // The AS of a nested cast lies deeper: in CAST(CAST(a AS int) AS text) the
                    // second one is found, and the inner cast is translated when the operand is
                    // rendered.
                    if (followDepth(q, depth) && depth == 0 && m_tokens[q].isWord("AS"))
                        as = q;
                }
                if (as != npos) {
                    out += token.text + "(" + render(open + 1, as) + "AS "
                        + m_dialect.castType(renderSql(m_tokens, as + 1, close).trimmed()) + ")";
                    return close;
                }
            } else if (token.isWord("ISNULL")) {
                // Returning k replaces the name alone; the brackets and arguments follow from
                // render(), nested calls included.
                out += "COALESCE";
                return k;
            } else if (token.isWord("LEN")) {
                out += "LENGTH";
                return k;
            }
        }
    }
    if (token.isWord("LIKE")) {
        // Name LIKE '[%]a' becomes Name LIKE '\%a' ESCAPE '\'.
        if (const auto pattern = likeOperand(next(k), to)) {
            out += token.text + renderSql(m_tokens, k + 1, next(k)) + pattern->second + " ESCAPE '\\'";
            return pattern->first;
        }
    }
    out += token.text;
    return k;
}

// The pattern after LIKE when it is texts and parameters joined by || (a column stays as it is, and so
// does a pattern with its own ESCAPE): the index of its last token and its text.
std::optional<std::pair<size_t, QString>> DbTranslation::likeOperand(size_t start, size_t to) const
{
    QString pattern;
    size_t q = start;
    while (true) {
        if (q >= to || (m_tokens[q].kind != SqlToken::String && m_tokens[q].kind != SqlToken::Param))
            return std::nullopt;
        // The literals are rewritten here, but a bound value is not: it is read under the same
        // ESCAPE, so a backslash in it acts as the escape.
        pattern += m_tokens[q].kind == SqlToken::Param ? QString("?") : likePattern(m_tokens[q].stringValue());
        const size_t after = next(q);
        if (!at(after, "||"))
            break;
        pattern += renderSql(m_tokens, q + 1, next(after));
        q = next(after);
    }
    if (word(next(q), "ESCAPE"))
        return std::nullopt;
    return std::pair{q, pattern};
}

std::vector<std::pair<size_t, size_t>> DbTranslation::arguments(size_t open, size_t close) const
{
    std::vector<std::pair<size_t, size_t>> args;
    int depth = 0;
    size_t start = open + 1;
    for (size_t q = open + 1; q < close; ++q) {
        // Commas inside nested brackets do not split: (day, f(1, 2), x) gives three ranges. Each
        // range excludes its end and may carry blanks, which callers trim; an empty call gives one
        // blank range.
        if (followDepth(q, depth) && depth == 0 && m_tokens[q].isSymbol(",")) {
            args.emplace_back(start, q);
            start = q + 1;
        }
    }
    args.emplace_back(start, close);
    return args;
}

// STUFF((SELECT sep + expr FROM ... [ORDER BY ...] FOR XML PATH('')), 1, len(sep), ''); "" when the
// call is some other STUFF.
QString DbTranslation::stringAggregate(size_t open, size_t close) const
{
    const size_t innerOpen = next(open);
    if (!at(innerOpen, "("))
        return {};
    const size_t innerClose = matchClose(innerOpen);
    const size_t select = next(innerOpen);
    if (innerClose == npos || innerClose > close || !word(select, "SELECT"))
        return {};
    // For STUFF((SELECT ', ' + Name FROM T ORDER BY Name FOR XML PATH('')), 1, 2, '') the dialect
    // gets the expression Name, the separator ', ' with its quotes, the source T and the order
    // Name.
    size_t sep = next(select);
    size_t sepEnd = sep;
    // The separator may be wrapped, as in CAST(', ' AS nvarchar(2)): sep then moves to the literal
    // and sepEnd to the closing bracket.
    if (word(sep, "CAST") && at(next(sep), "(")) {
        sepEnd = matchClose(next(sep));
        sep = next(next(sep));
        if (sepEnd == npos || !word(next(sep), "AS"))
            return {};
    }
    if (sep >= m_tokens.size() || m_tokens[sep].kind != SqlToken::String)
        return {};
    const size_t plus = next(sepEnd);
    if (!at(plus, "+") && !at(plus, "||"))
        return {};
    size_t from = npos, order = npos, forXml = npos;
    int depth = 0;
    for (size_t q = plus + 1; q < innerClose; ++q) {
        // Clauses of nested sub-selects lie deeper and are skipped, so the positions found belong
        // to this SELECT.
        if (!followDepth(q, depth) || depth != 0)
            continue;
        if (from == npos && m_tokens[q].isWord("FROM"))
            from = q;
        else if (from != npos && m_tokens[q].isWord("ORDER") && word(next(q), "BY"))
            order = q;
        else if (m_tokens[q].isWord("FOR"))
            forXml = q;
    }
    if (from == npos || forXml == npos)
        return {};
    // A name in PATH would wrap each row in an element, so just the empty one is a plain joining
    // of texts, and it must end the sub-select.
    const size_t xml = next(forXml), path = next(xml), pathOpen = next(path), pathText = next(pathOpen);
    if (!word(xml, "XML") || !word(path, "PATH") || !at(pathOpen, "(") || pathText >= m_tokens.size()
        || m_tokens[pathText].kind != SqlToken::String || !m_tokens[pathText].stringValue().isEmpty()
        || !at(next(pathText), ")") || next(next(pathText)) != innerClose)
        return {};
    const size_t c1 = next(innerClose), one = next(c1), c2 = next(one), length = next(c2), c3 = next(length),
                 empty = next(c3);
    if (!at(c1, ",") || one >= m_tokens.size() || m_tokens[one].text != "1" || !at(c2, ",") || length >= m_tokens.size()
        || m_tokens[length].kind != SqlToken::Number || !at(c3, ",") || empty >= m_tokens.size()
        || m_tokens[empty].kind != SqlToken::String || !m_tokens[empty].stringValue().isEmpty() || next(empty) != close)
        return {};
    // STUFF has to remove exactly the leading separator, 2 characters for ', '; another length
    // would cut into the first value or leave part of the separator.
    if (m_tokens[length].text.toInt() != m_tokens[sep].stringValue().size())
        return {};
    const QString expression = render(plus + 1, from).trimmed();
    const QString fromClause = render(from + 1, order == npos ? forXml : order).trimmed();
    const QString orderBy = order == npos ? QString() : render(next(order) + 1, forXml).trimmed();
    return m_dialect.stringAggregate(expression, m_tokens[sep].text, fromClause, orderBy);
}

QString DbTranslation::stringText(const SqlToken &token) const
{
    static const QRegularExpression sqlServerDate("^(\\d{4})(\\d{2})(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})$");
    const auto match = sqlServerDate.match(token.stringValue());
    if (match.hasMatch()) {
        // '20240131 13:45:00' is read as 31 January 2024, 13:45, and written in the dialect
        // layer's date text. UTC avoids the hours that a local clock change skips. A text with the
        // right digits but no real date, such as month 13, stays as it was.
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
        if (date.isValid() && time.isValid())
            return sqlStringLiteral(DbDialect::dateText(QDateTime(date, time, Qt::UTC)));
    }
    return token.text;
}

// A T-SQL LIKE pattern under ESCAPE '\': [%], [_] and [[] were its escapes; a backslash was plain.
QString DbTranslation::likePattern(const QString &pattern)
{
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == '[' && i + 2 < pattern.size() && pattern.at(i + 2) == ']'
            && (pattern.at(i + 1) == '%' || pattern.at(i + 1) == '_' || pattern.at(i + 1) == '[')) {
            // [%] becomes \% and [_] becomes \_, while [[] becomes a bare [, which is an ordinary
            // character once the brackets have no special meaning.
            if (pattern.at(i + 1) != '[')
                out += '\\';
            out += pattern.at(i + 1);
            i += 2;
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return sqlStringLiteral(out);
}

} // namespace platform
