/*
 * Turns PL/SQL source into a tree of blocks, declarations, statements and expressions by recursive
 * descent over the token list that tokenizePlsql stores in a Unit. The two public entry points
 * build a Unit, tokenize its text and hand it to one Parser, which reads tokens through a single
 * cursor and writes its results back into that same Unit (kind, name, block, subprogram,
 * invokerRights). Blocks call the declaration and statement parsers, statements call the
 * expression parsers, and embedded SQL is not parsed but recorded as a token range with its INTO
 * and RETURNING parts marked to be cut out. Every syntax error is thrown as a CompileError
 * carrying a PLS-00103 message and the line and column of the offending token.
 */
#include "emulator/plsql/plsql_parser.h"

#include "emulator/plsql/plsql_errors.h"

#include <set>

namespace vesk::emu::plsql {

namespace {

// Words that end an expression or start a clause; they never name a variable.
const std::set<std::string, std::less<>> kReserved = {
    "AND",       "BEGIN",     "BETWEEN", "BY",        "CURSOR",   "DECLARE", "DEFAULT", "ELSE",   "ELSIF",
    "END",       "EXCEPTION", "FOR",     "FROM",      "FUNCTION", "IF",      "IN",      "INTO",   "IS",
    "LIKE",      "LOOP",      "OR",      "PROCEDURE", "THEN",     "USING",   "WHEN",    "WHILE",  "WITH",
    "RETURNING", "ORDER",     "GROUP",   "HAVING",    "WHERE",    "SELECT",  "INSERT",  "UPDATE", "DELETE",
    "AS",        "OF",        "ON",      "TO",        "VALUES",   "SET",     "EXIT",    "CASE"};

// Holds the Unit it fills, that unit's token list and a cursor into it; every parse method reads
// from cur() and advances pos_ itself, so each caller relies on a method leaving pos_ just past
// what it consumed. pos_ starts at zero and moves backwards only in the FOR-loop and comparison
// parsers, which rewind after a failed lookahead.
class Parser
{
public:
    // t_ binds to unit.tokens, so the tokens must be in place before construction and must not
    // change while parsing, because methods keep Tok references across advances.
    Parser(Unit& unit) : unit_(unit), t_(unit.tokens) {}

    // Parses one block that may start with DECLARE; parseBody already consumes END and its ';', so
    // what follows only accepts one extra ';' and one '/' before requiring the end of input.
    std::unique_ptr<Block> anonymousBlock()
    {
        auto block = parseBlock(true);
        if (cur().sym(";"))
            ++pos_;
        if (cur().sym("/"))
            ++pos_;
        if (cur().kind != TokKind::End)
            unexpected("end-of-file");
        return block;
    }

    // Parses source that starts at PROCEDURE, FUNCTION or PACKAGE and records the unit's kind,
    // name and tree in unit_; a standalone subprogram goes in unit_.subprogram, a package's
    // declarations and optional initialization go in unit_.block.
    void storedUnit()
    {
        if (cur().is("PROCEDURE") || cur().is("FUNCTION")) {
            unit_.kind = Unit::Kind::Subprogram;
            unit_.subprogram = parseSubprogram();
            // parseSubprogram returns without a body when it meets ';' right after the header; a
            // stored subprogram needs IS or AS and a body, so that case is reported as expecting
            // IS AS.
            if (!unit_.subprogram->body)
                unexpected("IS AS");
            unit_.name = unit_.subprogram->name;
        } else {
            expectWord("PACKAGE");
            // BODY right after PACKAGE selects a package body; without it the unit is a package
            // specification.
            unit_.kind = acceptWord("BODY") ? Unit::Kind::PackageBody : Unit::Kind::PackageSpec;
            unit_.name = name();
            // For schema.package the second name replaces the first, so HR.PAY stores only PAY.
            if (acceptSym("."))
                unit_.name = name();
            skipUnitOptions();
            if (!acceptWord("IS") && !acceptWord("AS"))
                unexpected("IS AS");
            // The package's declarations are held in a block of their own, positioned at the first
            // token after IS or AS.
            auto block = std::make_unique<Block>();
            block->line = cur().line;
            block->column = cur().column;
            parseDecls(*block);
            // Only a package body may have an initialization part after BEGIN, and then parseBody
            // consumes END, an optional name and ';'. A spec, or a body without BEGIN, ends here
            // with END, an optional name and ';'.
            if (unit_.kind == Unit::Kind::PackageBody && acceptWord("BEGIN")) {
                parseBody(*block);
            } else {
                expectWord("END");
                if (cur().isName())
                    ++pos_;
                expectSym(";");
            }
            unit_.block = std::move(block);
        }
        // One trailing '/' is allowed; any other leftover token is an error.
        if (cur().sym("/"))
            ++pos_;
        if (cur().kind != TokKind::End)
            unexpected("end-of-file");
    }

private:
    // Consumes any run of these option words in any order without checking their grammar; only
    // CURRENT_USER has an effect, through noteRights.
    void skipUnitOptions()
    {
        while (cur().is("AUTHID") || cur().is("DEFINER") || cur().is("CURRENT_USER") ||
               cur().is("DETERMINISTIC") || cur().is("ACCESSIBLE"))
            noteRights(t_[pos_++]);
    }

    // AUTHID CURRENT_USER: the unit runs with its caller's rights.
    void noteRights(const Tok& tok)
    {
        if (tok.is("CURRENT_USER"))
            unit_.invokerRights = true;
    }

    // cur() indexes without a bound, so each loop that advances stops at the End token; at()
    // clamps to the last token, which lets next() look one past the current token without leaving
    // the vector.
    const Tok& cur() const { return t_[pos_]; }
    const Tok& at(size_t i) const { return t_[std::min(i, t_.size() - 1)]; }
    const Tok& next() const { return at(pos_ + 1); }

    // Builds the PLS-00103 text from the current token and throws; the End token is shown as
    // end-of-file, any other token by its text, and the caller's expecting list follows a blank
    // line and three spaces.
    [[noreturn]] void unexpected(std::string_view expecting) const
    {
        const Tok& tok = cur();
        std::string symbol = tok.kind == TokKind::End      ? "end-of-file"
                             : tok.kind == TokKind::String ? tok.text
                                                           : std::string(tok.text);
        std::string text = "PLS-00103: Encountered the symbol \"" + symbol +
                           "\" when expecting one of the following:\n\n   ";
        text += expecting;
        throw CompileError{tok.line, tok.column, text};
    }

    // The expect helpers require the token and throw naming it as expected; the accept helpers
    // consume it only if present and return whether they did, which is how optional syntax is read
    // throughout.
    void expectWord(std::string_view word)
    {
        if (!cur().is(word))
            unexpected(word);
        ++pos_;
    }
    void expectSym(std::string_view s)
    {
        if (!cur().sym(s))
            unexpected(s);
        ++pos_;
    }
    bool acceptWord(std::string_view word)
    {
        if (cur().is(word)) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool acceptSym(std::string_view s)
    {
        if (cur().sym(s)) {
            ++pos_;
            return true;
        }
        return false;
    }
    // A whole number that fits a length, precision or error code.
    int smallInteger()
    {
        const Tok& tok = cur();
        // At most nine digits keeps the value at or below 999999999, below the int maximum of
        // 2147483647, so std::stoi cannot overflow; signs and decimal points are refused because
        // callers read a leading '-' themselves.
        if (tok.kind != TokKind::Number || tok.text.size() > 9 ||
            tok.text.find_first_not_of("0123456789") != std::string::npos)
            unexpected("an integer");
        ++pos_;
        return std::stoi(tok.text);
    }

    // Takes one name token and advances; the reserved check applies only to Word tokens, so other
    // name tokens are accepted whatever their text.
    std::string name()
    {
        if (!cur().isName() || (cur().kind == TokKind::Word && kReserved.count(cur().text)))
            unexpected("an identifier");
        return t_[pos_++].text;
    }

    // ------------------------------------------------------------ blocks
    std::unique_ptr<Block> parseBlock(bool allowDeclare)
    {
        // The block is positioned at its first token, DECLARE or BEGIN; DECLARE is looked for only
        // when allowDeclare is set, and both callers pass true.
        auto block = std::make_unique<Block>();
        block->line = cur().line;
        block->column = cur().column;
        if (allowDeclare && acceptWord("DECLARE"))
            parseDecls(*block);
        expectWord("BEGIN");
        parseBody(*block);
        return block;
    }

    void parseBody(Block& block)
    {
        // At least one statement must come before EXCEPTION or END; an empty body raises the
        // statement-start error.
        block.body = parseStatements({"EXCEPTION", "END"});
        if (block.body.empty())
            unexpected("begin case declare exit for goto if loop mod null pragma raise return select update "
                       "while with <an identifier>");
        if (acceptWord("EXCEPTION")) {
            // Each WHEN lists one or more exception names joined by OR, each possibly dotted such
            // as pkg.e_bad, and each name keeps its own line and column; the handler body runs to
            // the next WHEN or to END.
            while (cur().is("WHEN")) {
                ++pos_;
                Handler handler;
                do {
                    handler.positions.emplace_back(cur().line, cur().column);
                    std::string n = name();
                    while (acceptSym("."))
                        n += "." + name();
                    handler.names.push_back(n);
                } while (acceptWord("OR"));
                expectWord("THEN");
                handler.body = parseStatements({"WHEN", "END"});
                block.handlers.push_back(std::move(handler));
            }
        }
        expectWord("END");
        // An optional label or name may follow END; IF and LOOP are excluded so that END IF or END
        // LOOP in the wrong place is not swallowed as a name but fails at the ';' check.
        if (cur().isName() && !cur().is("IF") && !cur().is("LOOP"))
            ++pos_; // END label / END name
        expectSym(";");
    }

    void parseDecls(Block& block)
    {
        // Reads declarations until BEGIN, END or end of input without requiring either; the caller
        // checks what comes next.
        while (!cur().is("BEGIN") && !cur().is("END") && cur().kind != TokKind::End)
            block.decls.push_back(parseDecl());
    }

    DeclP parseDecl()
    {
        auto decl = std::make_unique<Decl>();
        decl->line = cur().line;
        decl->column = cur().column;
        if (acceptWord("CURSOR")) {
            decl->kind = Decl::Kind::Cursor;
            decl->name = name();
            if (acceptSym("("))
                decl->params = parseParams();
            // A cursor's RETURN type is parsed only to move past it and is not stored.
            if (acceptWord("RETURN"))
                parseType();
            expectWord("IS");
            // The query runs up to the top-level ';', which is left for the expectSym below.
            decl->query = parseSqlText();
            expectSym(";");
            return decl;
        }
        if (acceptWord("TYPE")) {
            decl->name = name();
            expectWord("IS");
            if (acceptWord("RECORD")) {
                decl->kind = Decl::Kind::RecordType;
                expectSym("(");
                do {
                    std::string field = name();
                    TypeRef type = parseType();
                    // A record field's NOT NULL and default are checked for syntax but dropped;
                    // only the field name and type are kept.
                    if (acceptWord("NOT"))
                        expectWord("NULL");
                    if (acceptSym(":=") || acceptWord("DEFAULT"))
                        parseExpr();
                    decl->fields.emplace_back(field, std::move(type));
                } while (acceptSym(","));
                expectSym(")");
            } else if (acceptWord("TABLE") || acceptWord("VARRAY")) {
                decl->kind = Decl::Kind::TableType;
                // A parenthesised size such as VARRAY(10) is parsed and discarded.
                if (acceptSym("(")) {
                    parseExpr();
                    expectSym(")");
                }
                expectWord("OF");
                decl->element = parseType();
                if (acceptWord("NOT"))
                    expectWord("NULL");
                if (acceptWord("INDEX")) {
                    expectWord("BY");
                    TypeRef key = parseType();
                    // Only the index type's name is looked at: VARCHAR2, VARCHAR or STRING set
                    // keyIsText true, any other type such as PLS_INTEGER sets it false, and
                    // without INDEX BY it is not assigned here.
                    decl->keyIsText = key.name == "VARCHAR2" || key.name == "VARCHAR" || key.name == "STRING";
                }
            } else if (acceptWord("REF")) {
                expectWord("CURSOR");
                decl->kind = Decl::Kind::RefCursorType;
                if (acceptWord("RETURN"))
                    parseType();
            } else {
                unexpected("RECORD TABLE REF");
            }
            expectSym(";");
            return decl;
        }
        if (acceptWord("SUBTYPE")) {
            // A subtype is stored as a Variable flagged isSubtype; everything after its base type
            // up to ';', such as a range or NOT NULL, is skipped.
            decl->kind = Decl::Kind::Variable;
            decl->isSubtype = true;
            decl->name = name();
            expectWord("IS");
            decl->type = parseType();
            while (!cur().sym(";") && cur().kind != TokKind::End)
                ++pos_;
            expectSym(";");
            return decl;
        }
        if (acceptWord("PRAGMA")) {
            decl->kind = Decl::Kind::Pragma;
            if (acceptWord("EXCEPTION_INIT")) {
                expectSym("(");
                decl->name = name();
                expectSym(",");
                bool negative = acceptSym("-");
                // Checked before smallInteger so that a missing code is reported as expecting a
                // number.
                if (cur().kind != TokKind::Number)
                    unexpected("a number");
                decl->pragmaCode = smallInteger() * (negative ? -1 : 1);
                expectSym(")");
            } else {
                while (!cur().sym(";") && cur().kind != TokKind::End)
                    ++pos_;
            }
            expectSym(";");
            return decl;
        }
        if (cur().is("PROCEDURE") || cur().is("FUNCTION")) {
            decl->kind = Decl::Kind::Subprogram;
            decl->subprogram = parseSubprogram();
            decl->name = decl->subprogram->name;
            return decl;
        }
        // Every remaining declaration starts with an identifier, so a reserved word here fails
        // inside name().
        decl->name = name();
        if (acceptWord("EXCEPTION")) {
            decl->kind = Decl::Kind::Exception;
            // Each exception declaration gets its own shared ExceptionDecl carrying the declared
            // name.
            decl->exception = std::make_shared<ExceptionDecl>();
            decl->exception->name = decl->name;
            expectSym(";");
            return decl;
        }
        decl->kind = Decl::Kind::Variable;
        // CONSTANT is only recognised directly after the name, before the type.
        decl->constant = acceptWord("CONSTANT");
        decl->type = parseType();
        if (acceptWord("NOT")) {
            expectWord("NULL");
            decl->notNull = true;
        }
        if (acceptSym(":=") || acceptWord("DEFAULT"))
            decl->init = parseExpr();
        expectSym(";");
        return decl;
    }

    // Starts at PROCEDURE or FUNCTION and returns either a header-only subprogram when ';' follows
    // the header, or a full one whose body is a block of declarations without DECLARE followed by
    // BEGIN and parseBody.
    std::shared_ptr<Subprogram> parseSubprogram()
    {
        auto sub = std::make_shared<Subprogram>();
        sub->line = cur().line;
        sub->column = cur().column;
        sub->isFunction = cur().is("FUNCTION");
        // sub->unit points at unit_ without owning it, so the Unit has to outlive the Subprogram.
        sub->unit = &unit_;
        ++pos_;
        sub->name = name();
        // Only the last part of schema.name is kept.
        if (acceptSym("."))
            sub->name = name(); // schema.name of stored code
        if (acceptSym("("))
            sub->params = parseParams();
        if (sub->isFunction) {
            expectWord("RETURN");
            sub->returnType = parseType();
        }
        // These clauses may repeat in any order; only CURRENT_USER has an effect, and it sets
        // invokerRights on the whole unit rather than on this subprogram.
        while (cur().is("DETERMINISTIC") || cur().is("PIPELINED") || cur().is("PARALLEL_ENABLE") ||
               cur().is("RESULT_CACHE") || cur().is("AUTHID") || cur().is("DEFINER") ||
               cur().is("CURRENT_USER"))
            noteRights(t_[pos_++]);
        if (acceptSym(";"))
            return sub; // forward declaration
        if (!acceptWord("IS") && !acceptWord("AS"))
            unexpected("IS AS ;");
        auto block = std::make_unique<Block>();
        block->line = cur().line;
        block->column = cur().column;
        parseDecls(*block);
        expectWord("BEGIN");
        parseBody(*block);
        sub->body = std::move(block);
        return sub;
    }

    // Called after '(' has been consumed; reads comma-separated parameters and then the ')'. With
    // no mode word the Param keeps its default mode, IN OUT gives InOut and OUT alone gives Out,
    // and NOCOPY is accepted and ignored. At least one name is required, so '()' is rejected.
    std::vector<Param> parseParams()
    {
        std::vector<Param> params;
        do {
            Param param;
            param.name = name();
            if (acceptWord("IN")) {
                param.mode = acceptWord("OUT") ? ParamMode::InOut : ParamMode::In;
            } else if (acceptWord("OUT")) {
                param.mode = ParamMode::Out;
            }
            acceptWord("NOCOPY");
            param.type = parseType();
            if (acceptSym(":=") || acceptWord("DEFAULT"))
                param.defaultValue = parseExpr();
            params.push_back(std::move(param));
        } while (acceptSym(","));
        expectSym(")");
        return params;
    }

    // Reads a possibly dotted type name with an optional remote link, then either %TYPE or
    // %ROWTYPE, or an optional parenthesised size. Two-word names are folded: LONG RAW becomes RAW
    // and DOUBLE PRECISION becomes NUMBER.
    TypeRef parseType()
    {
        TypeRef type;
        type.line = cur().line;
        type.column = cur().column;
        // The first part goes through name(), so a type name cannot be a reserved word, and
        // neither can any later part after a dot.
        std::vector<std::string> parts{name()};
        if (parts[0] == "LONG" && cur().is("RAW")) {
            ++pos_;
            parts[0] = "RAW";
        } else if (parts[0] == "DOUBLE" && cur().is("PRECISION")) {
            ++pos_;
            parts[0] = "NUMBER";
        }
        while (acceptSym("."))
            parts.push_back(name());
        if (acceptSym("@")) {
            // A remote table: the link (dots and all) stays with the last part.
            std::string link = name();
            while (acceptSym("."))
                link += "." + name();
            parts.back() += "@" + link;
        }
        // With %TYPE or %ROWTYPE the whole dotted path is the qualifier, name is not set and no
        // size suffix is read.
        if (acceptSym("%")) {
            std::string attr = name();
            if (attr == "TYPE")
                type.attr = TypeRef::Attr::Type;
            else if (attr == "ROWTYPE")
                type.attr = TypeRef::Attr::RowType;
            else
                unexpected("TYPE ROWTYPE");
            type.qualifier = parts;
            return type;
        }
        // A dotted type keeps every part in qualifier and the last one as name, so pkg.t_rec gives
        // qualifier [pkg, t_rec] and name t_rec.
        if (parts.size() == 1)
            type.name = parts[0];
        else
            type.qualifier = parts, type.name = parts.back();
        if (acceptSym("(")) {
            if (cur().kind != TokKind::Number && !cur().sym("*"))
                unexpected("a number");
            // '*' stands for precision 38, as in NUMBER(*,2).
            int first = 38;
            if (cur().sym("*"))
                ++pos_;
            else
                first = smallInteger();
            // Only these numeric types read a scale, which may be negative: NUMBER(10,-2) gives
            // precision 10 and scale -2. For any other type the number is a length and a following
            // CHAR or BYTE is skipped, so VARCHAR2(20 CHAR) gives length 20.
            if (type.name == "NUMBER" || type.name == "DECIMAL" || type.name == "NUMERIC" ||
                type.name == "FLOAT") {
                type.precision = first;
                if (acceptSym(",")) {
                    bool negative = acceptSym("-");
                    if (cur().kind != TokKind::Number)
                        unexpected("a number");
                    type.scale = smallInteger() * (negative ? -1 : 1);
                }
            } else {
                type.length = first;
                if (cur().is("CHAR") || cur().is("BYTE"))
                    ++pos_;
            }
            expectSym(")");
        }
        return type;
    }

    // ------------------------------------------------------------ statements
    StmtList parseStatements(std::initializer_list<std::string_view> terminators)
    {
        StmtList list;
        for (;;) {
            if (cur().kind == TokKind::End)
                unexpected("end");
            for (auto term : terminators)
                if (cur().is(term))
                    return list;
            list.push_back(parseStatement());
        }
    }

    StmtP makeStmt(StmtKind kind, const Tok& tok)
    {
        auto s = std::make_unique<Stmt>();
        s->kind = kind;
        s->line = tok.line;
        s->column = tok.column;
        return s;
    }

    // Reads any number of label prefixes, keeping only the last, then dispatches on the leading
    // token; every branch consumes the statement's ';' either directly or inside its sub-parser,
    // and the label is attached to the result.
    StmtP parseStatement()
    {
        std::string label;
        // Two adjacent '<' symbols open a label, so <<outer>> <<inner>> leaves the label inner;
        // the statement itself is positioned after the labels.
        while (cur().sym("<") && next().sym("<")) {
            pos_ += 2;
            label = name();
            expectSym(">");
            expectSym(">");
        }
        const Tok& tok = cur();
        StmtP s;
        // NULL is the null statement only when ';' follows at once.
        if (tok.is("NULL") && next().sym(";")) {
            s = makeStmt(StmtKind::Null, tok);
            pos_ += 2;
        } else if (tok.is("IF")) {
            s = parseIf();
        } else if (tok.is("CASE")) {
            s = parseCaseStatement();
        } else if (tok.is("LOOP") || tok.is("WHILE") || tok.is("FOR")) {
            s = parseLoop();
        } else if (tok.is("EXIT") || tok.is("CONTINUE")) {
            s = makeStmt(tok.is("EXIT") ? StmtKind::Exit : StmtKind::Continue, tok);
            ++pos_;
            // EXIT and CONTINUE take an optional loop label, any name except WHEN, stored in name,
            // and an optional WHEN condition stored in value.
            if (cur().isName() && !cur().is("WHEN"))
                s->name = name();
            if (acceptWord("WHEN"))
                s->value = parseExpr();
            expectSym(";");
        } else if (tok.is("RETURN")) {
            s = makeStmt(StmtKind::Return, tok);
            ++pos_;
            // A bare RETURN leaves value empty; RETURN expr stores the expression.
            if (!cur().sym(";"))
                s->value = parseExpr();
            expectSym(";");
        } else if (tok.is("RAISE")) {
            s = makeStmt(StmtKind::Raise, tok);
            ++pos_;
            // A bare RAISE leaves name empty; otherwise the possibly dotted exception name is
            // joined with dots, as in pkg.e_bad.
            if (!cur().sym(";")) {
                s->name = name();
                while (acceptSym("."))
                    s->name += "." + name();
            }
            expectSym(";");
        } else if (tok.is("DECLARE") || tok.is("BEGIN")) {
            s = makeStmt(StmtKind::Block, tok);
            s->block = parseBlock(true);
        } else if (tok.is("SELECT") || tok.is("INSERT") || tok.is("UPDATE") || tok.is("DELETE") ||
                   tok.is("LOCK") || tok.is("MERGE") || tok.is("WITH") ||
                   (tok.sym("(") && next().is("SELECT"))) {
            // These verbs, or '(' followed by SELECT, begin embedded SQL whose text is kept as a
            // token range rather than parsed.
            s = makeStmt(StmtKind::Sql, tok);
            s->sql = parseSqlText();
            expectSym(";");
        } else if (tok.is("OPEN")) {
            s = parseOpen();
        } else if (tok.is("FETCH")) {
            s = makeStmt(StmtKind::Fetch, tok);
            ++pos_;
            // FETCH reads a cursor, optional BULK COLLECT, the INTO targets and an optional LIMIT
            // expression, which is stored in value.
            s->target = parseNameOrBind();
            if (acceptWord("BULK")) {
                expectWord("COLLECT");
                s->bulk = true;
            }
            expectWord("INTO");
            do
                s->into.push_back(parseNameOrBind());
            while (acceptSym(","));
            if (acceptWord("LIMIT"))
                s->value = parseExpr();
            expectSym(";");
        } else if (tok.is("CLOSE")) {
            s = makeStmt(StmtKind::Close, tok);
            ++pos_;
            s->target = parseNameOrBind();
            expectSym(";");
        } else if (tok.is("COMMIT")) {
            s = makeStmt(StmtKind::Commit, tok);
            ++pos_;
            acceptWord("WORK");
            expectSym(";");
        } else if (tok.is("ROLLBACK")) {
            s = makeStmt(StmtKind::Rollback, tok);
            ++pos_;
            acceptWord("WORK");
            // ROLLBACK TO with optional SAVEPOINT stores the savepoint name; without TO, name
            // stays empty.
            if (acceptWord("TO")) {
                acceptWord("SAVEPOINT");
                s->name = name();
            }
            expectSym(";");
        } else if (tok.is("SAVEPOINT")) {
            s = makeStmt(StmtKind::Savepoint, tok);
            ++pos_;
            s->name = name();
            expectSym(";");
        } else if (tok.is("EXECUTE") && next().is("IMMEDIATE")) {
            s = parseExecuteImmediate();
        } else if (tok.is("GOTO")) {
            s = makeStmt(StmtKind::Goto, tok);
            ++pos_;
            s->name = name();
            expectSym(";");
        } else if (tok.isName() || tok.kind == TokKind::Bind) {
            // A reserved word cannot begin an assignment or a call, so it gets the statement-start
            // error list.
            if (tok.kind == TokKind::Word && kReserved.count(tok.text))
                unexpected(
                    "begin case declare end exception exit for goto if loop mod null pragma raise return "
                    "select update while with <an identifier>");
            ExprP target = parseNameOrBind();
            // name := expr becomes Assign; a bare name, possibly with arguments such as p(1, x =>
            // 2), becomes Call. A bind variable or a cursor attribute without := is rejected
            // because only a Name can be called.
            if (acceptSym(":=")) {
                s = makeStmt(StmtKind::Assign, tok);
                s->target = std::move(target);
                s->value = parseExpr();
            } else {
                if (target->kind != ExprKind::Name)
                    unexpected(":=");
                s = makeStmt(StmtKind::Call, tok);
                s->target = std::move(target);
            }
            expectSym(";");
        } else {
            unexpected("begin case declare end exception exit for goto if loop mod null pragma raise return "
                       "select update while with <an identifier>");
        }
        s->label = label;
        return s;
    }

    // conds and blocks pair by index: the IF condition is index 0 and each ELSIF adds the next, so
    // IF a ... ELSIF b ... END IF gives two of each. hasElse tells an ELSE with no statements
    // apart from no ELSE at all.
    StmtP parseIf()
    {
        auto s = makeStmt(StmtKind::If, cur());
        ++pos_;
        s->conds.push_back(parseExpr());
        expectWord("THEN");
        s->blocks.push_back(parseStatements({"ELSIF", "ELSE", "END"}));
        while (acceptWord("ELSIF")) {
            s->conds.push_back(parseExpr());
            expectWord("THEN");
            s->blocks.push_back(parseStatements({"ELSIF", "ELSE", "END"}));
        }
        if (acceptWord("ELSE")) {
            s->hasElse = true;
            s->elseBody = parseStatements({"END"});
        }
        expectWord("END");
        expectWord("IF");
        expectSym(";");
        return s;
    }

    // With WHEN straight after CASE the statement is searched, value stays unset and each WHEN
    // holds a condition; otherwise the selector goes in value and each WHEN holds a value to
    // compare. Branches pair by index as in parseIf, and the statement ends with END CASE and ';'.
    StmtP parseCaseStatement()
    {
        auto s = makeStmt(StmtKind::Case, cur());
        ++pos_;
        if (!cur().is("WHEN"))
            s->value = parseExpr();
        while (acceptWord("WHEN")) {
            s->conds.push_back(parseExpr());
            expectWord("THEN");
            s->blocks.push_back(parseStatements({"WHEN", "ELSE", "END"}));
        }
        if (acceptWord("ELSE")) {
            s->hasElse = true;
            s->elseBody = parseStatements({"END"});
        }
        expectWord("END");
        expectWord("CASE");
        expectSym(";");
        return s;
    }

    // WHILE stores its condition in value; FOR takes an inline (SELECT ...) query, a numeric range
    // low..high, or a cursor name; a plain LOOP has neither.
    StmtP parseLoop()
    {
        // tok refers to the loop keyword, so each loop statement is positioned at WHILE, FOR or
        // LOOP even though that keyword is consumed before makeStmt runs.
        const Tok& tok = cur();
        StmtP s;
        if (acceptWord("WHILE")) {
            s = makeStmt(StmtKind::While, tok);
            s->value = parseExpr();
        } else if (acceptWord("FOR")) {
            std::string var = name();
            expectWord("IN");
            bool reverse = acceptWord("REVERSE");
            if (cur().sym("(") && next().is("SELECT")) {
                s = makeStmt(StmtKind::ForCursor, tok);
                // The '(' is skipped so that parseSqlText stops at the matching ')' at depth zero,
                // which is then required.
                ++pos_;
                s->sql = parseSqlText();
                s->hasQuery = true;
                expectSym(")");
            } else {
                // A range is tried first: parseAdditive reads the low bound without comparisons so
                // that '..' can follow it. Without '..' the cursor is rewound and the same tokens
                // are read again as a cursor name, as in FOR r IN c(5) LOOP; REVERSE is kept only
                // for ranges.
                size_t save = pos_;
                ExprP low = parseAdditive();
                if (acceptSym("..")) {
                    s = makeStmt(StmtKind::ForRange, tok);
                    s->reverse = reverse;
                    s->low = std::move(low);
                    s->high = parseAdditive();
                } else {
                    pos_ = save;
                    s = makeStmt(StmtKind::ForCursor, tok);
                    s->target = parseNameOrBind();
                }
            }
            // The loop variable's name is stored in name for every FOR form.
            s->name = var;
        } else {
            s = makeStmt(StmtKind::Loop, tok);
        }
        expectWord("LOOP");
        s->body = parseStatements({"END"});
        expectWord("END");
        expectWord("LOOP");
        // An optional label may follow END LOOP.
        if (cur().isName())
            ++pos_;
        expectSym(";");
        return s;
    }

    // OPEN c alone, OPEN c FOR a static query (hasQuery and sql), or OPEN c FOR a string
    // expression in value with optional USING arguments.
    StmtP parseOpen()
    {
        auto s = makeStmt(StmtKind::Open, cur());
        ++pos_;
        s->target = parseNameOrBind();
        if (acceptWord("FOR")) {
            if (cur().is("SELECT") || cur().is("WITH") || (cur().sym("(") && next().is("SELECT"))) {
                s->hasQuery = true;
                s->sql = parseSqlText();
            } else {
                s->value = parseExpr();
                parseUsing(*s);
            }
        }
        expectSym(";");
        return s;
    }

    // Does nothing without USING; otherwise reads comma-separated arguments, each IN by default,
    // with IN OUT giving InOut and OUT giving Out.
    void parseUsing(Stmt& s)
    {
        if (!acceptWord("USING"))
            return;
        do {
            ParamMode mode = ParamMode::In;
            if (acceptWord("IN"))
                mode = acceptWord("OUT") ? ParamMode::InOut : ParamMode::In;
            else if (acceptWord("OUT"))
                mode = ParamMode::Out;
            s.usingArgs.emplace_back(mode, parseExpr());
        } while (acceptSym(","));
    }

    // Skips EXECUTE IMMEDIATE, reads the statement expression into value, then accepts BULK
    // COLLECT, INTO and USING in any order and any number of times until ';'; repeated INTO lists
    // append to the same into vector.
    StmtP parseExecuteImmediate()
    {
        auto s = makeStmt(StmtKind::ExecuteImmediate, cur());
        pos_ += 2;
        s->value = parseExpr();
        for (;;) {
            if (acceptWord("BULK")) {
                expectWord("COLLECT");
                s->bulk = true;
                continue;
            }
            if (acceptWord("INTO")) {
                do
                    s->into.push_back(parseNameOrBind());
                while (acceptSym(","));
                continue;
            }
            if (cur().is("USING")) {
                parseUsing(*s);
                continue;
            }
            break;
        }
        expectSym(";");
        return s;
    }

    // The SQL of a statement up to its ';' (or the ')' closing an inline query),
    // with SELECT ... INTO targets taken out.
    SqlText parseSqlText()
    {
        SqlText sql;
        sql.unit = &unit_;
        // first and last bound a half-open token range: the ';' or the closing ')' is not included
        // and is left for the caller.
        sql.first = pos_;
        // A statement opening with '(' counts as a SELECT so that its INTO is still recognised.
        sql.verb = cur().sym("(") ? "SELECT" : cur().text;
        int depth = 0;
        // Only SELECT and WITH may carry a plain INTO; other verbs reach their INTO only through
        // RETURNING.
        bool intoAllowed = sql.verb == "SELECT" || sql.verb == "WITH";
        while (cur().kind != TokKind::End) {
            const Tok& tok = cur();
            // depth counts open parentheses inside the statement, so ';', ')', INTO and RETURNING
            // are acted on only at the top level and a subquery's ')' does not end the statement.
            if (tok.sym("("))
                ++depth;
            else if (tok.sym(")")) {
                if (depth == 0)
                    break;
                --depth;
            } else if (tok.sym(";") && depth == 0) {
                break;
            } else if (depth == 0 && intoAllowed &&
                       (tok.is("INTO") || (tok.is("BULK") && next().is("COLLECT")))) {
                // The INTO clause, with BULK COLLECT if present, is recorded in cut as the token
                // range to drop from the SQL and its targets go in into; for SELECT a INTO x FROM
                // t the cut covers INTO x. After the first top-level INTO, later ones are left in
                // the text.
                size_t cutFrom = pos_;
                if (tok.is("BULK")) {
                    pos_ += 2;
                    sql.bulk = true;
                }
                expectWord("INTO");
                do
                    sql.into.push_back(parseNameOrBind());
                while (acceptSym(","));
                sql.cut.emplace_back(cutFrom, pos_);
                intoAllowed = false;
                continue;
            } else if (depth == 0 && tok.is("RETURNING") && sql.verb != "SELECT") {
                // For other verbs the whole RETURNING ... INTO part is cut, while returning keeps
                // only the expression list after the RETURNING word: for UPDATE t SET a = 1
                // RETURNING a, b INTO x, y it spans a, b.
                size_t cutFrom = pos_;
                while (!cur().is("INTO") && !(cur().is("BULK") && next().is("COLLECT")) &&
                       cur().kind != TokKind::End && !cur().sym(";"))
                    ++pos_;
                size_t returningEnd = pos_;
                if (cur().is("BULK")) {
                    pos_ += 2;
                    sql.bulk = true;
                }
                expectWord("INTO");
                do
                    sql.into.push_back(parseNameOrBind());
                while (acceptSym(","));
                sql.cut.emplace_back(cutFrom, pos_);
                sql.returning = {cutFrom + 1, returningEnd};
                continue;
            }
            ++pos_;
        }
        // An empty range, such as CURSOR c IS followed at once by ';', is reported as a missing
        // SQL statement.
        sql.last = pos_;
        if (sql.last == sql.first)
            unexpected("a SQL statement");
        return sql;
    }

    // ------------------------------------------------------------ expressions
    ExprP makeExpr(ExprKind kind, const Tok& tok)
    {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->line = tok.line;
        e->column = tok.column;
        return e;
    }

    // Targets of INTO, FETCH, CLOSE, OPEN and assignment may be bind variables, which keep their
    // token text, or names.
    ExprP parseNameOrBind()
    {
        if (cur().kind == TokKind::Bind) {
            auto e = makeExpr(ExprKind::Bind, cur());
            e->text = cur().text;
            ++pos_;
            return e;
        }
        return parseName();
    }

    // Reads a dotted chain of parts, each optionally followed by an argument list that may use
    // named notation; pkg.f(1, b => 2).x gives three parts with the arguments on the second. A
    // trailing cursor attribute turns the result into a CursorAttr.
    ExprP parseName()
    {
        auto e = makeExpr(ExprKind::Name, cur());
        bool afterDot = false;
        for (;;) {
            NamePart part;
            part.line = cur().line;
            part.column = cur().column;
            // The first part must pass name(), so it cannot be reserved; after a dot any name
            // token is taken as is.
            if (afterDot && cur().isName())
                part.name = t_[pos_++].text;
            else
                part.name = name();
            if (cur().sym("(")) {
                ++pos_;
                // hasArgs is set even for an empty list, so f() can be told apart from a bare f.
                part.hasArgs = true;
                if (!cur().sym(")")) {
                    do {
                        Arg arg;
                        if (cur().isName() && next().sym("=>")) {
                            arg.name = cur().text;
                            pos_ += 2;
                        }
                        arg.value = parseExpr();
                        part.args.push_back(std::move(arg));
                    } while (acceptSym(","));
                }
                expectSym(")");
            }
            e->parts.push_back(std::move(part));
            // The dot is consumed only when a name token follows it; otherwise it is left for the
            // caller.
            if (cur().sym(".") && next().isName()) {
                ++pos_;
                // After a dot any word names a member: t.DELETE, pkg.EXISTS.
                afterDot = true;
                continue;
            }
            break;
        }
        // The attribute keeps only the last part's name in text, so pkg.c%ROWCOUNT gives text c
        // and op ROWCOUNT, and it takes the position of the start of the name.
        if (cur().sym("%") && next().kind == TokKind::Word &&
            (next().text == "FOUND" || next().text == "NOTFOUND" || next().text == "ROWCOUNT" ||
             next().text == "ISOPEN" || next().text == "BULK_ROWCOUNT")) {
            auto attr = makeExpr(ExprKind::CursorAttr, at(pos_));
            attr->line = e->line;
            attr->column = e->column;
            attr->text = e->parts.back().name;
            attr->op = next().text;
            pos_ += 2;
            return attr;
        }
        return e;
    }

    // Precedence, loosest first: OR, AND, NOT, comparisons, + - ||, * /, unary signs, then ** and
    // primaries; each level calls the next, so a + b * c parses as a + (b * c).
    ExprP parseExpr() { return parseOr(); }

    // The node is positioned at its left operand; the operator token only seeds makeExpr and its
    // position is then overwritten.
    ExprP binary(std::string op, ExprP a, ExprP b, const Tok& tok)
    {
        auto e = makeExpr(ExprKind::Binary, tok);
        e->line = a->line;
        e->column = a->column;
        e->op = std::move(op);
        e->a = std::move(a);
        e->b = std::move(b);
        return e;
    }

    // The loop builds left-associative chains, so a OR b OR c becomes (a OR b) OR c; parseAnd does
    // the same for AND.
    ExprP parseOr()
    {
        ExprP left = parseAnd();
        while (cur().is("OR")) {
            const Tok& tok = cur();
            ++pos_;
            left = binary("OR", std::move(left), parseAnd(), tok);
        }
        return left;
    }

    ExprP parseAnd()
    {
        ExprP left = parseNot();
        while (cur().is("AND")) {
            const Tok& tok = cur();
            ++pos_;
            left = binary("AND", std::move(left), parseNot(), tok);
        }
        return left;
    }

    // NOT recurses into itself and binds looser than comparisons, so NOT a = b means NOT (a = b)
    // and NOT NOT x nests twice.
    ExprP parseNot()
    {
        if (cur().is("NOT")) {
            auto e = makeExpr(ExprKind::Unary, cur());
            ++pos_;
            e->op = "NOT";
            e->a = parseNot();
            return e;
        }
        return parseComparison();
    }

    // !=, ^= and ~= are all stored as <>, and the loop lets comparisons chain, each wrapping the
    // previous result as its left operand.
    ExprP parseComparison()
    {
        ExprP left = parseAdditive();
        for (;;) {
            const Tok& tok = cur();
            if (tok.kind == TokKind::Symbol && (tok.text == "=" || tok.text == "<>" || tok.text == "!=" ||
                                                tok.text == "^=" || tok.text == "~=" || tok.text == "<" ||
                                                tok.text == ">" || tok.text == "<=" || tok.text == ">=")) {
                ++pos_;
                std::string op = tok.text;
                if (op == "!=" || op == "^=" || op == "~=")
                    op = "<>";
                left = binary(op, std::move(left), parseAdditive(), tok);
                continue;
            }
            if (tok.is("IS")) {
                ++pos_;
                auto e = makeExpr(ExprKind::IsNull, tok);
                e->negated = acceptWord("NOT");
                expectWord("NULL");
                e->a = std::move(left);
                left = std::move(e);
                continue;
            }
            // A NOT here only prefixes LIKE, BETWEEN or IN; if none of them follows, pos_ is
            // rewound to before the NOT and the comparison ends, leaving the NOT to the caller.
            bool negated = false;
            size_t save = pos_;
            if (tok.is("NOT")) {
                negated = true;
                ++pos_;
            }
            if (acceptWord("LIKE")) {
                auto e = makeExpr(ExprKind::Like, tok);
                e->negated = negated;
                e->a = std::move(left);
                e->b = parseAdditive();
                if (acceptWord("ESCAPE"))
                    e->c = parseAdditive();
                left = std::move(e);
                continue;
            }
            if (acceptWord("BETWEEN")) {
                auto e = makeExpr(ExprKind::Between, tok);
                e->negated = negated;
                e->a = std::move(left);
                e->b = parseAdditive();
                // The bounds are read with parseAdditive, so this AND is the BETWEEN separator: x
                // BETWEEN 1 AND 5 AND y becomes (x BETWEEN 1 AND 5) AND y.
                expectWord("AND");
                e->c = parseAdditive();
                left = std::move(e);
                continue;
            }
            // IN needs a parenthesised, comma-separated list of full expressions, stored in list.
            if (acceptWord("IN")) {
                auto e = makeExpr(ExprKind::In, tok);
                e->negated = negated;
                e->a = std::move(left);
                expectSym("(");
                do
                    e->list.push_back(parseExpr());
                while (acceptSym(","));
                expectSym(")");
                left = std::move(e);
                continue;
            }
            pos_ = save;
            return left;
        }
    }

    // +, - and || share one level and associate left, so a - b || c is (a - b) || c.
    ExprP parseAdditive()
    {
        ExprP left = parseMultiplicative();
        for (;;) {
            const Tok& tok = cur();
            if (tok.sym("+") || tok.sym("-") || tok.sym("||")) {
                ++pos_;
                left = binary(tok.text, std::move(left), parseMultiplicative(), tok);
            } else {
                return left;
            }
        }
    }

    ExprP parseMultiplicative()
    {
        ExprP left = parseUnary();
        for (;;) {
            const Tok& tok = cur();
            if (tok.sym("*") || tok.sym("/")) {
                ++pos_;
                left = binary(tok.text, std::move(left), parseUnary(), tok);
            } else {
                return left;
            }
        }
    }

    // Signs apply outside **, and ** recurses through parseUnary on its right: -2 ** 2 parses as
    // -(2 ** 2) and 2 ** 3 ** 2 as 2 ** (3 ** 2).
    ExprP parseUnary()
    {
        if (cur().sym("-") || cur().sym("+")) {
            auto e = makeExpr(ExprKind::Unary, cur());
            e->op = cur().text;
            ++pos_;
            e->a = parseUnary();
            return e;
        }
        ExprP base = parsePrimary();
        if (cur().sym("**")) {
            const Tok& tok = cur();
            ++pos_;
            return binary("**", std::move(base), parseUnary(), tok);
        }
        return base;
    }

    // Reads one operand: a number, string, bind, parenthesised expression, NULL, TRUE, FALSE,
    // CASE, an SQL% attribute, a DATE literal or a name; reserved words and any other token raise
    // the operand error.
    ExprP parsePrimary()
    {
        const Tok& tok = cur();
        switch (tok.kind) {
        case TokKind::Number: {
            auto e = makeExpr(ExprKind::Literal, tok);
            auto number = parseNumber(tok.text);
            // When parseNumber yields nothing, the literal's value is left unassigned.
            if (number)
                e->value = *number;
            ++pos_;
            return e;
        }
        case TokKind::String: {
            auto e = makeExpr(ExprKind::Literal, tok);
            e->value = PlValue::fromText(tok.text);
            ++pos_;
            return e;
        }
        case TokKind::Bind: {
            auto e = makeExpr(ExprKind::Bind, tok);
            e->text = tok.text;
            ++pos_;
            return e;
        }
        case TokKind::Symbol:
            // Parentheses only group: the inner expression is returned with no node of its own.
            if (tok.text == "(") {
                ++pos_;
                ExprP inner = parseExpr();
                expectSym(")");
                return inner;
            }
            break;
        case TokKind::Word:
            // NULL becomes a Literal whose value is never assigned.
            if (tok.text == "NULL") {
                ++pos_;
                return makeExpr(ExprKind::Literal, tok);
            }
            if (tok.text == "TRUE" || tok.text == "FALSE") {
                auto e = makeExpr(ExprKind::Literal, tok);
                e->value = PlValue::fromBoolean(tok.text == "TRUE");
                ++pos_;
                return e;
            }
            if (tok.text == "CASE")
                return parseCaseExpr();
            // SQL% reads the implicit cursor's attribute with name(), without checking it against
            // the list parseName uses.
            if (tok.text == "SQL" && next().sym("%")) {
                auto e = makeExpr(ExprKind::CursorAttr, tok);
                pos_ += 2;
                e->text = "SQL";
                e->op = name();
                return e;
            }
            // A string of exactly 10 characters gets ' 00:00:00' appended before
            // PlValue::fromDate; longer text is passed as written.
            if (tok.text == "DATE" && next().kind == TokKind::String) {
                auto e = makeExpr(ExprKind::Literal, tok);
                ++pos_;
                e->value = PlValue::fromDate(cur().text + (cur().text.size() == 10 ? " 00:00:00" : ""));
                ++pos_;
                return e;
            }
            // Reserved words are not operands, so an expression meeting THEN or LOOP here stops
            // with the error below instead of reading it as a name.
            if (kReserved.count(tok.text))
                break;
            return parseName();
        case TokKind::Quoted:
            return parseName();
        default:
            break;
        }
        unexpected(
            "( - + case mod new not null <an identifier> <a double-quoted delimited-identifier> <a bind "
            "variable> <a number> <a single-quoted SQL string>");
    }

    // Uses the same simple or searched split as the CASE statement, but each WHEN pairs a
    // condition with a result expression in whens, and it ends with END alone, not END CASE.
    ExprP parseCaseExpr()
    {
        auto e = makeExpr(ExprKind::Case, cur());
        ++pos_;
        if (!cur().is("WHEN"))
            e->operand = parseExpr();
        while (acceptWord("WHEN")) {
            ExprP cond = parseExpr();
            expectWord("THEN");
            e->whens.emplace_back(std::move(cond), parseExpr());
        }
        if (acceptWord("ELSE"))
            e->elseValue = parseExpr();
        expectWord("END");
        return e;
    }

    // The Unit being filled; subprograms and SQL texts keep pointers back to it.
    Unit& unit_;
    const std::vector<Tok>& t_;
    // Index of the current token; parsing advances it, and only the FOR-loop and comparison
    // lookaheads rewind it.
    size_t pos_ = 0;
};

} // namespace

std::shared_ptr<Unit> parseAnonymousBlock(std::string_view text)
{
    // Same as the two-argument form with no token adjustment.
    return parseAnonymousBlock(text, {});
}

// Copies the text into a new Unit, tokenizes it, lets the caller edit the token list before
// parsing (an empty function is skipped), then parses one anonymous block into unit->block.
// SqlText ranges in the tree index into unit->tokens.
std::shared_ptr<Unit> parseAnonymousBlock(std::string_view text,
                                          const std::function<void(std::vector<Tok>&)>& adjustTokens)
{
    auto unit = std::make_shared<Unit>();
    unit->text = std::string(text);
    unit->tokens = tokenizePlsql(unit->text);
    if (adjustTokens)
        adjustTokens(unit->tokens);
    Parser parser(*unit);
    unit->block = parser.anonymousBlock();
    return unit;
}

std::shared_ptr<Unit> parseStoredUnit(std::string_view source)
{
    // Same steps as the anonymous-block path without token adjustment; the source must start at
    // PROCEDURE, FUNCTION or PACKAGE, and on a syntax error the CompileError propagates and the
    // new Unit is dropped.
    auto unit = std::make_shared<Unit>();
    unit->text = std::string(source);
    unit->tokens = tokenizePlsql(unit->text);
    Parser parser(*unit);
    parser.storedUnit();
    return unit;
}

} // namespace vesk::emu::plsql
