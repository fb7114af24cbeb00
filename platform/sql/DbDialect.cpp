#include "platform/sql/DbDialect.h"

#include "platform/sql/AdoType.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/PostgresDialect.h"
#include "platform/sql/SqlToken.h"
#include "platform/sql/SqliteDialect.h"

#include <QRegularExpression>

namespace platform {

const DbDialect &DbDialect::forEngine(DbEngine engine)
{
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    if (engine == DbEngine::PostgreSQL)
        return postgres;
    return sqlite;
}

// --- translation --------------------------------------------------------------------------------------

// One statement on its way from T-SQL to the engine: a few passes over its tokens that move or remove
// pieces, then a rendering that rewrites the rest in place.
class DbTranslation
{
public:
    DbTranslation(const DbDialect &dialect, const QString &sql) : d(dialect), t(tokenizeSql(sql)) {}

    QString run()
    {
        dropSchema();
        markConcatenation();
        rewriteDeleteTop();
        rewriteCreateIndex();
        rewriteUpdateSet();
        rewriteTop();
        return render(0, t.size()).trimmed();
    }

private:
    static constexpr size_t npos = size_t(-1);

    const DbDialect &d;
    SqlTokens t;

    // --- navigation ---
    size_t next(size_t i) const
    {
        size_t j = i + 1;
        while (j < t.size() && t[j].isBlank())
            ++j;
        return qMin(j, t.size());
    }
    size_t prev(size_t i) const
    {
        if (i == npos)
            return npos;
        while (i > 0) {
            --i;
            if (!t[i].isBlank())
                return i;
        }
        return npos;
    }
    bool at(size_t i, const char *symbol) const { return i < t.size() && t[i].isSymbol(symbol); }
    bool word(size_t i, const char *w) const { return i < t.size() && t[i].isWord(w); }
    bool isIdentifier(size_t i) const
    {
        return i < t.size()
            && (t[i].kind == SqlToken::Word || t[i].kind == SqlToken::Bracketed || t[i].kind == SqlToken::Quoted);
    }
    bool sameName(size_t a, size_t b) const
    {
        return isIdentifier(a) && isIdentifier(b)
            && t[a].identifier().compare(t[b].identifier(), Qt::CaseInsensitive) == 0;
    }
    size_t matchClose(size_t open) const
    {
        int depth = 0;
        for (size_t i = open; i < t.size(); ++i) {
            if (t[i].isSymbol("("))
                ++depth;
            else if (t[i].isSymbol(")") && --depth == 0)
                return i;
        }
        return npos;
    }
    size_t matchOpen(size_t close) const
    {
        int depth = 0;
        for (size_t i = close + 1; i-- > 0;) {
            if (t[i].isSymbol(")"))
                ++depth;
            else if (t[i].isSymbol("(") && --depth == 0)
                return i;
        }
        return npos;
    }
    // Where the statement that holds i ends: its ";" or the end of the text.
    size_t statementEnd(size_t i) const
    {
        int depth = 0;
        for (size_t j = i; j < t.size(); ++j) {
            if (t[j].isSymbol("("))
                ++depth;
            else if (t[j].isSymbol(")"))
                --depth;
            else if (depth <= 0 && t[j].isSymbol(";"))
                return j;
        }
        return t.size();
    }
    bool startsStatement(size_t i) const
    {
        const size_t p = prev(i);
        return p == npos || t[p].isSymbol(";");
    }
    // Before the blanks that end the range [from, end).
    size_t beforeBlanks(size_t from, size_t end) const
    {
        while (end > from && t[end - 1].isBlank())
            --end;
        return end;
    }
    void blank(size_t from, size_t to)
    {
        for (size_t i = from; i <= to && i < t.size(); ++i)
            t[i] = SqlToken{SqlToken::Space, QString()};
    }
    // The same, with the white space that followed, so no double gap is left.
    void cut(size_t from, size_t to)
    {
        blank(from, to);
        if (to + 1 < t.size() && t[to + 1].kind == SqlToken::Space)
            blank(to + 1, to + 1);
    }
    void insert(size_t at, SqlTokens tokens) { t.insert(t.begin() + qint64(at), tokens.begin(), tokens.end()); }
    static SqlToken raw(const QString &text) { return SqlToken{SqlToken::Raw, text}; }

    // --- passes ---

    // [dbo].[Table] and dbo.Table: the engines have no such schema.
    void dropSchema()
    {
        for (size_t i = 0; i + 1 < t.size(); ++i)
            if (isIdentifier(i) && t[i].identifier().compare("dbo", Qt::CaseInsensitive) == 0
                && t[i + 1].isSymbol(".") && !at(prev(i), "."))
                blank(i, i + 1);
    }

    // T-SQL joins texts with +; a chain of + with a text among its operands is a text chain (||).
    void markConcatenation()
    {
        for (size_t i = 0; i < t.size(); ++i) {
            if (!t[i].isSymbol("+"))
                continue;
            std::vector<size_t> pluses{i};
            bool text = false;
            // leftwards
            size_t p = i;
            while (true) {
                const size_t end = prev(p);
                const size_t start = operandStart(end);
                if (start == npos)
                    break;
                text = text || isTextOperand(start, end);
                const size_t before = prev(start);
                if (!at(before, "+"))
                    break;
                pluses.push_back(before);
                p = before;
            }
            // rightwards
            p = i;
            while (true) {
                const size_t start = next(p);
                const size_t end = operandEnd(start);
                if (end == npos)
                    break;
                text = text || isTextOperand(start, end);
                const size_t after = next(end);
                if (!at(after, "+"))
                    break;
                pluses.push_back(after);
                p = after;
            }
            if (text)
                for (size_t plus : pluses)
                    t[plus].text = "||";
        }
    }
    static bool isKeyword(const SqlToken &token)
    {
        static const char *const words[] = {"AND", "OR", "NOT", "IN", "EXISTS", "WHERE", "SELECT", "ON",
                                            "AS", "WHEN", "THEN", "ELSE", "VALUES", "BY", "FROM", "IS",
                                            "LIKE", "SET", "JOIN", "CASE", "INTO", "RETURN", "HAVING"};
        for (const char *w : words)
            if (token.isWord(w))
                return true;
        return false;
    }
    size_t operandEnd(size_t start) const
    {
        if (start >= t.size())
            return npos;
        const SqlToken &token = t[start];
        if (token.kind == SqlToken::String || token.kind == SqlToken::Number || token.kind == SqlToken::Param
            || token.kind == SqlToken::Raw)
            return start;
        if (token.isSymbol("("))
            return matchClose(start);
        if (!isIdentifier(start) || isKeyword(token))
            return npos;
        size_t q = start;
        while (at(next(q), ".") && isIdentifier(next(next(q))))
            q = next(next(q));
        if (t[q].kind == SqlToken::Word && at(next(q), "("))
            return matchClose(next(q));
        return q;
    }
    size_t operandStart(size_t end) const
    {
        if (end == npos || end >= t.size())
            return npos;
        const SqlToken &token = t[end];
        if (token.kind == SqlToken::String || token.kind == SqlToken::Number || token.kind == SqlToken::Param
            || token.kind == SqlToken::Raw)
            return end;
        if (token.isSymbol(")")) {
            const size_t open = matchOpen(end);
            if (open == npos)
                return npos;
            const size_t name = prev(open);
            if (name != npos && t[name].kind == SqlToken::Word && !isKeyword(t[name]))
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
    bool isTextOperand(size_t start, size_t end) const
    {
        if (start == end)
            return t[start].kind == SqlToken::String;
        if (t[start].isWord("CAST") || t[start].isWord("CONVERT")) {
            static const QRegularExpression textType("\\bAS\\s+N?(VAR)?CHAR\\b|\\bAS\\s+N?TEXT\\b",
                                                     QRegularExpression::CaseInsensitiveOption);
            return textType.match(renderSql(t, start, end + 1)).hasMatch();
        }
        return false;
    }

    // DELETE TOP (n) [T] FROM T ... WHERE ...: the engines have no limited delete; the rows go by their
    // hidden key, chosen by a limited sub-select.
    void rewriteDeleteTop()
    {
        for (size_t i = 0; i < t.size(); ++i) {
            if (!t[i].isWord("DELETE") || !startsStatement(i))
                continue;
            const size_t top = next(i);
            if (!word(top, "TOP"))
                continue;
            QString count;
            size_t last = 0;
            if (!readCount(next(top), &count, &last))
                continue;
            size_t target = next(last);
            size_t from = target;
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
            if (target != npos && !sameName(target, first)) {
                size_t alias = next(first);
                if (word(alias, "AS"))
                    alias = next(alias);
                if (!sameName(target, alias))
                    continue;
            }
            const size_t end = beforeBlanks(from, statementEnd(from));
            insert(end, {raw(" LIMIT " + count + ")")});
            SqlTokens head{raw("FROM "), t[first], raw(" WHERE " + d.rowKey() + " IN (SELECT ")};
            if (target != npos) {
                head.push_back(t[target]);
                head.push_back(SqlToken{SqlToken::Symbol, "."});
            }
            head.push_back(raw(d.rowKey() + " FROM "));
            cut(top, from);
            insert(from + 1, head);
        }
    }
    bool readCount(size_t k, QString *count, size_t *last) const
    {
        if (at(k, "(")) {
            const size_t close = matchClose(k);
            const size_t inner = next(k);
            if (close == npos || inner >= t.size() || t[inner].kind != SqlToken::Number || next(inner) != close)
                return false;
            *count = t[inner].text;
            *last = close;
            return true;
        }
        if (k < t.size() && t[k].kind == SqlToken::Number) {
            *count = t[k].text;
            *last = k;
            return true;
        }
        return false;
    }

    // CREATE [UNIQUE] [NON]CLUSTERED INDEX n ON t (keys) INCLUDE (...) WITH (...) ON [PRIMARY]: the
    // storage options are the original server's own; the keys make a plain index.
    void rewriteCreateIndex()
    {
        for (size_t i = 0; i < t.size(); ++i) {
            if (!t[i].isWord("CREATE") || !startsStatement(i))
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
            const size_t on = next(next(j));
            if (!word(on, "ON"))
                continue;
            const size_t open = next(next(on));
            if (!at(open, "("))
                continue;
            const size_t close = matchClose(open);
            if (close == npos)
                continue;
            size_t q = next(close);
            while (q < t.size()) {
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
    void rewriteUpdateSet()
    {
        for (size_t i = 0; i < t.size(); ++i) {
            if (!t[i].isWord("UPDATE") || !startsStatement(i))
                continue;
            const size_t table = next(i);
            const size_t set = next(table);
            if (!isIdentifier(table) || !word(set, "SET"))
                continue;
            size_t q = next(set);
            while (q < t.size()) {
                const size_t dot = next(q);
                const size_t column = next(dot);
                if (sameName(q, table) && at(dot, ".") && isIdentifier(column) && at(next(column), "="))
                    blank(q, dot);
                // on to the next item of the list
                int depth = 0;
                size_t r = q;
                bool more = false;
                for (; r < t.size(); ++r) {
                    if (t[r].isSymbol("("))
                        ++depth;
                    else if (t[r].isSymbol(")"))
                        --depth;
                    else if (depth == 0 && t[r].isSymbol(",")) {
                        more = true;
                        break;
                    } else if (depth <= 0 && (t[r].isWord("WHERE") || t[r].isWord("FROM") || t[r].isSymbol(";")))
                        break;
                }
                if (!more)
                    break;
                q = next(r);
            }
        }
    }

    // SELECT [DISTINCT] TOP n ... : LIMIT n at the end of that SELECT (its parentheses or the statement).
    void rewriteTop()
    {
        for (size_t i = t.size(); i-- > 0;) {
            if (!t[i].isWord("SELECT"))
                continue;
            size_t top = next(i);
            if (word(top, "DISTINCT") || word(top, "ALL"))
                top = next(top);
            if (!word(top, "TOP"))
                continue;
            QString count;
            size_t last = 0;
            if (!readCount(next(top), &count, &last))
                continue;
            const size_t after = next(last);
            if (word(after, "PERCENT") || (word(after, "WITH") && word(next(after), "TIES")))
                continue;
            cut(top, last);
            int depth = 0;
            size_t end = i + 1;
            for (; end < t.size(); ++end) {
                if (t[end].isSymbol("("))
                    ++depth;
                else if (t[end].isSymbol(")")) {
                    if (depth == 0)
                        break;
                    --depth;
                } else if (depth == 0 && t[end].isSymbol(";"))
                    break;
            }
            insert(beforeBlanks(i + 1, end), {raw(" LIMIT " + count)});
        }
    }

    // --- rendering ---

    QString render(size_t from, size_t to) const
    {
        QString out;
        for (size_t k = from; k < to && k < t.size(); ++k) {
            const SqlToken &token = t[k];
            switch (token.kind) {
            case SqlToken::Bracketed:
            case SqlToken::Quoted:
                out += d.quoteIdentifier(token.identifier());
                break;
            case SqlToken::String:
                out += stringText(token);
                break;
            case SqlToken::Word:
                k = renderWord(k, to, out);
                break;
            default:
                out += token.text;
            }
        }
        return out;
    }

    // Renders the word at k (and what belongs to it); returns the last token used.
    size_t renderWord(size_t k, size_t to, QString &out) const
    {
        const SqlToken &token = t[k];
        const size_t open = next(k);
        if (open < to && t[open].isSymbol("(")) {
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
                    out += d.utcNowExpression();
                    return close;
                } else if (empty && (token.isWord("GETDATE") || token.isWord("SYSDATETIME"))) {
                    out += d.localNowExpression();
                    return close;
                } else if (token.isWord("DATEADD")) {
                    const auto args = arguments(open, close);
                    if (args.size() == 3) {
                        const QString unit = renderSql(t, args[0].first, args[0].second).trimmed();
                        const QString expression = d.dateAddExpression(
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
                        if (t[q].isSymbol("("))
                            ++depth;
                        else if (t[q].isSymbol(")"))
                            --depth;
                        else if (depth == 0 && t[q].isWord("AS"))
                            as = q;
                    }
                    if (as != npos) {
                        out += token.text + "(" + render(open + 1, as) + "AS "
                            + d.castType(renderSql(t, as + 1, close).trimmed()) + ")";
                        return close;
                    }
                } else if (token.isWord("ISNULL")) {
                    out += "COALESCE";
                    return k;
                } else if (token.isWord("LEN")) {
                    out += "LENGTH";
                    return k;
                }
            }
        }
        if (token.isWord("LIKE")) {
            if (const auto pattern = likeOperand(next(k), to)) {
                out += token.text + renderSql(t, k + 1, next(k)) + pattern->second + " ESCAPE '\\'";
                return pattern->first;
            }
        }
        out += token.text;
        return k;
    }

    // The pattern after LIKE when it is texts and parameters joined by || (a column stays as it is, and so
    // does a pattern with its own ESCAPE): the index of its last token and its text.
    std::optional<std::pair<size_t, QString>> likeOperand(size_t start, size_t to) const
    {
        QString pattern;
        size_t q = start;
        while (true) {
            if (q >= to || (t[q].kind != SqlToken::String && t[q].kind != SqlToken::Param))
                return std::nullopt;
            pattern += t[q].kind == SqlToken::Param ? QString("?") : likePattern(t[q].stringValue());
            const size_t after = next(q);
            if (!at(after, "||"))
                break;
            pattern += renderSql(t, q + 1, next(after));
            q = next(after);
        }
        if (word(next(q), "ESCAPE"))
            return std::nullopt;
        return std::pair{q, pattern};
    }

    std::vector<std::pair<size_t, size_t>> arguments(size_t open, size_t close) const
    {
        std::vector<std::pair<size_t, size_t>> args;
        int depth = 0;
        size_t start = open + 1;
        for (size_t q = open + 1; q < close; ++q) {
            if (t[q].isSymbol("("))
                ++depth;
            else if (t[q].isSymbol(")"))
                --depth;
            else if (depth == 0 && t[q].isSymbol(",")) {
                args.emplace_back(start, q);
                start = q + 1;
            }
        }
        args.emplace_back(start, close);
        return args;
    }

    // STUFF((SELECT sep + expr FROM ... [ORDER BY ...] FOR XML PATH('')), 1, len(sep), ''); "" when the
    // call is some other STUFF.
    QString stringAggregate(size_t open, size_t close) const
    {
        const size_t innerOpen = next(open);
        if (!at(innerOpen, "("))
            return {};
        const size_t innerClose = matchClose(innerOpen);
        const size_t select = next(innerOpen);
        if (innerClose == npos || innerClose > close || !word(select, "SELECT"))
            return {};
        size_t sep = next(select);
        size_t sepEnd = sep;
        if (word(sep, "CAST") && at(next(sep), "(")) {
            sepEnd = matchClose(next(sep));
            sep = next(next(sep));
            if (sepEnd == npos || !word(next(sep), "AS"))
                return {};
        }
        if (sep >= t.size() || t[sep].kind != SqlToken::String)
            return {};
        const size_t plus = next(sepEnd);
        if (!at(plus, "+") && !at(plus, "||"))
            return {};
        size_t from = npos, order = npos, forXml = npos;
        int depth = 0;
        for (size_t q = plus + 1; q < innerClose; ++q) {
            if (t[q].isSymbol("("))
                ++depth;
            else if (t[q].isSymbol(")"))
                --depth;
            else if (depth == 0 && from == npos && t[q].isWord("FROM"))
                from = q;
            else if (depth == 0 && from != npos && t[q].isWord("ORDER") && word(next(q), "BY"))
                order = q;
            else if (depth == 0 && t[q].isWord("FOR"))
                forXml = q;
        }
        if (from == npos || forXml == npos)
            return {};
        const size_t xml = next(forXml), path = next(xml), pathOpen = next(path), pathText = next(pathOpen);
        if (!word(xml, "XML") || !word(path, "PATH") || !at(pathOpen, "(") || pathText >= t.size()
            || t[pathText].kind != SqlToken::String || !t[pathText].stringValue().isEmpty()
            || !at(next(pathText), ")") || next(next(pathText)) != innerClose)
            return {};
        const size_t c1 = next(innerClose), one = next(c1), c2 = next(one), length = next(c2), c3 = next(length),
                     empty = next(c3);
        if (!at(c1, ",") || one >= t.size() || t[one].text != "1" || !at(c2, ",") || length >= t.size()
            || t[length].kind != SqlToken::Number || !at(c3, ",") || empty >= t.size()
            || t[empty].kind != SqlToken::String || !t[empty].stringValue().isEmpty() || next(empty) != close)
            return {};
        if (t[length].text.toInt() != t[sep].stringValue().size())
            return {};
        const QString expression = render(plus + 1, from).trimmed();
        const QString fromClause = render(from + 1, order == npos ? forXml : order).trimmed();
        const QString orderBy = order == npos ? QString() : render(next(order) + 1, forXml).trimmed();
        return d.stringAggregate(expression, t[sep].text, fromClause, orderBy);
    }

    QString stringText(const SqlToken &token) const
    {
        static const QRegularExpression sqlServerDate("^(\\d{4})(\\d{2})(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})$");
        const auto match = sqlServerDate.match(token.stringValue());
        if (match.hasMatch()) {
            const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
            const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
            if (date.isValid() && time.isValid())
                return sqlStringLiteral(DbDialect::dateText(QDateTime(date, time, Qt::UTC)));
        }
        return token.text;
    }

    // A T-SQL LIKE pattern under ESCAPE '\': [%], [_] and [[] were its escapes; a backslash was plain.
    static QString likePattern(const QString &pattern)
    {
        QString out;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern.at(i);
            if (c == '[' && i + 2 < pattern.size() && pattern.at(i + 2) == ']'
                && (pattern.at(i + 1) == '%' || pattern.at(i + 1) == '_' || pattern.at(i + 1) == '[')) {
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
};

QString DbDialect::translate(const QString &tsql) const
{
    return DbTranslation(*this, tsql).run();
}

QString DbDialect::dateAddExpression(const QString &unit, const QString &amount, const QString &date) const
{
    static const struct {
        const char *names;
        DateUnit unit;
    } units[] = {
        {"year yy yyyy", DateUnit::Year},          {"quarter qq q", DateUnit::Quarter},
        {"month mm m", DateUnit::Month},           {"dayofyear dy y day dd d weekday dw w", DateUnit::Day},
        {"week wk ww", DateUnit::Week},            {"hour hh", DateUnit::Hour},
        {"minute mi n", DateUnit::Minute},         {"second ss s", DateUnit::Second},
        {"millisecond ms", DateUnit::Millisecond},
    };
    const QString name = unit.trimmed().toLower();
    for (const auto &entry : units)
        if (QString::fromLatin1(entry.names).split(' ').contains(name))
            return dateAdd(entry.unit, amount, date);
    return {};
}

DbDialect::CastKind DbDialect::castKind(const QString &tsqlType)
{
    const QString type = tsqlType.simplified().toLower();
    static const QRegularExpression text("^n?(var)?char\\s*\\(\\s*max\\s*\\)$|^n?text$|^uniqueidentifier$");
    if (text.match(type).hasMatch())
        return CastKind::LongText;
    if (type.startsWith("datetime") || type == "smalldatetime")
        return CastKind::Date;
    if (type == "bit" || type == "tinyint")
        return CastKind::SmallWhole;
    if (type == "float")
        return CastKind::Double;
    return CastKind::Other;
}

std::optional<QStringList> DbDialect::tables(DbConnection &connection) const
{
    auto rs = connection.queryNative(userTablesStatement());
    if (!rs)
        return std::nullopt;
    QStringList names;
    for (; !rs->eof(); rs->moveNext())
        names << rs->value(0).toString();
    return names;
}

QString DbDialect::existingTable(DbConnection &connection, const QString &table) const
{
    const auto names = tables(connection);
    if (!names)
        return {};
    for (const QString &name : *names)
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return name;
    connection.setError(DbError::ItemNotFound, "There is no table '" + table + "'");
    return {};
}

QString DbDialect::quoteList(const QStringList &names) const
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << quoteIdentifier(name);
    return quoted.join(", ");
}

QString DbDialect::addedColumnDefault(int adoType, const QString &emptyBinary)
{
    if (ado::isDate(adoType))
        return sqlStringLiteral(dateText(zeroDate()));
    if (ado::isBinary(adoType))
        return emptyBinary;
    if (ado::isText(adoType))
        return "''";
    return "0";
}

QString DbDialect::upsertStatement(const QString &table, const QStringList &columns,
                                   const QStringList &keyColumns) const
{
    QStringList marks, updates;
    for (const QString &column : columns) {
        marks << "?";
        if (!keyColumns.contains(column, Qt::CaseInsensitive))
            updates << quoteIdentifier(column) + " = excluded." + quoteIdentifier(column);
    }
    return "INSERT INTO " + quoteIdentifier(table) + " (" + quoteList(columns) + ") VALUES (" + marks.join(", ")
        + ") ON CONFLICT (" + quoteList(keyColumns) + ") "
        + (updates.isEmpty() ? QString("DO NOTHING") : "DO UPDATE SET " + updates.join(", "));
}

QString DbDialect::escapeLike(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == '\\' || c == '%' || c == '_')
            out += '\\';
        out += c;
    }
    return out;
}

QDateTime DbDialect::zeroDate()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

QString DbDialect::dateText(const QDateTime &value)
{
    return value.date().toString("yyyy-MM-dd") + " " + value.time().toString("HH:mm:ss.zzz");
}

QDateTime DbDialect::dateFromText(const QString &text)
{
    static const QRegularExpression pattern(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d+))?)?)?"
        "\\s*(Z|[+-]\\d{2}(?::?\\d{2})?)?$");
    const auto m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int ms = m.captured(7).isEmpty() ? 0 : (m.captured(7) + "00").left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid())
        return {};
    QDateTime value(date, time, Qt::UTC);
    const QString zone = m.captured(8);
    if (!zone.isEmpty() && zone != "Z") {
        // A value with an offset (timestamp with time zone) is the instant it names, given in UTC.
        const int sign = zone.startsWith('-') ? -1 : 1;
        const QString digits = QString(zone.mid(1)).remove(':');
        const int seconds = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60;
        value = value.addSecs(-sign * seconds);
    }
    return value;
}

QVariant DbDialect::bindValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? QVariant(dateText(dt)) : QVariant();
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        return date.isValid() ? QVariant(dateText(QDateTime(date, QTime(0, 0), Qt::UTC))) : QVariant();
    }
    case QMetaType::QTime: {
        // A time alone is a time of the zero day, as the original platform's dates are.
        const QTime time = value.toTime();
        return time.isValid() ? QVariant(dateText(QDateTime(zeroDate().date(), time, Qt::UTC))) : QVariant();
    }
    case QMetaType::Bool:
        return QVariant(value.toBool() ? 1 : 0);
    case QMetaType::QString:
        // Qt binds a null QString as Null; the original platform stored it as the empty text.
        return value.toString().isNull() ? QVariant(QString("")) : value;
    case QMetaType::QByteArray:
        return value.toByteArray().isNull() ? QVariant(QByteArray("")) : value;
    default:
        return value;
    }
}

} // namespace platform
