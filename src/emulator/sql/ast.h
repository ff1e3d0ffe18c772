#pragma once

#include "emulator/sql/data_type.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::emu {

// 1-based line and column inside the statement text as the client sent it.
struct SourcePos
{
    int line = 0;
    int column = 0;
};

// A name as written: unquoted names are upper-cased, quoted ones kept exact.
struct Identifier
{
    std::string text;
    bool quoted = false;
    SourcePos pos;
};

// [schema.]name[@link]
struct QualifiedName
{
    std::string schema; // empty when unqualified
    std::string name;
    std::string dbLink; // empty when local; upper-cased, dots kept ("VESKAUDT", "L.WORLD")
    SourcePos pos;
    bool nameQuoted = false;
};

struct Select;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;
using SelectPtr = std::unique_ptr<Select>;

enum class ExprKind
{
    Number,   // text: the literal as written ("1", "1.5", "1e3")
    String,   // text: the value ('' is already NULL: kind Null)
    Null,     // NULL or ''
    Bind,     // text: the bind name upper-cased unless quoted (":x" -> "X", ":1" -> "1")
    Name,     // parts: a.b.c; a column, pseudo column (ROWNUM, LEVEL, ROWID, SYSDATE, USER,
              // UID, seq.NEXTVAL) or a function called without parentheses
    Star,     // parts: qualifier of t.* / s.t.* (empty for *)
    Unary,    // op: "-", "+", "NOT", "PRIOR"; args[0]
    Binary,   // op: "+", "-", "*", "/", "||", "AND", "OR", "=", "<>", "<", "<=", ">", ">="; args[0..1]
    Like,     // args: value, pattern[, escape]; negated
    Between,  // args: value, low, high; negated
    InList,   // args: value, items...; negated
    InSelect, // args: value (or a RowList for (a,b) IN (select ...)); subquery; negated
    IsNull,   // args[0]; negated = IS NOT NULL
    Exists,   // subquery
    Subquery, // scalar subquery
    Function, // parts: [schema.][package.]name; args; distinct; star (COUNT(*)); over
    Case,     // args: [operand] WHEN THEN ... [ELSE]; see caseOperand/hasElse
    RowList,  // (a, b) as a comparison operand; args
    Compare,  // quantified comparison: op; quantifier "ANY"/"ALL"; args[0]; subquery or args[1..]
};

struct OrderItem
{
    ExprPtr expr;
    bool descending = false;
    std::optional<bool> nullsFirst; // NULLS FIRST / NULLS LAST when given
};

struct WindowSpec
{
    std::vector<ExprPtr> partitionBy;
    std::vector<OrderItem> orderBy;
};

struct Expr
{
    ExprKind kind = ExprKind::Null;
    SourcePos pos;
    std::string text;              // literal, bind name
    std::string op;                // operator of Unary/Binary/Compare
    std::vector<Identifier> parts; // Name, Star, Function
    std::vector<ExprPtr> args;
    SelectPtr subquery;
    bool negated = false;             // NOT LIKE / NOT BETWEEN / NOT IN / IS NOT NULL
    bool outerJoin = false;           // column(+)
    bool distinct = false;            // COUNT(DISTINCT x)
    bool star = false;                // COUNT(*)
    bool caseOperand = false;         // Case: args[0] is the operand of a simple CASE
    bool hasElse = false;             // Case: the last arg is the ELSE value
    std::string quantifier;           // Compare: ANY, SOME or ALL
    std::unique_ptr<WindowSpec> over; // analytic function
    std::string sourceText;           // the expression as written (result column names, DEFAULT, CHECK)

    Expr() = default;
    Expr(ExprKind k, SourcePos p) : kind(k), pos(p) {}
};

struct SelectItem
{
    ExprPtr expr;                    // kind Star for * and t.*
    std::optional<Identifier> alias; // AS alias / alias / AS "Alias"
    SourcePos pos;
};

enum class JoinType
{
    Inner,
    Left,
    Right,
    Full,
    Cross
};

struct TableRef
{
    enum class Kind
    {
        Table,
        Subquery,
        Join
    };
    Kind kind = Kind::Table;
    SourcePos pos;
    QualifiedName table;             // Kind::Table
    SelectPtr subquery;              // Kind::Subquery
    std::optional<Identifier> alias; // Table, Subquery
    // Kind::Join
    JoinType joinType = JoinType::Inner;
    bool natural = false;
    std::unique_ptr<TableRef> left;
    std::unique_ptr<TableRef> right;
    ExprPtr on;
    std::vector<Identifier> usingColumns;
};
using TableRefPtr = std::unique_ptr<TableRef>;

struct QueryBlock
{
    SourcePos pos;
    bool distinct = false;
    std::vector<SelectItem> items;
    std::vector<TableRefPtr> from; // comma-separated entries
    ExprPtr where;
    ExprPtr startWith;
    ExprPtr connectBy;
    bool noCycle = false;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
};

enum class SetOperator
{
    None,
    Union,
    UnionAll,
    Intersect,
    Minus
};

struct ForUpdateClause
{
    std::vector<ExprPtr> columns; // FOR UPDATE OF ...
    bool nowait = false;
    std::optional<int> waitSeconds;
    bool skipLocked = false;
};

struct CommonTable
{
    Identifier name;
    std::vector<Identifier> columns;
    SelectPtr query;
};

// A query: either one block, or a set operation over two queries; ORDER BY and
// FOR UPDATE belong to the whole query.
struct Select
{
    SourcePos pos;
    std::vector<CommonTable> with;
    std::unique_ptr<QueryBlock> block; // when op == None
    SetOperator op = SetOperator::None;
    SelectPtr left;
    SelectPtr right;
    std::vector<OrderItem> orderBy;
    bool orderSiblings = false; // ORDER SIBLINGS BY (hierarchical queries)
    std::optional<ForUpdateClause> forUpdate;
};

// ---------------------------------------------------------------- statements

enum class StatementKind
{
    Select,
    Insert,
    Update,
    Delete,
    LockTable,
    Truncate,
    CreateTable,
    AlterTable,
    DropTable,
    CreateIndex,
    DropIndex,
    CreateView,
    DropView,
    CreateSequence,
    AlterSequence,
    DropSequence,
    CreateSynonym,
    DropSynonym,
    Comment,
    Rename,
    CreateUser,
    AlterUser,
    DropUser,
    CreateRole,
    DropRole,
    Grant,
    Revoke,
    AlterSession,
    AlterSystem,
    SetTransaction,
    Commit,
    Rollback,
    Savepoint,
    AlterCompile,      // ALTER PROCEDURE|FUNCTION|PACKAGE|TRIGGER|VIEW x COMPILE [BODY]
    AlterTriggerState, // ALTER TRIGGER x ENABLE|DISABLE
    Analyze,
    ExplainPlan,
    PlSqlBlock,       // DECLARE/BEGIN ... END; kept as text for the PL/SQL layer
    CreateStoredCode, // CREATE [OR REPLACE] PROCEDURE|FUNCTION|PACKAGE [BODY]|TRIGGER|TYPE
    DropStoredCode,   // DROP PROCEDURE|FUNCTION|PACKAGE [BODY]|TRIGGER|TYPE [BODY]
    CreateDatabaseLink,
    DropDatabaseLink,
    CreateDirectory, // CREATE [OR REPLACE] DIRECTORY d AS 'path'
    DropDirectory,   // DROP DIRECTORY d (a DropStatement)
};

struct Statement
{
    StatementKind kind;
    SourcePos pos;
    explicit Statement(StatementKind k) : kind(k) {}
    virtual ~Statement() = default;
    template <class T> const T& as() const { return static_cast<const T&>(*this); }
    template <class T> T& as() { return static_cast<T&>(*this); }
};
using StatementPtr = std::unique_ptr<Statement>;

struct SelectStatement : Statement
{
    SelectStatement() : Statement(StatementKind::Select) {}
    SelectPtr query;
};

struct InsertStatement : Statement
{
    InsertStatement() : Statement(StatementKind::Insert) {}
    QualifiedName table;
    std::optional<Identifier> alias;
    std::vector<Identifier> columns; // empty: all columns in creation order
    std::vector<ExprPtr> values;     // VALUES (...); DEFAULT is a Name "DEFAULT"
    SelectPtr query;                 // INSERT ... SELECT
};

struct Assignment
{
    std::vector<Identifier> columns; // one column, or (a, b) = (subquery)
    ExprPtr value;                   // expression or Subquery
};

struct UpdateStatement : Statement
{
    UpdateStatement() : Statement(StatementKind::Update) {}
    QualifiedName table;
    std::optional<Identifier> alias;
    std::vector<Assignment> assignments;
    ExprPtr where;
    std::optional<Identifier> currentOf; // WHERE CURRENT OF cursor (PL/SQL)
};

struct DeleteStatement : Statement
{
    DeleteStatement() : Statement(StatementKind::Delete) {}
    QualifiedName table;
    std::optional<Identifier> alias;
    ExprPtr where;
    std::optional<Identifier> currentOf;
};

struct LockTableStatement : Statement
{
    LockTableStatement() : Statement(StatementKind::LockTable) {}
    std::vector<QualifiedName> tables;
    std::string mode; // "ROW SHARE", "ROW EXCLUSIVE", "SHARE", "SHARE ROW EXCLUSIVE", "EXCLUSIVE", ...
    bool nowait = false;
    std::optional<int> waitSeconds;
};

struct TruncateStatement : Statement
{
    TruncateStatement() : Statement(StatementKind::Truncate) {}
    QualifiedName table;
};

enum class ConstraintType
{
    PrimaryKey,
    Unique,
    Check,
    ForeignKey,
    NotNull,
    Null
};
enum class DeleteRule
{
    NoAction,
    Cascade,
    SetNull
};

struct ConstraintDef
{
    std::optional<Identifier> name;
    ConstraintType type = ConstraintType::Check;
    SourcePos pos;
    std::vector<Identifier> columns;    // PK/UK/FK: the key; inline: the column itself
    ExprPtr check;                      // CHECK condition
    std::string checkText;              // the condition as written (SEARCH_CONDITION)
    QualifiedName refTable;             // FK
    std::vector<Identifier> refColumns; // FK; empty: the referenced table's primary key
    DeleteRule onDelete = DeleteRule::NoAction;
    bool enabled = true;  // ENABLE / DISABLE
    bool validate = true; // VALIDATE / NOVALIDATE
    bool deferrable = false;
};

struct ColumnDef
{
    Identifier name;
    std::optional<DataType> type; // absent only in ALTER TABLE MODIFY without a type
    ExprPtr defaultValue;
    std::string defaultText;                // DEFAULT as written (DATA_DEFAULT)
    std::vector<ConstraintDef> constraints; // inline: NOT NULL, NULL, PRIMARY KEY, UNIQUE, CHECK, REFERENCES
    SourcePos pos;
};

struct CreateTableStatement : Statement
{
    CreateTableStatement() : Statement(StatementKind::CreateTable) {}
    QualifiedName table;
    bool globalTemporary = false;
    bool onCommitPreserveRows = false;
    std::vector<ColumnDef> columns;
    std::vector<ConstraintDef> constraints; // out of line
    std::optional<std::string> tablespace;
    SelectPtr asSelect;                      // CREATE TABLE ... AS SELECT
    std::vector<Identifier> asSelectColumns; // CREATE TABLE t (a, b) AS SELECT
};

enum class AlterTableAction
{
    AddColumns,
    ModifyColumns,
    DropColumns,
    RenameColumn,
    AddConstraint,
    DropConstraint, // by name, or PRIMARY KEY / UNIQUE (cols)
    EnableConstraint,
    DisableConstraint,
    RenameConstraint,
    RenameTable,
    EnableAllTriggers,
    DisableAllTriggers,
};

struct AlterTableStatement : Statement
{
    AlterTableStatement() : Statement(StatementKind::AlterTable) {}
    QualifiedName table;
    AlterTableAction action = AlterTableAction::AddColumns;
    std::vector<ColumnDef> columns; // Add/ModifyColumns
    std::vector<Identifier> names;  // DropColumns; Rename*: {old, new}; constraint name
    // AddConstraint (and constraints added beside columns in ADD (...)); Drop/Enable/Disable by type
    // (PRIMARY KEY, UNIQUE (cols)) when no name is given.
    std::vector<ConstraintDef> constraints;
    bool cascade = false;   // DROP CONSTRAINT ... CASCADE, DROP COLUMN ... CASCADE CONSTRAINTS
    bool validate = true;   // ENABLE [VALIDATE] / ENABLE NOVALIDATE
    bool keepIndex = false; // DISABLE/DROP ... KEEP INDEX
};

struct DropStatement : Statement
{
    // DropTable, DropIndex, DropView, DropSequence, DropSynonym, DropStoredCode
    explicit DropStatement(StatementKind k) : Statement(k) {}
    QualifiedName name;
    std::string objectType; // DropStoredCode: PROCEDURE, FUNCTION, PACKAGE, PACKAGE BODY, TRIGGER, ...
    bool cascadeConstraints = false; // DROP TABLE ... CASCADE CONSTRAINTS
    bool purge = false;
    bool isPublic = false; // DROP PUBLIC SYNONYM
    bool force = false;    // DROP SYNONYM ... FORCE
};

struct IndexColumn
{
    ExprPtr expr; // a column name or an expression (function-based index)
    bool descending = false;
};

struct CreateIndexStatement : Statement
{
    CreateIndexStatement() : Statement(StatementKind::CreateIndex) {}
    QualifiedName index;
    QualifiedName table;
    bool unique = false;
    std::vector<IndexColumn> columns;
    std::optional<std::string> tablespace;
};

struct CreateViewStatement : Statement
{
    CreateViewStatement() : Statement(StatementKind::CreateView) {}
    QualifiedName view;
    bool orReplace = false;
    bool force = false;
    std::vector<Identifier> columns;
    SelectPtr query;
    std::string queryText; // the text after AS (ALL_VIEWS.TEXT)
    bool readOnly = false;
    bool checkOption = false;
};

struct SequenceOptions
{
    std::optional<int64_t> startWith;
    std::optional<int64_t> incrementBy;
    std::optional<int64_t> minValue; // NOMINVALUE: absent with noMinValue
    std::optional<int64_t> maxValue;
    bool noMinValue = false;
    bool noMaxValue = false;
    std::optional<bool> cycle;
    std::optional<int64_t> cache; // NOCACHE: 0
    std::optional<bool> order;
};

struct SequenceStatement : Statement
{
    explicit SequenceStatement(StatementKind k) : Statement(k) {} // CreateSequence, AlterSequence
    QualifiedName sequence;
    SequenceOptions options;
};

struct CreateSynonymStatement : Statement
{
    CreateSynonymStatement() : Statement(StatementKind::CreateSynonym) {}
    bool orReplace = false;
    bool isPublic = false;
    QualifiedName synonym;
    QualifiedName target; // may carry a db link
};

struct CommentStatement : Statement
{
    CommentStatement() : Statement(StatementKind::Comment) {}
    bool onColumn = false;
    QualifiedName table; // ON TABLE [s.]t, ON COLUMN [s.]t.c
    std::optional<Identifier> column;
    std::optional<std::string> text; // '' is NULL: removes the comment
};

struct RenameStatement : Statement
{
    RenameStatement() : Statement(StatementKind::Rename) {}
    Identifier oldName;
    Identifier newName;
};

// CREATE [PUBLIC] DATABASE LINK name [CONNECT TO user IDENTIFIED BY password] USING 'alias';
// DROP [PUBLIC] DATABASE LINK name.
struct DatabaseLinkStatement : Statement
{
    explicit DatabaseLinkStatement(StatementKind k) : Statement(k) {}
    bool isPublic = false;
    std::string name; // upper-cased unless quoted, dots kept ("VESKAUDT.WORLD")
    SourcePos namePos;
    std::optional<Identifier> user;      // CONNECT TO
    std::optional<std::string> password; // IDENTIFIED BY (exact case)
    std::string alias;                   // USING '...'
};

struct UserStatement : Statement
{
    explicit UserStatement(StatementKind k)
        : Statement(k) {} // CreateUser, AlterUser, DropUser, CreateRole, DropRole
    Identifier name;
    std::optional<std::string> password; // IDENTIFIED BY (exact case)
    std::optional<std::string> defaultTablespace;
    std::optional<std::string> temporaryTablespace;
    std::optional<bool> accountLocked; // ACCOUNT LOCK / UNLOCK
    bool passwordExpire = false;
    bool cascade = false; // DROP USER ... CASCADE
};

struct GrantStatement : Statement
{
    explicit GrantStatement(StatementKind k) : Statement(k) {} // Grant, Revoke
    // System privileges or roles ("CREATE SESSION", "DBA", "SELECT ANY TABLE"), or
    // object privileges when `object` is set ("SELECT", "ALL", "EXECUTE").
    std::vector<std::string> privileges;
    std::optional<QualifiedName> object;
    std::vector<Identifier> grantees; // PUBLIC is the identifier PUBLIC
    bool withAdminOption = false;
    bool withGrantOption = false;
    bool onDirectory = false; // ON DIRECTORY d: the object is a directory of SYS
};

struct DirectoryStatement : Statement
{
    DirectoryStatement() : Statement(StatementKind::CreateDirectory) {}
    Identifier name;
    std::string path;
    bool orReplace = false;
};

// The value of an ALTER SESSION/SYSTEM parameter as written.
struct ParameterValue
{
    std::string text;    // without its quotes
    bool quoted = false; // '...' or "..."
    SourcePos pos;
};

struct AlterSessionStatement : Statement
{
    AlterSessionStatement() : Statement(StatementKind::AlterSession) {}
    // SET name = value [name = value ...]; names upper-cased
    std::vector<std::pair<std::string, ParameterValue>> settings;
    std::string otherAction; // e.g. "ENABLE PARALLEL DML", "CLOSE DATABASE LINK X" (set when not SET)
};

struct AlterSystemStatement : Statement
{
    AlterSystemStatement() : Statement(StatementKind::AlterSystem) {}
    enum class Action
    {
        SetParameter,
        EnableRestrictedSession,
        DisableRestrictedSession,
        RollbackSegment, // ALTER ROLLBACK SEGMENT `parameter` ONLINE|OFFLINE (in `value`)
        Other
    };
    Action action = Action::Other;
    std::string parameter; // SetParameter: upper-cased
    ParameterValue value;
    std::string scope; // SCOPE=MEMORY|SPFILE|BOTH when given
    std::string text;  // Other: the words after ALTER SYSTEM
};

struct TransactionStatement : Statement
{
    // Commit, Rollback, Savepoint, SetTransaction
    explicit TransactionStatement(StatementKind k) : Statement(k) {}
    std::optional<Identifier> savepoint; // ROLLBACK TO [SAVEPOINT] x, SAVEPOINT x
    std::string text;                    // SET TRANSACTION ...: the rest, upper-cased
};

struct AlterCompileStatement : Statement
{
    // AlterCompile, AlterTriggerState
    explicit AlterCompileStatement(StatementKind k) : Statement(k) {}
    std::string objectType; // PROCEDURE, FUNCTION, PACKAGE, TRIGGER, VIEW, TYPE
    QualifiedName object;
    bool body = false;     // COMPILE BODY
    bool specOnly = false; // COMPILE of the declarations only (COMPILE PACKAGE: both)
    bool enable = false;   // AlterTriggerState
};

struct AnalyzeStatement : Statement
{
    AnalyzeStatement() : Statement(StatementKind::Analyze) {}
    bool isIndex = false;
    QualifiedName object;
    std::string action; // "VALIDATE STRUCTURE", "COMPUTE STATISTICS", ...
    bool cascade = false;
};

struct ExplainPlanStatement : Statement
{
    ExplainPlanStatement() : Statement(StatementKind::ExplainPlan) {}
    std::optional<std::string> statementId;
    std::optional<QualifiedName> into;
    StatementPtr statement;
    std::string statementText;
};

// PL/SQL and stored code: the PL/SQL layer parses the text itself.
struct PlSqlStatement : Statement
{
    explicit PlSqlStatement(StatementKind k) : Statement(k) {} // PlSqlBlock, CreateStoredCode
    bool orReplace = false;
    std::string
        objectType; // CreateStoredCode: PROCEDURE, FUNCTION, PACKAGE, PACKAGE BODY, TRIGGER, TYPE, TYPE BODY
    QualifiedName object;
    std::string text; // the whole statement text
};

} // namespace vesk::emu
