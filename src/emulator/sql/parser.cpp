#include "emulator/sql/parser.h"

#include "emulator/ora_error.h"
#include "emulator/sql/lexer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <set>

namespace vesk::emu {

namespace {

// Oracle's reserved words: never identifiers unless quoted.
const std::set<std::string, std::less<>>& reservedWords()
{
    static const std::set<std::string, std::less<>> words = {
        "ACCESS",    "ADD",     "ALL",        "ALTER",      "AND",        "ANY",       "AS",
        "ASC",       "AUDIT",   "BETWEEN",    "BY",         "CHAR",       "CHECK",     "CLUSTER",
        "COLUMN",    "COMMENT", "COMPRESS",   "CONNECT",    "CREATE",     "CURRENT",   "DATE",
        "DECIMAL",   "DEFAULT", "DELETE",     "DESC",       "DISTINCT",   "DROP",      "ELSE",
        "EXCLUSIVE", "EXISTS",  "FILE",       "FLOAT",      "FOR",        "FROM",      "GRANT",
        "GROUP",     "HAVING",  "IDENTIFIED", "IMMEDIATE",  "IN",         "INCREMENT", "INDEX",
        "INITIAL",   "INSERT",  "INTEGER",    "INTERSECT",  "INTO",       "IS",        "LEVEL",
        "LIKE",      "LOCK",    "LONG",       "MAXEXTENTS", "MINUS",      "MLSLABEL",  "MODE",
        "MODIFY",    "NOAUDIT", "NOCOMPRESS", "NOT",        "NOWAIT",     "NULL",      "NUMBER",
        "OF",        "OFFLINE", "ON",         "ONLINE",     "OPTION",     "OR",        "ORDER",
        "PCTFREE",   "PRIOR",   "PUBLIC",     "RAW",        "RENAME",     "RESOURCE",  "REVOKE",
        "ROW",       "ROWID",   "ROWNUM",     "ROWS",       "SELECT",     "SESSION",   "SET",
        "SHARE",     "SIZE",    "SMALLINT",   "START",      "SUCCESSFUL", "SYNONYM",   "SYSDATE",
        "TABLE",     "THEN",    "TO",         "TRIGGER",    "UID",        "UNION",     "UNIQUE",
        "UPDATE",    "USER",    "VALIDATE",   "VALUES",     "VARCHAR",    "VARCHAR2",  "VIEW",
        "WHENEVER",  "WHERE",   "WITH"};
    return words;
}

// Reserved words that still stand as values in expressions.
bool isPseudoColumn(std::string_view word)
{
    return word == "LEVEL" || word == "ROWID" || word == "ROWNUM" || word == "SYSDATE" || word == "UID" ||
           word == "USER";
}

// Words that end a table reference instead of naming its alias.
bool isJoinWord(std::string_view word)
{
    return word == "JOIN" || word == "INNER" || word == "LEFT" || word == "RIGHT" || word == "FULL" ||
           word == "CROSS" || word == "NATURAL" || word == "OUTER" || word == "USING" ||
           word == "RETURNING" || word == "RETURN" || word == "LOG" || word == "PARTITION";
}

bool isReserved(std::string_view word)
{
    return reservedWords().count(word) > 0;
}

class Parser
{
public:
    explicit Parser(std::string_view text) : text_(text), tokens_(tokenize(text)) {}

    StatementPtr statement()
    {
        StatementPtr result = statementBody();
        finish();
        return result;
    }

    ExprPtr lonelyExpression()
    {
        ExprPtr e = expression();
        finish();
        return e;
    }

    SelectPtr lonelyQuery()
    {
        SelectPtr q = query();
        finish();
        return q;
    }

private:
    // ------------------------------------------------------------ tokens
    const Token& cur() const { return tokens_[at_]; }
    const Token& ahead(size_t n = 1) const { return tokens_[std::min(at_ + n, tokens_.size() - 1)]; }
    bool atEnd() const { return cur().kind == TokenKind::End; }
    const Token& take() { return tokens_[at_ < tokens_.size() - 1 ? at_++ : at_]; }
    bool isWord(std::string_view w) const { return cur().isWord(w); }
    bool isSymbol(std::string_view s) const { return cur().isSymbol(s); }

    bool acceptWord(std::string_view w)
    {
        if (!isWord(w))
            return false;
        take();
        return true;
    }

    // COMPILE SPEC... names the package's declarations; the keyword is taken
    // by its first four letters.
    bool acceptSpecKeyword()
    {
        if (cur().kind != TokenKind::Word || !cur().text.starts_with("SPEC"))
            return false;
        take();
        return true;
    }

    bool acceptSymbol(std::string_view s)
    {
        if (!isSymbol(s))
            return false;
        take();
        return true;
    }

    [[noreturn]] void fail(int code, std::string_view message) const { fail(code, message, cur()); }

    [[noreturn]] void fail(int code, std::string_view message, const Token& at) const
    {
        throw oraError(code, message, at.pos.line, at.pos.column);
    }

    void expectWord(std::string_view w, int code = 905, std::string_view message = "missing keyword")
    {
        if (!acceptWord(w))
            fail(code, message);
    }

    void expectLeftParen()
    {
        if (!acceptSymbol("("))
            fail(906, "missing left parenthesis");
    }

    void expectRightParen()
    {
        if (!acceptSymbol(")"))
            fail(907, "missing right parenthesis");
    }

    void finish()
    {
        acceptSymbol(";");
        if (!atEnd())
            fail(933, "SQL command not properly ended");
    }

    // The statement text from a token's start to the end of the previous token.
    std::string sourceFrom(size_t firstToken) const
    {
        if (at_ <= firstToken)
            return {};
        const Token& first = tokens_[firstToken];
        const Token& last = tokens_[at_ - 1];
        return std::string(text_.substr(first.offset, last.offset + last.length - first.offset));
    }

    // ------------------------------------------------------------ names
    bool atIdentifier() const
    {
        return cur().kind == TokenKind::Quoted || (cur().kind == TokenKind::Word && !isReserved(cur().text));
    }

    Identifier identifier(int code = 904, std::string_view message = "invalid identifier")
    {
        if (!atIdentifier()) {
            if (atEnd() && code == 904)
                fail(921, "unexpected end of SQL command");
            fail(code, message);
        }
        const Token& t = take();
        if (t.text.size() > 128)
            fail(972, "identifier is too long", t);
        return Identifier{t.text, t.kind == TokenKind::Quoted, t.pos};
    }

    // An identifier where Oracle also accepts some reserved words (column names in
    // a qualified reference never are reserved, but object names after a dot may be).
    Identifier anyName()
    {
        if (cur().kind != TokenKind::Word && cur().kind != TokenKind::Quoted)
            fail(904, "invalid identifier");
        const Token& t = take();
        return Identifier{t.text, t.kind == TokenKind::Quoted, t.pos};
    }

    QualifiedName qualifiedName(int code = 903, std::string_view message = "invalid table name",
                                bool allowLink = true)
    {
        QualifiedName q;
        q.pos = cur().pos;
        Identifier first = identifier(code, message);
        if (isSymbol(".") && (ahead().kind == TokenKind::Word || ahead().kind == TokenKind::Quoted)) {
            take();
            Identifier second = anyName();
            q.schema = first.text;
            q.name = second.text;
            q.nameQuoted = second.quoted;
        } else {
            q.name = first.text;
            q.nameQuoted = first.quoted;
        }
        if (allowLink && acceptSymbol("@"))
            q.dbLink = linkName();
        return q;
    }

    std::string linkName()
    {
        std::string link = anyName().text;
        while (isSymbol(".") && (ahead().kind == TokenKind::Word || ahead().kind == TokenKind::Quoted)) {
            take();
            link += "." + anyName().text;
        }
        return link;
    }

    std::vector<Identifier> identifierList()
    {
        std::vector<Identifier> out;
        expectLeftParen();
        do {
            out.push_back(identifier());
        } while (acceptSymbol(","));
        expectRightParen();
        return out;
    }

    int64_t integerLiteral()
    {
        bool negative = false;
        if (acceptSymbol("-"))
            negative = true;
        else
            acceptSymbol("+");
        if (cur().kind != TokenKind::Number)
            fail(2017, "integer value required");
        const Token& t = take();
        errno = 0;
        const long double v = std::strtold(t.text.c_str(), nullptr);
        long double value = negative ? -v : v;
        if (value > static_cast<long double>(std::numeric_limits<int64_t>::max()))
            return std::numeric_limits<int64_t>::max();
        if (value < static_cast<long double>(std::numeric_limits<int64_t>::min()))
            return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(value);
    }

    int smallInteger()
    {
        if (cur().kind != TokenKind::Number)
            fail(2017, "integer value required");
        const Token& t = take();
        if (t.text.find_first_not_of("0123456789") != std::string::npos || t.text.size() > 9)
            fail(2017, "integer value required", t);
        return std::atoi(t.text.c_str());
    }

    // ------------------------------------------------------------ statements
    StatementPtr statementBody()
    {
        if (atEnd())
            fail(900, "invalid SQL statement");
        const SourcePos pos = cur().pos;
        StatementPtr s = dispatch();
        s->pos = pos;
        return s;
    }

    StatementPtr dispatch()
    {
        if (isSymbol("(") || isWord("SELECT") || isWord("WITH")) {
            auto s = std::make_unique<SelectStatement>();
            s->query = query();
            return s;
        }
        if (cur().kind != TokenKind::Word)
            fail(900, "invalid SQL statement");
        const std::string word = cur().text;
        if (word == "INSERT")
            return insertStatement();
        if (word == "UPDATE")
            return updateStatement();
        if (word == "DELETE")
            return deleteStatement();
        if (word == "CREATE")
            return createStatement();
        if (word == "ALTER")
            return alterStatement();
        if (word == "DROP")
            return dropStatement();
        if (word == "TRUNCATE")
            return truncateStatement();
        if (word == "LOCK")
            return lockStatement();
        if (word == "COMMENT")
            return commentStatement();
        if (word == "RENAME")
            return renameStatement();
        if (word == "GRANT" || word == "REVOKE")
            return grantStatement();
        if (word == "COMMIT" || word == "ROLLBACK" || word == "SAVEPOINT")
            return transactionStatement();
        if (word == "SET" && ahead().isWord("TRANSACTION")) {
            take();
            take();
            auto s = std::make_unique<TransactionStatement>(StatementKind::SetTransaction);
            s->text = restAsWords();
            return s;
        }
        if (word == "ANALYZE")
            return analyzeStatement();
        if (word == "EXPLAIN")
            return explainStatement();
        if (word == "DECLARE" || word == "BEGIN") {
            auto s = std::make_unique<PlSqlStatement>(StatementKind::PlSqlBlock);
            s->text = std::string(text_);
            at_ = tokens_.size() - 1;
            return s;
        }
        fail(900, "invalid SQL statement");
    }

    // The remaining tokens as upper-case words separated by blanks (texts of
    // statements the engine accepts without looking inside).
    std::string restAsWords()
    {
        std::string out;
        while (!atEnd() && !isSymbol(";")) {
            const Token& t = take();
            if (!out.empty())
                out += ' ';
            out += t.kind == TokenKind::String ? "'" + t.text + "'" : t.text;
        }
        return out;
    }

    // ------------------------------------------------------------ queries
    SelectPtr query()
    {
        const SourcePos pos = cur().pos;
        std::vector<CommonTable> with;
        if (acceptWord("WITH")) {
            do {
                CommonTable ct;
                ct.name = identifier();
                if (isSymbol("("))
                    ct.columns = identifierList();
                expectWord("AS");
                expectLeftParen();
                ct.query = query();
                expectRightParen();
                with.push_back(std::move(ct));
            } while (acceptSymbol(","));
        }
        SelectPtr q = setExpression();
        q->with = std::move(with);
        q->pos = pos;
        if (isWord("ORDER")) {
            wrapIfOrdered(q);
            take();
            if (acceptWord("SIBLINGS"))
                q->orderSiblings = true;
            expectWord("BY");
            q->orderBy = orderItems();
        }
        if (isWord("FOR") && ahead().isWord("UPDATE")) {
            take();
            take();
            ForUpdateClause fu;
            if (acceptWord("OF")) {
                do {
                    fu.columns.push_back(primary());
                } while (acceptSymbol(","));
            }
            if (acceptWord("NOWAIT"))
                fu.nowait = true;
            else if (acceptWord("WAIT"))
                fu.waitSeconds = smallInteger();
            else if (isWord("SKIP") && ahead().isWord("LOCKED")) {
                take();
                take();
                fu.skipLocked = true;
            }
            q->forUpdate = std::move(fu);
        }
        return q;
    }

    // A parenthesised query with its own ORDER BY that is then ordered again
    // becomes an inline level, so the two orders do not merge.
    void wrapIfOrdered(SelectPtr& q)
    {
        if (q->orderBy.empty() && !q->forUpdate)
            return;
        auto outer = std::make_unique<Select>();
        outer->pos = q->pos;
        outer->block = std::make_unique<QueryBlock>();
        outer->block->pos = q->pos;
        SelectItem star;
        star.expr = std::make_unique<Expr>(ExprKind::Star, q->pos);
        outer->block->items.push_back(std::move(star));
        auto from = std::make_unique<TableRef>();
        from->kind = TableRef::Kind::Subquery;
        from->pos = q->pos;
        from->subquery = std::move(q);
        outer->block->from.push_back(std::move(from));
        q = std::move(outer);
    }

    SelectPtr setExpression()
    {
        SelectPtr left = queryTerm();
        for (;;) {
            SetOperator op = SetOperator::None;
            if (isWord("UNION")) {
                take();
                op = acceptWord("ALL") ? SetOperator::UnionAll : SetOperator::Union;
            } else if (acceptWord("INTERSECT")) {
                op = SetOperator::Intersect;
            } else if (acceptWord("MINUS") || acceptWord("EXCEPT")) {
                op = SetOperator::Minus;
            } else {
                return left;
            }
            if (!left->orderBy.empty())
                fail(933, "SQL command not properly ended");
            auto node = std::make_unique<Select>();
            node->pos = left->pos;
            node->op = op;
            node->left = std::move(left);
            node->right = queryTerm();
            left = std::move(node);
        }
    }

    SelectPtr queryTerm()
    {
        if (isSymbol("(")) {
            take();
            SelectPtr inner = query();
            expectRightParen();
            return inner;
        }
        if (!isWord("SELECT"))
            fail(928, "missing SELECT keyword");
        auto q = std::make_unique<Select>();
        q->pos = cur().pos;
        q->block = queryBlock();
        return q;
    }

    std::unique_ptr<QueryBlock> queryBlock()
    {
        auto b = std::make_unique<QueryBlock>();
        b->pos = cur().pos;
        expectWord("SELECT");
        if (acceptWord("DISTINCT") || acceptWord("UNIQUE"))
            b->distinct = true;
        else
            acceptWord("ALL");
        do {
            b->items.push_back(selectItem());
        } while (acceptSymbol(","));
        if (isWord("INTO"))
            fail(905, "missing keyword");
        if (!acceptWord("FROM"))
            fail(923, "FROM keyword not found where expected");
        do {
            b->from.push_back(tableReference());
        } while (acceptSymbol(","));
        if (acceptWord("WHERE"))
            b->where = expression();
        for (;;) {
            if (isWord("START") && ahead().isWord("WITH") && !b->startWith) {
                take();
                take();
                b->startWith = expression();
            } else if (isWord("CONNECT") && ahead().isWord("BY") && !b->connectBy) {
                take();
                take();
                if (acceptWord("NOCYCLE"))
                    b->noCycle = true;
                b->connectBy = expression();
            } else if (isWord("GROUP") && ahead().isWord("BY") && b->groupBy.empty()) {
                take();
                take();
                do {
                    b->groupBy.push_back(expression());
                } while (acceptSymbol(","));
            } else if (isWord("HAVING") && !b->having) {
                take();
                b->having = expression();
            } else {
                break;
            }
        }
        return b;
    }

    SelectItem selectItem()
    {
        SelectItem item;
        item.pos = cur().pos;
        if (isSymbol("*")) {
            take();
            item.expr = std::make_unique<Expr>(ExprKind::Star, item.pos);
            return item;
        }
        // t.* and s.t.*
        if ((cur().kind == TokenKind::Word || cur().kind == TokenKind::Quoted) && ahead().isSymbol(".")) {
            size_t n = 0;
            while (tokens_[at_ + n * 2].kind == TokenKind::Word ||
                   tokens_[at_ + n * 2].kind == TokenKind::Quoted) {
                if (!tokens_[at_ + n * 2 + 1].isSymbol("."))
                    break;
                if (tokens_[at_ + n * 2 + 2].isSymbol("*")) {
                    auto star = std::make_unique<Expr>(ExprKind::Star, item.pos);
                    for (size_t i = 0; i <= n; ++i) {
                        const Token& t = take();
                        star->parts.push_back(Identifier{t.text, t.kind == TokenKind::Quoted, t.pos});
                        take(); // '.'
                    }
                    take(); // '*'
                    item.expr = std::move(star);
                    return item;
                }
                ++n;
                if (at_ + n * 2 + 2 >= tokens_.size())
                    break;
            }
        }
        const size_t first = at_;
        item.expr = expression();
        item.expr->sourceText = sourceFrom(first);
        if (acceptWord("AS")) {
            item.alias = aliasName();
        } else if (cur().kind == TokenKind::Quoted ||
                   (cur().kind == TokenKind::Word && !isReserved(cur().text) && !isJoinWord(cur().text))) {
            item.alias = aliasName();
        }
        return item;
    }

    Identifier aliasName()
    {
        if (cur().kind == TokenKind::Quoted || (cur().kind == TokenKind::Word && !isReserved(cur().text))) {
            const Token& t = take();
            return Identifier{t.text, t.kind == TokenKind::Quoted, t.pos};
        }
        fail(923, "FROM keyword not found where expected");
    }

    std::vector<OrderItem> orderItems()
    {
        std::vector<OrderItem> items;
        do {
            OrderItem item;
            item.expr = expression();
            if (acceptWord("DESC"))
                item.descending = true;
            else
                acceptWord("ASC");
            if (acceptWord("NULLS")) {
                if (acceptWord("FIRST"))
                    item.nullsFirst = true;
                else if (acceptWord("LAST"))
                    item.nullsFirst = false;
                else
                    fail(905, "missing keyword");
            }
            items.push_back(std::move(item));
        } while (acceptSymbol(","));
        return items;
    }

    TableRefPtr tableReference()
    {
        TableRefPtr left = tablePrimary();
        for (;;) {
            JoinType type = JoinType::Inner;
            bool natural = false;
            const SourcePos pos = cur().pos;
            if (acceptWord("NATURAL"))
                natural = true;
            if (acceptWord("JOIN")) {
                type = JoinType::Inner;
            } else if (isWord("INNER") && ahead().isWord("JOIN")) {
                take();
                take();
            } else if (isWord("CROSS") && ahead().isWord("JOIN")) {
                take();
                take();
                type = JoinType::Cross;
            } else if (isWord("LEFT") || isWord("RIGHT") || isWord("FULL")) {
                const std::string w = take().text;
                type = w == "LEFT" ? JoinType::Left : w == "RIGHT" ? JoinType::Right : JoinType::Full;
                acceptWord("OUTER");
                expectWord("JOIN");
            } else {
                if (natural)
                    fail(905, "missing keyword");
                return left;
            }
            auto join = std::make_unique<TableRef>();
            join->kind = TableRef::Kind::Join;
            join->pos = pos;
            join->joinType = type;
            join->natural = natural;
            join->left = std::move(left);
            join->right = tablePrimary();
            if (type != JoinType::Cross && !natural) {
                if (acceptWord("ON")) {
                    join->on = expression();
                } else if (acceptWord("USING")) {
                    join->usingColumns = identifierList();
                } else {
                    fail(905, "missing keyword");
                }
            }
            left = std::move(join);
        }
    }

    TableRefPtr tablePrimary()
    {
        auto ref = std::make_unique<TableRef>();
        ref->pos = cur().pos;
        if (isSymbol("(")) {
            take();
            if (isWord("SELECT") || isWord("WITH") || isSymbol("(")) {
                ref->kind = TableRef::Kind::Subquery;
                ref->subquery = query();
                expectRightParen();
            } else {
                ref = tableReference();
                expectRightParen();
                return ref;
            }
        } else {
            if (!atIdentifier())
                fail(903, "invalid table name");
            ref->kind = TableRef::Kind::Table;
            ref->table = qualifiedName();
        }
        if (cur().kind == TokenKind::Quoted ||
            (cur().kind == TokenKind::Word && !isReserved(cur().text) && !isJoinWord(cur().text))) {
            const Token& t = take();
            ref->alias = Identifier{t.text, t.kind == TokenKind::Quoted, t.pos};
        }
        return ref;
    }

    // ------------------------------------------------------------ expressions
    ExprPtr expression() { return orExpr(); }

    ExprPtr binary(std::string op, ExprPtr l, ExprPtr r, SourcePos pos)
    {
        auto e = std::make_unique<Expr>(ExprKind::Binary, pos);
        e->op = std::move(op);
        e->args.push_back(std::move(l));
        e->args.push_back(std::move(r));
        return e;
    }

    ExprPtr orExpr()
    {
        ExprPtr left = andExpr();
        while (isWord("OR")) {
            const SourcePos pos = take().pos;
            left = binary("OR", std::move(left), andExpr(), pos);
        }
        return left;
    }

    ExprPtr andExpr()
    {
        ExprPtr left = notExpr();
        while (isWord("AND")) {
            const SourcePos pos = take().pos;
            left = binary("AND", std::move(left), notExpr(), pos);
        }
        return left;
    }

    ExprPtr notExpr()
    {
        if (isWord("NOT")) {
            const SourcePos pos = take().pos;
            auto e = std::make_unique<Expr>(ExprKind::Unary, pos);
            e->op = "NOT";
            e->args.push_back(notExpr());
            return e;
        }
        return comparison();
    }

    static bool isComparisonOp(const Token& t)
    {
        return t.kind == TokenKind::Symbol && (t.text == "=" || t.text == "<>" || t.text == "<" ||
                                               t.text == "<=" || t.text == ">" || t.text == ">=");
    }

    ExprPtr comparison()
    {
        if (isWord("EXISTS")) {
            const SourcePos pos = take().pos;
            auto e = std::make_unique<Expr>(ExprKind::Exists, pos);
            expectLeftParen();
            e->subquery = query();
            expectRightParen();
            return e;
        }
        ExprPtr left = additive();
        for (;;) {
            const SourcePos pos = cur().pos;
            if (isComparisonOp(cur())) {
                std::string op = take().text;
                if (isWord("ANY") || isWord("SOME") || isWord("ALL")) {
                    auto e = std::make_unique<Expr>(ExprKind::Compare, pos);
                    e->op = op;
                    e->quantifier = take().text == "ALL" ? "ALL" : "ANY";
                    e->args.push_back(std::move(left));
                    expectLeftParen();
                    if (isWord("SELECT") || isWord("WITH")) {
                        e->subquery = query();
                    } else {
                        do {
                            e->args.push_back(expression());
                        } while (acceptSymbol(","));
                    }
                    expectRightParen();
                    left = std::move(e);
                } else {
                    left = binary(op, std::move(left), additive(), pos);
                }
                continue;
            }
            if (isWord("IS")) {
                take();
                auto e = std::make_unique<Expr>(ExprKind::IsNull, pos);
                e->negated = acceptWord("NOT");
                expectWord("NULL");
                e->args.push_back(std::move(left));
                left = std::move(e);
                continue;
            }
            bool negated = false;
            if (isWord("NOT") &&
                (ahead().isWord("LIKE") || ahead().isWord("BETWEEN") || ahead().isWord("IN"))) {
                take();
                negated = true;
            }
            if (acceptWord("LIKE")) {
                auto e = std::make_unique<Expr>(ExprKind::Like, pos);
                e->negated = negated;
                e->args.push_back(std::move(left));
                e->args.push_back(additive());
                if (acceptWord("ESCAPE"))
                    e->args.push_back(additive());
                left = std::move(e);
            } else if (acceptWord("BETWEEN")) {
                auto e = std::make_unique<Expr>(ExprKind::Between, pos);
                e->negated = negated;
                e->args.push_back(std::move(left));
                e->args.push_back(additive());
                expectWord("AND");
                e->args.push_back(additive());
                left = std::move(e);
            } else if (acceptWord("IN")) {
                expectLeftParen();
                if (isWord("SELECT") || isWord("WITH")) {
                    auto e = std::make_unique<Expr>(ExprKind::InSelect, pos);
                    e->negated = negated;
                    e->args.push_back(std::move(left));
                    e->subquery = query();
                    left = std::move(e);
                } else {
                    auto e = std::make_unique<Expr>(ExprKind::InList, pos);
                    e->negated = negated;
                    e->args.push_back(std::move(left));
                    do {
                        e->args.push_back(expression());
                    } while (acceptSymbol(","));
                    left = std::move(e);
                }
                expectRightParen();
            } else {
                if (negated)
                    fail(920, "invalid relational operator");
                return left;
            }
        }
    }

    ExprPtr additive()
    {
        ExprPtr left = multiplicative();
        while (isSymbol("+") || isSymbol("-") || isSymbol("||")) {
            const Token& t = take();
            left = binary(t.text, std::move(left), multiplicative(), t.pos);
        }
        return left;
    }

    ExprPtr multiplicative()
    {
        ExprPtr left = unary();
        while (isSymbol("*") || isSymbol("/")) {
            const Token& t = take();
            left = binary(t.text, std::move(left), unary(), t.pos);
        }
        return left;
    }

    ExprPtr unary()
    {
        // CONNECT_BY_ROOT is an operator only before an operand ("connect_by_root x");
        // alone it stays a name.
        const bool root =
            isWord("CONNECT_BY_ROOT") &&
            (ahead().kind == TokenKind::Word || ahead().kind == TokenKind::Quoted || ahead().isSymbol("(")) &&
            !ahead().isWord("FROM") && !ahead().isWord("AS");
        if (isSymbol("-") || isSymbol("+") || isWord("PRIOR") || root) {
            const Token& t = take();
            auto e = std::make_unique<Expr>(ExprKind::Unary, t.pos);
            e->op = t.text;
            e->args.push_back(unary());
            return e;
        }
        return primary();
    }

    ExprPtr primary()
    {
        const Token& t = cur();
        const SourcePos pos = t.pos;
        switch (t.kind) {
        case TokenKind::Number: {
            auto e = std::make_unique<Expr>(ExprKind::Number, pos);
            e->text = take().text;
            return e;
        }
        case TokenKind::String: {
            auto e = std::make_unique<Expr>(t.text.empty() ? ExprKind::Null : ExprKind::String, pos);
            e->text = take().text;
            return e;
        }
        case TokenKind::Bind: {
            auto e = std::make_unique<Expr>(ExprKind::Bind, pos);
            e->text = take().text;
            return e;
        }
        case TokenKind::Symbol:
            if (t.text == "(")
                return parenthesised();
            fail(936, "missing expression");
        case TokenKind::End:
            fail(936, "missing expression");
        case TokenKind::Word:
        case TokenKind::Quoted:
            break;
        }
        if (t.kind == TokenKind::Word) {
            if (t.text == "NULL") {
                take();
                return std::make_unique<Expr>(ExprKind::Null, pos);
            }
            if (t.text == "CASE")
                return caseExpression();
            if (t.text == "DATE" && ahead().kind == TokenKind::String) {
                take();
                auto e = std::make_unique<Expr>(ExprKind::Function, pos);
                e->parts.push_back(Identifier{"TO_DATE", false, pos});
                auto text = std::make_unique<Expr>(ExprKind::String, cur().pos);
                text->text = take().text;
                auto mask = std::make_unique<Expr>(ExprKind::String, pos);
                mask->text = "YYYY-MM-DD";
                e->args.push_back(std::move(text));
                e->args.push_back(std::move(mask));
                return e;
            }
            if (isReserved(t.text) && !isPseudoColumn(t.text))
                fail(936, "missing expression");
        }
        return nameOrCall();
    }

    ExprPtr parenthesised()
    {
        const SourcePos pos = take().pos;
        if (isWord("SELECT") || isWord("WITH")) {
            auto e = std::make_unique<Expr>(ExprKind::Subquery, pos);
            e->subquery = query();
            expectRightParen();
            return e;
        }
        ExprPtr first = expression();
        if (isSymbol(",")) {
            auto list = std::make_unique<Expr>(ExprKind::RowList, pos);
            list->args.push_back(std::move(first));
            while (acceptSymbol(","))
                list->args.push_back(expression());
            expectRightParen();
            return list;
        }
        expectRightParen();
        return first;
    }

    ExprPtr caseExpression()
    {
        auto e = std::make_unique<Expr>(ExprKind::Case, take().pos);
        if (!isWord("WHEN")) {
            e->caseOperand = true;
            e->args.push_back(expression());
        }
        if (!isWord("WHEN"))
            fail(905, "missing keyword");
        while (acceptWord("WHEN")) {
            e->args.push_back(expression());
            expectWord("THEN");
            e->args.push_back(expression());
        }
        if (acceptWord("ELSE")) {
            e->hasElse = true;
            e->args.push_back(expression());
        }
        expectWord("END");
        return e;
    }

    ExprPtr nameOrCall()
    {
        const SourcePos pos = cur().pos;
        std::vector<Identifier> parts;
        {
            const Token& t = take();
            parts.push_back(Identifier{t.text, t.kind == TokenKind::Quoted, t.pos});
        }
        while (isSymbol(".") && (ahead().kind == TokenKind::Word || ahead().kind == TokenKind::Quoted)) {
            take();
            const Token& t = take();
            parts.push_back(Identifier{t.text, t.kind == TokenKind::Quoted, t.pos});
        }
        if (isSymbol("@")) {
            // name@link: remote function or column of a remote object; kept in the last part.
            take();
            parts.back().text += "@" + linkName();
        }
        if (isSymbol("(") && ahead().isSymbol("+") && ahead(2).isSymbol(")")) {
            take();
            take();
            take();
            auto e = std::make_unique<Expr>(ExprKind::Name, pos);
            e->parts = std::move(parts);
            e->outerJoin = true;
            return e;
        }
        if (isSymbol("("))
            return functionCall(std::move(parts), pos);
        auto e = std::make_unique<Expr>(ExprKind::Name, pos);
        e->parts = std::move(parts);
        return e;
    }

    ExprPtr functionCall(std::vector<Identifier> parts, SourcePos pos)
    {
        auto e = std::make_unique<Expr>(ExprKind::Function, pos);
        e->parts = std::move(parts);
        const std::string name = e->parts.size() == 1 ? e->parts[0].text : std::string();
        take(); // '('
        if (name == "CAST") {
            e->args.push_back(expression());
            expectWord("AS");
            const SourcePos typePos = cur().pos;
            const DataType type = dataType();
            auto typeName = std::make_unique<Expr>(ExprKind::String, typePos);
            typeName->text = type.name();
            if (type.length)
                typeName->text += "(" + std::to_string(*type.length) + ")";
            else if (type.precision)
                typeName->text += "(" + std::to_string(*type.precision) +
                                  (type.scale ? "," + std::to_string(*type.scale) : std::string()) + ")";
            e->args.push_back(std::move(typeName));
            expectRightParen();
            return e;
        }
        if (name == "EXTRACT") {
            auto field = std::make_unique<Expr>(ExprKind::String, cur().pos);
            field->text = anyName().text;
            expectWord("FROM");
            e->args.push_back(std::move(field));
            e->args.push_back(expression());
            expectRightParen();
            return e;
        }
        if (name == "TRIM") {
            // TRIM([LEADING|TRAILING|BOTH] [set] FROM source) or TRIM(source)
            if (isWord("LEADING") || isWord("TRAILING") || isWord("BOTH"))
                e->text = take().text;
            if (isWord("FROM")) {
                take();
                e->args.push_back(expression());
            } else {
                ExprPtr first = expression();
                if (acceptWord("FROM")) {
                    e->args.push_back(expression());
                    e->args.push_back(std::move(first));
                } else {
                    if (!e->text.empty())
                        fail(905, "missing keyword");
                    e->args.push_back(std::move(first));
                }
            }
            expectRightParen();
            return e;
        }
        if (isSymbol("*")) {
            take();
            e->star = true;
        } else if (!isSymbol(")")) {
            if (acceptWord("DISTINCT") || acceptWord("UNIQUE"))
                e->distinct = true;
            else
                acceptWord("ALL");
            do {
                if (cur().kind == TokenKind::Word && ahead().isSymbol("=>")) {
                    // named argument notation: kept positionally with its name in sourceText
                    const Token& nameTok = take();
                    take();
                    ExprPtr value = expression();
                    value->sourceText = nameTok.text + "=>";
                    e->args.push_back(std::move(value));
                } else {
                    e->args.push_back(expression());
                }
            } while (acceptSymbol(","));
        }
        expectRightParen();
        if (isWord("OVER")) {
            take();
            expectLeftParen();
            e->over = std::make_unique<WindowSpec>();
            if (isWord("PARTITION")) {
                take();
                expectWord("BY");
                do {
                    e->over->partitionBy.push_back(expression());
                } while (acceptSymbol(","));
            }
            if (acceptWord("ORDER")) {
                expectWord("BY");
                e->over->orderBy = orderItems();
            }
            expectRightParen();
        }
        return e;
    }

    // ------------------------------------------------------------ types
    DataType dataType()
    {
        if (cur().kind != TokenKind::Word)
            fail(902, "invalid datatype");
        const Token& t = take();
        const std::string w = t.text;
        DataType d;
        auto lengthArg = [&](bool required, int maxLength) {
            if (!isSymbol("(")) {
                if (required)
                    fail(906, "missing left parenthesis");
                return;
            }
            take();
            const Token& lenTok = cur();
            const int n = smallInteger();
            if (n < 1 || n > maxLength)
                fail(910, "specified length too long for its datatype", lenTok);
            d.length = n;
            if (!acceptWord("BYTE"))
                acceptWord("CHAR");
            expectRightParen();
        };
        if (w == "VARCHAR2" || w == "VARCHAR" || w == "NVARCHAR2") {
            d.type = OraType::Varchar2;
            lengthArg(true, 4000);
        } else if (w == "CHAR" || w == "NCHAR" || w == "CHARACTER") {
            d.type = OraType::Char;
            if (acceptWord("VARYING")) {
                d.type = OraType::Varchar2;
                lengthArg(true, 4000);
            } else {
                lengthArg(false, 2000);
                if (!d.length)
                    d.length = 1;
            }
        } else if (w == "NUMBER" || w == "DECIMAL" || w == "NUMERIC" || w == "DEC") {
            d.type = OraType::Number;
            if (acceptSymbol("(")) {
                if (acceptSymbol("*")) {
                    d.precision.reset();
                } else {
                    const Token& pTok = cur();
                    const int p = smallInteger();
                    if (p < 1 || p > 38)
                        fail(1727, "numeric precision specifier is out of range (1 to 38)", pTok);
                    d.precision = p;
                }
                if (acceptSymbol(",")) {
                    const Token& sTok = cur();
                    const int64_t s = integerLiteral();
                    if (s < -84 || s > 127)
                        fail(1728, "numeric scale specifier is out of range (-84 to 127)", sTok);
                    d.scale = static_cast<int>(s);
                } else if (d.precision) {
                    d.scale = 0;
                }
                expectRightParen();
            } else if (w != "NUMBER") {
                d.precision = 38;
                d.scale = 0;
            }
        } else if (w == "INTEGER" || w == "INT" || w == "SMALLINT") {
            d.type = OraType::Number;
            d.scale = 0;
        } else if (w == "FLOAT") {
            d.type = OraType::Float;
            d.precision = 126;
            if (acceptSymbol("(")) {
                const Token& pTok = cur();
                const int p = smallInteger();
                if (p < 1 || p > 126)
                    fail(1724, "floating point precision is out of range (1 to 126)", pTok);
                d.precision = p;
                expectRightParen();
            }
        } else if (w == "REAL") {
            d.type = OraType::Float;
            d.precision = 63;
        } else if (w == "DOUBLE") {
            expectWord("PRECISION");
            d.type = OraType::Float;
            d.precision = 126;
        } else if (w == "DATE") {
            d.type = OraType::Date;
        } else if (w == "TIMESTAMP") {
            // Kept as DATE: the instance stores times to the second.
            d.type = OraType::Date;
            if (acceptSymbol("(")) {
                smallInteger();
                expectRightParen();
            }
        } else if (w == "LONG") {
            d.type = acceptWord("RAW") ? OraType::Blob : OraType::Long;
        } else if (w == "CLOB" || w == "NCLOB") {
            d.type = OraType::Clob;
        } else if (w == "BLOB") {
            d.type = OraType::Blob;
        } else if (w == "RAW") {
            d.type = OraType::Raw;
            lengthArg(true, 2000);
        } else if (w == "ROWID" || w == "UROWID") {
            d.type = OraType::Rowid;
            if (acceptSymbol("(")) {
                smallInteger();
                expectRightParen();
            }
        } else {
            fail(902, "invalid datatype", t);
        }
        return d;
    }

    // ------------------------------------------------------------ DML
    StatementPtr insertStatement()
    {
        take();
        auto s = std::make_unique<InsertStatement>();
        expectWord("INTO", 925, "missing INTO keyword");
        s->table = qualifiedName();
        if (atIdentifier() && !isWord("VALUES") && !isWord("SELECT") && !isWord("WITH"))
            s->alias = identifier();
        if (isSymbol("(") && !(ahead().isWord("SELECT") || ahead().isWord("WITH"))) {
            take();
            do {
                Identifier col = identifier();
                // t.c is accepted: Oracle allows the table (or alias) as qualifier.
                if (acceptSymbol("."))
                    col = identifier();
                s->columns.push_back(col);
            } while (acceptSymbol(","));
            expectRightParen();
        }
        if (acceptWord("VALUES")) {
            expectLeftParen();
            do {
                if (isWord("DEFAULT")) {
                    auto d = std::make_unique<Expr>(ExprKind::Name, cur().pos);
                    d->parts.push_back(Identifier{"DEFAULT", false, take().pos});
                    s->values.push_back(std::move(d));
                } else {
                    s->values.push_back(expression());
                }
            } while (acceptSymbol(","));
            expectRightParen();
        } else if (isWord("SELECT") || isWord("WITH") || isSymbol("(")) {
            s->query = query();
        } else {
            fail(926, "missing VALUES keyword");
        }
        return s;
    }

    StatementPtr updateStatement()
    {
        take();
        auto s = std::make_unique<UpdateStatement>();
        s->table = qualifiedName();
        if (atIdentifier() && !isWord("SET"))
            s->alias = identifier();
        expectWord("SET");
        do {
            Assignment a;
            if (isSymbol("(")) {
                take();
                do {
                    a.columns.push_back(columnTarget());
                } while (acceptSymbol(","));
                expectRightParen();
                if (!acceptSymbol("="))
                    fail(927, "missing equal sign");
                expectLeftParen();
                auto sub = std::make_unique<Expr>(ExprKind::Subquery, cur().pos);
                sub->subquery = query();
                expectRightParen();
                a.value = std::move(sub);
            } else {
                a.columns.push_back(columnTarget());
                if (!acceptSymbol("="))
                    fail(927, "missing equal sign");
                if (isWord("DEFAULT")) {
                    auto d = std::make_unique<Expr>(ExprKind::Name, cur().pos);
                    d->parts.push_back(Identifier{"DEFAULT", false, take().pos});
                    a.value = std::move(d);
                } else {
                    a.value = expression();
                }
            }
            s->assignments.push_back(std::move(a));
        } while (acceptSymbol(","));
        if (acceptWord("WHERE")) {
            if (isWord("CURRENT") && ahead().isWord("OF")) {
                take();
                take();
                s->currentOf = identifier();
            } else {
                s->where = expression();
            }
        }
        return s;
    }

    // A column being assigned: c or t.c (the qualifier must name the table).
    Identifier columnTarget()
    {
        Identifier col = identifier();
        while (acceptSymbol("."))
            col = identifier();
        return col;
    }

    StatementPtr deleteStatement()
    {
        take();
        auto s = std::make_unique<DeleteStatement>();
        acceptWord("FROM");
        s->table = qualifiedName();
        if (atIdentifier())
            s->alias = identifier();
        if (acceptWord("WHERE")) {
            if (isWord("CURRENT") && ahead().isWord("OF")) {
                take();
                take();
                s->currentOf = identifier();
            } else {
                s->where = expression();
            }
        }
        return s;
    }

    StatementPtr lockStatement()
    {
        take();
        expectWord("TABLE");
        auto s = std::make_unique<LockTableStatement>();
        do {
            s->tables.push_back(qualifiedName());
        } while (acceptSymbol(","));
        expectWord("IN");
        std::string mode;
        while (cur().kind == TokenKind::Word && !isWord("MODE")) {
            if (!mode.empty())
                mode += ' ';
            mode += take().text;
        }
        static const std::set<std::string, std::less<>> modes = {
            "ROW SHARE", "ROW EXCLUSIVE", "SHARE UPDATE", "SHARE", "SHARE ROW EXCLUSIVE", "EXCLUSIVE"};
        if (!modes.count(mode))
            fail(905, "missing keyword");
        expectWord("MODE");
        s->mode = mode;
        if (acceptWord("NOWAIT"))
            s->nowait = true;
        else if (acceptWord("WAIT"))
            s->waitSeconds = smallInteger();
        return s;
    }

    StatementPtr truncateStatement()
    {
        take();
        expectWord("TABLE");
        auto s = std::make_unique<TruncateStatement>();
        s->table = qualifiedName();
        if (acceptWord("DROP") || acceptWord("REUSE"))
            expectWord("STORAGE");
        return s;
    }

    StatementPtr commentStatement()
    {
        take();
        expectWord("ON");
        auto s = std::make_unique<CommentStatement>();
        if (acceptWord("TABLE")) {
            s->table = qualifiedName();
        } else if (acceptWord("COLUMN")) {
            s->onColumn = true;
            const SourcePos pos = cur().pos;
            std::vector<Identifier> parts{identifier()};
            while (acceptSymbol("."))
                parts.push_back(anyName());
            if (parts.size() < 2 || parts.size() > 3)
                fail(904, "invalid identifier");
            s->column = parts.back();
            s->table.pos = pos;
            s->table.name = parts[parts.size() - 2].text;
            s->table.nameQuoted = parts[parts.size() - 2].quoted;
            if (parts.size() == 3)
                s->table.schema = parts[0].text;
        } else {
            fail(905, "missing keyword");
        }
        expectWord("IS");
        if (cur().kind != TokenKind::String)
            fail(1780, "string literal required");
        const std::string text = take().text;
        if (!text.empty())
            s->text = text;
        return s;
    }

    StatementPtr renameStatement()
    {
        take();
        auto s = std::make_unique<RenameStatement>();
        s->oldName = identifier();
        expectWord("TO");
        s->newName = identifier();
        return s;
    }

    // ------------------------------------------------------------ DDL
    StatementPtr createStatement()
    {
        take();
        bool orReplace = false;
        if (acceptWord("OR")) {
            expectWord("REPLACE");
            orReplace = true;
        }
        acceptWord("EDITIONABLE") || acceptWord("NONEDITIONABLE");
        bool force = false;
        if (acceptWord("FORCE"))
            force = true;
        else if (isWord("NO") && ahead().isWord("FORCE")) {
            take();
            take();
        } else {
            acceptWord("NOFORCE");
        }
        acceptWord("SHARED");
        if (acceptWord("PUBLIC")) {
            if (acceptWord("DATABASE"))
                return createDatabaseLink(true);
            expectWord("SYNONYM", 901, "invalid CREATE command");
            return synonymStatement(orReplace, true);
        }
        if (acceptWord("DATABASE"))
            return createDatabaseLink(false);
        if (acceptWord("GLOBAL")) {
            expectWord("TEMPORARY", 901, "invalid CREATE command");
            expectWord("TABLE", 901, "invalid CREATE command");
            auto s = createTable();
            s->as<CreateTableStatement>().globalTemporary = true;
            return s;
        }
        if (acceptWord("TABLE"))
            return createTable();
        if (acceptWord("DIRECTORY")) {
            auto s = std::make_unique<DirectoryStatement>();
            s->orReplace = orReplace;
            s->name = identifier();
            expectWord("AS");
            if (cur().kind != TokenKind::String)
                fail(22929, "invalid or missing directory name");
            s->path = take().text;
            return s;
        }
        if (isWord("UNIQUE") || isWord("BITMAP") || isWord("INDEX")) {
            const bool unique = acceptWord("UNIQUE");
            acceptWord("BITMAP");
            expectWord("INDEX", 901, "invalid CREATE command");
            return createIndex(unique);
        }
        if (acceptWord("VIEW"))
            return createView(orReplace, force);
        if (acceptWord("SEQUENCE"))
            return sequenceStatement(StatementKind::CreateSequence);
        if (acceptWord("SYNONYM"))
            return synonymStatement(orReplace, false);
        if (acceptWord("USER"))
            return userStatement(StatementKind::CreateUser);
        if (acceptWord("ROLE"))
            return userStatement(StatementKind::CreateRole);
        if (isWord("PROCEDURE") || isWord("FUNCTION") || isWord("PACKAGE") || isWord("TRIGGER") ||
            isWord("TYPE"))
            return storedCode(orReplace);
        fail(901, "invalid CREATE command");
    }

    StatementPtr createDatabaseLink(bool isPublic)
    {
        expectWord("LINK", 901, "invalid CREATE command");
        auto s = std::make_unique<DatabaseLinkStatement>(StatementKind::CreateDatabaseLink);
        s->isPublic = isPublic;
        s->namePos = cur().pos;
        s->name = linkName();
        if (acceptWord("CONNECT")) {
            expectWord("TO");
            s->user = identifier(1935, "missing user or role name");
            expectWord("IDENTIFIED");
            expectWord("BY");
            s->password = password();
        }
        expectWord("USING");
        if (cur().kind != TokenKind::String)
            fail(2010, "missing host connect string");
        s->alias = take().text;
        return s;
    }

    StatementPtr dropDatabaseLink(bool isPublic)
    {
        expectWord("LINK", 950, "invalid DROP option");
        auto s = std::make_unique<DatabaseLinkStatement>(StatementKind::DropDatabaseLink);
        s->isPublic = isPublic;
        s->namePos = cur().pos;
        s->name = linkName();
        return s;
    }

    StatementPtr storedCode(bool orReplace)
    {
        auto s = std::make_unique<PlSqlStatement>(StatementKind::CreateStoredCode);
        s->orReplace = orReplace;
        s->objectType = take().text;
        if ((s->objectType == "PACKAGE" || s->objectType == "TYPE") && acceptWord("BODY"))
            s->objectType += " BODY";
        s->object = qualifiedName(904, "invalid identifier", false);
        s->text = std::string(text_);
        at_ = tokens_.size() - 1;
        return s;
    }

    StatementPtr createTable()
    {
        auto s = std::make_unique<CreateTableStatement>();
        s->table = qualifiedName(903, "invalid table name", false);
        if (isSymbol("(")) {
            take();
            // CREATE TABLE t (a, b) AS SELECT: a bare list of names
            const bool nameList = atIdentifier() && (ahead().isSymbol(",") || ahead().isSymbol(")"));
            if (nameList) {
                do {
                    s->asSelectColumns.push_back(identifier());
                } while (acceptSymbol(","));
                expectRightParen();
            } else {
                do {
                    if (atOutOfLineConstraint())
                        s->constraints.push_back(outOfLineConstraint());
                    else
                        s->columns.push_back(columnDefinition(true));
                } while (acceptSymbol(","));
                expectRightParen();
            }
        } else if (!isWord("AS")) {
            fail(906, "missing left parenthesis");
        }
        if (acceptWord("ON")) {
            expectWord("COMMIT");
            if (acceptWord("PRESERVE"))
                s->onCommitPreserveRows = true;
            else
                expectWord("DELETE");
            expectWord("ROWS");
        }
        physicalAttributes(s->tablespace);
        if (acceptWord("AS")) {
            s->asSelect = query();
        } else if (s->columns.empty()) {
            fail(905, "missing keyword");
        }
        return s;
    }

    // Storage and physical clauses Oracle accepts on tables and indexes; only the
    // tablespace is kept.
    void physicalAttributes(std::optional<std::string>& tablespace)
    {
        for (;;) {
            if (acceptWord("TABLESPACE")) {
                tablespace = identifier().text;
            } else if (isWord("STORAGE") || isWord("LOB") || isWord("PARTITION")) {
                take();
                skipBalanced();
                if (acceptWord("STORE")) {
                    expectWord("AS");
                    while (atIdentifier() || isSymbol("("))
                        isSymbol("(") ? skipBalanced() : (void)take();
                }
            } else if (isWord("PCTFREE") || isWord("PCTUSED") || isWord("INITRANS") || isWord("MAXTRANS")) {
                take();
                smallInteger();
            } else if (isWord("LOGGING") || isWord("NOLOGGING") || isWord("COMPRESS") ||
                       isWord("NOCOMPRESS") || isWord("CACHE") || isWord("NOCACHE") || isWord("MONITORING") ||
                       isWord("NOMONITORING") || isWord("NOPARALLEL") || isWord("ROWDEPENDENCIES") ||
                       isWord("NOROWDEPENDENCIES") || isWord("COMPUTE") || isWord("ONLINE") ||
                       isWord("REVERSE") || isWord("NOSORT")) {
                const std::string w = take().text;
                if (w == "COMPUTE")
                    expectWord("STATISTICS");
            } else if (acceptWord("PARALLEL")) {
                if (cur().kind == TokenKind::Number)
                    take();
            } else if (acceptWord("ORGANIZATION")) {
                expectWord("HEAP");
            } else if (acceptWord("SEGMENT")) {
                expectWord("CREATION");
                if (!acceptWord("IMMEDIATE"))
                    expectWord("DEFERRED");
            } else if (isWord("ENABLE") || isWord("DISABLE")) {
                if (!(ahead().isWord("ROW") && ahead(2).isWord("MOVEMENT")))
                    return;
                take();
                take();
                take();
            } else {
                return;
            }
        }
    }

    void skipBalanced()
    {
        if (!isSymbol("("))
            return;
        int depth = 0;
        do {
            if (atEnd())
                fail(907, "missing right parenthesis");
            if (isSymbol("("))
                ++depth;
            else if (isSymbol(")"))
                --depth;
            take();
        } while (depth > 0);
    }

    bool atOutOfLineConstraint() const
    {
        return isWord("CONSTRAINT") || isWord("PRIMARY") || isWord("UNIQUE") || isWord("CHECK") ||
               isWord("FOREIGN");
    }

    ColumnDef columnDefinition(bool typeRequired)
    {
        ColumnDef c;
        c.pos = cur().pos;
        c.name = identifier();
        if (cur().kind == TokenKind::Word && !isWord("DEFAULT") && !isWord("NOT") && !isWord("NULL") &&
            !isWord("CONSTRAINT") && !isWord("PRIMARY") && !isWord("UNIQUE") && !isWord("CHECK") &&
            !isWord("REFERENCES") && !isWord("ENABLE") && !isWord("DISABLE")) {
            c.type = dataType();
        } else if (typeRequired) {
            fail(902, "invalid datatype");
        }
        if (acceptWord("DEFAULT")) {
            const size_t first = at_;
            c.defaultValue = expression();
            c.defaultText = sourceFrom(first);
            c.defaultValue->sourceText = c.defaultText;
        }
        while (isWord("CONSTRAINT") || isWord("NOT") || isWord("NULL") || isWord("PRIMARY") ||
               isWord("UNIQUE") || isWord("CHECK") || isWord("REFERENCES")) {
            c.constraints.push_back(inlineConstraint(c.name));
        }
        return c;
    }

    ConstraintDef inlineConstraint(const Identifier& column)
    {
        ConstraintDef k;
        k.pos = cur().pos;
        if (acceptWord("CONSTRAINT"))
            k.name = identifier();
        if (acceptWord("NOT")) {
            expectWord("NULL");
            k.type = ConstraintType::NotNull;
        } else if (acceptWord("NULL")) {
            k.type = ConstraintType::Null;
        } else if (acceptWord("PRIMARY")) {
            expectWord("KEY");
            k.type = ConstraintType::PrimaryKey;
        } else if (acceptWord("UNIQUE")) {
            k.type = ConstraintType::Unique;
        } else if (isWord("CHECK")) {
            checkBody(k);
        } else if (isWord("REFERENCES")) {
            k.type = ConstraintType::ForeignKey;
            referencesClause(k);
        } else {
            fail(2253, "constraint not allowed here");
        }
        k.columns.push_back(column);
        constraintState(k);
        return k;
    }

    void checkBody(ConstraintDef& k)
    {
        take();
        k.type = ConstraintType::Check;
        expectLeftParen();
        const size_t first = at_;
        k.check = expression();
        k.checkText = sourceFrom(first);
        k.check->sourceText = k.checkText;
        expectRightParen();
    }

    void referencesClause(ConstraintDef& k)
    {
        expectWord("REFERENCES");
        k.refTable = qualifiedName(903, "invalid table name", false);
        if (isSymbol("("))
            k.refColumns = identifierList();
        if (acceptWord("ON")) {
            expectWord("DELETE");
            if (acceptWord("CASCADE")) {
                k.onDelete = DeleteRule::Cascade;
            } else {
                expectWord("SET");
                expectWord("NULL");
                k.onDelete = DeleteRule::SetNull;
            }
        }
    }

    void constraintState(ConstraintDef& k)
    {
        for (;;) {
            if (acceptWord("ENABLE")) {
                k.enabled = true;
            } else if (acceptWord("DISABLE")) {
                k.enabled = false;
            } else if (acceptWord("VALIDATE")) {
                k.validate = true;
            } else if (acceptWord("NOVALIDATE")) {
                k.validate = false;
            } else if (acceptWord("DEFERRABLE")) {
                k.deferrable = true;
            } else if (isWord("NOT") && ahead().isWord("DEFERRABLE")) {
                take();
                take();
            } else if (acceptWord("INITIALLY")) {
                if (!acceptWord("IMMEDIATE"))
                    expectWord("DEFERRED");
            } else if (acceptWord("RELY") || acceptWord("NORELY")) {
            } else if (acceptWord("USING")) {
                expectWord("INDEX");
                if (isSymbol("(")) {
                    skipBalanced();
                } else {
                    std::optional<std::string> ignored;
                    physicalAttributes(ignored);
                }
            } else {
                return;
            }
        }
    }

    ConstraintDef outOfLineConstraint()
    {
        ConstraintDef k;
        k.pos = cur().pos;
        if (acceptWord("CONSTRAINT"))
            k.name = identifier();
        if (acceptWord("PRIMARY")) {
            expectWord("KEY");
            k.type = ConstraintType::PrimaryKey;
            k.columns = identifierList();
        } else if (acceptWord("UNIQUE")) {
            k.type = ConstraintType::Unique;
            k.columns = identifierList();
        } else if (isWord("CHECK")) {
            checkBody(k);
        } else if (acceptWord("FOREIGN")) {
            expectWord("KEY");
            k.type = ConstraintType::ForeignKey;
            k.columns = identifierList();
            referencesClause(k);
        } else {
            fail(905, "missing keyword");
        }
        constraintState(k);
        return k;
    }

    StatementPtr createIndex(bool unique)
    {
        auto s = std::make_unique<CreateIndexStatement>();
        s->unique = unique;
        s->index = qualifiedName(953, "missing or invalid index name", false);
        expectWord("ON");
        s->table = qualifiedName(903, "invalid table name", false);
        expectLeftParen();
        do {
            IndexColumn c;
            const size_t first = at_;
            c.expr = expression();
            c.expr->sourceText = sourceFrom(first);
            if (acceptWord("DESC"))
                c.descending = true;
            else
                acceptWord("ASC");
            s->columns.push_back(std::move(c));
        } while (acceptSymbol(","));
        expectRightParen();
        physicalAttributes(s->tablespace);
        return s;
    }

    StatementPtr createView(bool orReplace, bool force)
    {
        auto s = std::make_unique<CreateViewStatement>();
        s->orReplace = orReplace;
        s->force = force;
        s->view = qualifiedName(903, "invalid table name", false);
        if (isSymbol("("))
            s->columns = identifierList();
        expectWord("AS");
        const size_t first = at_;
        s->query = query();
        s->queryText = sourceFrom(first);
        if (isWord("WITH")) {
            take();
            if (acceptWord("READ")) {
                expectWord("ONLY");
                s->readOnly = true;
            } else {
                expectWord("CHECK");
                expectWord("OPTION");
                s->checkOption = true;
            }
            if (acceptWord("CONSTRAINT"))
                identifier();
        }
        return s;
    }

    StatementPtr sequenceStatement(StatementKind kind)
    {
        auto s = std::make_unique<SequenceStatement>(kind);
        s->sequence = qualifiedName(2277, "invalid sequence name", false);
        SequenceOptions& o = s->options;
        for (;;) {
            if (kind == StatementKind::CreateSequence && acceptWord("START")) {
                expectWord("WITH");
                o.startWith = integerLiteral();
            } else if (acceptWord("INCREMENT")) {
                expectWord("BY");
                o.incrementBy = integerLiteral();
                if (*o.incrementBy == 0)
                    fail(4002, "INCREMENT must be a nonzero integer");
            } else if (acceptWord("MINVALUE")) {
                o.minValue = integerLiteral();
            } else if (acceptWord("NOMINVALUE")) {
                o.noMinValue = true;
            } else if (acceptWord("MAXVALUE")) {
                o.maxValue = integerLiteral();
            } else if (acceptWord("NOMAXVALUE")) {
                o.noMaxValue = true;
            } else if (acceptWord("CYCLE")) {
                o.cycle = true;
            } else if (acceptWord("NOCYCLE")) {
                o.cycle = false;
            } else if (acceptWord("CACHE")) {
                o.cache = integerLiteral();
            } else if (acceptWord("NOCACHE")) {
                o.cache = 0;
            } else if (acceptWord("ORDER")) {
                o.order = true;
            } else if (acceptWord("NOORDER")) {
                o.order = false;
            } else {
                break;
            }
        }
        return s;
    }

    StatementPtr synonymStatement(bool orReplace, bool isPublic)
    {
        auto s = std::make_unique<CreateSynonymStatement>();
        s->orReplace = orReplace;
        s->isPublic = isPublic;
        s->synonym = qualifiedName(904, "invalid identifier", false);
        expectWord("FOR");
        s->target = qualifiedName(904, "invalid identifier", true);
        return s;
    }

    // A password as typed: case-sensitive even when unquoted.
    std::string password()
    {
        const Token& t = cur();
        if (t.kind == TokenKind::Quoted) {
            take();
            return t.text;
        }
        if (t.kind != TokenKind::Word && t.kind != TokenKind::Number)
            fail(988, "missing or invalid password(s)");
        take();
        return std::string(text_.substr(t.offset, t.length));
    }

    StatementPtr userStatement(StatementKind kind)
    {
        auto s = std::make_unique<UserStatement>(kind);
        s->name =
            identifier(kind == StatementKind::CreateRole || kind == StatementKind::DropRole ? 1937 : 1935,
                       kind == StatementKind::CreateRole || kind == StatementKind::DropRole
                           ? "missing or invalid role name"
                           : "missing user or role name");
        if (kind == StatementKind::DropUser) {
            s->cascade = acceptWord("CASCADE");
            return s;
        }
        if (kind == StatementKind::DropRole)
            return s;
        if (kind == StatementKind::CreateRole) {
            if (acceptWord("NOT")) {
                expectWord("IDENTIFIED");
            } else if (acceptWord("IDENTIFIED")) {
                expectWord("BY");
                s->password = password();
            }
            return s;
        }
        bool any = false;
        for (;;) {
            if (acceptWord("IDENTIFIED")) {
                if (acceptWord("EXTERNALLY") || acceptWord("GLOBALLY")) {
                    fail(922, "missing or invalid option");
                }
                expectWord("BY");
                s->password = password();
            } else if (acceptWord("DEFAULT")) {
                if (acceptWord("TABLESPACE")) {
                    s->defaultTablespace = identifier().text;
                } else {
                    expectWord("ROLE");
                    restAsWords();
                }
            } else if (isWord("TEMPORARY")) {
                take();
                expectWord("TABLESPACE");
                s->temporaryTablespace = identifier().text;
            } else if (acceptWord("QUOTA")) {
                if (!acceptWord("UNLIMITED")) {
                    integerLiteral();
                    if (cur().kind == TokenKind::Word && (isWord("K") || isWord("M") || isWord("G")))
                        take();
                }
                expectWord("ON");
                identifier();
            } else if (acceptWord("PROFILE")) {
                identifier();
            } else if (acceptWord("PASSWORD")) {
                expectWord("EXPIRE");
                s->passwordExpire = true;
            } else if (acceptWord("ACCOUNT")) {
                if (acceptWord("LOCK"))
                    s->accountLocked = true;
                else {
                    expectWord("UNLOCK", 922, "missing or invalid option");
                    s->accountLocked = false;
                }
            } else {
                break;
            }
            any = true;
        }
        if (!any || (kind == StatementKind::CreateUser && !s->password))
            fail(922, "missing or invalid option");
        return s;
    }

    StatementPtr grantStatement()
    {
        const bool grant = take().text == "GRANT";
        auto s = std::make_unique<GrantStatement>(grant ? StatementKind::Grant : StatementKind::Revoke);
        do {
            std::string privilege;
            while ((cur().kind == TokenKind::Word || cur().kind == TokenKind::Quoted) && !isWord("ON") &&
                   !isWord("TO") && !isWord("FROM")) {
                if (!privilege.empty())
                    privilege += ' ';
                privilege += take().text;
            }
            if (isSymbol("("))
                skipBalanced(); // column list of UPDATE/INSERT/REFERENCES
            if (privilege.empty())
                fail(990, "missing or invalid privilege");
            if (privilege == "ALL PRIVILEGES")
                privilege = "ALL";
            s->privileges.push_back(privilege);
        } while (acceptSymbol(","));
        if (acceptWord("ON")) {
            if (isWord("DIRECTORY"))
                s->onDirectory = true;
            if (isWord("DIRECTORY") || isWord("JAVA"))
                take();
            s->object = qualifiedName(903, "invalid table name", false);
        }
        if (grant)
            expectWord("TO");
        else
            expectWord("FROM");
        do {
            if (isWord("PUBLIC")) {
                const Token& t = take();
                s->grantees.push_back(Identifier{"PUBLIC", false, t.pos});
            } else {
                s->grantees.push_back(identifier(987, "missing or invalid username(s)"));
            }
        } while (acceptSymbol(","));
        if (grant && acceptWord("WITH")) {
            if (acceptWord("ADMIN"))
                s->withAdminOption = true;
            else {
                expectWord("GRANT");
                s->withGrantOption = true;
            }
            expectWord("OPTION");
        }
        if (!grant && acceptWord("CASCADE"))
            expectWord("CONSTRAINTS");
        return s;
    }

    StatementPtr transactionStatement()
    {
        const std::string w = take().text;
        if (w == "SAVEPOINT") {
            auto s = std::make_unique<TransactionStatement>(StatementKind::Savepoint);
            s->savepoint = identifier();
            return s;
        }
        auto s = std::make_unique<TransactionStatement>(w == "COMMIT" ? StatementKind::Commit
                                                                      : StatementKind::Rollback);
        acceptWord("WORK");
        if (w == "COMMIT") {
            if (acceptWord("COMMENT")) {
                if (cur().kind != TokenKind::String)
                    fail(1780, "string literal required");
                take();
            }
            if (acceptWord("WRITE")) {
                while (isWord("WAIT") || isWord("NOWAIT") || isWord("IMMEDIATE") || isWord("BATCH"))
                    take();
            }
        } else if (acceptWord("TO")) {
            acceptWord("SAVEPOINT");
            s->savepoint = identifier();
        }
        return s;
    }

    StatementPtr analyzeStatement()
    {
        take();
        auto s = std::make_unique<AnalyzeStatement>();
        if (acceptWord("INDEX"))
            s->isIndex = true;
        else
            expectWord("TABLE");
        s->object = qualifiedName(903, "invalid table name", false);
        std::string action;
        while (cur().kind == TokenKind::Word && !isWord("CASCADE")) {
            if (!action.empty())
                action += ' ';
            action += take().text;
            if (cur().kind == TokenKind::Number) {
                action += ' ' + take().text;
            }
        }
        if (action.empty())
            fail(905, "missing keyword");
        s->action = action;
        s->cascade = acceptWord("CASCADE");
        while (cur().kind == TokenKind::Word)
            take(); // ONLINE / OFFLINE / INTO table
        return s;
    }

    StatementPtr explainStatement()
    {
        take();
        expectWord("PLAN");
        auto s = std::make_unique<ExplainPlanStatement>();
        if (acceptWord("SET")) {
            expectWord("STATEMENT_ID");
            if (!acceptSymbol("="))
                fail(927, "missing equal sign");
            if (cur().kind != TokenKind::String)
                fail(1780, "string literal required");
            s->statementId = take().text;
        }
        if (acceptWord("INTO"))
            s->into = qualifiedName();
        expectWord("FOR");
        const size_t first = at_;
        s->statement = statementBody();
        s->statementText = sourceFrom(first);
        return s;
    }

    StatementPtr alterStatement()
    {
        take();
        if (acceptWord("TABLE"))
            return alterTable();
        if (acceptWord("SEQUENCE"))
            return sequenceStatement(StatementKind::AlterSequence);
        if (acceptWord("USER"))
            return userStatement(StatementKind::AlterUser);
        if (acceptWord("SESSION"))
            return alterSession();
        if (acceptWord("SYSTEM"))
            return alterSystem();
        if (isWord("ROLLBACK") && ahead().isWord("SEGMENT")) {
            take();
            take();
            auto s = std::make_unique<AlterSystemStatement>();
            s->action = AlterSystemStatement::Action::RollbackSegment;
            s->parameter = identifier().text;
            s->value.pos = cur().pos;
            if (!isWord("ONLINE") && !isWord("OFFLINE"))
                fail(922, "missing or invalid option");
            s->value.text = take().text;
            return s;
        }
        if (isWord("PROCEDURE") || isWord("FUNCTION") || isWord("PACKAGE") || isWord("TRIGGER") ||
            isWord("VIEW") || isWord("TYPE"))
            return alterCompile();
        if (acceptWord("INDEX")) {
            // ALTER INDEX x REBUILD / RENAME TO y: accepted, nothing to rebuild here
            auto s = std::make_unique<AlterCompileStatement>(StatementKind::AlterCompile);
            s->objectType = "INDEX";
            s->object = qualifiedName(953, "missing or invalid index name", false);
            restAsWords();
            return s;
        }
        fail(940, "invalid ALTER command");
    }

    StatementPtr alterCompile()
    {
        const std::string type = take().text;
        const QualifiedName name = qualifiedName(904, "invalid identifier", false);
        if (type == "TRIGGER" && (isWord("ENABLE") || isWord("DISABLE"))) {
            auto s = std::make_unique<AlterCompileStatement>(StatementKind::AlterTriggerState);
            s->objectType = type;
            s->object = name;
            s->enable = take().text == "ENABLE";
            return s;
        }
        auto s = std::make_unique<AlterCompileStatement>(StatementKind::AlterCompile);
        s->objectType = type;
        s->object = name;
        if (!acceptWord("COMPILE"))
            fail(922, "missing or invalid option");
        if (acceptWord("BODY"))
            s->body = true;
        else if (acceptSpecKeyword())
            s->specOnly = true;
        else
            acceptWord("PACKAGE"); // the spec and then the body
        acceptWord("DEBUG");
        if (acceptWord("REUSE"))
            expectWord("SETTINGS");
        return s;
    }

    ParameterValue parameterValue()
    {
        ParameterValue v;
        v.pos = cur().pos;
        const Token& t = cur();
        if (t.kind == TokenKind::String || t.kind == TokenKind::Quoted) {
            v.text = t.text;
            v.quoted = true;
            take();
        } else if (t.kind == TokenKind::Word || t.kind == TokenKind::Number) {
            v.text = t.text;
            take();
        } else if (t.isSymbol("-") && ahead().kind == TokenKind::Number) {
            take();
            v.text = "-" + take().text;
        } else {
            fail(922, "missing or invalid option");
        }
        return v;
    }

    StatementPtr alterSession()
    {
        auto s = std::make_unique<AlterSessionStatement>();
        if (acceptWord("SET")) {
            do {
                if (cur().kind != TokenKind::Word)
                    fail(922, "missing or invalid option");
                std::string name = take().text;
                if (!acceptSymbol("="))
                    fail(922, "missing or invalid option");
                s->settings.emplace_back(std::move(name), parameterValue());
            } while (cur().kind == TokenKind::Word);
            if (s->settings.empty())
                fail(922, "missing or invalid option");
        } else {
            s->otherAction = restAsWords();
            if (s->otherAction.empty())
                fail(922, "missing or invalid option");
        }
        return s;
    }

    StatementPtr alterSystem()
    {
        auto s = std::make_unique<AlterSystemStatement>();
        if ((isWord("ENABLE") || isWord("DISABLE")) && ahead().isWord("RESTRICTED") &&
            ahead(2).isWord("SESSION")) {
            s->action = take().text == "ENABLE" ? AlterSystemStatement::Action::EnableRestrictedSession
                                                : AlterSystemStatement::Action::DisableRestrictedSession;
            take();
            take();
            return s;
        }
        if (acceptWord("SET")) {
            s->action = AlterSystemStatement::Action::SetParameter;
            if (cur().kind != TokenKind::Word)
                fail(922, "missing or invalid option");
            s->parameter = take().text;
            if (!acceptSymbol("="))
                fail(922, "missing or invalid option");
            s->value = parameterValue();
            while (cur().kind == TokenKind::Word) {
                const std::string w = take().text;
                if (w == "SCOPE") {
                    if (!acceptSymbol("="))
                        fail(922, "missing or invalid option");
                    s->scope = anyName().text;
                } else if (w == "SID" || w == "COMMENT") {
                    if (!acceptSymbol("="))
                        fail(922, "missing or invalid option");
                    take();
                } else if (w != "DEFERRED") {
                    fail(922, "missing or invalid option");
                }
            }
            return s;
        }
        s->action = AlterSystemStatement::Action::Other;
        s->text = restAsWords();
        if (s->text.empty())
            fail(922, "missing or invalid option");
        return s;
    }

    StatementPtr alterTable()
    {
        auto s = std::make_unique<AlterTableStatement>();
        s->table = qualifiedName(903, "invalid table name", false);
        if (acceptWord("ADD")) {
            const bool list = acceptSymbol("(");
            do {
                if (atOutOfLineConstraint())
                    s->constraints.push_back(outOfLineConstraint());
                else
                    s->columns.push_back(columnDefinition(true));
            } while (list && acceptSymbol(","));
            if (list)
                expectRightParen();
            s->action = s->columns.empty() ? AlterTableAction::AddConstraint : AlterTableAction::AddColumns;
        } else if (acceptWord("MODIFY")) {
            if (acceptWord("CONSTRAINT")) {
                s->names.push_back(identifier());
                if (acceptWord("ENABLE"))
                    s->action = AlterTableAction::EnableConstraint;
                else if (acceptWord("DISABLE"))
                    s->action = AlterTableAction::DisableConstraint;
                else
                    fail(922, "missing or invalid option");
                if (acceptWord("NOVALIDATE"))
                    s->validate = false;
                else
                    acceptWord("VALIDATE");
                constraintTail(*s);
                return s;
            }
            s->action = AlterTableAction::ModifyColumns;
            const bool list = acceptSymbol("(");
            do {
                s->columns.push_back(columnDefinition(false));
            } while (list && acceptSymbol(","));
            if (list)
                expectRightParen();
        } else if (acceptWord("DROP")) {
            if (acceptWord("COLUMN")) {
                s->action = AlterTableAction::DropColumns;
                s->names.push_back(identifier());
            } else if (isSymbol("(")) {
                s->action = AlterTableAction::DropColumns;
                s->names = identifierList();
            } else {
                s->action = AlterTableAction::DropConstraint;
                constraintTarget(*s);
            }
            constraintTail(*s);
        } else if (isWord("ENABLE") || isWord("DISABLE")) {
            const bool enable = take().text == "ENABLE";
            if (acceptWord("ALL")) {
                expectWord("TRIGGERS");
                s->action =
                    enable ? AlterTableAction::EnableAllTriggers : AlterTableAction::DisableAllTriggers;
                return s;
            }
            s->action = enable ? AlterTableAction::EnableConstraint : AlterTableAction::DisableConstraint;
            if (acceptWord("NOVALIDATE"))
                s->validate = false;
            else
                acceptWord("VALIDATE");
            constraintTarget(*s);
            constraintTail(*s);
        } else if (acceptWord("RENAME")) {
            if (acceptWord("COLUMN")) {
                s->action = AlterTableAction::RenameColumn;
            } else if (acceptWord("CONSTRAINT")) {
                s->action = AlterTableAction::RenameConstraint;
            } else {
                expectWord("TO");
                s->action = AlterTableAction::RenameTable;
                s->names.push_back(identifier());
                return s;
            }
            s->names.push_back(identifier());
            expectWord("TO");
            s->names.push_back(identifier());
        } else {
            std::optional<std::string> ignored;
            const size_t before = at_;
            physicalAttributes(ignored);
            if (at_ == before)
                fail(1735, "invalid ALTER TABLE option");
            s->action = AlterTableAction::ModifyColumns; // physical change only: nothing to do
        }
        return s;
    }

    // [CASCADE [CONSTRAINTS]] [KEEP INDEX | DROP INDEX]
    void constraintTail(AlterTableStatement& s)
    {
        if (acceptWord("CASCADE")) {
            s.cascade = true;
            acceptWord("CONSTRAINTS");
        }
        if ((isWord("KEEP") || isWord("DROP")) && ahead().isWord("INDEX")) {
            s.keepIndex = take().text == "KEEP";
            take();
        }
    }

    // CONSTRAINT name | PRIMARY KEY | UNIQUE (cols)
    void constraintTarget(AlterTableStatement& s)
    {
        if (acceptWord("CONSTRAINT")) {
            s.names.push_back(identifier());
        } else if (acceptWord("PRIMARY")) {
            expectWord("KEY");
            ConstraintDef k;
            k.type = ConstraintType::PrimaryKey;
            s.constraints.push_back(std::move(k));
        } else if (acceptWord("UNIQUE")) {
            ConstraintDef k;
            k.type = ConstraintType::Unique;
            k.columns = identifierList();
            s.constraints.push_back(std::move(k));
        } else {
            fail(905, "missing keyword");
        }
    }

    StatementPtr dropStatement()
    {
        take();
        auto simple = [&](StatementKind kind, int code, std::string_view message) {
            auto s = std::make_unique<DropStatement>(kind);
            s->name = qualifiedName(code, message, false);
            return s;
        };
        if (acceptWord("TABLE")) {
            auto s = simple(StatementKind::DropTable, 903, "invalid table name");
            if (acceptWord("CASCADE")) {
                expectWord("CONSTRAINTS");
                s->cascadeConstraints = true;
            }
            s->purge = acceptWord("PURGE");
            return s;
        }
        if (acceptWord("INDEX"))
            return simple(StatementKind::DropIndex, 953, "missing or invalid index name");
        if (acceptWord("DIRECTORY"))
            return simple(StatementKind::DropDirectory, 22929, "invalid or missing directory name");
        if (acceptWord("VIEW")) {
            auto s = simple(StatementKind::DropView, 903, "invalid table name");
            if (acceptWord("CASCADE"))
                expectWord("CONSTRAINTS");
            return s;
        }
        if (acceptWord("SEQUENCE"))
            return simple(StatementKind::DropSequence, 2277, "invalid sequence name");
        if (isWord("PUBLIC") && ahead().isWord("DATABASE")) {
            take();
            take();
            return dropDatabaseLink(true);
        }
        if (acceptWord("DATABASE"))
            return dropDatabaseLink(false);
        if (isWord("PUBLIC") || isWord("SYNONYM")) {
            const bool isPublic = acceptWord("PUBLIC");
            expectWord("SYNONYM", 950, "invalid DROP option");
            auto s = simple(StatementKind::DropSynonym, 904, "invalid identifier");
            s->isPublic = isPublic;
            s->force = acceptWord("FORCE");
            return s;
        }
        if (acceptWord("USER"))
            return userStatement(StatementKind::DropUser);
        if (acceptWord("ROLE"))
            return userStatement(StatementKind::DropRole);
        if (isWord("PROCEDURE") || isWord("FUNCTION") || isWord("PACKAGE") || isWord("TRIGGER") ||
            isWord("TYPE")) {
            std::string type = take().text;
            if ((type == "PACKAGE" || type == "TYPE") && acceptWord("BODY"))
                type += " BODY";
            auto s = simple(StatementKind::DropStoredCode, 904, "invalid identifier");
            s->objectType = type;
            acceptWord("FORCE");
            return s;
        }
        fail(950, "invalid DROP option");
    }

    std::string_view text_;
    std::vector<Token> tokens_;
    size_t at_ = 0;
};

} // namespace

StatementPtr parseStatement(std::string_view text)
{
    return Parser(text).statement();
}

ExprPtr parseExpression(std::string_view text)
{
    return Parser(text).lonelyExpression();
}

SelectPtr parseQuery(std::string_view text)
{
    return Parser(text).lonelyQuery();
}

} // namespace vesk::emu
