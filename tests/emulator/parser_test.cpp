#include "emulator/ora_error.h"
#include "emulator/sql/lexer.h"
#include "emulator/sql/parser.h"

#include <gtest/gtest.h>

using namespace vesk::emu;

namespace {

struct ErrorCase
{
    const char* sql;
    int code;
    int line;
    int column;
    const char* shows;
};

} // namespace

TEST(Lexer, NamesBindsStringsAndPositions)
{
    const auto tokens =
        tokenize("select \"Mixed\", obj#, :tip, q'[it's]', 'a''b' -- note\n  from sys.obj$ /*+ hint */");
    ASSERT_GE(tokens.size(), 14u);
    EXPECT_EQ(tokens[0].text, "SELECT");
    EXPECT_EQ(tokens[1].kind, TokenKind::Quoted);
    EXPECT_EQ(tokens[1].text, "Mixed");
    EXPECT_EQ(tokens[3].text, "OBJ#");
    EXPECT_EQ(tokens[5].kind, TokenKind::Bind);
    EXPECT_EQ(tokens[5].text, "TIP");
    EXPECT_EQ(tokens[7].text, "it's");
    EXPECT_EQ(tokens[9].text, "a'b");
    EXPECT_EQ(tokens[10].text, "FROM");
    EXPECT_EQ(tokens[10].pos.line, 2);
    EXPECT_EQ(tokens[10].pos.column, 3);
    EXPECT_EQ(tokens[13].text, "OBJ$");
    EXPECT_EQ(tokens.back().kind, TokenKind::End);
}

TEST(Lexer, ColumnsCountCharactersNotBytes)
{
    const auto tokens = tokenize("select 'VEČ' x from dual");
    EXPECT_EQ(tokens[2].text, "X");
    EXPECT_EQ(tokens[2].pos.column, 14);
}

TEST(Parser, ErrorsCarryOracleCodesAndPositions)
{
    const ErrorCase cases[] = {
        {"selec * from dual", 900, 1, 1, "unknown statement"},
        {"select * from dual dual2 x", 933, 1, 26, "extra words after the statement"},
        {"select from dual", 936, 1, 8, "no select list"},
        {"select a, from t", 936, 1, 11, "dangling comma"},
        {"select (a + 1 from t", 907, 1, 15, "unclosed parenthesis"},
        {"select a b c from t", 923, 1, 12, "two aliases"},
        {"select a\nfrom t\nwhere a = ", 936, 3, 11, "missing operand at the end, line 3"},
        {"select 'abc from dual", 1756, 1, 8, "unterminated string"},
        {"select * from t where a ? 1", 911, 1, 25, "invalid character"},
        {"insert t values (1)", 925, 1, 8, "missing INTO"},
        {"insert into t (a) vals (1)", 926, 1, 19, "missing VALUES"},
        {"insert into t (a) (1)", 928, 1, 20, "a parenthesis that opens no query"},
        {"update t set a 1", 927, 1, 16, "missing equal sign"},
        {"create table t (a varchar2)", 906, 1, 27, "VARCHAR2 without length"},
        {"create table t (a number(39))", 1727, 1, 26, "precision out of range"},
        {"create table t (a varchar2(4001))", 910, 1, 28, "length too long"},
        {"create table t (a foo)", 902, 1, 19, "unknown type"},
        {"create table t (select number)", 904, 1, 17, "reserved word as a column name"},
        {"create bogus x", 901, 1, 8, "invalid CREATE"},
        {"drop bogus x", 950, 1, 6, "invalid DROP option"},
        {"alter bogus x", 940, 1, 7, "invalid ALTER"},
        {"select * from", 903, 1, 14, "missing table name"},
        {"select * from t order by", 936, 1, 25, "ORDER BY without items"},
    };
    for (const auto& c : cases) {
        try {
            parseStatement(c.sql);
            ADD_FAILURE() << c.shows << ": no error for " << c.sql;
        } catch (const OraError& e) {
            EXPECT_EQ(e.code(), c.code) << c.shows << ": " << e.message();
            EXPECT_EQ(e.line(), c.line) << c.shows;
            EXPECT_EQ(e.column(), c.column) << c.shows;
        }
    }
}

TEST(Parser, SelectWithJoinsSubqueriesAndSetOperations)
{
    auto s = parseStatement("select /*+ INDEX(t, x) */ a.tablespace_name tablespace, count(*) \"Cnt\", t.*\n"
                            "from dba_tablespaces a, (select x from y) f, s.tab@link.world t\n"
                            "where a.x = f.x(+) and exists (select 1 from dual) and a.n not in (1, 2)\n"
                            "start with id = 0 connect by prior id = parent_id\n"
                            "group by a.tablespace_name having count(*) > 1\n"
                            "union all select 1, 2, 3 from dual minus select 1, 2, 3 from dual\n"
                            "order by 1 desc nulls last, tablespace for update nowait;");
    ASSERT_EQ(s->kind, StatementKind::Select);
    const Select& q = *s->as<SelectStatement>().query;
    EXPECT_EQ(q.op, SetOperator::Minus);
    ASSERT_EQ(q.orderBy.size(), 2u);
    EXPECT_TRUE(q.orderBy[0].descending);
    EXPECT_EQ(q.orderBy[0].nullsFirst, false);
    ASSERT_TRUE(q.forUpdate);
    EXPECT_TRUE(q.forUpdate->nowait);
    const Select& first = *q.left->left;
    ASSERT_TRUE(first.block);
    const QueryBlock& b = *first.block;
    ASSERT_EQ(b.items.size(), 3u);
    EXPECT_EQ(b.items[0].alias->text, "TABLESPACE");
    EXPECT_EQ(b.items[1].alias->text, "Cnt");
    EXPECT_TRUE(b.items[1].alias->quoted);
    EXPECT_EQ(b.items[1].expr->sourceText, "count(*)");
    EXPECT_EQ(b.items[2].expr->kind, ExprKind::Star);
    ASSERT_EQ(b.from.size(), 3u);
    EXPECT_EQ(b.from[1]->kind, TableRef::Kind::Subquery);
    EXPECT_EQ(b.from[2]->table.schema, "S");
    EXPECT_EQ(b.from[2]->table.dbLink, "LINK.WORLD");
    EXPECT_EQ(b.from[2]->alias->text, "T");
    ASSERT_TRUE(b.connectBy && b.startWith);
    EXPECT_EQ(b.groupBy.size(), 1u);
    // a.x = f.x(+) is the left-most AND operand
    const Expr* w = b.where.get();
    while (w->kind == ExprKind::Binary && w->op == "AND")
        w = w->args[0].get();
    EXPECT_TRUE(w->args[1]->outerJoin);
}

TEST(Parser, AndBindsTighterThanOr)
{
    auto e = parseExpression(":filter='ALL' or object_type<>'TRIGGER' and 0<>(select count(*) from dual)");
    ASSERT_EQ(e->op, "OR");
    EXPECT_EQ(e->args[1]->op, "AND");
    EXPECT_EQ(e->args[1]->args[1]->args[1]->kind, ExprKind::Subquery);
}

TEST(Parser, AnsiJoinsAndDml)
{
    auto s =
        parseStatement("select * from a left outer join b on a.id = b.id join c using (id) cross join d");
    const TableRef& j = *s->as<SelectStatement>().query->block->from[0];
    EXPECT_EQ(j.kind, TableRef::Kind::Join);
    EXPECT_EQ(j.joinType, JoinType::Cross);
    EXPECT_EQ(j.left->joinType, JoinType::Inner);
    EXPECT_EQ(j.left->usingColumns.size(), 1u);
    EXPECT_EQ(j.left->left->joinType, JoinType::Left);

    auto del = parseStatement("DELETE VESK_UTIL.VESK_EXS WHERE SCRIPT_NAME=:n");
    EXPECT_EQ(del->as<DeleteStatement>().table.schema, "VESK_UTIL");
    auto ins = parseStatement("insert into vesk_util.vesk_hist values(0,'0',USER)");
    EXPECT_TRUE(ins->as<InsertStatement>().columns.empty());
    EXPECT_EQ(ins->as<InsertStatement>().values.size(), 3u);
    auto ins2 = parseStatement("insert into t (a, b) select x, '' from dual");
    EXPECT_EQ(ins2->as<InsertStatement>().query->block->items[1].expr->kind, ExprKind::Null);
    auto upd = parseStatement("update t x set a = 1, (b, c) = (select 1, 2 from dual) where rowid = :rid");
    EXPECT_EQ(upd->as<UpdateStatement>().alias->text, "X");
    EXPECT_EQ(upd->as<UpdateStatement>().assignments[1].columns.size(), 2u);
}

TEST(Parser, CreateTableWithConstraintsAndStorage)
{
    auto s = parseStatement(" create table INVALID_ROWS (  owner_name varchar2(30) constraint nn_o not null,"
                            " id number(10,2) default 0 primary key, c char, f float, i integer,"
                            " d date default sysdate, r raw(16), head_rowid rowid,"
                            " constraint fk_x foreign key (id) references o.p on delete cascade disable,"
                            " check (id > 0)) tablespace tral_pr storage (initial 1m next 1m) pctfree 10");
    const auto& t = s->as<CreateTableStatement>();
    ASSERT_EQ(t.columns.size(), 8u);
    EXPECT_EQ(t.columns[0].constraints[0].name->text, "NN_O");
    EXPECT_EQ(t.columns[0].constraints[0].type, ConstraintType::NotNull);
    EXPECT_EQ(t.columns[1].type->precision, 10);
    EXPECT_EQ(t.columns[1].type->scale, 2);
    EXPECT_EQ(t.columns[1].defaultText, "0");
    EXPECT_EQ(t.columns[2].type->length, 1);
    EXPECT_EQ(t.columns[3].type->type, OraType::Float);
    EXPECT_EQ(t.columns[4].type->scale, 0);
    EXPECT_EQ(t.columns[5].defaultText, "sysdate");
    EXPECT_EQ(t.columns[7].type->type, OraType::Rowid);
    ASSERT_EQ(t.constraints.size(), 2u);
    EXPECT_EQ(t.constraints[0].refTable.schema, "O");
    EXPECT_EQ(t.constraints[0].onDelete, DeleteRule::Cascade);
    EXPECT_FALSE(t.constraints[0].enabled);
    EXPECT_EQ(t.constraints[1].checkText, "id > 0");
    EXPECT_EQ(*t.tablespace, "TRAL_PR");

    auto ctas = parseStatement("create table o.n as select * from o.t where rownum<10");
    EXPECT_TRUE(ctas->as<CreateTableStatement>().asSelect);
}

TEST(Parser, OtherStatementKinds)
{
    struct Case
    {
        const char* sql;
        StatementKind kind;
    };
    const Case cases[] = {
        {"alter table t add (a number, constraint pk primary key (a))", StatementKind::AlterTable},
        {"alter table t modify a varchar2(10) not null", StatementKind::AlterTable},
        {"alter table t drop constraint \"N\" cascade", StatementKind::AlterTable},
        {"alter table o.t enable constraint c", StatementKind::AlterTable},
        {"drop table t cascade constraints purge", StatementKind::DropTable},
        {"create unique index o.i on o.t (a, b desc) tablespace x", StatementKind::CreateIndex},
        {"drop index o.i", StatementKind::DropIndex},
        {"create or replace force view v (a) as select 1 from dual with read only",
         StatementKind::CreateView},
        {"create sequence s start with 10 increment by -1 nocache nocycle", StatementKind::CreateSequence},
        {"drop sequence s", StatementKind::DropSequence},
        {"create or replace public synonym x for tral.y", StatementKind::CreateSynonym},
        {"drop public synonym x", StatementKind::DropSynonym},
        {"comment on column o.t.c is 'text'", StatementKind::Comment},
        {"rename a to b", StatementKind::Rename},
        {"truncate table vesk_util.vesk_lock", StatementKind::Truncate},
        {"LOCK TABLE d IN EXCLUSIVE MODE NOWAIT", StatementKind::LockTable},
        {"create user u identified by Secret default tablespace tral_pr  temporary tablespace temp",
         StatementKind::CreateUser},
        {"alter user u account unlock", StatementKind::AlterUser},
        {"drop user u cascade", StatementKind::DropUser},
        {"create role g1", StatementKind::CreateRole},
        {"GRANT EXECUTE ANY PROCEDURE,SELECT ANY DICTIONARY TO u", StatementKind::Grant},
        {"revoke select, update on o.t from g", StatementKind::Revoke},
        {"alter session set nls_date_format=\"DD.MM.YYYY\"", StatementKind::AlterSession},
        {"alter system set job_queue_processes=0", StatementKind::AlterSystem},
        {"ALTER SYSTEM ENABLE RESTRICTED SESSION", StatementKind::AlterSystem},
        {"SET TRANSACTION USE ROLLBACK SEGMENT largerb", StatementKind::SetTransaction},
        {"commit work", StatementKind::Commit},
        {"rollback to savepoint a", StatementKind::Rollback},
        {"savepoint a", StatementKind::Savepoint},
        {"ALTER PACKAGE TRAL.P COMPILE BODY", StatementKind::AlterCompile},
        {"ALTER TRIGGER TRAL.T COMPILE ", StatementKind::AlterCompile},
        {"alter trigger t disable", StatementKind::AlterTriggerState},
        {"ANALYZE TABLE o.t VALIDATE STRUCTURE  CASCADE", StatementKind::Analyze},
        {"EXPLAIN PLAN INTO VESK_UTIL.VESK_PLAN_TABLE FOR  select * from dual", StatementKind::ExplainPlan},
        {"begin null; end;", StatementKind::PlSqlBlock},
        {"create or replace package body tral.p is begin null; end;", StatementKind::CreateStoredCode},
        {"drop package body tral.p", StatementKind::DropStoredCode},
    };
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(parseStatement(c.sql)->kind, c.kind) << c.sql;
        } catch (const OraError& e) {
            ADD_FAILURE() << c.sql << ": " << e.message() << " at " << e.column();
        }
    }
}

TEST(Parser, DdlDetailsTheEngineNeeds)
{
    auto user = parseStatement("create user u identified by Secret default tablespace tral_pr");
    EXPECT_EQ(*user->as<UserStatement>().password, "Secret");
    auto ses = parseStatement("alter session set nls_date_format='DD.MM.YYYY HH24:MI'");
    const auto& setting = ses->as<AlterSessionStatement>().settings.at(0);
    EXPECT_EQ(setting.first, "NLS_DATE_FORMAT");
    EXPECT_EQ(setting.second.text, "DD.MM.YYYY HH24:MI");
    auto seq = parseStatement("create sequence s start with 10 increment by -1 maxvalue 99 cache 5");
    const auto& o = seq->as<SequenceStatement>().options;
    EXPECT_EQ(*o.startWith, 10);
    EXPECT_EQ(*o.incrementBy, -1);
    EXPECT_EQ(*o.maxValue, 99);
    auto view = parseStatement("create view v as select a from t  ");
    EXPECT_EQ(view->as<CreateViewStatement>().queryText, "select a from t");
    auto fk = parseStatement("alter table o.t add constraint \"N\" foreign key(a,b) references o.p ");
    const auto& alter = fk->as<AlterTableStatement>();
    EXPECT_EQ(alter.action, AlterTableAction::AddConstraint);
    EXPECT_EQ(alter.constraints.at(0).name->text, "N");
    EXPECT_TRUE(alter.constraints.at(0).refColumns.empty());
    auto grant = parseStatement("GRANT CONNECT,KVR,DBA TO u");
    EXPECT_EQ(grant->as<GrantStatement>().privileges.size(), 3u);
}
