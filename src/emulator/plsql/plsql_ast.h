#pragma once

#include "emulator/plsql/plsql_lexer.h"
#include "emulator/plsql/plsql_value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::emu::plsql {

struct Expr;
struct Stmt;
struct Block;
struct Unit;
using ExprP = std::unique_ptr<Expr>;
using StmtP = std::unique_ptr<Stmt>;
using StmtList = std::vector<StmtP>;

struct Arg
{
    std::string name; // named notation (x => v); empty when positional
    ExprP value;
};

// One part of a dotted name: a.b(1).c is three parts; b carries arguments.
struct NamePart
{
    std::string name;
    bool hasArgs = false;
    std::vector<Arg> args;
    int line = 0;
    int column = 0;
};

enum class ExprKind
{
    Literal,    // value
    Name,       // parts; variables, fields, elements, calls, package members, SQLCODE, ...
    Bind,       // text: host bind name
    Unary,      // op: "-", "+", "NOT"; a
    Binary,     // op: + - * / ** || AND OR = <> < <= > >=; a, b
    IsNull,     // a; negated
    Like,       // a, b, [c escape]; negated
    Between,    // a, b, c; negated
    In,         // a, list; negated
    Case,       // [operand] whens (cond, value) ...; elseValue
    CursorAttr, // text: cursor name ("SQL" for the implicit one); op: FOUND, NOTFOUND, ROWCOUNT, ISOPEN
};

struct Expr
{
    ExprKind kind = ExprKind::Literal;
    int line = 0;
    int column = 0;
    PlValue value;
    std::string text;
    std::string op;
    std::vector<NamePart> parts;
    ExprP a, b, c;
    std::vector<ExprP> list;
    ExprP operand;
    std::vector<std::pair<ExprP, ExprP>> whens;
    ExprP elseValue;
    bool negated = false;
};

// A type as declared.
struct TypeRef
{
    std::string name;                   // NUMBER, VARCHAR2, ..., or a declared type's name
    std::vector<std::string> qualifier; // %TYPE / %ROWTYPE: the referenced name's parts
    enum class Attr
    {
        None,
        Type,
        RowType
    } attr = Attr::None;
    std::optional<int> length;    // VARCHAR2(n), CHAR(n)
    std::optional<int> precision; // NUMBER(p[,s])
    std::optional<int> scale;
    int line = 0;
    int column = 0;
};

// A statement's SQL as tokens of the unit, sent to the engine with PL/SQL names as binds.
struct SqlText
{
    const Unit* unit = nullptr; // whose tokens these are
    size_t first = 0;           // token range [first, last)
    size_t last = 0;
    std::vector<std::pair<size_t, size_t>> cut; // token ranges left out (INTO ..., RETURNING ...)
    std::vector<ExprP> into;                    // SELECT ... INTO / RETURNING ... INTO targets
    std::pair<size_t, size_t> returning{0, 0};  // RETURNING expressions (DML)
    bool bulk = false;
    std::string verb; // SELECT, INSERT, UPDATE, DELETE, LOCK, MERGE, WITH
};

enum class ParamMode
{
    In,
    Out,
    InOut
};

struct Param
{
    std::string name;
    ParamMode mode = ParamMode::In;
    TypeRef type;
    ExprP defaultValue;
};

struct ExceptionDecl
{
    std::string name;
    std::optional<int> code; // PRAGMA EXCEPTION_INIT
};

struct Subprogram;

struct Decl
{
    enum class Kind
    {
        Variable,
        Cursor,
        Exception,
        Pragma,     // EXCEPTION_INIT(name, code)
        RecordType, // fields
        TableType,  // element
        RefCursorType,
        Subprogram,
    } kind = Kind::Variable;
    std::string name;
    int line = 0;
    int column = 0;
    // Variable
    TypeRef type;
    bool constant = false;
    bool notNull = false;
    bool isSubtype = false; // SUBTYPE name IS type
    ExprP init;
    // Cursor
    std::vector<Param> params;
    SqlText query;
    // Exception / pragma
    std::shared_ptr<ExceptionDecl> exception;
    int pragmaCode = 0;
    // RecordType
    std::vector<std::pair<std::string, TypeRef>> fields;
    // TableType: element type, key type
    TypeRef element;
    bool keyIsText = false;
    // Subprogram
    std::shared_ptr<Subprogram> subprogram;
};
using DeclP = std::unique_ptr<Decl>;

struct Handler
{
    std::vector<std::string> names; // exception names; "OTHERS"
    std::vector<std::pair<int, int>> positions;
    StmtList body;
};

struct Block
{
    std::string label;
    std::vector<DeclP> decls;
    StmtList body;
    std::vector<Handler> handlers;
    int line = 0;
    int column = 0;
};

struct Subprogram
{
    std::string name;
    bool isFunction = false;
    std::vector<Param> params;
    TypeRef returnType;
    std::unique_ptr<Block> body; // null for a forward declaration
    const Unit* unit = nullptr;
    int line = 0;
    int column = 0;
};

enum class StmtKind
{
    Null,
    Assign,    // target, value
    Call,      // target (Name expression)
    If,        // conds/blocks, elseBody
    Case,      // operand?, conds/blocks, elseBody, hasElse
    Loop,      // body
    While,     // cond, body
    ForRange,  // var, reverse, low, high, body
    ForCursor, // var, cursor name + args (target) or query
    Exit,      // label, cond
    Continue,  // label, cond
    Return,    // value
    Raise,     // name (empty: re-raise)
    Block,     // block
    Sql,       // sql
    Open,      // cursor (name or bind), args, query (OPEN FOR), dynamic (OPEN FOR expr)
    Fetch,     // cursor, into, bulk
    Close,
    Commit,
    Rollback, // savepoint name or empty
    Savepoint,
    ExecuteImmediate, // value, into, usingArgs
    Goto,
};

struct Stmt
{
    StmtKind kind = StmtKind::Null;
    int line = 0;
    int column = 0;
    std::string label; // <<label>> before a loop
    ExprP target;
    ExprP value;
    std::vector<ExprP> conds;
    std::vector<StmtList> blocks;
    StmtList body;
    StmtList elseBody;
    bool hasElse = false;
    std::string name; // loop variable, cursor, exception, savepoint, exit label
    bool reverse = false;
    ExprP low, high;
    std::unique_ptr<Block> block;
    SqlText sql;
    bool hasQuery = false;
    std::vector<ExprP> into;
    std::vector<std::pair<ParamMode, ExprP>> usingArgs;
    bool bulk = false;
};

// A parsed unit: an anonymous block, or stored code. Units live in shared
// pointers and never move: their statements point back at them.
struct Unit
{
    enum class Kind
    {
        Anonymous,
        Subprogram,  // PROCEDURE, FUNCTION
        PackageSpec, // PACKAGE
        PackageBody, // PACKAGE BODY
    };
    Kind kind = Kind::Anonymous;
    std::vector<Tok> tokens;
    std::string text;
    std::string displayName;      // "OWNER.NAME" in error stacks; empty for a block
    std::unique_ptr<Block> block; // anonymous block; package body: declarations and its initialisation
    std::shared_ptr<Subprogram> subprogram;
    std::string name; // stored unit's name as written after its keyword
    // Stored code and triggers run with their owner's rights unless they are AUTHID CURRENT_USER.
    std::string owner; // empty for a block of the client
    bool invokerRights = false;
};

} // namespace vesk::emu::plsql
