#include "emulator/sql/translator.h"

#include "emulator/ora_error.h"
#include "emulator/sql/parser.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace vesk::emu {

namespace {

std::string quoteIdent(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

std::string quoteString(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + '\'';
}

std::string upperCopy(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Oracle's heading for an unaliased expression: the text as written, upper-cased
// except inside quoted identifiers, without blanks outside literals.
std::string expressionHeading(std::string_view text)
{
    std::string out;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            out += quote == '\'' ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

[[noreturn]] void failAt(int code, std::string_view text, SourcePos pos)
{
    throw oraError(code, text, pos.line, pos.column);
}

[[noreturn]] void invalidIdentifier(const std::vector<Identifier>& parts, SourcePos pos)
{
    std::string name;
    for (const auto& p : parts) {
        if (!name.empty())
            name += '.';
        name += '"' + p.text + '"';
    }
    failAt(904, name + ": invalid identifier", pos);
}

enum class Kind
{
    Unknown,
    Number,
    Text,
    Date,
    Raw
};

Kind kindOf(const std::optional<DataType>& t)
{
    if (!t)
        return Kind::Unknown;
    switch (t->type) {
    case OraType::Number:
    case OraType::Float:
        return Kind::Number;
    case OraType::Date:
        return Kind::Date;
    case OraType::Raw:
    case OraType::Blob:
        return Kind::Raw;
    default:
        return Kind::Text;
    }
}

DataType numberType()
{
    return DataType{OraType::Number, {}, {}, {}};
}

DataType dateType()
{
    return DataType{OraType::Date, {}, {}, {}};
}

DataType textType(int length = 4000)
{
    return DataType{OraType::Varchar2, std::min(length, 4000), {}, {}};
}

// A translated expression with what is known of its type.
struct Value
{
    static Value null();

    std::string sql;
    std::optional<DataType> type; // nullopt: unknown (binds, NULL)
    bool isNull = false;
    bool integral = false;  // a whole number for sure (SQLite integer arithmetic is exact)
    bool aggregate = false; // contains an aggregate function
    bool nullable = true;
    bool isRowid = false; // ROWID of a table source
    std::string rowno;    // isRowid: the SQLite rowid expression
    int64_t objectId = 0; // isRowid: the table's object id
    Kind kind() const { return kindOf(type); }
};

Value Value::null()
{
    Value v;
    v.sql = "NULL";
    v.isNull = true;
    return v;
}

Value nullValue()
{
    return Value::null();
}

struct SourceColumn
{
    std::string name;
    DataType type;
    bool nullable = true;
    std::string sql;      // how the column is read in the current block
    std::string priorSql; // CONNECT BY: how the parent row's column is read
};

struct Source
{
    std::string alias;  // the Oracle alias, or the table's own name
    std::string schema; // for schema.table.column when not aliased
    bool aliased = false;
    std::string sqlAlias;
    std::string fromSql; // what stands in FROM
    std::vector<SourceColumn> columns;
    std::string rowno; // SQLite rowid expression when the rows have a ROWID
    int64_t objectId = 0;
    bool optional = false;              // outer-joined
    std::set<std::string> usingColumns; // USING/NATURAL columns that are not ambiguous here
};

// CONNECT BY blocks: a value carried down the hierarchy (SYS_CONNECT_BY_PATH,
// CONNECT_BY_ROOT), read by the expression that asked for it.
struct CarriedValue
{
    const Expr* expr = nullptr;
    std::string sql;
    std::optional<DataType> type;
};

struct Scope
{
    Scope* parent = nullptr;
    std::vector<Source> sources;
    std::string rownumSql; // empty: ROWNUM not available in this block yet
    std::string levelSql;  // CONNECT BY blocks
    std::string pathSql;   // CONNECT BY blocks: the depth-first order
    std::string isLeafSql; // CONNECT BY blocks that read CONNECT_BY_ISLEAF
    std::vector<CarriedValue> hierarchyColumns;
    bool priorOutside = false; // PRIOR readable outside CONNECT BY (the parent row's columns)
    bool usesRownum = false;
};

struct Query
{
    std::string sql;
    std::vector<ResultColumn> columns;
    std::vector<std::string> aliases; // the SQLite names of the result columns
    std::vector<bool> untyped;        // binds and NULLs: any type fits in a set operation
    bool compound = false;            // a set operation (needs wrapping as a right operand)
    bool simple = true;               // usable as a compound branch as is
};

struct CommonTableEntry
{
    std::string name;
    std::string sqlName;
    std::vector<ResultColumn> columns;
    std::vector<std::string> aliases;
};

class Translation
{
public:
    explicit Translation(const CatalogView& catalog) : catalog_(catalog) {}

    std::vector<BindParameter> binds() const
    {
        std::vector<BindParameter> out;
        for (const auto& [name, index] : bindIndexes_)
            out.push_back(BindParameter{name, index});
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
        return out;
    }

    // ------------------------------------------------------------ queries
    Query query(const Select& select, Scope* outer)
    {
        const size_t cteMark = ctes_.size();
        std::string withSql;
        for (const auto& ct : select.with) {
            Query q = query(*ct.query, outer);
            CommonTableEntry entry;
            entry.name = ct.name.text;
            entry.sqlName = "w" + std::to_string(++aliasCounter_);
            entry.columns = q.columns;
            entry.aliases = q.aliases;
            if (!ct.columns.empty()) {
                if (ct.columns.size() != q.columns.size())
                    failAt(32039,
                           "number of WITH clause column names does not match number of elements in select "
                           "list",
                           ct.name.pos);
                for (size_t i = 0; i < ct.columns.size(); ++i)
                    entry.columns[i].name = ct.columns[i].text;
            }
            withSql += (withSql.empty() ? "WITH " : ", ") + entry.sqlName + " AS (" + q.sql + ")";
            ctes_.push_back(std::move(entry));
        }
        Query result = select.op == SetOperator::None
                           ? block(*select.block, select.orderBy, outer, select.orderSiblings)
                           : setOperation(select, outer);
        ctes_.resize(cteMark);
        if (!withSql.empty()) {
            result.sql = withSql + " " + result.sql;
            result.simple = false;
        }
        return result;
    }

    Query setOperation(const Select& select, Scope* outer)
    {
        Query left = query(*select.left, outer);
        Query right = query(*select.right, outer);
        if (left.columns.size() != right.columns.size())
            failAt(1789, "query block has incorrect number of result columns", select.right->pos);
        for (size_t i = 0; i < left.columns.size(); ++i) {
            const Kind a = kindOf(left.columns[i].type);
            const Kind b = kindOf(right.columns[i].type);
            if (a != b && !left.untyped[i] && !right.untyped[i])
                failAt(1790, "expression must have same datatype as corresponding expression",
                       select.right->pos);
            if (left.untyped[i] && !right.untyped[i]) {
                left.columns[i].type = right.columns[i].type;
                left.untyped[i] = false;
            }
            left.columns[i].nullable = left.columns[i].nullable || right.columns[i].nullable;
        }
        static const char* ops[] = {"", " UNION ", " UNION ALL ", " INTERSECT ", " EXCEPT "};
        Query out;
        out.columns = left.columns;
        out.aliases = left.aliases;
        out.untyped = left.untyped;
        out.compound = true;
        out.sql = branch(left, false) + ops[static_cast<int>(select.op)] + branch(right, true);
        if (!select.orderBy.empty()) {
            std::string order;
            for (const auto& item : select.orderBy) {
                const int position = compoundOrderPosition(item, out);
                order += (order.empty() ? " ORDER BY " : ", ") + std::to_string(position) +
                         orderSuffix(item.descending, item.nullsFirst);
            }
            out.sql += order;
            out.simple = false;
        }
        return out;
    }

    static std::string branch(const Query& q, bool right)
    {
        if (q.simple && !(right && q.compound))
            return q.sql;
        return "SELECT * FROM (" + q.sql + ")";
    }

    int compoundOrderPosition(const OrderItem& item, const Query& q)
    {
        const Expr& e = *item.expr;
        if (e.kind == ExprKind::Number) {
            const int n = std::atoi(e.text.c_str());
            if (n < 1 || n > static_cast<int>(q.columns.size()))
                failAt(1785, "ORDER BY item must be the number of a SELECT-list expression", e.pos);
            return n;
        }
        if (e.kind == ExprKind::Name && e.parts.size() == 1) {
            for (size_t i = 0; i < q.columns.size(); ++i)
                if (q.columns[i].name == e.parts[0].text)
                    return static_cast<int>(i) + 1;
        }
        failAt(1785, "ORDER BY item must be the number of a SELECT-list expression", e.pos);
    }

    static std::string orderSuffix(bool descending, std::optional<bool> nullsFirst)
    {
        // Oracle puts NULLs last ascending and first descending.
        const bool first = nullsFirst.value_or(descending);
        return std::string(descending ? " DESC" : "") + (first ? " NULLS FIRST" : " NULLS LAST");
    }

    // ------------------------------------------------------------ one query block
    Query block(const QueryBlock& b, const std::vector<OrderItem>& orderBy, Scope* outer,
                bool orderSiblings = false)
    {
        // The grouping set is this block's alone: nested blocks group as written.
        const std::vector<const Expr*>* groupingSet = std::exchange(groupingSet_, nullptr);
        if (!groupingSet && hasGroupingSets(b))
            return groupingSets(b, orderBy, outer);
        struct NullsGuard
        {
            std::set<std::string>& current;
            std::set<std::string> saved;
            ~NullsGuard() { current = std::move(saved); }
        } nullsGuard{groupingNullSql_, std::exchange(groupingNullSql_, {})};
        Scope scope;
        scope.parent = outer;

        // FROM, with (+) conditions of WHERE moved into LEFT JOINs.
        std::vector<const Expr*> conjuncts;
        if (b.where)
            splitAnd(*b.where, conjuncts);
        std::string fromSql = fromClause(b, scope, conjuncts);

        // ROWNUM bounds in WHERE become a LIMIT; other ROWNUM conditions a filter
        // that numbers the rows as it accepts them.
        std::optional<std::string> limit;
        std::vector<const Expr*> rest;
        std::vector<const Expr*> rownumConditions;
        for (const Expr* c : conjuncts) {
            if (auto bound = rownumBound(*c, scope)) {
                limit = limit ? "min(" + *limit + ", " + *bound + ")" : *bound;
                continue;
            }
            (mentions(*c, isRownum) ? rownumConditions : rest).push_back(c);
        }

        if (b.connectBy)
            fromSql = connectBy(b, scope, fromSql, rest, orderBy, orderSiblings);

        std::string whereSql;
        for (const Expr* c : rest) {
            Value v = condition(*c, scope, false);
            whereSql += (whereSql.empty() ? "" : " AND ") + paren(v.sql);
        }
        if (!rownumConditions.empty())
            whereSql = rownumFilter(rownumConditions, scope, whereSql);

        const bool usesRownumColumn = mentionsRownum(b, orderBy);
        const bool grouped = !b.groupBy.empty() || b.having || selectHasAggregate(b);
        const bool numbered = limit || !rownumConditions.empty();
        const bool needsInnerLimit = numbered && (grouped || b.distinct || !orderBy.empty());
        if (needsInnerLimit ||
            (usesRownumColumn && (grouped || numbered || b.distinct || !orderBy.empty()))) {
            // ROWNUM counts rows as they pass WHERE, before grouping and ordering:
            // filter and number in an inner level, do the rest over it.
            fromSql = innerLevel(scope, fromSql, whereSql, limit);
            whereSql.clear();
            limit.reset();
        } else if (usesRownumColumn) {
            scope.rownumSql = "row_number() OVER ()";
        }

        // A grouping set of ROLLUP/CUBE: the grouped expressions outside it read as NULL.
        std::vector<const Expr*> groupExprs;
        if (groupingSet) {
            groupExprs = *groupingSet;
            for (const Expr* g : flatGroupBy(b))
                if (std::find(groupExprs.begin(), groupExprs.end(), g) == groupExprs.end())
                    groupingNullSql_.insert(expression(*g, scope, false).sql);
        } else {
            for (const auto& g : b.groupBy)
                groupExprs.push_back(g.get());
        }

        Query out;
        std::string items;
        std::set<std::string> used;
        for (const auto& item : b.items)
            selectItem(item, scope, out, items, used);

        std::string sql = "SELECT ";
        if (b.distinct)
            sql += "DISTINCT ";
        sql += items + " FROM " + fromSql;
        if (!whereSql.empty())
            sql += " WHERE " + whereSql;
        std::set<std::string> groupSql;
        if (!groupExprs.empty()) {
            std::string group;
            for (const Expr* g : groupExprs) {
                Value v = expression(*g, scope, false);
                group += (group.empty() ? "" : ", ") + v.sql;
                groupSql.insert(v.sql);
            }
            sql += " GROUP BY " + group;
        } else if (groupingSet && !selectHasAggregate(b)) {
            sql += " GROUP BY NULL"; // the grand total of a ROLLUP without aggregates: one row
        }
        if (b.having)
            sql += " HAVING " + condition(*b.having, scope, true).sql;
        if (grouped)
            checkGrouping(b, scope, groupSql, groupingSet != nullptr);

        std::string order;
        if (!orderSiblings)
            for (const auto& item : orderBy)
                order += (order.empty() ? "" : ", ") + orderItem(item, scope, out, b) +
                         orderSuffix(item.descending, item.nullsFirst);
        if (order.empty() && !scope.pathSql.empty())
            order = scope.pathSql;
        if (!order.empty()) {
            sql += " ORDER BY " + order;
            out.simple = false;
        }
        if (limit) {
            sql += " LIMIT max(" + *limit + ", 0)";
            out.simple = false;
        }
        out.sql = std::move(sql);
        return out;
    }

    static bool isGroupingSetsCall(const Expr& e)
    {
        return e.kind == ExprKind::Function && e.parts.size() == 1 && !e.over &&
               (e.parts[0].text == "ROLLUP" || e.parts[0].text == "CUBE");
    }

    static bool hasGroupingSets(const QueryBlock& b)
    {
        for (const auto& g : b.groupBy)
            if (isGroupingSetsCall(*g))
                return true;
        return false;
    }

    // Every grouped expression, ROLLUP and CUBE opened.
    static std::vector<const Expr*> flatGroupBy(const QueryBlock& b)
    {
        std::vector<const Expr*> out;
        for (const auto& g : b.groupBy) {
            if (isGroupingSetsCall(*g)) {
                for (const auto& a : g->args)
                    out.push_back(a.get());
            } else {
                out.push_back(g.get());
            }
        }
        return out;
    }

    // GROUP BY with ROLLUP or CUBE: one grouped branch per grouping set, joined by
    // UNION ALL, in Oracle's order (the most detailed sets first).
    Query groupingSets(const QueryBlock& b, const std::vector<OrderItem>& orderBy, Scope* outer)
    {
        std::vector<std::vector<const Expr*>> sets{{}};
        for (const auto& g : b.groupBy) {
            std::vector<std::vector<const Expr*>> parts;
            if (!isGroupingSetsCall(*g)) {
                parts.push_back({g.get()});
            } else if (g->parts[0].text == "ROLLUP") {
                for (size_t n = g->args.size() + 1; n-- > 0;) {
                    std::vector<const Expr*> prefix;
                    for (size_t i = 0; i < n; ++i)
                        prefix.push_back(g->args[i].get());
                    parts.push_back(prefix);
                }
            } else {
                const size_t n = g->args.size();
                if (n > 12)
                    failAt(3001, "unimplemented feature", g->pos);
                std::vector<std::vector<const Expr*>> subsets;
                for (size_t mask = (size_t(1) << n); mask-- > 0;) {
                    std::vector<const Expr*> subset;
                    for (size_t i = 0; i < n; ++i)
                        if (mask & (size_t(1) << (n - 1 - i)))
                            subset.push_back(g->args[i].get());
                    subsets.push_back(subset);
                }
                std::stable_sort(subsets.begin(), subsets.end(),
                                 [](const auto& x, const auto& y) { return x.size() > y.size(); });
                parts = std::move(subsets);
            }
            std::vector<std::vector<const Expr*>> product;
            for (const auto& left : sets)
                for (const auto& right : parts) {
                    auto joined = left;
                    joined.insert(joined.end(), right.begin(), right.end());
                    product.push_back(std::move(joined));
                }
            sets = std::move(product);
        }
        Query out;
        for (size_t i = 0; i < sets.size(); ++i) {
            groupingSet_ = &sets[i]; // taken over by block()
            Query q = block(b, {}, outer);
            if (i == 0) {
                out = q;
                out.sql = branch(q, false);
            } else {
                out.sql += " UNION ALL " + branch(q, true);
            }
        }
        out.compound = true;
        if (!orderBy.empty()) {
            std::string order;
            for (const auto& item : orderBy)
                order += (order.empty() ? " ORDER BY " : ", ") +
                         std::to_string(compoundOrderPosition(item, out)) +
                         orderSuffix(item.descending, item.nullsFirst);
            out.sql += order;
        }
        out.simple = false;
        return out;
    }

    static std::string paren(const std::string& s) { return "(" + s + ")"; }

    static void splitAnd(const Expr& e, std::vector<const Expr*>& out)
    {
        if (e.kind == ExprKind::Binary && e.op == "AND") {
            splitAnd(*e.args[0], out);
            splitAnd(*e.args[1], out);
        } else {
            out.push_back(&e);
        }
    }

    static bool isRownum(const Expr& e)
    {
        return e.kind == ExprKind::Name && e.parts.size() == 1 && e.parts[0].text == "ROWNUM" &&
               !e.parts[0].quoted;
    }

    static bool mentions(const Expr& e, const std::function<bool(const Expr&)>& test)
    {
        if (test(e))
            return true;
        for (const auto& a : e.args)
            if (a && mentions(*a, test))
                return true;
        if (e.over) {
            for (const auto& p : e.over->partitionBy)
                if (mentions(*p, test))
                    return true;
            for (const auto& o : e.over->orderBy)
                if (mentions(*o.expr, test))
                    return true;
        }
        return false;
    }

    static bool mentionsRownum(const QueryBlock& b, const std::vector<OrderItem>& orderBy)
    {
        for (const auto& item : b.items)
            if (mentions(*item.expr, isRownum))
                return true;
        for (const auto& o : orderBy)
            if (mentions(*o.expr, isRownum))
                return true;
        return false;
    }

    static bool isAggregateName(const std::string& name)
    {
        return name == "COUNT" || name == "SUM" || name == "AVG" || name == "MIN" || name == "MAX" ||
               isStatistic(name);
    }

    static bool isStatistic(const std::string& name)
    {
        return name == "STDDEV" || name == "VARIANCE" || name == "STDDEV_SAMP" || name == "STDDEV_POP" ||
               name == "VAR_SAMP" || name == "VAR_POP";
    }

    static bool isWindowOnly(const std::string& name)
    {
        return name == "ROW_NUMBER" || name == "RANK" || name == "DENSE_RANK" || name == "LAG" ||
               name == "LEAD" || name == "FIRST_VALUE" || name == "LAST_VALUE" || name == "NTILE" ||
               name == "PERCENT_RANK" || name == "CUME_DIST";
    }

    static bool isAggregateCall(const Expr& e)
    {
        return e.kind == ExprKind::Function && !e.over && e.parts.size() == 1 &&
               isAggregateName(e.parts[0].text);
    }

    static bool selectHasAggregate(const QueryBlock& b)
    {
        for (const auto& item : b.items)
            if (mentions(*item.expr, isAggregateCall))
                return true;
        return false;
    }

    // ORA-00937 / ORA-00979: a grouped block may select only grouped expressions,
    // aggregates and constants.
    void checkGrouping(const QueryBlock& b, Scope& scope, const std::set<std::string>& groupSql,
                       bool groupingSet)
    {
        // Expressions compare by their translation, so t.c and c (or a different
        // spacing) are the same grouped expression.
        auto grouped = [&](const Expr& e) {
            if (groupSql.empty() && groupingNullSql_.empty())
                return false;
            try {
                const std::string sql = expression(e, scope, false).sql;
                return groupSql.count(sql) > 0 || (!groupingNullSql_.empty() && sql == "NULL");
            } catch (const OraError&) {
                return false;
            }
        };
        if (groupingSet && groupSql.empty() && groupingNullSql_.empty())
            return; // grand total of a ROLLUP over nothing but constants and aggregates
        const int code = b.groupBy.empty() ? 937 : 979;
        const char* text =
            b.groupBy.empty() ? "not a single-group group function" : "not a GROUP BY expression";
        std::function<void(const Expr&)> walk = [&](const Expr& e) {
            if (isAggregateCall(e) || e.kind == ExprKind::Subquery || e.kind == ExprKind::Exists || e.over ||
                (e.kind == ExprKind::Function && e.parts.size() == 1 && e.parts[0].text == "GROUPING"))
                return;
            if (e.kind == ExprKind::Name) {
                if (columnOfThisBlock(e, scope) && !grouped(e))
                    failAt(code, text, e.pos);
                return;
            }
            if (e.kind == ExprKind::Number || e.kind == ExprKind::String || e.kind == ExprKind::Null ||
                e.kind == ExprKind::Bind || grouped(e))
                return;
            for (const auto& a : e.args)
                if (a)
                    walk(*a);
        };
        for (const auto& item : b.items) {
            if (item.expr->kind == ExprKind::Star)
                failAt(code, text, item.pos);
            walk(*item.expr);
        }
    }

    bool columnOfThisBlock(const Expr& e, Scope& scope)
    {
        if (e.parts.empty())
            return false;
        const std::string& last = e.parts.back().text;
        if (e.parts.size() == 1 &&
            (last == "ROWNUM" || last == "LEVEL" || last == "SYSDATE" || last == "USER" || last == "UID"))
            return false;
        for (const auto& s : scope.sources) {
            if (e.parts.size() >= 2 && !qualifierMatches(s, e.parts, e.parts.size() - 1))
                continue;
            for (const auto& c : s.columns)
                if (c.name == last)
                    return true;
        }
        return false;
    }

    // Literals, binds and functions of them: the same for every row of a statement.
    static bool rowIndependent(const Expr& e)
    {
        switch (e.kind) {
        case ExprKind::Number:
        case ExprKind::String:
        case ExprKind::Null:
        case ExprKind::Bind:
            return true;
        case ExprKind::Name:
            return e.parts.size() == 1 && !e.parts[0].quoted &&
                   (e.parts[0].text == "SYSDATE" || e.parts[0].text == "USER" || e.parts[0].text == "UID");
        case ExprKind::Unary:
        case ExprKind::Binary:
        case ExprKind::Function:
            if (e.over || isAggregateCall(e) || (e.kind == ExprKind::Unary && e.op != "-" && e.op != "+"))
                return false;
            for (const auto& a : e.args)
                if (a && !rowIndependent(*a))
                    return false;
            return true;
        default:
            return false;
        }
    }

    // ROWNUM < n, ROWNUM <= n, ROWNUM = 1, n > ROWNUM, n >= ROWNUM: the row count limit.
    std::optional<std::string> rownumBound(const Expr& e, Scope& scope)
    {
        if (e.kind != ExprKind::Binary)
            return std::nullopt;
        std::string op = e.op;
        const Expr* bound = nullptr;
        if (isRownum(*e.args[0]) && !mentions(*e.args[1], isRownum)) {
            bound = e.args[1].get();
        } else if (isRownum(*e.args[1]) && !mentions(*e.args[0], isRownum)) {
            bound = e.args[0].get();
            if (op == "<")
                op = ">";
            else if (op == "<=")
                op = ">=";
            else if (op == ">")
                op = "<";
            else if (op == ">=")
                op = "<=";
        } else {
            return std::nullopt;
        }
        if (!rowIndependent(*bound))
            return std::nullopt; // compared with the row's own values: a filter
        constexpr const char* unlimited = "9223372036854775807";
        if (bound->kind == ExprKind::Number &&
            bound->text.find_first_not_of("0123456789") == std::string::npos && bound->text.size() < 18) {
            // The usual literal bounds stay plain numbers.
            const long long n = std::atoll(bound->text.c_str());
            if (op == "<=")
                return std::to_string(n);
            if (op == "<")
                return std::to_string(n - 1);
            if (op == "=")
                return n == 1 ? "1" : "0";
            if (op == ">")
                return n < 1 ? unlimited : "0";
            if (op == ">=")
                return n <= 1 ? unlimited : "0";
            return std::nullopt;
        }
        Value v = expression(*bound, scope, false);
        const std::string n = "ora_to_number(" + v.sql + ")";
        if (op == "<=")
            return "CAST(ora_floor(" + n + ") AS INTEGER)";
        if (op == "<")
            return "CAST(ora_ceil(" + n + ") AS INTEGER) - 1";
        if (op == "=")
            return "CASE WHEN " + n + " = 1 THEN 1 ELSE 0 END";
        if (op == ">")
            return "CASE WHEN " + n + " < 1 THEN " + unlimited + " ELSE 0 END";
        if (op == ">=")
            return "CASE WHEN " + n + " <= 1 THEN " + unlimited + " ELSE 0 END";
        return std::nullopt;
    }

    // The name that ties the ora_rownum_peek calls of one filter to its ora_rownum_take.
    static std::string rownumToken()
    {
        static std::atomic<uint64_t> tokens{0};
        return quoteString("rownum" + std::to_string(++tokens));
    }

    // WHERE with ROWNUM conditions that are no plain bound: a row is accepted when
    // the other conditions and the ROWNUM ones hold with ROWNUM = the rows accepted
    // so far + 1 (ora_rownum_take counts them in the order SQLite reads the rows).
    std::string rownumFilter(const std::vector<const Expr*>& conditions, Scope& scope,
                             const std::string& whereSql)
    {
        const std::string token = rownumToken();
        const std::string saved = scope.rownumSql;
        scope.rownumSql = "ora_rownum_peek(" + token + ")";
        std::string accepted = whereSql;
        for (const Expr* c : conditions)
            accepted += (accepted.empty() ? "" : " AND ") + paren(condition(*c, scope, false).sql);
        scope.rownumSql = saved;
        std::string sources;
        for (const auto& src : scope.sources) {
            if (!src.rowno.empty())
                sources += ", " + src.rowno;
            else if (!src.columns.empty())
                sources += ", " + src.columns.front().sql;
        }
        const std::string take = "ora_rownum_take(" + token + ", " + accepted + sources + ")";
        return whereSql.empty() ? take : whereSql + " AND " + take;
    }

    // Moves the block's rows (filtered and limited) into a numbered inner level; the
    // sources then read their columns from it.
    std::string innerLevel(Scope& scope, const std::string& fromSql, const std::string& whereSql,
                           const std::optional<std::string>& limit)
    {
        const std::string inner = "s" + std::to_string(++aliasCounter_);
        std::string projection;
        int n = 0;
        auto project = [&](std::string& sql) {
            const std::string name = "k" + std::to_string(++n);
            projection += (projection.empty() ? "" : ", ") + sql + " AS " + name;
            sql = inner + "." + name;
        };
        for (auto& s : scope.sources) {
            for (auto& c : s.columns) {
                project(c.sql);
                if (!c.priorSql.empty())
                    project(c.priorSql);
            }
            if (!s.rowno.empty())
                project(s.rowno);
        }
        if (!scope.levelSql.empty())
            project(scope.levelSql);
        for (auto& extra : scope.hierarchyColumns)
            project(extra.sql);
        if (!scope.isLeafSql.empty())
            project(scope.isLeafSql);
        std::string rownum = "row_number() OVER ()";
        project(rownum);
        scope.rownumSql = rownum;
        std::string sql = "(SELECT " + projection + " FROM " + fromSql;
        if (!whereSql.empty())
            sql += " WHERE " + whereSql;
        if (limit)
            sql += " LIMIT max(" + *limit + ", 0)";
        return sql + ") AS " + inner;
    }

    void selectItem(const SelectItem& item, Scope& scope, Query& out, std::string& items,
                    std::set<std::string>& used)
    {
        auto add = [&](const std::string& sql, const std::string& name, const DataType& type, bool nullable,
                       bool untyped) {
            std::string alias = name;
            for (int i = 2; used.count(alias); ++i)
                alias = name + "#" + std::to_string(i);
            used.insert(alias);
            items += (items.empty() ? "" : ", ") + sql + " AS " + quoteIdent(alias);
            out.columns.push_back(ResultColumn{name, type, nullable});
            out.aliases.push_back(alias);
            out.untyped.push_back(untyped);
        };
        const Expr& e = *item.expr;
        if (e.kind == ExprKind::Star) {
            bool any = false;
            for (const auto& s : scope.sources) {
                if (!e.parts.empty() && !qualifierMatches(s, e.parts, e.parts.size()))
                    continue;
                any = true;
                for (const auto& c : s.columns)
                    add(c.sql, c.name, c.type, c.nullable || s.optional, false);
            }
            if (!any)
                invalidIdentifier(e.parts, e.pos);
            return;
        }
        Value v = expression(e, scope, true);
        std::string name;
        if (item.alias)
            name = item.alias->text;
        else if (e.kind == ExprKind::Name && !e.parts.empty())
            name = e.parts.back().text;
        else
            name = expressionHeading(e.sourceText);
        DataType type = v.type ? *v.type : textType();
        if (v.isNull) {
            type = textType(0);
            type.length.reset();
        }
        add(v.sql, name, type, v.nullable, !v.type || v.isNull);
    }

    std::string orderItem(const OrderItem& item, Scope& scope, const Query& out, const QueryBlock& b)
    {
        const Expr& e = *item.expr;
        if (e.kind == ExprKind::Number && e.text.find_first_not_of("0123456789") == std::string::npos) {
            const size_t n = std::strtoul(e.text.c_str(), nullptr, 10);
            if (n < 1 || n > out.columns.size())
                failAt(1785, "ORDER BY item must be the number of a SELECT-list expression", e.pos);
            return std::to_string(n);
        }
        if (e.kind == ExprKind::Name && e.parts.size() == 1) {
            // A select-list alias comes before a column of the same name.
            int found = -1;
            for (size_t i = 0; i < b.items.size() && i < out.columns.size(); ++i) {
                if (b.items[i].alias && b.items[i].alias->text == e.parts[0].text) {
                    if (found >= 0)
                        failAt(960, "ambiguous column naming in select list", e.pos);
                    found = static_cast<int>(i);
                }
            }
            if (found >= 0)
                return quoteIdent(out.aliases[static_cast<size_t>(found)]);
        }
        return expression(e, scope, !b.groupBy.empty() || selectHasAggregate(b)).sql;
    }

    // ------------------------------------------------------------ FROM
    std::string fromClause(const QueryBlock& b, Scope& scope, std::vector<const Expr*>& conjuncts)
    {
        std::vector<std::string> parts;
        std::vector<size_t> firstSource;
        for (const auto& ref : b.from) {
            firstSource.push_back(scope.sources.size());
            parts.push_back(tableRef(*ref, scope));
        }
        // (+): every condition naming a column of source S with (+) goes into the ON
        // clause of S, which becomes LEFT JOINed after the sources it depends on.
        std::map<size_t, std::vector<const Expr*>> joinConditions;
        std::vector<const Expr*> rest;
        for (const Expr* c : conjuncts) {
            std::set<size_t> marked;
            collectOuterJoinSources(*c, scope, marked);
            if (marked.empty()) {
                rest.push_back(c);
                continue;
            }
            if (marked.size() > 1)
                failAt(1468, "a predicate may reference only one outer-joined table", c->pos);
            joinConditions[*marked.begin()].push_back(c);
        }
        conjuncts = std::move(rest);
        if (joinConditions.empty()) {
            std::string sql;
            for (const auto& p : parts)
                sql += (sql.empty() ? "" : ", ") + p;
            return sql;
        }
        // Entries of FROM (each may hold several sources after ANSI joins).
        auto entryOf = [&](size_t source) {
            size_t entry = 0;
            for (size_t i = 0; i < firstSource.size(); ++i)
                if (firstSource[i] <= source)
                    entry = i;
            return entry;
        };
        std::map<size_t, std::vector<const Expr*>> entryConditions;
        for (auto& [source, conds] : joinConditions) {
            scope.sources[source].optional = true;
            for (const Expr* c : conds)
                entryConditions[entryOf(source)].push_back(c);
        }
        std::string sql;
        std::set<size_t> placed;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (entryConditions.count(i))
                continue;
            sql += (sql.empty() ? "" : ", ") + parts[i];
            placed.insert(i);
        }
        // Place outer-joined entries once everything their conditions name is placed.
        while (placed.size() < parts.size()) {
            bool progressed = false;
            for (auto& [entry, conds] : entryConditions) {
                if (placed.count(entry))
                    continue;
                bool ready = true;
                for (const Expr* c : conds) {
                    std::set<size_t> named;
                    collectSources(*c, scope, named);
                    for (size_t s : named)
                        if (entryOf(s) != entry && !placed.count(entryOf(s)))
                            ready = false;
                }
                if (!ready)
                    continue;
                std::string on;
                for (const Expr* c : conds)
                    on += (on.empty() ? "" : " AND ") + paren(condition(*c, scope, false).sql);
                if (sql.empty())
                    sql = parts[entry] + " WHERE " + on; // only outer-joined to constants
                else
                    sql += " LEFT JOIN " + parts[entry] + " ON " + on;
                placed.insert(entry);
                progressed = true;
            }
            if (!progressed)
                failAt(1416, "two tables cannot be outer-joined to each other", b.pos);
        }
        return sql;
    }

    void collectOuterJoinSources(const Expr& e, Scope& scope, std::set<size_t>& out)
    {
        if (e.kind == ExprKind::Name && e.outerJoin) {
            if (auto s = sourceOfColumn(e, scope))
                out.insert(*s);
            else
                invalidIdentifier(e.parts, e.pos);
        }
        for (const auto& a : e.args)
            if (a)
                collectOuterJoinSources(*a, scope, out);
    }

    void collectSources(const Expr& e, Scope& scope, std::set<size_t>& out)
    {
        if (e.kind == ExprKind::Name)
            if (auto s = sourceOfColumn(e, scope))
                out.insert(*s);
        for (const auto& a : e.args)
            if (a)
                collectSources(*a, scope, out);
    }

    // The source (of this block) a column reference names, if any.
    std::optional<size_t> sourceOfColumn(const Expr& e, Scope& scope)
    {
        const std::string& column = e.parts.back().text;
        for (size_t i = 0; i < scope.sources.size(); ++i) {
            const Source& s = scope.sources[i];
            if (e.parts.size() > 1 && !qualifierMatches(s, e.parts, e.parts.size() - 1))
                continue;
            for (const auto& c : s.columns)
                if (c.name == column)
                    return i;
        }
        return std::nullopt;
    }

    static bool qualifierMatches(const Source& s, const std::vector<Identifier>& parts, size_t count)
    {
        if (count == 1)
            return parts[0].text == s.alias;
        if (count == 2)
            return !s.aliased && parts[0].text == s.schema && parts[1].text == s.alias;
        return false;
    }

    std::string tableRef(const TableRef& ref, Scope& scope)
    {
        switch (ref.kind) {
        case TableRef::Kind::Table:
            return namedSource(ref, scope);
        case TableRef::Kind::Subquery: {
            Query q = query(*ref.subquery, scope.parent);
            Source s;
            s.sqlAlias = "s" + std::to_string(++aliasCounter_);
            s.aliased = ref.alias.has_value();
            s.alias = ref.alias ? ref.alias->text : std::string();
            s.fromSql = "(" + q.sql + ") AS " + s.sqlAlias;
            for (size_t i = 0; i < q.columns.size(); ++i)
                s.columns.push_back(SourceColumn{q.columns[i].name,
                                                 q.columns[i].type,
                                                 q.columns[i].nullable,
                                                 s.sqlAlias + "." + quoteIdent(q.aliases[i]),
                                                 {}});
            checkAliasUnique(scope, s, ref.pos);
            scope.sources.push_back(std::move(s));
            return scope.sources.back().fromSql;
        }
        case TableRef::Kind::Join:
            break;
        }
        const size_t leftFirst = scope.sources.size();
        std::string left = tableRef(*ref.left, scope);
        const size_t rightFirst = scope.sources.size();
        std::string right = tableRef(*ref.right, scope);
        const size_t rightEnd = scope.sources.size();
        if (ref.joinType == JoinType::Left || ref.joinType == JoinType::Full)
            for (size_t i = rightFirst; i < rightEnd; ++i)
                scope.sources[i].optional = true;
        if (ref.joinType == JoinType::Right || ref.joinType == JoinType::Full)
            for (size_t i = leftFirst; i < rightFirst; ++i)
                scope.sources[i].optional = true;
        static const char* joins[] = {" JOIN ", " LEFT JOIN ", " RIGHT JOIN ", " FULL JOIN ", " CROSS JOIN "};
        std::string sql = left + joins[static_cast<int>(ref.joinType)] + right;
        std::vector<std::string> usingCols;
        for (const auto& u : ref.usingColumns)
            usingCols.push_back(u.text);
        if (ref.natural) {
            for (size_t r = rightFirst; r < rightEnd; ++r)
                for (const auto& rc : scope.sources[r].columns)
                    for (size_t l = leftFirst; l < rightFirst; ++l)
                        for (const auto& lc : scope.sources[l].columns)
                            if (lc.name == rc.name &&
                                std::find(usingCols.begin(), usingCols.end(), lc.name) == usingCols.end())
                                usingCols.push_back(lc.name);
        }
        if (!usingCols.empty()) {
            std::string on;
            for (const auto& name : usingCols) {
                const SourceColumn* l = findColumn(scope, leftFirst, rightFirst, name);
                const SourceColumn* r = findColumn(scope, rightFirst, rightEnd, name);
                if (!l || !r)
                    failAt(904, "\"" + name + "\": invalid identifier", ref.pos);
                on += (on.empty() ? "" : " AND ") + l->sql + " = " + r->sql;
                // The joined column is one column: unqualified it reads from the left.
                for (size_t i = rightFirst; i < rightEnd; ++i)
                    scope.sources[i].usingColumns.insert(name);
            }
            sql += " ON " + on;
        } else if (ref.on) {
            sql += " ON " + condition(*ref.on, scope, false).sql;
        }
        return "(" + sql + ")";
    }

    const SourceColumn* findColumn(Scope& scope, size_t from, size_t to, const std::string& name)
    {
        for (size_t i = from; i < to; ++i)
            for (const auto& c : scope.sources[i].columns)
                if (c.name == name)
                    return &c;
        return nullptr;
    }

    // A table or view by name; `name@link` is answered by the catalog for the
    // link, and its errors (unknown link, remote logon) point at the name.
    std::optional<CatalogObject> resolveNamed(const QualifiedName& name)
    {
        if (name.dbLink.empty())
            return catalog_.resolve(name.schema, name.name);
        try {
            return catalog_.resolveRemote(name.schema, name.name, name.dbLink);
        } catch (OraError& e) {
            if (e.line() == 0)
                e.setPosition(name.pos.line, name.pos.column);
            throw;
        }
    }

    void checkAliasUnique(Scope& scope, const Source& s, SourcePos pos)
    {
        if (s.alias.empty())
            return;
        for (const auto& other : scope.sources)
            if (other.alias == s.alias && other.schema == s.schema && !other.alias.empty())
                failAt(918, "column ambiguously defined", pos);
    }

    std::string namedSource(const TableRef& ref, Scope& scope)
    {
        const QualifiedName& name = ref.table;
        Source s;
        s.sqlAlias = "s" + std::to_string(++aliasCounter_);
        s.aliased = ref.alias.has_value();
        s.alias = ref.alias ? ref.alias->text : name.name;
        // Common table expressions of this statement come first.
        if (name.schema.empty() && name.dbLink.empty()) {
            for (auto it = ctes_.rbegin(); it != ctes_.rend(); ++it) {
                if (it->name != name.name)
                    continue;
                s.fromSql = it->sqlName + " AS " + s.sqlAlias;
                for (size_t i = 0; i < it->columns.size(); ++i)
                    s.columns.push_back(SourceColumn{it->columns[i].name,
                                                     it->columns[i].type,
                                                     it->columns[i].nullable,
                                                     s.sqlAlias + "." + quoteIdent(it->aliases[i]),
                                                     {}});
                scope.sources.push_back(std::move(s));
                return scope.sources.back().fromSql;
            }
        }
        std::optional<CatalogObject> object = resolveNamed(name);
        if (!object && name.dbLink.empty() && name.name == "DUAL" &&
            (name.schema.empty() || name.schema == "SYS")) {
            s.schema = "SYS";
            s.fromSql = "(SELECT 'X' AS \"DUMMY\") AS " + s.sqlAlias;
            s.columns.push_back(SourceColumn{"DUMMY", textType(1), true, s.sqlAlias + ".\"DUMMY\"", {}});
            scope.sources.push_back(std::move(s));
            return scope.sources.back().fromSql;
        }
        if (!object || (object->kind != ObjectKind::Table && object->kind != ObjectKind::View))
            failAt(942, "table or view does not exist", name.pos);
        s.schema = name.schema.empty() ? object->owner : name.schema;
        s.objectId = object->objectId;
        s.fromSql = quoteIdent(object->sqliteName) + " AS " + s.sqlAlias;
        for (const auto& c : object->columns)
            s.columns.push_back(
                SourceColumn{c.name, c.type, c.nullable, s.sqlAlias + "." + quoteIdent(c.name), {}});
        if (object->hasRowid)
            s.rowno = s.sqlAlias + ".rowid";
        checkAliasUnique(scope, s, ref.pos);
        scope.sources.push_back(std::move(s));
        return scope.sources.back().fromSql;
    }

    // ------------------------------------------------------------ CONNECT BY
    // The hierarchy is a recursive CTE over the block's rows (joined first when the
    // block joins several sources: join predicates of WHERE apply before CONNECT BY,
    // the others after). Every row carries a stable key, its level and the path of
    // keys from its root; ordering by the path gives Oracle's depth-first order, and
    // the path stops a cycle. ORDER SIBLINGS BY numbers the keys in that order.
    static bool isPrior(const Expr& e) { return e.kind == ExprKind::Unary && e.op == "PRIOR"; }

    static bool isConnectByIsLeaf(const Expr& e)
    {
        return e.kind == ExprKind::Name && e.parts.size() == 1 && !e.parts[0].quoted &&
               e.parts[0].text == "CONNECT_BY_ISLEAF";
    }

    static bool isCarried(const Expr& e)
    {
        return (e.kind == ExprKind::Unary && e.op == "CONNECT_BY_ROOT") ||
               (e.kind == ExprKind::Function && e.parts.size() == 1 &&
                e.parts[0].text == "SYS_CONNECT_BY_PATH");
    }

    // The expressions of a hierarchical block read after the hierarchy is built.
    static std::vector<const Expr*> hierarchyReaders(const QueryBlock& b,
                                                     const std::vector<const Expr*>& rest,
                                                     const std::vector<OrderItem>& orderBy)
    {
        std::vector<const Expr*> out;
        for (const auto& item : b.items)
            out.push_back(item.expr.get());
        for (const Expr* c : rest)
            out.push_back(c);
        for (const auto& o : orderBy)
            out.push_back(o.expr.get());
        return out;
    }

    static void collectCarried(const Expr& e, std::vector<const Expr*>& out)
    {
        if (isCarried(e)) {
            out.push_back(&e);
            return;
        }
        for (const auto& a : e.args)
            if (a)
                collectCarried(*a, out);
    }

    std::string connectBy(const QueryBlock& b, Scope& scope, const std::string& fromSql,
                          std::vector<const Expr*>& rest, const std::vector<OrderItem>& orderBy,
                          bool orderSiblings)
    {
        const std::vector<OrderItem>* siblings = orderSiblings ? &orderBy : nullptr;
        static const std::vector<OrderItem> noOrder;
        const std::vector<const Expr*> readers = hierarchyReaders(b, rest, orderSiblings ? noOrder : orderBy);
        bool priorOutside = false;
        bool readsIsLeaf = false;
        std::vector<const Expr*> carried;
        for (const Expr* e : readers) {
            priorOutside = priorOutside || mentions(*e, isPrior);
            readsIsLeaf = readsIsLeaf || mentions(*e, isConnectByIsLeaf);
            collectCarried(*e, carried);
        }
        std::vector<const Expr*> joinPredicates;
        if (scope.sources.size() > 1) {
            std::vector<const Expr*> after;
            for (const Expr* c : rest) {
                std::set<size_t> named;
                collectSources(*c, scope, named);
                (named.size() > 1 ? joinPredicates : after).push_back(c);
            }
            rest = std::move(after);
        }
        std::string joinWhere;
        for (const Expr* c : joinPredicates)
            joinWhere += (joinWhere.empty() ? "" : " AND ") + paren(condition(*c, scope, false).sql);
        const std::string base = "b" + std::to_string(++aliasCounter_);
        const std::string cte = "cb" + std::to_string(aliasCounter_);
        const std::string parent = "p" + std::to_string(aliasCounter_);
        const std::string result = "s" + std::to_string(++aliasCounter_);

        std::string key;
        if (siblings && !siblings->empty()) {
            std::string order;
            for (const auto& o : *siblings)
                order += (order.empty() ? "" : ", ") + expression(*o.expr, scope, false).sql +
                         orderSuffix(o.descending, o.nullsFirst);
            key = "row_number() OVER (ORDER BY " + order + ")";
        } else if (scope.sources.size() == 1 && !scope.sources.front().rowno.empty()) {
            key = scope.sources.front().rowno;
        } else {
            key = "row_number() OVER ()";
        }
        std::string projection;
        int n = 0;
        std::vector<std::string*> remapped;
        for (auto& src : scope.sources) {
            for (auto& c : src.columns) {
                const std::string name = "c" + std::to_string(++n);
                projection += c.sql + " AS " + name + ", ";
                c.sql = base + "." + name;
                c.priorSql = parent + "." + name;
            }
            if (!src.rowno.empty()) {
                const std::string name = "c" + std::to_string(++n);
                projection += src.rowno + " AS " + name + ", ";
                src.rowno = base + "." + name;
            }
        }
        // Carried values: their root value, and the parent's value extended per level.
        std::string carriedRoot;
        std::string carriedChild;
        std::vector<std::optional<DataType>> carriedTypes;
        for (size_t i = 0; i < carried.size(); ++i) {
            const Expr& e = *carried[i];
            const std::string name = "\"__x" + std::to_string(i + 1) + "\"";
            if (e.kind == ExprKind::Unary) {
                Value v = expression(*e.args[0], scope, false);
                carriedRoot += ", " + v.sql + " AS " + name;
                carriedChild += ", " + parent + "." + name;
                carriedTypes.push_back(v.type);
            } else {
                if (e.args.size() != 2)
                    argumentCount(e);
                Value v = textual(expression(*e.args[0], scope, false));
                Value separator = expression(*e.args[1], scope, false);
                carriedRoot += ", ora_concat(" + separator.sql + ", " + v.sql + ") AS " + name;
                carriedChild +=
                    ", ora_concat(" + parent + "." + name + ", " + separator.sql + ", " + v.sql + ")";
                carriedTypes.push_back(textType());
            }
        }
        // PRIOR outside CONNECT BY reads the parent row's columns, carried along.
        if (priorOutside) {
            int k = 0;
            for (const auto& src : scope.sources)
                for (const auto& c : src.columns) {
                    const std::string name = "\"__p" + std::to_string(++k) + "\"";
                    carriedRoot += ", NULL AS " + name;
                    carriedChild += ", " + c.priorSql;
                }
        }

        std::string baseSql = "(SELECT " + projection + key + " AS \"__key\" FROM " + fromSql;
        if (!joinWhere.empty())
            baseSql += " WHERE " + joinWhere;
        baseSql += ")";

        // LEVEL is 1 for the roots and the parent's level + 1 while linking a child.
        std::string startWhere;
        scope.levelSql = "1";
        if (b.startWith)
            startWhere = " WHERE " + condition(*b.startWith, scope, false).sql;
        scope.levelSql = "(" + parent + ".\"__level\" + 1)";
        priorActive_ = true;
        const std::string link = condition(*b.connectBy, scope, false).sql;
        priorActive_ = false;
        const std::string keyText = "printf('/%020d', " + base + ".\"__key\")";
        // Without PRIOR no row has a parent's values to repeat ("connect by level <= n"
        // makes rows): Oracle sees no loop there.
        const std::string loopTest =
            mentions(*b.connectBy, isPrior)
                ? "instr(" + parent + ".\"__path\" || '/', " + keyText + " || '/') > 0"
                : std::string("0");
        // A child that is already among its ancestors is a loop: marked, not followed,
        // and ORA-01436 unless NOCYCLE drops it quietly.
        const std::string rows =
            b.noCycle ? "\"__cycle\" = 0" : "CASE WHEN \"__cycle\" = 0 THEN 1 ELSE ora_connect_by_loop() END";
        // A row is a leaf when no row of the hierarchy has it as its parent.
        const std::string leaf = "l" + std::to_string(aliasCounter_);
        const std::string isLeaf =
            readsIsLeaf ? ", NOT EXISTS (SELECT 1 FROM " + cte + " AS " + leaf + " WHERE " + leaf +
                              ".\"__cycle\" = 0 AND length(" + leaf + ".\"__path\") = length(" + cte +
                              ".\"__path\") + 21 AND substr(" + leaf + ".\"__path\", 1, length(" + cte +
                              ".\"__path\")) = " + cte + ".\"__path\") AS \"__isleaf\""
                        : std::string();
        std::string sql = "(WITH RECURSIVE " + cte + " AS (SELECT " + base + ".*, 1 AS \"__level\", " +
                          keyText + " AS \"__path\", 0 AS \"__cycle\"" + carriedRoot + " FROM " + baseSql +
                          " AS " + base + startWhere + " UNION ALL SELECT " + base + ".*, " + parent +
                          ".\"__level\" + 1, " + parent + ".\"__path\" || " + keyText + ", " + loopTest +
                          carriedChild + " FROM " + cte + " AS " + parent + " JOIN " + baseSql + " AS " +
                          base + " ON " + link + " WHERE " + parent + ".\"__cycle\" = 0) SELECT *" + isLeaf +
                          " FROM " + cte + " WHERE " + rows + ") AS " + result;
        int k = 0;
        for (auto& src : scope.sources) {
            for (auto& c : src.columns) {
                c.sql.replace(0, base.size(), result);
                c.priorSql = priorOutside ? result + ".\"__p" + std::to_string(++k) + "\"" : std::string();
            }
            if (!src.rowno.empty())
                src.rowno.replace(0, base.size(), result);
        }
        for (size_t i = 0; i < carried.size(); ++i)
            scope.hierarchyColumns.push_back(
                CarriedValue{carried[i], result + ".\"__x" + std::to_string(i + 1) + "\"", carriedTypes[i]});
        if (readsIsLeaf)
            scope.isLeafSql = result + ".\"__isleaf\"";
        scope.priorOutside = priorOutside;
        scope.levelSql = result + ".\"__level\"";
        scope.pathSql = result + ".\"__path\"";
        return sql;
    }

    // ------------------------------------------------------------ expressions
    Value condition(const Expr& e, Scope& scope, bool allowAggregate)
    {
        return expression(e, scope, allowAggregate);
    }

    std::string bind(const std::string& name)
    {
        auto it = bindIndexes_.find(name);
        if (it == bindIndexes_.end())
            it = bindIndexes_.emplace(name, static_cast<int>(bindIndexes_.size()) + 1).first;
        return "?" + std::to_string(it->second);
    }

    Value expression(const Expr& e, Scope& scope, bool allowAggregate)
    {
        Value v = expressionOf(e, scope, allowAggregate);
        // A grouped expression outside the current grouping set (ROLLUP, CUBE).
        if (!groupingNullSql_.empty() && aggregateDepth_ == 0 && !v.aggregate &&
            groupingNullSql_.count(v.sql)) {
            v.sql = "NULL";
            v.nullable = true;
        }
        return v;
    }

    Value expressionOf(const Expr& e, Scope& scope, bool allowAggregate)
    {
        switch (e.kind) {
        case ExprKind::Number: {
            Value v;
            v.sql = e.text;
            v.type = numberType();
            v.integral = e.text.find_first_of(".eE") == std::string::npos && e.text.size() < 19;
            v.nullable = false;
            return v;
        }
        case ExprKind::String: {
            Value v;
            v.sql = quoteString(e.text);
            v.type = DataType{OraType::Char, static_cast<int>(e.text.size()), {}, {}};
            v.nullable = false;
            return v;
        }
        case ExprKind::Null: {
            Value v;
            v.sql = "NULL";
            v.isNull = true;
            return v;
        }
        case ExprKind::Bind: {
            Value v;
            v.sql = bind(e.text);
            return v;
        }
        case ExprKind::Name:
            return name(e, scope);
        case ExprKind::Star:
            failAt(936, "missing expression", e.pos);
        case ExprKind::Unary:
            return unary(e, scope, allowAggregate);
        case ExprKind::Binary:
            return binary(e, scope, allowAggregate);
        case ExprKind::Like: {
            Value a = textual(expression(*e.args[0], scope, allowAggregate));
            Value p = textual(expression(*e.args[1], scope, allowAggregate));
            std::string sql = "ora_like(" + a.sql + ", " + p.sql;
            if (e.args.size() > 2)
                sql += ", " + expression(*e.args[2], scope, allowAggregate).sql;
            sql += ")";
            return boolean((e.negated ? "NOT " : "") + sql, a.aggregate || p.aggregate);
        }
        case ExprKind::Between: {
            std::vector<Value> vs;
            for (const auto& a : e.args)
                vs.push_back(expression(*a, scope, allowAggregate));
            unify(vs, e.pos);
            return boolean(vs[0].sql + (e.negated ? " NOT BETWEEN " : " BETWEEN ") + vs[1].sql + " AND " +
                               vs[2].sql,
                           anyAggregate(vs));
        }
        case ExprKind::InList: {
            std::vector<Value> vs;
            for (const auto& a : e.args)
                vs.push_back(expression(*a, scope, allowAggregate));
            if (e.args[0]->kind == ExprKind::RowList)
                return boolean(vs[0].sql + (e.negated ? " NOT IN (" : " IN (") + joinSql(vs, 1) + ")",
                               anyAggregate(vs));
            unify(vs, e.pos);
            return boolean(vs[0].sql + (e.negated ? " NOT IN (" : " IN (") + joinSql(vs, 1) + ")",
                           anyAggregate(vs));
        }
        case ExprKind::InSelect: {
            Value left = expression(*e.args[0], scope, allowAggregate);
            Query q = query(*e.subquery, &scope);
            const size_t width = e.args[0]->kind == ExprKind::RowList ? e.args[0]->args.size() : 1;
            if (q.columns.size() > width)
                failAt(913, "too many values", e.subquery->pos);
            if (q.columns.size() < width)
                failAt(947, "not enough values", e.subquery->pos);
            if (width == 1)
                left = coerce(left, kindOf(q.columns[0].type));
            return boolean(left.sql + (e.negated ? " NOT IN (" : " IN (") + q.sql + ")", left.aggregate);
        }
        case ExprKind::IsNull: {
            Value v = expression(*e.args[0], scope, allowAggregate);
            return boolean(v.sql + (e.negated ? " IS NOT NULL" : " IS NULL"), v.aggregate);
        }
        case ExprKind::Exists: {
            Query q = query(*e.subquery, &scope);
            return boolean("EXISTS (" + q.sql + ")", false);
        }
        case ExprKind::Subquery: {
            Query q = query(*e.subquery, &scope);
            if (q.columns.size() > 1)
                failAt(913, "too many values", e.pos);
            Value v;
            if (yieldsOneRow(*e.subquery)) {
                v.sql = "(" + q.sql + ")";
            } else {
                // SQLite would take the first row; Oracle refuses a second one.
                const std::string alias = "q" + std::to_string(++aliasCounter_);
                v.sql = "(SELECT ora_single_row(" + alias + "." + quoteIdent(q.aliases[0]) + ") FROM (" +
                        q.sql + ") AS " + alias + ")";
            }
            v.type = q.columns[0].type;
            return v;
        }
        case ExprKind::Function:
            return function(e, scope, allowAggregate);
        case ExprKind::Case:
            return caseExpression(e, scope, allowAggregate);
        case ExprKind::RowList: {
            std::vector<Value> vs;
            for (const auto& a : e.args)
                vs.push_back(expression(*a, scope, allowAggregate));
            Value v;
            v.sql = "(" + joinSql(vs, 0) + ")";
            return v;
        }
        case ExprKind::Compare:
            return quantified(e, scope, allowAggregate);
        }
        failAt(936, "missing expression", e.pos);
    }

    // An aggregate without GROUP BY gives exactly one row.
    static bool yieldsOneRow(const Select& q)
    {
        return q.op == SetOperator::None && q.block && q.block->groupBy.empty() &&
               selectHasAggregate(*q.block);
    }

    static Value boolean(std::string sql, bool aggregate)
    {
        Value v;
        v.sql = "(" + sql + ")";
        v.type = numberType();
        v.aggregate = aggregate;
        return v;
    }

    static bool anyAggregate(const std::vector<Value>& vs)
    {
        return std::any_of(vs.begin(), vs.end(), [](const Value& v) { return v.aggregate; });
    }

    static std::string joinSql(const std::vector<Value>& vs, size_t from)
    {
        std::string out;
        for (size_t i = from; i < vs.size(); ++i)
            out += (i == from ? "" : ", ") + vs[i].sql;
        return out;
    }

    // Oracle's implicit conversion for comparisons: a DATE against text converts the
    // text through NLS_DATE_FORMAT, a number against text converts the text to a number.
    void unify(std::vector<Value>& vs, SourcePos pos)
    {
        bool date = false;
        bool number = false;
        for (const auto& v : vs) {
            date = date || v.kind() == Kind::Date;
            number = number || v.kind() == Kind::Number;
        }
        if (date && number)
            failAt(932, "inconsistent datatypes: expected DATE got NUMBER", pos);
        if (date || number)
            for (auto& v : vs)
                v = coerce(v, date ? Kind::Date : Kind::Number);
    }

    static Value coerce(Value v, Kind target)
    {
        if (v.isNull || v.kind() == target)
            return v;
        if (target == Kind::Number && (v.kind() == Kind::Text || v.kind() == Kind::Unknown)) {
            v.sql = "ora_to_number(" + v.sql + ")";
            v.type = numberType();
        } else if (target == Kind::Date && (v.kind() == Kind::Text || v.kind() == Kind::Unknown)) {
            v.sql = "ora_as_date(" + v.sql + ")";
            v.type = dateType();
        } else if (target == Kind::Text && v.kind() == Kind::Date) {
            v.sql = "ora_to_char_date(" + v.sql + ")";
            v.type = textType(75);
        }
        return v;
    }

    // A value used as text (LIKE, string functions): dates print through NLS.
    static Value textual(Value v) { return coerce(std::move(v), Kind::Text); }

    Value name(const Expr& e, Scope& scope)
    {
        const auto& p = e.parts;
        if (p.size() == 1 && !p[0].quoted) {
            const std::string& w = p[0].text;
            if (w == "ROWNUM")
                return rownum(e, scope);
            if (w == "LEVEL") {
                for (Scope* s = &scope; s; s = s->parent)
                    if (!s->levelSql.empty()) {
                        Value v;
                        v.sql = s->levelSql;
                        v.type = numberType();
                        v.integral = true;
                        return v;
                    }
                failAt(1788, "CONNECT BY clause required in this query block", e.pos);
            }
            if (w == "SYSDATE" || w == "CURRENT_DATE" || w == "SYSTIMESTAMP") {
                Value v;
                v.sql = "ora_sysdate()";
                v.type = dateType();
                v.nullable = false;
                return v;
            }
            if (w == "USER") {
                Value v;
                v.sql = "ora_user()";
                v.type = textType(128);
                return v;
            }
            if (w == "UID") {
                Value v;
                v.sql = "ora_uid()";
                v.type = numberType();
                v.integral = true;
                return v;
            }
            if (w == "ROWID")
                return rowid(e, scope, nullptr);
            if (w == "CONNECT_BY_ISLEAF") {
                if (scope.isLeafSql.empty())
                    failAt(1788, "CONNECT BY clause required in this query block", e.pos);
                Value v;
                v.sql = scope.isLeafSql;
                v.type = numberType();
                v.integral = true;
                v.nullable = false;
                return v;
            }
        }
        if (p.size() >= 2 && !p.back().quoted && p.back().text == "ROWID")
            return rowid(e, scope, &p);
        if (p.size() >= 2 && !p.back().quoted && (p.back().text == "NEXTVAL" || p.back().text == "CURRVAL")) {
            if (auto v = sequence(e))
                return *v;
        }
        // Columns: the innermost block first, then the enclosing ones (correlation).
        const std::string& column = p.back().text;
        for (Scope* s = &scope; s; s = s->parent) {
            const SourceColumn* found = nullptr;
            const Source* foundIn = nullptr;
            for (const auto& src : s->sources) {
                if (p.size() > 1 && !qualifierMatches(src, p, p.size() - 1))
                    continue;
                for (const auto& c : src.columns) {
                    if (c.name != column)
                        continue;
                    if (found && !(p.size() == 1 && src.usingColumns.count(column)))
                        failAt(918, "column ambiguously defined", e.pos);
                    if (!found) {
                        found = &c;
                        foundIn = &src;
                    }
                }
            }
            if (found) {
                Value v;
                v.sql = priorDepth_ > 0 && !found->priorSql.empty() ? found->priorSql : found->sql;
                v.type = found->type;
                v.nullable = found->nullable || foundIn->optional;
                v.integral = found->type.type == OraType::Number && found->type.scale == 0;
                return v;
            }
        }
        if (auto v = storedFunction(e, scope, false))
            return *v;
        invalidIdentifier(p, e.pos);
    }

    // A stored function of the catalog, called with or without parentheses.
    std::optional<Value> storedFunction(const Expr& e, Scope& scope, bool allowAggregate)
    {
        std::vector<std::string> parts;
        for (const auto& p : e.parts)
            parts.push_back(p.text);
        std::optional<CatalogFunction> f = catalog_.resolveFunction(parts);
        if (!f)
            return std::nullopt;
        std::vector<Value> vs;
        for (const std::string* text : {&f->owner, &f->package, &f->name}) {
            Value v;
            v.sql = quoteString(*text);
            vs.push_back(v);
        }
        for (const auto& a : e.args)
            vs.push_back(expression(*a, scope, allowAggregate));
        Value v = call("ora_plsql_call", vs, f->returnType);
        return v;
    }

    Value rownum(const Expr& e, Scope& scope)
    {
        if (scope.rownumSql.empty())
            failAt(3001, "unimplemented feature", e.pos);
        Value v;
        v.sql = scope.rownumSql;
        v.type = numberType();
        v.integral = true;
        v.nullable = false;
        return v;
    }

    Value rowid(const Expr& e, Scope& scope, const std::vector<Identifier>* parts)
    {
        for (Scope* s = &scope; s; s = s->parent) {
            const Source* found = nullptr;
            for (const auto& src : s->sources) {
                if (parts && !qualifierMatches(src, *parts, parts->size() - 1))
                    continue;
                if (!parts && src.rowno.empty())
                    continue;
                if (found)
                    failAt(918, "column ambiguously defined", e.pos);
                found = &src;
            }
            if (found) {
                if (found->rowno.empty())
                    failAt(1446, "cannot select ROWID from, or sample, a view with DISTINCT, GROUP BY, etc.",
                           e.pos);
                Value v;
                v.sql = "ora_rowid(" + std::to_string(found->objectId) + ", " + found->rowno + ")";
                v.type = DataType{OraType::Rowid, {}, {}, {}};
                v.nullable = found->optional;
                v.isRowid = true;
                v.rowno = found->rowno;
                v.objectId = found->objectId;
                return v;
            }
        }
        if (parts)
            invalidIdentifier(*parts, e.pos);
        failAt(904, "\"ROWID\": invalid identifier", e.pos);
    }

    std::optional<Value> sequence(const Expr& e)
    {
        const auto& p = e.parts;
        std::optional<CatalogObject> object;
        if (p.size() == 2)
            object = catalog_.resolve("", p[0].text);
        else if (p.size() == 3)
            object = catalog_.resolve(p[0].text, p[1].text);
        if (!object || object->kind != ObjectKind::Sequence) {
            if (p.size() <= 3 && !object)
                failAt(2289, "sequence does not exist", e.pos);
            return std::nullopt;
        }
        // One NEXTVAL per row: the first reference takes the number, the later
        // ones of the row read it back (SQLite evaluates them in that order).
        bool next = p.back().text == "NEXTVAL";
        if (next && !sequencesTaken_.insert(object->owner + "." + object->name).second)
            next = false;
        Value v;
        v.sql = std::string(next ? "ora_nextval(" : "ora_currval(") + quoteString(object->owner) + ", " +
                quoteString(object->name) + ")";
        v.type = numberType();
        v.integral = true;
        v.nullable = false;
        return v;
    }

    // SYS_CONNECT_BY_PATH and CONNECT_BY_ROOT: the column the hierarchy carried for them.
    Value carriedValue(const Expr& e, Scope& scope)
    {
        for (const auto& c : scope.hierarchyColumns) {
            if (c.expr != &e)
                continue;
            Value v;
            v.sql = c.sql;
            v.type = c.type;
            return v;
        }
        failAt(1788, "CONNECT BY clause required in this query block", e.pos);
    }

    Value unary(const Expr& e, Scope& scope, bool allowAggregate)
    {
        if (e.op == "CONNECT_BY_ROOT")
            return carriedValue(e, scope);
        if (e.op == "PRIOR") {
            if (!priorActive_ && !scope.priorOutside)
                failAt(1788, "CONNECT BY clause required in this query block", e.pos);
            ++priorDepth_;
            Value v = expression(*e.args[0], scope, allowAggregate);
            --priorDepth_;
            return v;
        }
        Value v = expression(*e.args[0], scope, allowAggregate);
        if (e.op == "NOT")
            return boolean("NOT " + v.sql, v.aggregate);
        if (e.op == "+")
            return v;
        if (e.args[0]->kind == ExprKind::Number) {
            v.sql = "-" + v.sql;
            return v;
        }
        if (v.kind() == Kind::Number && v.integral) {
            v.sql = "(-" + v.sql + ")";
            return v;
        }
        v.sql = "ora_neg(" + v.sql + ")";
        v.type = numberType();
        return v;
    }

    Value binary(const Expr& e, Scope& scope, bool allowAggregate)
    {
        if (e.op == "AND" || e.op == "OR") {
            Value a = expression(*e.args[0], scope, allowAggregate);
            Value b = expression(*e.args[1], scope, allowAggregate);
            return boolean(a.sql + " " + e.op + " " + b.sql, a.aggregate || b.aggregate);
        }
        if (e.op == "||") {
            std::vector<const Expr*> operands;
            flattenConcat(e, operands);
            std::string sql = "ora_concat(";
            int length = 0;
            bool aggregate = false;
            for (size_t i = 0; i < operands.size(); ++i) {
                Value v = textual(expression(*operands[i], scope, allowAggregate));
                aggregate = aggregate || v.aggregate;
                length += v.type ? v.type->dataLength() : 0;
                sql += (i ? ", " : "") + v.sql;
            }
            Value v;
            v.sql = sql + ")";
            v.type = textType(std::max(length, 1));
            v.aggregate = aggregate;
            return v;
        }
        Value a = expression(*e.args[0], scope, allowAggregate);
        Value b = expression(*e.args[1], scope, allowAggregate);
        const bool aggregate = a.aggregate || b.aggregate;
        if (e.op == "=" || e.op == "<>" || e.op == "<" || e.op == "<=" || e.op == ">" || e.op == ">=") {
            // ROWID = text: look the row up by its SQLite rowid.
            if (e.op == "=" && a.isRowid && !b.isRowid)
                return boolean(a.rowno + " = ora_rowid_rowno(" + std::to_string(a.objectId) + ", " + b.sql +
                                   ")",
                               aggregate);
            if (e.op == "=" && b.isRowid && !a.isRowid)
                return boolean(b.rowno + " = ora_rowid_rowno(" + std::to_string(b.objectId) + ", " + a.sql +
                                   ")",
                               aggregate);
            std::vector<Value> vs{std::move(a), std::move(b)};
            if (e.args[0]->kind != ExprKind::RowList)
                unify(vs, e.pos);
            padCharLiteral(vs, *e.args[0], *e.args[1]);
            const std::string op = e.op == "<>" ? "<>" : e.op;
            return boolean(vs[0].sql + " " + op + " " + vs[1].sql, aggregate);
        }
        return arithmetic(e, std::move(a), std::move(b), aggregate);
    }

    // CHAR compared with a literal uses blank-padded comparison in Oracle.
    static void padCharLiteral(std::vector<Value>& vs, const Expr& left, const Expr& right)
    {
        for (int i = 0; i < 2; ++i) {
            const Value& col = vs[static_cast<size_t>(i)];
            const Expr& lit = i == 0 ? right : left;
            if (col.type && col.type->type == OraType::Char && col.type->length &&
                lit.kind == ExprKind::String && static_cast<int>(lit.text.size()) < *col.type->length) {
                std::string padded = lit.text;
                padded.resize(static_cast<size_t>(*col.type->length), ' ');
                vs[static_cast<size_t>(1 - i)].sql = quoteString(padded);
            }
        }
    }

    static void flattenConcat(const Expr& e, std::vector<const Expr*>& out)
    {
        if (e.kind == ExprKind::Binary && e.op == "||") {
            flattenConcat(*e.args[0], out);
            flattenConcat(*e.args[1], out);
        } else {
            out.push_back(&e);
        }
    }

    Value arithmetic(const Expr& e, Value a, Value b, bool aggregate)
    {
        Value v;
        v.aggregate = aggregate;
        v.type = numberType();
        const Kind ka = a.kind();
        const Kind kb = b.kind();
        if (a.isNull || b.isNull) {
            v.sql = "NULL";
            v.isNull = true;
            v.type.reset();
            if (ka == Kind::Date || kb == Kind::Date)
                v.type = dateType();
            return v;
        }
        if (e.op == "+" || e.op == "-") {
            if (ka == Kind::Date && kb == Kind::Date) {
                if (e.op == "+")
                    failAt(975, "date + date not allowed", e.pos);
                v.sql = "ora_date_diff(" + a.sql + ", " + b.sql + ")";
                return v;
            }
            if (ka == Kind::Date) {
                v.sql =
                    std::string(e.op == "+" ? "ora_date_add(" : "ora_date_sub(") + a.sql + ", " + b.sql + ")";
                v.type = dateType();
                return v;
            }
            if (kb == Kind::Date) {
                if (e.op == "-")
                    failAt(932, "inconsistent datatypes: expected NUMBER got DATE", e.pos);
                v.sql = "ora_date_add(" + b.sql + ", " + a.sql + ")";
                v.type = dateType();
                return v;
            }
            if (a.integral && b.integral) {
                v.sql = "(" + a.sql + " " + e.op + " " + b.sql + ")";
                v.integral = true;
                return v;
            }
            v.sql = std::string(e.op == "+" ? "ora_add(" : "ora_sub(") + a.sql + ", " + b.sql + ")";
            if (ka == Kind::Unknown || kb == Kind::Unknown)
                v.type.reset(); // a bind may carry a date
            return v;
        }
        if (ka == Kind::Date || kb == Kind::Date)
            failAt(932, "inconsistent datatypes: expected NUMBER got DATE", e.pos);
        if (e.op == "*") {
            if (a.integral && b.integral) {
                v.sql = "(" + a.sql + " * " + b.sql + ")";
                v.integral = true;
            } else {
                v.sql = "ora_mul(" + a.sql + ", " + b.sql + ")";
            }
            return v;
        }
        v.sql = "ora_div(" + a.sql + ", " + b.sql + ")";
        return v;
    }

    Value quantified(const Expr& e, Scope& scope, bool allowAggregate)
    {
        Value left = expression(*e.args[0], scope, allowAggregate);
        const bool all = e.quantifier == "ALL";
        if (e.subquery) {
            Query q = query(*e.subquery, &scope);
            if (q.columns.size() != 1)
                failAt(913, "too many values", e.subquery->pos);
            left = coerce(left, kindOf(q.columns[0].type));
            if (e.op == "=" && !all)
                return boolean(left.sql + " IN (" + q.sql + ")", left.aggregate);
            if (e.op == "<>" && all)
                return boolean(left.sql + " NOT IN (" + q.sql + ")", left.aggregate);
            const std::string alias = "q" + std::to_string(++aliasCounter_);
            const std::string col = alias + "." + quoteIdent(q.aliases[0]);
            const std::string test = left.sql + " " + e.op + " " + col;
            if (all)
                return boolean("NOT EXISTS (SELECT 1 FROM (" + q.sql + ") AS " + alias + " WHERE (" + test +
                                   ") IS NOT 1)",
                               left.aggregate);
            return boolean("EXISTS (SELECT 1 FROM (" + q.sql + ") AS " + alias + " WHERE " + test + ")",
                           left.aggregate);
        }
        std::vector<Value> vs{left};
        for (size_t i = 1; i < e.args.size(); ++i)
            vs.push_back(expression(*e.args[i], scope, allowAggregate));
        unify(vs, e.pos);
        std::string sql;
        for (size_t i = 1; i < vs.size(); ++i)
            sql += (i > 1 ? (all ? " AND " : " OR ") : "") +
                   ("(" + vs[0].sql + " " + e.op + " " + vs[i].sql + ")");
        return boolean(sql, anyAggregate(vs));
    }

    Value caseExpression(const Expr& e, Scope& scope, bool allowAggregate)
    {
        std::vector<Value> vs;
        for (const auto& a : e.args)
            vs.push_back(expression(*a, scope, allowAggregate));
        const size_t first = e.caseOperand ? 1 : 0;
        const size_t end = e.hasElse ? vs.size() - 1 : vs.size();
        std::string sql = "CASE";
        if (e.caseOperand) {
            std::vector<Value> cmp{vs[0]};
            for (size_t w = first; w + 1 < end; w += 2)
                cmp.push_back(vs[w]);
            unify(cmp, e.pos);
            sql += " " + cmp[0].sql;
            size_t c = 1;
            for (size_t w = first; w + 1 < end; w += 2)
                vs[w] = cmp[c++];
        }
        Value result;
        bool typed = false;
        for (size_t w = first; w + 1 < end; w += 2) {
            const Value& then = vs[w + 1];
            if (!typed && !then.isNull) {
                result.type = then.type;
                result.integral = then.integral;
                typed = true;
            }
            sql += " WHEN " + vs[w].sql + " THEN " + then.sql;
        }
        if (e.hasElse) {
            if (!typed)
                result.type = vs.back().type;
            sql += " ELSE " + vs.back().sql;
        }
        result.sql = sql + " END";
        result.aggregate = anyAggregate(vs);
        return result;
    }

    // ------------------------------------------------------------ functions
    [[noreturn]] static void argumentCount(const Expr& e)
    {
        failAt(909, "invalid number of arguments", e.pos);
    }

    std::vector<Value> arguments(const Expr& e, Scope& scope, bool allowAggregate, size_t min, size_t max)
    {
        if (e.args.size() < min || e.args.size() > max || e.star)
            argumentCount(e);
        std::vector<Value> vs;
        for (const auto& a : e.args)
            vs.push_back(expression(*a, scope, allowAggregate));
        return vs;
    }

    static Value call(const std::string& fn, const std::vector<Value>& vs, std::optional<DataType> type)
    {
        Value v;
        v.sql = fn + "(" + joinSql(vs, 0) + ")";
        v.type = std::move(type);
        v.aggregate = anyAggregate(vs);
        return v;
    }

    Value function(const Expr& e, Scope& scope, bool allowAggregate)
    {
        if (e.parts.size() != 1) {
            if (auto v = storedFunction(e, scope, allowAggregate))
                return *v;
            invalidIdentifier(e.parts, e.pos);
        }
        const std::string& fn = e.parts[0].text;
        if (isAggregateName(fn) || isWindowOnly(fn))
            return aggregate(e, scope, allowAggregate);
        if (fn == "SYS_CONNECT_BY_PATH")
            return carriedValue(e, scope);
        if (fn == "GROUPING") {
            // 1 on the rows where ROLLUP/CUBE sums the expression up, else 0.
            if (e.args.size() != 1)
                argumentCount(e);
            ++aggregateDepth_;
            const std::string sql = expression(*e.args[0], scope, false).sql;
            --aggregateDepth_;
            Value v;
            v.sql = groupingNullSql_.count(sql) ? "1" : "0";
            v.type = numberType();
            v.integral = true;
            v.nullable = false;
            return v;
        }

        // Text
        static const std::map<std::string, std::pair<size_t, size_t>> textFunctions = {
            {"UPPER", {1, 1}},   {"LOWER", {1, 1}},     {"INITCAP", {1, 1}}, {"SUBSTR", {2, 3}},
            {"LPAD", {2, 3}},    {"RPAD", {2, 3}},      {"LTRIM", {1, 2}},   {"RTRIM", {1, 2}},
            {"REPLACE", {2, 3}}, {"TRANSLATE", {3, 3}}, {"CHR", {1, 1}}};
        if (auto it = textFunctions.find(fn); it != textFunctions.end()) {
            std::vector<Value> vs = arguments(e, scope, allowAggregate, it->second.first, it->second.second);
            vs[0] = textual(vs[0]);
            int length = vs[0].type ? vs[0].type->dataLength() : 4000;
            if (fn == "LPAD" || fn == "RPAD" || fn == "REPLACE" || fn == "CHR")
                length = 4000;
            return call("ora_" + lower(fn), vs, textType(length));
        }
        static const std::map<std::string, std::pair<size_t, size_t>> numberFunctions = {
            {"INSTR", {2, 4}}, {"LENGTH", {1, 1}}, {"ASCII", {1, 1}}, {"ABS", {1, 1}},   {"CEIL", {1, 1}},
            {"FLOOR", {1, 1}}, {"SIGN", {1, 1}},   {"MOD", {2, 2}},   {"POWER", {2, 2}}, {"SQRT", {1, 1}}};
        if (auto it = numberFunctions.find(fn); it != numberFunctions.end()) {
            std::vector<Value> vs = arguments(e, scope, allowAggregate, it->second.first, it->second.second);
            if (fn == "INSTR" || fn == "LENGTH" || fn == "ASCII")
                vs[0] = textual(vs[0]);
            Value v = call("ora_" + lower(fn), vs, numberType());
            v.integral = fn == "INSTR" || fn == "LENGTH" || fn == "ASCII" || fn == "SIGN" || fn == "CEIL" ||
                         fn == "FLOOR";
            return v;
        }
        if (fn == "TRIM") {
            std::vector<Value> vs = arguments(e, scope, allowAggregate, 1, 2);
            std::vector<Value> args{textual(vs[0])};
            if (!e.text.empty() || vs.size() > 1) {
                Value mode;
                mode.sql = quoteString(e.text.empty() ? "BOTH" : e.text);
                args.push_back(mode);
            }
            if (vs.size() > 1)
                args.push_back(vs[1]);
            return call("ora_trim", args, textType(vs[0].type ? vs[0].type->dataLength() : 4000));
        }
        if (fn == "ADD_MONTHS" || fn == "LAST_DAY" || fn == "NEXT_DAY" || fn == "MONTHS_BETWEEN") {
            const size_t n = fn == "LAST_DAY" ? 1 : 2;
            std::vector<Value> vs = arguments(e, scope, allowAggregate, n, n);
            vs[0] = coerce(vs[0], Kind::Date);
            if (fn == "MONTHS_BETWEEN")
                vs[1] = coerce(vs[1], Kind::Date);
            return call("ora_" + lower(fn), vs, fn == "MONTHS_BETWEEN" ? numberType() : dateType());
        }
        if (fn == "NVL") {
            std::vector<Value> vs = arguments(e, scope, allowAggregate, 2, 2);
            const Kind k = vs[0].kind() != Kind::Unknown ? vs[0].kind() : vs[1].kind();
            vs[1] = coerceForResult(vs[1], k);
            vs[0] = coerceForResult(vs[0], k);
            Value v = call("coalesce", vs, vs[0].type ? vs[0].type : vs[1].type);
            v.integral = vs[0].integral && vs[1].integral;
            v.nullable = vs[1].nullable;
            return v;
        }
        if (fn == "NVL2") {
            std::vector<Value> vs = arguments(e, scope, allowAggregate, 3, 3);
            vs[2] = coerceForResult(vs[2], vs[1].kind());
            Value v;
            v.sql =
                "CASE WHEN " + vs[0].sql + " IS NOT NULL THEN " + vs[1].sql + " ELSE " + vs[2].sql + " END";
            v.type = vs[1].type ? vs[1].type : vs[2].type;
            v.aggregate = anyAggregate(vs);
            return v;
        }
        if (fn == "COALESCE") {
            std::vector<Value> vs = arguments(e, scope, allowAggregate, 1, 255);
            Kind k = Kind::Unknown;
            for (const auto& v : vs)
                if (k == Kind::Unknown)
                    k = v.kind();
            for (auto& v : vs)
                v = coerceForResult(v, k);
            std::optional<DataType> type;
            for (const auto& v : vs)
                if (!type)
                    type = v.type;
            if (vs.size() == 1)
                vs.push_back(nullValue());
            return call("coalesce", vs, type);
        }
        if (fn == "NULLIF" || fn == "GREATEST" || fn == "LEAST") {
            std::vector<Value> vs =
                arguments(e, scope, allowAggregate, fn == "NULLIF" ? 2 : 1, fn == "NULLIF" ? 2 : 255);
            if (vs[0].kind() == Kind::Date)
                for (auto& v : vs)
                    v = coerce(v, Kind::Date);
            return call("ora_" + lower(fn), vs, vs[0].type);
        }
        if (fn == "DECODE")
            return decode(e, scope, allowAggregate);
        if (fn == "TO_CHAR") {
            std::vector<Value> vs = arguments(e, scope, allowAggregate, 1, 3);
            const Kind k = vs[0].kind();
            const std::string name = k == Kind::Number ? "ora_to_char_number"
                                     : k == Kind::Date ? "ora_to_char_date"
                                                       : "ora_to_char";
            if (k == Kind::Text && vs.size() == 1) {
                Value v = vs[0];
                v.type = textType(v.type->dataLength());
                return v;
            }
            return call(name, vs, textType(k == Kind::Date ? 75 : 64));
        }
        if (fn == "TO_DATE") {
            std::vector<Value> vs = arguments(e, scope, allowAggregate, 1, 3);
            if (vs[0].kind() == Kind::Date && vs.size() == 1)
                return vs[0];
            return call("ora_to_date", vs, dateType());
        }
        if (fn == "TO_NUMBER") {
            std::vector<Value> vs = arguments(e, scope, allowAggregate, 1, 3);
            if (vs[0].kind() == Kind::Number && vs.size() == 1)
                return vs[0];
            return call("ora_to_number", vs, numberType());
        }
        if (fn == "TRUNC" || fn == "ROUND") {
            std::vector<Value> vs = arguments(e, scope, allowAggregate, 1, 2);
            const Kind k = vs[0].kind();
            const std::string base = "ora_" + lower(fn);
            if (k == Kind::Date)
                return call(base + "_date", vs, dateType());
            if (k == Kind::Number) {
                Value v = call(base + "_number", vs, numberType());
                v.integral = vs.size() == 1;
                return v;
            }
            return call(base, vs, vs[0].type);
        }
        if (fn == "USERENV") {
            std::vector<Value> vs = arguments(e, scope, allowAggregate, 1, 1);
            return call("ora_userenv", vs, textType(256));
        }
        if (fn == "SYS_CONTEXT") {
            std::vector<Value> vs = arguments(e, scope, allowAggregate, 2, 3);
            return call("ora_sys_context", vs, textType(256));
        }
        if (fn == "CAST") {
            std::vector<Value> vs = arguments(e, scope, allowAggregate, 2, 2);
            const std::string type = e.args[1]->text;
            if (type.rfind("NUMBER", 0) == 0 || type.rfind("FLOAT", 0) == 0)
                return coerce(vs[0], Kind::Number);
            if (type.rfind("DATE", 0) == 0)
                return coerce(vs[0], Kind::Date);
            Value v = vs[0];
            if (v.kind() == Kind::Number)
                v = call("ora_to_char_number", {v}, textType());
            else
                v = coerce(v, Kind::Text);
            v.type = textType();
            return v;
        }
        if (fn == "EXTRACT") {
            std::vector<Value> vs = arguments(e, scope, allowAggregate, 2, 2);
            static const std::map<std::string, std::string> fields = {{"YEAR", "%Y"},   {"MONTH", "%m"},
                                                                      {"DAY", "%d"},    {"HOUR", "%H"},
                                                                      {"MINUTE", "%M"}, {"SECOND", "%S"}};
            auto it = fields.find(upperCopy(e.args[0]->text));
            if (it == fields.end())
                failAt(907, "missing right parenthesis", e.args[0]->pos);
            Value d = coerce(vs[1], Kind::Date);
            Value v;
            v.sql = "CAST(strftime('" + it->second + "', " + d.sql + ") AS INTEGER)";
            v.type = numberType();
            v.integral = true;
            return v;
        }
        if (auto v = storedFunction(e, scope, allowAggregate))
            return *v;
        invalidIdentifier(e.parts, e.pos);
    }

    // NVL/COALESCE convert the other arguments to the first one's type.
    static Value coerceForResult(Value v, Kind k)
    {
        if (k == Kind::Date || k == Kind::Number)
            return coerce(std::move(v), k);
        return v;
    }

    static std::string lower(const std::string& s)
    {
        std::string out = s;
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }

    // DECODE(x, s1, r1, ..., [default]): a NULL search value matches a NULL x; only the
    // chosen result is evaluated.
    Value decode(const Expr& e, Scope& scope, bool allowAggregate)
    {
        std::vector<Value> vs = arguments(e, scope, allowAggregate, 3, 255);
        std::string sql = "CASE";
        const size_t pairsEnd = vs.size() % 2 == 0 ? vs.size() - 1 : vs.size();
        std::optional<DataType> type;
        bool integral = true;
        for (size_t i = 1; i + 1 < pairsEnd; i += 2) {
            if (!type)
                type = vs[i + 1].type;
            integral = integral && (vs[i + 1].integral || vs[i + 1].isNull);
        }
        const Kind resultKind = kindOf(type);
        for (size_t i = 1; i + 1 < pairsEnd; i += 2) {
            const Value search = vs[0].kind() == Kind::Date ? coerce(vs[i], Kind::Date) : vs[i];
            sql += " WHEN ora_decode_eq(" + vs[0].sql + ", " + search.sql + ") THEN " +
                   coerceForResult(vs[i + 1], resultKind).sql;
        }
        if (vs.size() % 2 == 0) {
            sql += " ELSE " + coerceForResult(vs.back(), resultKind).sql;
            if (!type)
                type = vs.back().type;
            integral = integral && (vs.back().integral || vs.back().isNull);
        }
        Value v;
        v.sql = sql + " END";
        v.type = type;
        v.integral = integral && resultKind == Kind::Number;
        v.aggregate = anyAggregate(vs);
        return v;
    }

    Value aggregate(const Expr& e, Scope& scope, bool allowAggregate)
    {
        const std::string& fn = e.parts[0].text;
        const bool window = e.over != nullptr;
        if (!window && !allowAggregate)
            failAt(934, "group function is not allowed here", e.pos);
        Value v;
        std::string args;
        if (e.star) {
            if (fn != "COUNT")
                failAt(936, "missing expression", e.pos);
            args = "*";
        } else {
            if (isWindowOnly(fn)) {
                const size_t most = fn == "LAG" || fn == "LEAD"                                  ? 3
                                    : fn == "FIRST_VALUE" || fn == "LAST_VALUE" || fn == "NTILE" ? 1
                                                                                                 : 0;
                const size_t least = most == 3 ? 1 : most;
                if (e.args.size() < least || e.args.size() > most)
                    argumentCount(e);
                if (!window)
                    failAt(30484, "missing OVER clause for this function", e.pos);
            } else if (e.args.size() != 1) {
                argumentCount(e);
            }
            bool firstArg = true;
            for (const auto& a : e.args) {
                ++aggregateDepth_;
                Value arg;
                try {
                    arg = expression(*a, scope, false);
                } catch (...) {
                    --aggregateDepth_;
                    throw;
                }
                --aggregateDepth_;
                if (fn == "SUM" || fn == "AVG" || isStatistic(fn))
                    arg = coerce(arg, Kind::Number);
                if (firstArg && (fn == "MIN" || fn == "MAX" || fn == "LAG" || fn == "LEAD" ||
                                 fn == "FIRST_VALUE" || fn == "LAST_VALUE")) {
                    v.type = arg.type;
                    v.integral = arg.integral;
                }
                args += (firstArg ? "" : ", ") + arg.sql;
                firstArg = false;
            }
            if (e.distinct)
                args = "DISTINCT " + args;
        }
        std::string name = isStatistic(fn) ? "ora_" + lower(fn) : lower(fn);
        v.sql = name + "(" + args + ")";
        if (fn == "COUNT" || fn == "ROW_NUMBER" || fn == "RANK" || fn == "DENSE_RANK" || fn == "NTILE") {
            v.type = numberType();
            v.integral = true;
            v.nullable = false;
        } else if (fn == "SUM" || fn == "AVG" || fn == "PERCENT_RANK" || fn == "CUME_DIST" ||
                   isStatistic(fn)) {
            v.type = numberType();
            v.integral = false;
        }
        if (window) {
            std::string over;
            if (!e.over->partitionBy.empty()) {
                over += "PARTITION BY ";
                for (size_t i = 0; i < e.over->partitionBy.size(); ++i)
                    over += (i ? ", " : "") + expression(*e.over->partitionBy[i], scope, allowAggregate).sql;
            }
            if (!e.over->orderBy.empty()) {
                over += std::string(over.empty() ? "" : " ") + "ORDER BY ";
                for (size_t i = 0; i < e.over->orderBy.size(); ++i) {
                    const auto& o = e.over->orderBy[i];
                    over += (i ? ", " : "") + expression(*o.expr, scope, allowAggregate).sql +
                            orderSuffix(o.descending, o.nullsFirst);
                }
            }
            v.sql += " OVER (" + over + ")";
        } else {
            v.aggregate = true;
        }
        return v;
    }

public:
    // ------------------------------------------------------------ DML
    CatalogObject target(const QualifiedName& name)
    {
        std::optional<CatalogObject> object = resolveNamed(name);
        if (!object || (object->kind != ObjectKind::Table && object->kind != ObjectKind::View))
            failAt(942, "table or view does not exist", name.pos);
        if (object->kind == ObjectKind::View || !object->hasRowid)
            failAt(1732, "data manipulation operation not legal on this view", name.pos);
        return *object;
    }

    Source targetSource(const CatalogObject& object, const QualifiedName& name,
                        const std::optional<Identifier>& alias)
    {
        Source s;
        s.sqlAlias = "s" + std::to_string(++aliasCounter_);
        s.aliased = alias.has_value();
        s.alias = alias ? alias->text : name.name;
        s.schema = name.schema.empty() ? object.owner : name.schema;
        s.objectId = object.objectId;
        s.fromSql = quoteIdent(object.sqliteName) + " AS " + s.sqlAlias;
        for (const auto& c : object.columns)
            s.columns.push_back(
                SourceColumn{c.name, c.type, c.nullable, s.sqlAlias + "." + quoteIdent(c.name), {}});
        s.rowno = s.sqlAlias + ".rowid";
        return s;
    }

    static std::string columnLabel(const CatalogObject& t, const CatalogColumn& c)
    {
        return quoteString("\"" + t.owner + "\".\"" + t.name + "\".\"" + c.name + "\"");
    }

    // The value written into a column, wrapped in its type's coercion.
    static std::string store(const CatalogObject& t, const CatalogColumn& c, const Value& v)
    {
        if (v.isNull)
            return "NULL";
        const DataType& d = c.type;
        auto opt = [](const std::optional<int>& x) { return x ? std::to_string(*x) : std::string("NULL"); };
        switch (d.type) {
        case OraType::Number:
            return "ora_store_number(" + v.sql + ", " + opt(d.precision) + ", " + opt(d.scale) + ")";
        case OraType::Float:
            return "ora_store_number(" + v.sql + ", NULL, NULL)";
        case OraType::Varchar2:
            return "ora_store_varchar2(" + v.sql + ", " + std::to_string(d.length.value_or(4000)) + ", " +
                   columnLabel(t, c) + ")";
        case OraType::Char:
            return "ora_store_char(" + v.sql + ", " + std::to_string(d.length.value_or(1)) + ", " +
                   columnLabel(t, c) + ")";
        case OraType::Date:
            return "ora_store_date(" + v.sql + ")";
        case OraType::Raw:
            return "ora_store_raw(" + v.sql + ", " + std::to_string(d.length.value_or(2000)) + ", " +
                   columnLabel(t, c) + ")";
        case OraType::Blob:
            return "ora_store_raw(" + v.sql + ", NULL, " + columnLabel(t, c) + ")";
        case OraType::Long:
        case OraType::Clob:
        case OraType::Rowid:
            return "ora_store_text(" + v.sql + ")";
        }
        return v.sql;
    }

    Value storedValue(const CatalogObject& t, const CatalogColumn& c, Value v)
    {
        // A date written into a text column prints through NLS, as Oracle converts it.
        if (c.type.isText() && v.kind() == Kind::Date)
            v = coerce(v, Kind::Text);
        v.sql = store(t, c, v);
        return v;
    }

    std::optional<Value> defaultValue(const CatalogColumn& c, Scope& scope)
    {
        if (!c.defaultText)
            return std::nullopt;
        ExprPtr e = parseExpression(*c.defaultText);
        return expression(*e, scope, false);
    }

    const CatalogColumn& columnOf(const CatalogObject& t, const Identifier& id)
    {
        for (const auto& c : t.columns)
            if (c.name == id.text)
                return c;
        failAt(904, "\"" + id.text + "\": invalid identifier", id.pos);
    }

    TranslatedStatement insert(const InsertStatement& s)
    {
        return insertInto(s.table, s.columns, s.values, s.query.get(), s.pos);
    }

    TranslatedStatement insertInto(const QualifiedName& table, const std::vector<Identifier>& columnNames,
                                   const std::vector<ExprPtr>& valueList, const Select* select, SourcePos pos)
    {
        CatalogObject t = target(table);
        Scope empty;
        std::vector<const CatalogColumn*> columns;
        if (columnNames.empty()) {
            for (const auto& c : t.columns)
                columns.push_back(&c);
        } else {
            std::set<std::string> seen;
            for (const auto& id : columnNames) {
                if (!seen.insert(id.text).second)
                    failAt(957, "duplicate column name", id.pos);
                columns.push_back(&columnOf(t, id));
            }
        }
        // Columns left out get their DEFAULT.
        std::vector<const CatalogColumn*> defaulted;
        for (const auto& c : t.columns)
            if (c.defaultText && std::find(columns.begin(), columns.end(), &c) == columns.end())
                defaulted.push_back(&c);

        std::string names;
        for (const CatalogColumn* c : columns)
            names += (names.empty() ? "" : ", ") + quoteIdent(c->name);
        for (const CatalogColumn* c : defaulted)
            names += ", " + quoteIdent(c->name);

        std::string sql = "INSERT INTO " + quoteIdent(t.sqliteName) + " (" + names + ") ";
        std::string rows;
        if (select) {
            Query q = query(*select, nullptr);
            if (q.columns.size() > columns.size())
                failAt(913, "too many values", select->pos);
            if (q.columns.size() < columns.size())
                failAt(947, "not enough values", select->pos);
            const std::string alias = "s" + std::to_string(++aliasCounter_);
            std::string items;
            for (size_t i = 0; i < columns.size(); ++i) {
                Value v;
                v.sql = alias + "." + quoteIdent(q.aliases[i]);
                v.type = q.columns[i].type;
                items += (i ? ", " : "") + storedValue(t, *columns[i], v).sql;
            }
            for (const CatalogColumn* c : defaulted)
                items += ", " + storedValue(t, *c, *defaultValue(*c, empty)).sql;
            sql += "SELECT " + items + " FROM (" + q.sql + ") AS " + alias + " WHERE ora_cancel_point()";
            rows = "SELECT " + items + " FROM (" + q.sql + ") AS " + alias + " WHERE ora_cancel_point()";
        } else {
            if (valueList.size() > columns.size())
                failAt(913, "too many values", valueList[columns.size()]->pos);
            if (valueList.size() < columns.size())
                failAt(947, "not enough values", pos);
            // SQLite computes the values in the table's column order: translate them in
            // that order, so that the first NEXTVAL of a row is the one evaluated first.
            std::vector<size_t> order(columns.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return columns[a] < columns[b]; });
            std::vector<std::string> translated(columns.size());
            for (size_t i : order) {
                const Expr& e = *valueList[i];
                Value v;
                if (isDefaultKeyword(e)) {
                    auto d = defaultValue(*columns[i], empty);
                    v = d ? *d : nullValue();
                } else {
                    v = expression(e, empty, false);
                }
                translated[i] = storedValue(t, *columns[i], v).sql;
            }
            std::string values;
            for (size_t i = 0; i < columns.size(); ++i)
                values += (i ? ", " : "") + translated[i];
            for (const CatalogColumn* c : defaulted)
                values += ", " + storedValue(t, *c, *defaultValue(*c, empty)).sql;
            sql += "VALUES (" + values + ")";
            rows = "SELECT " + values;
        }
        TranslatedStatement out;
        out.kind = StatementKind::Insert;
        out.sql = std::move(sql);
        out.rowsSql = std::move(rows);
        for (const CatalogColumn* c : columns)
            out.newColumns.push_back(size_t(c - t.columns.data()));
        for (const CatalogColumn* c : defaulted)
            out.newColumns.push_back(size_t(c - t.columns.data()));
        out.storeSql = storeTemplates(t);
        out.target = std::move(t);
        return out;
    }

    static bool isDefaultKeyword(const Expr& e)
    {
        return e.kind == ExprKind::Name && e.parts.size() == 1 && e.parts[0].text == "DEFAULT" &&
               !e.parts[0].quoted;
    }

    // WHERE of UPDATE/DELETE; ROWNUM bounds limit the rows through their rowids.
    std::string dmlWhere(const ExprPtr& where, Scope& scope, const Source& s)
    {
        if (!where)
            return {};
        std::vector<const Expr*> conjuncts;
        splitAnd(*where, conjuncts);
        std::optional<std::string> limit;
        std::string sql;
        std::vector<const Expr*> rownumConditions;
        for (const Expr* c : conjuncts) {
            if (auto bound = rownumBound(*c, scope)) {
                limit = limit ? "min(" + *limit + ", " + *bound + ")" : *bound;
                continue;
            }
            if (mentions(*c, isRownum)) {
                rownumConditions.push_back(c);
                continue;
            }
            sql += (sql.empty() ? "" : " AND ") + paren(condition(*c, scope, false).sql);
        }
        if (!rownumConditions.empty())
            sql = rownumFilter(rownumConditions, scope, sql);
        if (limit || !rownumConditions.empty()) {
            std::string inner = "SELECT " + s.sqlAlias + ".rowid FROM " + s.fromSql;
            if (!sql.empty())
                inner += " WHERE " + sql;
            if (limit)
                inner += " LIMIT max(" + *limit + ", 0)";
            // The outer statement names the table by the same alias; the inner one
            // needs its own.
            const std::string innerAlias = "s" + std::to_string(++aliasCounter_);
            inner = replaceAlias(inner, s.sqlAlias, innerAlias);
            return " WHERE " + s.sqlAlias + ".rowid IN (" + inner + ")";
        }
        return sql.empty() ? std::string() : " WHERE " + sql;
    }

    // DML that may touch many rows checks for a cancel at every row it reads: the
    // statement then ends alone (ORA-01013) and the transaction keeps its work.
    static std::string withCancelPoint(const std::string& where)
    {
        return where.empty() ? " WHERE ora_cancel_point()" : where + " AND ora_cancel_point()";
    }

    static std::string replaceAlias(std::string sql, const std::string& from, const std::string& to)
    {
        // Aliases are generated (sN) and always followed by '.', ' ' or the end.
        std::string out;
        size_t i = 0;
        while (i < sql.size()) {
            if (sql.compare(i, from.size(), from) == 0 &&
                (i == 0 || !std::isalnum(static_cast<unsigned char>(sql[i - 1]))) &&
                (i + from.size() == sql.size() ||
                 !std::isalnum(static_cast<unsigned char>(sql[i + from.size()])))) {
                out += to;
                i += from.size();
            } else {
                out += sql[i++];
            }
        }
        return out;
    }

    // WHERE CURRENT OF c: the row the PL/SQL cursor stands on, whose ROWID the caller
    // binds under the name "CURRENT OF C".
    std::string currentOfWhere(const Identifier& cursor, const Source& s)
    {
        return " WHERE " + s.rowno + " = ora_rowid_rowno(" + std::to_string(s.objectId) + ", " +
               bind("CURRENT OF " + cursor.text) + ")";
    }

    TranslatedStatement update(const UpdateStatement& s)
    {
        CatalogObject t = target(s.table);
        Scope scope;
        scope.sources.push_back(targetSource(t, s.table, s.alias));
        const Source& src = scope.sources.front();
        // ROWNUM in SET numbers the rows as they are updated: the WHERE counts each
        // row it lets through, the new values read that count.
        bool numbered = false;
        for (const auto& a : s.assignments)
            numbered = numbered || mentions(*a.value, isRownum);
        std::string token;
        if (numbered) {
            token = rownumToken();
            scope.rownumSql = "(ora_rownum_peek(" + token + ") - 1)";
        }
        std::set<std::string> seen;
        // SQLite computes the new values in the table's column order: translate them in
        // that order, so that the first NEXTVAL of a row is the one evaluated first.
        struct Target
        {
            const CatalogColumn* column;
            const Assignment* assignment;
            size_t index;
        };
        std::vector<Target> targets;
        for (const auto& a : s.assignments) {
            for (size_t i = 0; i < a.columns.size(); ++i) {
                const CatalogColumn& c = columnOf(t, a.columns[i]);
                if (!seen.insert(c.name).second)
                    failAt(957, "duplicate column name", a.columns[i].pos);
                targets.push_back(Target{&c, &a, i});
            }
        }
        std::vector<size_t> order(targets.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t x, size_t y) { return targets[x].column < targets[y].column; });
        std::vector<std::string> assignments(targets.size());
        std::vector<std::string> stored(targets.size());
        for (size_t n : order) {
            const Target& target = targets[n];
            const CatalogColumn& c = *target.column;
            const Assignment& a = *target.assignment;
            Value v;
            if (isDefaultKeyword(*a.value)) {
                Scope empty;
                auto d = defaultValue(c, empty);
                v = d ? *d : nullValue();
            } else if (a.columns.size() > 1) {
                v = subqueryColumn(*a.value, scope, target.index, a.columns.size());
            } else {
                v = expression(*a.value, scope, false);
            }
            stored[n] = storedValue(t, c, v).sql;
            assignments[n] = quoteIdent(c.name) + " = " + stored[n];
        }
        std::string set;
        for (const auto& a : assignments)
            set += (set.empty() ? "" : ", ") + a;
        scope.rownumSql.clear();
        std::string where = s.currentOf ? currentOfWhere(*s.currentOf, src) : dmlWhere(s.where, scope, src);
        if (numbered) {
            const std::string accepted = where.empty() ? std::string("1") : "(" + where.substr(7) + ")";
            where = " WHERE ora_rownum_take(" + token + ", " + accepted + ", " + src.rowno + ")";
        }
        if (!s.currentOf)
            where = withCancelPoint(where);
        std::string newValues;
        std::vector<size_t> newColumns;
        for (size_t n = 0; n < targets.size(); ++n) {
            newValues += ", " + stored[n];
            newColumns.push_back(size_t(targets[n].column - t.columns.data()));
        }
        TranslatedStatement out;
        out.kind = StatementKind::Update;
        out.sql = "UPDATE " + src.fromSql + " SET " + set + where;
        out.rowsSql = "SELECT " + currentRow(src) + newValues + " FROM " + src.fromSql + where;
        out.newColumns = std::move(newColumns);
        out.storeSql = storeTemplates(t);
        out.target = std::move(t);
        return out;
    }

    // (a, b) = (SELECT x, y ...): column i of the subquery as a scalar subquery.
    Value subqueryColumn(const Expr& e, Scope& scope, size_t index, size_t width)
    {
        if (e.kind != ExprKind::Subquery)
            failAt(936, "missing expression", e.pos);
        Query q = query(*e.subquery, &scope);
        if (q.columns.size() > width)
            failAt(913, "too many values", e.pos);
        if (q.columns.size() < width)
            failAt(947, "not enough values", e.pos);
        const std::string alias = "q" + std::to_string(++aliasCounter_);
        Value v;
        // Correlated names stay valid: SQLite resolves them from the FROM subquery's
        // enclosing statement only through a scalar subquery, so keep one level.
        v.sql = "(SELECT " + alias + "." + quoteIdent(q.aliases[index]) + " FROM (" + q.sql + ") AS " +
                alias + ")";
        v.type = q.columns[index].type;
        return v;
    }

    TranslatedStatement remove(const DeleteStatement& s)
    {
        CatalogObject t = target(s.table);
        Scope scope;
        scope.sources.push_back(targetSource(t, s.table, s.alias));
        const Source& src = scope.sources.front();
        TranslatedStatement out;
        out.kind = StatementKind::Delete;
        std::string where =
            s.currentOf ? currentOfWhere(*s.currentOf, src) : withCancelPoint(dmlWhere(s.where, scope, src));
        out.sql = "DELETE FROM " + src.fromSql + where;
        out.rowsSql = "SELECT " + currentRow(src) + " FROM " + src.fromSql + where;
        out.storeSql = storeTemplates(t);
        out.target = std::move(t);
        return out;
    }

    // The rowid and every column of the row a DML statement stands on.
    static std::string currentRow(const Source& src)
    {
        std::string list = src.rowno;
        for (const auto& c : src.columns)
            list += ", " + c.sql;
        return list;
    }

    static std::vector<std::string> storeTemplates(const CatalogObject& t)
    {
        std::vector<std::string> out;
        for (const auto& c : t.columns) {
            Value v;
            v.sql = "?";
            out.push_back(store(t, c, v));
        }
        return out;
    }

    Value conditionOver(const Expr& e, const CatalogObject& t)
    {
        Scope scope;
        QualifiedName name;
        name.name = t.name;
        name.schema = t.owner;
        Source s = targetSource(t, name, std::nullopt);
        for (auto& c : s.columns)
            c.sql = quoteIdent(c.name);
        s.rowno.clear();
        scope.sources.push_back(std::move(s));
        return condition(e, scope, false);
    }

private:
    const CatalogView& catalog_;
    std::map<std::string, int> bindIndexes_;
    int aliasCounter_ = 0;
    std::vector<CommonTableEntry> ctes_;
    bool priorActive_ = false;
    int priorDepth_ = 0;
    std::set<std::string> sequencesTaken_; // sequences whose NEXTVAL is already in the statement
    const std::vector<const Expr*>* groupingSet_ = nullptr; // the ROLLUP/CUBE branch being translated
    std::set<std::string> groupingNullSql_;                 // its grouped expressions outside the set
    int aggregateDepth_ = 0;
};

} // namespace

int TranslatedStatement::bindIndex(std::string_view name) const
{
    if (!name.empty() && name[0] == ':')
        name.remove_prefix(1);
    const std::string wanted = upperCopy(name);
    for (const auto& b : binds)
        if (b.name == wanted || b.name == name)
            return b.index;
    return 0;
}

TranslatedStatement Translator::translate(const Statement& statement) const
{
    Translation t(catalog_);
    TranslatedStatement out;
    switch (statement.kind) {
    case StatementKind::Select: {
        const Select& q = *statement.as<SelectStatement>().query;
        out = translateQuery(q);
        return out;
    }
    case StatementKind::Insert:
        out = t.insert(statement.as<InsertStatement>());
        break;
    case StatementKind::Update:
        out = t.update(statement.as<UpdateStatement>());
        break;
    case StatementKind::Delete:
        out = t.remove(statement.as<DeleteStatement>());
        break;
    default:
        throw oraError(900, "invalid SQL statement", statement.pos.line, statement.pos.column);
    }
    out.binds = t.binds();
    return out;
}

TranslatedStatement Translator::translateQuery(const Select& query) const
{
    Translation t(catalog_);
    Query q = t.query(query, nullptr);
    TranslatedStatement out;
    out.kind = StatementKind::Select;
    out.sql = std::move(q.sql);
    out.columns = std::move(q.columns);
    out.binds = t.binds();
    if (query.forUpdate) {
        out.forUpdate = true;
        out.nowait = query.forUpdate->nowait;
        out.waitSeconds = query.forUpdate->waitSeconds;
    }
    return out;
}

TranslatedStatement Translator::translateInsertQuery(const QualifiedName& table, const Select& query) const
{
    Translation t(catalog_);
    TranslatedStatement out = t.insertInto(table, {}, {}, &query, query.pos);
    out.binds = t.binds();
    return out;
}

std::string Translator::translateCondition(const Expr& condition, const CatalogObject& table) const
{
    Translation t(catalog_);
    return t.conditionOver(condition, table).sql;
}

} // namespace vesk::emu
