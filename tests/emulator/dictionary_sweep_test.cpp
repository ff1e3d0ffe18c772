// The dictionary queries the tools send, run unchanged against a small schema
// and compared with the rows Oracle returns for it.
#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "engine_fixture.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using emu::BindSet;
using emu::Session;
using emu::SqlValue;

enum class Who
{
    Owner, // TRAL, who owns the schema
    Dba    // SYSTEM
};

enum class Match
{
    Exact,     // the same rows in the same order
    Unordered, // the same rows in any order
    Contains   // at least these rows
};

struct SweepCase
{
    const char* sql;
    std::vector<std::pair<const char*, const char*>> binds; // "" binds NULL, as the client does
    std::vector<std::string> rows; // columns joined by '|', NULL as empty; compared on as many columns
    Match match = Match::Exact;
    Who who = Who::Owner;
};

std::string render(const SqlValue& v)
{
    switch (v.kind) {
    case SqlValue::Kind::Null:
        return "";
    case SqlValue::Kind::Integer:
        return std::to_string(v.integer);
    case SqlValue::Kind::Real: {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.15g", v.real);
        return buffer;
    }
    default:
        return v.text;
    }
}

class DictionarySweep : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override
    {
        dba = instance->logon("SYSTEM", testSystemPassword);
        dba->execute("grant create view, create synonym to tral");
        owner = logon();
        for (const char* ddl : {
                 "create table dept (deptno number(2) constraint pk_dept primary key, "
                 "dname varchar2(14) constraint nn_dname not null, loc varchar2(13) default 'LJ', "
                 "constraint uk_dname unique (dname))",
                 "create table emp (deptno number(2), empno number(4), ename varchar2(10) constraint "
                 "nn_ename "
                 "not null, sal number(7,2) constraint ck_sal check (sal > 0), hired date, "
                 "constraint emp_pk primary key (deptno, empno), constraint fk_emp_dept foreign key (deptno) "
                 "references dept on delete cascade)",
                 "create table audit_params (dblink_n varchar2(128))",
                 "create index emp_ename_ix on emp (ename)",
                 "create view emp_v as select empno, ename from emp",
                 "create sequence emp_seq",
                 "create synonym staff for emp",
                 "comment on table emp is 'Employees'",
                 "comment on column emp.ename is 'Employee name'",
                 "create function get_one return number is begin return 1; end;",
             })
            owner->execute(ddl);
    }

    std::vector<std::string> run(Session& session, const SweepCase& c, size_t width)
    {
        BindSet binds;
        for (const auto& [name, value] : c.binds)
            binds.set(name, SqlValue::fromText(value));
        auto cursor = session.execute(c.sql, &binds);
        std::vector<std::string> out;
        while (cursor->next()) {
            std::string row;
            size_t columns = std::min(width, cursor->columns().size());
            for (size_t i = 0; i < columns; ++i)
                row += (i ? "|" : "") + render(cursor->value(i));
            out.push_back(row);
        }
        return out;
    }

    std::unique_ptr<Session> owner;
    std::unique_ptr<Session> dba;
};

TEST_F(DictionarySweep, ToolQueriesReturnWhatOracleReturns)
{
    const std::pair<const char*, const char*> tral{":upor", "TRAL"};
    const SweepCase cases[] = {
        // Menu gates and probes.
        {"select count(*) stev from all_tables where owner='VESK_UTIL' and  table_name like 'VMON_%' ",
         {},
         {"0"}},
        {"select * from all_tables",
         {},
         {"TRAL|AUDIT_PARAMS|USERS", "TRAL|DEPT|USERS", "TRAL|EMP|USERS"},
         Match::Contains},
        {"SELECT * FROM all_tables where table_name = 'RUDA_USERS'", {}, {}},
        {"select * from all_tables\nwhere  owner='VESK_AUDIT'", {}, {}},
        {"select count(*) vseh from all_tables where owner='TRAL' and  table_name like 'AUD_%'", {}, {"1"}},
        {"select status from ALL_objects where object_name='PCKLOGPARAM'\n       and owner='TRAL'", {}, {}},
        {"select username,host from user_db_links where user='TRAL' and db_link='VESKAUDT'", {}, {}},
        {"SELECT SUM(NUM) NUM FROM (SELECT COUNT(*) AS NUM FROM DBA_DB_LINKS WHERE owner = 'TRAL' AND "
         "DB_LINK = "
         "'VESKAUDT' UNION ALL SELECT COUNT(*) AS NUM FROM tral.audit_params WHERE dblink_n IS NOT NULL)",
         {},
         {"0"},
         Match::Exact,
         Who::Dba},
        {"select count(*) stevilo from all_tables\nwhere owner=:lastnik and table_name=:tabela",
         {{":lastnik", "TRAL"}, {":tabela", "EMP"}},
         {"1"}},
        {"select count(*) from all_tab_columns where owner='VESK_UTIL' and table_name='VESK_EXS' and "
         "column_name "
         "in ('SCRIPT_OWNER','SCRIPT_DATE')",
         {},
         {"0"}},
        // DESC in the worksheet.
        {"select substr(column_name,1,20) column_name,substr(data_type,1,20) "
         "data_type,decode(data_type,'NUMBER',"
         "data_precision,data_length) data_length,decode(data_type,'NUMBER',data_scale,null) data_precision,"
         "nullable,data_default \n from all_tab_columns \nwhere owner='TRAL' and table_name='DEPT' order by "
         "column_id",
         {},
         {"DEPTNO|NUMBER|2|0|N|", "DNAME|VARCHAR2|14||N|", "LOC|VARCHAR2|13||Y|'LJ'"}},
        {"select substr(column_name,1,20) column_name,substr(data_type,1,20) "
         "data_type,decode(data_type,'NUMBER',"
         "data_precision,data_length) data_length,decode(data_type,'NUMBER',data_scale,null) data_precision,"
         "nullable,data_default \n from all_tab_columns \nwhere owner=user and table_name='EMP' order by "
         "column_id",
         {},
         {"DEPTNO|NUMBER|2|0|N|", "EMPNO|NUMBER|4|0|N|", "ENAME|VARCHAR2|10||N|", "SAL|NUMBER|7|2|Y|",
          "HIRED|DATE|7||Y|"}},
        // Object lists.
        {"select owner,object_type,object_name from all_objects\nwhere owner like :upor  and object_name "
         "like "
         ":objekt and\nobject_type in ('PROCEDURE','FUNCTION')\norder by object_type,object_name",
         {tral, {":objekt", "%"}},
         {"TRAL|FUNCTION|GET_ONE"}},
        {"select object_type,object_name,timestamp  from all_objects where owner = :upor and object_type in "
         "('TRIGGER','PROCEDURE','FUNCTION','PACKAGE','PACKAGE BODY') order by object_type, object_name",
         {tral},
         {"FUNCTION|GET_ONE"}},
        {"select object_name,timestamp cas from all_OBJECTS where object_type='TABLE' and owner='TRAL'",
         {},
         {"AUDIT_PARAMS", "DEPT", "EMP"},
         Match::Unordered},
        {"select count(*) from all_objects where owner='TRAL' and timestamp like '____-__-__:__:__:__' and "
         "last_ddl_time is not null and status='VALID'",
         {},
         {"11"}},
        {"select owner, object_type, count(*) from all_objects where owner='TRAL' group by owner, "
         "object_type "
         "order by object_type",
         {},
         {"TRAL|FUNCTION|1", "TRAL|INDEX|4", "TRAL|SEQUENCE|1", "TRAL|SYNONYM|1", "TRAL|TABLE|3",
          "TRAL|VIEW|1"}},
        {"select * from all_objects where\nowner=:vLastnik and object_name like upper(:lFilter) and\n"
         "instr(:tip,object_type)>0  and object_name<>'PCKSEMAPHORSERVER'",
         {{":vLastnik", "TRAL"}, {":lFilter", "%"}, {":tip", "TABLE,VIEW"}},
         {"TRAL|AUDIT_PARAMS", "TRAL|DEPT", "TRAL|EMP", "TRAL|EMP_V"},
         Match::Unordered},
        {"select owner,count(*)\nfrom all_objects\nwhere  owner in\n(select 'TRAL' uporabnik from "
         "dual\nunion\n"
         "select 'VESK_UTIL' uporabnik from dual) and\nstatus='INVALID'  and\nobject_type in ('FUNCTION',"
         "'PACKAGE','PACKAGE BODY','PROCEDURE','TRIGGER','VIEW')\ngroup by owner",
         {},
         {}},
        // Tables and columns.
        {"SELECT owner,table_name,tablespace_name FROM  ALL_TABLES\nWHERE OWNER like :upor AND\nTABLE_NAME "
         "like "
         ":tabela\n order by owner,table_name",
         {tral, {":tabela", "%"}},
         {"TRAL|AUDIT_PARAMS|USERS", "TRAL|DEPT|USERS", "TRAL|EMP|USERS"}},
        {"SELECT OWNER,TABLE_NAME FROM ALL_TABLES\n WHERE OWNER=:UPOR\nORDER BY TABLE_NAME",
         {tral},
         {"TRAL|AUDIT_PARAMS", "TRAL|DEPT", "TRAL|EMP"}},
        {"select table_name from all_tables\nwhere owner=:upor and table_name like :tabFilter",
         {tral, {":tabFilter", "D%"}},
         {"DEPT"}},
        {"SELECT *  FROM  ALL_TAB_COLUMNS\nWHERE OWNER=:upor AND\nTABLE_NAME= :tabela \norder by column_id",
         {tral, {":tabela", "EMP"}},
         {"TRAL|EMP|DEPTNO|NUMBER|||22|2|0|N|1", "TRAL|EMP|EMPNO|NUMBER|||22|4|0|N|2",
          "TRAL|EMP|ENAME|VARCHAR2|||10|||N|3", "TRAL|EMP|SAL|NUMBER|||22|7|2|Y|4",
          "TRAL|EMP|HIRED|DATE|||7|||Y|5"}},
        {"SELECT COLUMN_NAME,DATA_TYPE,DATA_LENGTH \n FROM  ALL_TAB_COLUMNS\nWHERE OWNER=:upor AND "
         "TABLE_NAME=:tabela\norder by column_id",
         {tral, {":tabela", "DEPT"}},
         {"DEPTNO|NUMBER|22", "DNAME|VARCHAR2|14", "LOC|VARCHAR2|13"}},
        {"select table_name from all_tab_columns\nwhere owner=:upor and column_name =:kolona",
         {tral, {":kolona", "DEPTNO"}},
         {"DEPT", "EMP"},
         Match::Unordered},
        {"select table_name from all_tab_columns\nwhere owner=:upor and column_name =:kolona",
         {tral, {":kolona", "ENAME"}},
         {"EMP", "EMP_V"},
         Match::Unordered},
        {"SELECT OWNER,TABLE_NAME ,COLUMN_NAME , DATA_TYPE ,  decode(DATA_TYPE,'NUMBER',DATA_PRECISION,"
         "DATA_LENGTH) DATA_LENGTH,  decode(DATA_TYPE,'NUMBER',DATA_SCALE,DATA_PRECISION) DATA_PRECISION,  "
         "nullable , COLUMN_ID, DATA_DEFAULT  FROM  ALL_TAB_COLUMNS  WHERE OWNER like :upor  AND  TABLE_NAME "
         "like :tabela AND  column_name like :kolona order by owner,table_name,column_id",
         {tral, {":tabela", "DE%"}, {":kolona", "%"}},
         {"TRAL|DEPT|DEPTNO|NUMBER|2|0|N|1|", "TRAL|DEPT|DNAME|VARCHAR2|14||N|2|",
          "TRAL|DEPT|LOC|VARCHAR2|13||Y|3|'LJ'"}},
        {"select "
         "owner,table_name,column_name,data_type,\ndecode(data_precision,null,data_length,data_precision) "
         "data_precision\nfrom all_TAB_COLUMNS\nwhere instr(:lastniki,owner ||',' )>0 and column_name like "
         ":kolona",
         {{":lastniki", "TRAL,"}, {":kolona", "DNAME"}},
         {"TRAL|DEPT|DNAME|VARCHAR2|14"}},
        {"SELECT tabCol.* , tabCom.Comments FROM  ALL_TAB_COLUMNS tabCol, ALL_COL_COMMENTS tabCom  WHERE "
         "tabCol.OWNER=:upor AND tabCol.TABLE_NAME= :tabela and        tabCom.OWNER=:upor AND "
         "tabCom.TABLE_NAME= :tabela and        tabCom.COLUMN_NAME=tabCol.COLUMN_NAME  order by "
         "tabCol.column_id",
         {tral, {":tabela", "EMP"}},
         {"TRAL|EMP|DEPTNO", "TRAL|EMP|EMPNO", "TRAL|EMP|ENAME", "TRAL|EMP|SAL", "TRAL|EMP|HIRED"}},
        {"select column_name, comments from all_col_comments where owner=:upor and table_name='EMP' and "
         "comments is not null",
         {tral},
         {"ENAME|Employee name"}},
        {"select table_name, table_type, comments from all_tab_comments where owner=:upor and comments is "
         "not "
         "null",
         {tral},
         {"EMP|TABLE|Employees"}},
        // Constraints.
        {"select  pk.column_name,cl.data_type from all_cons_columns pk,all_tab_columns cl\nwhere "
         "pk.owner=:upor "
         "and pk.constraint_name=\n(select constraint_name  from all_constraints\nwhere owner=:upor and "
         "table_name=:tabela and constraint_type='P')\nand cl.owner=:upor and cl.table_name=:tabela and "
         "cl.column_name=pk.column_name\norder by position",
         {tral, {":tabela", "EMP"}},
         {"DEPTNO|NUMBER", "EMPNO|NUMBER"}},
        {"select constraint_name,column_name from all_cons_columns where table_name='EMP' and owner='TRAL' "
         "order "
         "by constraint_name,position",
         {},
         {"CK_SAL|SAL", "EMP_PK|DEPTNO", "EMP_PK|EMPNO", "FK_EMP_DEPT|DEPTNO", "NN_ENAME|ENAME"}},
        {"select * from all_constraints where owner='TRAL' and table_name='EMP' order by constraint_type",
         {},
         {"TRAL|CK_SAL|C|EMP|sal > 0", "TRAL|NN_ENAME|C|EMP|\"ENAME\" IS NOT NULL", "TRAL|EMP_PK|P|EMP|",
          "TRAL|FK_EMP_DEPT|R|EMP|"},
         Match::Unordered},
        {"select * from all_constraints\nwhere owner= :oper and table_name= :tabela and constraint_type='R'",
         {{":oper", "TRAL"}, {":tabela", "EMP"}},
         {"TRAL|FK_EMP_DEPT|R|EMP|||TRAL|PK_DEPT|CASCADE|ENABLED|NOT DEFERRABLE|IMMEDIATE|VALIDATED|USER "
          "NAME"}},
        {"select owner,table_name from all_constraints\nwhere owner= :oper and constraint_name= :cons",
         {{":oper", "TRAL"}, {":cons", "PK_DEPT"}},
         {"TRAL|DEPT"}},
        {"select column_name from all_cons_columns\nwhere owner= :oper and constraint_name= :cons\norder by "
         "position",
         {{":oper", "TRAL"}, {":cons", "EMP_PK"}},
         {"DEPTNO", "EMPNO"}},
        {"select owner,constraint_name  from all_constraints\nwhere owner= :oper and table_name= :tabela and "
         "constraint_type='P'",
         {{":oper", "TRAL"}, {":tabela", "EMP"}},
         {"TRAL|EMP_PK"}},
        {"select owner,table_name from all_constraints\nwhere r_owner= :oper and r_constraint_name= :pk",
         {{":oper", "TRAL"}, {":pk", "PK_DEPT"}},
         {"TRAL|EMP"}},
        {"select fk.owner,fk.table_name,fk.constraint_name from all_constraints fk, all_constraints pk where "
         "pk.owner = :upor and pk.table_name = :tabela and pk.constraint_type = 'P' and fk.r_owner = "
         "pk.owner and "
         "fk.r_constraint_name = pk.constraint_name",
         {tral, {":tabela", "DEPT"}},
         {"TRAL|EMP|FK_EMP_DEPT"}},
        {"select fk.owner,fk.table_name,fk.constraint_name,col.column_name,col.position\n   from "
         "all_constraints "
         "fk,all_constraints pk,all_cons_columns col\n  where   pk.owner= :upor and pk.table_name= :tabela "
         "and "
         "pk.constraint_type='P' and\n               fk.r_owner= pk.owner  and "
         "fk.r_constraint_name=pk.constraint_name  and\n               col.owner=fk.r_owner and "
         "col.constraint_name=fk.constraint_name\norder by fk.owner,fk.constraint_name,col.position ",
         {tral, {":tabela", "DEPT"}},
         {"TRAL|EMP|FK_EMP_DEPT|DEPTNO|1"}},
        {"select column_name,data_type \n   from all_tab_columns \n  where owner=:upor and "
         "table_name=:tabela\n"
         "        and column_name in\n   (select iCol.column_name kolona \n      from all_constraints "
         "pk,all_cons_columns iCol\n        where pk.owner=:upor and pk.table_name=:tabela\n              "
         "and "
         "pk.constraint_type='P'\n              and icol.owner=:upor and "
         "icol.constraint_name=pk.constraint_name)",
         {tral, {":tabela", "EMP"}},
         {"DEPTNO|NUMBER", "EMPNO|NUMBER"},
         Match::Unordered},
        {"SELECT con.constraint_name,con.validated,con.constraint_type, con.r_constraint_name,"
         "con.search_condition,con.status,col.column_name FROM  ALL_CONSTRAINTS con,    (select "
         "constraint_name,column_name from all_cons_columns        where  owner=:UPOR and table_name=:TABELA "
         ") "
         "col  WHERE con.OWNER=:UPOR  AND  con.TABLE_NAME=:TABELA  and        "
         "col.constraint_name(+)=con.constraint_name",
         {tral, {":tabela", "DEPT"}},
         {"PK_DEPT|VALIDATED|P|||ENABLED|DEPTNO", "UK_DNAME|VALIDATED|U|||ENABLED|DNAME",
          "NN_DNAME|VALIDATED|C||\"DNAME\" IS NOT NULL|ENABLED|DNAME"},
         Match::Unordered},
        {"select table_name,constraint_name,r_constraint_name\n from all_constraints\nwhere (:upor is null "
         "or "
         "owner=:upor) and status='DISABLED' and constraint_type='R'\norder by table_name",
         {{":upor", ""}},
         {}},
        {"select column_name,position  from ALL_CONS_COLUMNS\nwhere owner=:upor  and "
         "constraint_name=:cons_name\norder by position",
         {tral, {":cons_name", "FK_EMP_DEPT"}},
         {"DEPTNO|1"}},
        {"select "
         "con.owner,con.table_name,col.column_name,con.constraint_name,\nkol.data_type,decode(kol.data_"
         "precision,null,kol.data_length,kol.data_precision) data_precision\nfrom all_CONSTRAINTS "
         "con,all_CONS_COLUMNS col, all_TAB_COLUMNS kol\nwhere con.owner=:lastnik and con.table_name=:tabela "
         "and  con.constraint_type='P'  and\ncol.owner=:lastnik and col.constraint_name=con.constraint_name "
         "and\nkol.owner(+)=:lastnik and kol.table_name(+)=:tabela and kol.column_name(+)=col.column_name",
         {{":lastnik", "TRAL"}, {":tabela", "DEPT"}},
         {"TRAL|DEPT|DEPTNO|PK_DEPT|NUMBER|2"}},
        {"select count(*) from all_constraints where owner='TRAL' and generated='GENERATED NAME'", {}, {"0"}},
        // Indexes.
        {"select index_name,column_name from all_ind_columns where table_name='EMP' and table_owner='TRAL' "
         "order "
         "by index_name,column_position",
         {},
         {"EMP_ENAME_IX|ENAME", "EMP_PK|DEPTNO", "EMP_PK|EMPNO"}},
        {"select owner,index_name,uniqueness from all_indexes where table_owner='TRAL' and table_name='EMP'",
         {},
         {"TRAL|EMP_PK|UNIQUE", "TRAL|EMP_ENAME_IX|NONUNIQUE"},
         Match::Unordered},
        {"SELECT * from all_indexes   where table_owner=:upor and table_name=:tabela",
         {tral, {":tabela", "DEPT"}},
         {"TRAL|PK_DEPT|NORMAL|TRAL|DEPT|TABLE|UNIQUE", "TRAL|UK_DNAME|NORMAL|TRAL|DEPT|TABLE|UNIQUE"},
         Match::Unordered},
        {"SELECT * from all_ind_columns  where index_owner=:owner and index_name=:index_name  order by "
         "column_position",
         {{":owner", "TRAL"}, {":index_name", "EMP_PK"}},
         {"TRAL|EMP_PK|TRAL|EMP|DEPTNO|1", "TRAL|EMP_PK|TRAL|EMP|EMPNO|2"}},
        {"select * from  all_INDEXES where owner=:lastnik and table_name=:tabela \n and  (index_name like "
         "'PK_%' "
         "or index_name like '%_PK')",
         {{":lastnik", "TRAL"}, {":tabela", "EMP"}},
         {"TRAL|EMP_PK|NORMAL|TRAL|EMP"}},
        {"select * from  ALL_IND_COLUMNS where index_owner=:lastnik and index_name=:konstraint\norder by "
         "column_position",
         {{":lastnik", "TRAL"}, {":konstraint", "PK_DEPT"}},
         {"TRAL|PK_DEPT|TRAL|DEPT|DEPTNO|1"}},
        {"select table_name,column_name from all_ind_columns \n  where index_owner=:upor and "
         "index_name=:idxName",
         {tral, {":idxName", "UK_DNAME"}},
         {"DEPT|DNAME"}},
        {"select table_name,index_name from all_indexes\nwhere (:oper is null or owner= :oper "
         ")and\n(:indexName "
         "is null or index_name like :indexName )and\n(:tableName is null or table_name like :TableName "
         ")\nand "
         "NOT EXISTS (select constraint_name from all_constraints\nwhere owner=all_indexes.owner and\n"
         "constraint_name=all_indexes.index_name)\norder by table_name,index_name",
         {{":oper", "TRAL"}, {":indexName", ""}, {":tableName", ""}},
         {"EMP|EMP_ENAME_IX"}},
        // Views, sequences, synonyms, users, links.
        {"select * from all_views where owner like :upor", {tral}, {"TRAL|EMP_V"}},
        {"select owner, view_name, text from all_views\nwhere owner=:upor and view_name=:objekt",
         {tral, {":objekt", "EMP_V"}},
         {"TRAL|EMP_V|select empno, ename from emp"}},
        {"select * from all_mviews where owner like :upor", {tral}, {}},
        {"select sequence_name from all_sequences\nwhere sequence_owner=:upor and \n           (:ime='ALL' "
         "or "
         "sequence_name like :ime)\norder by sequence_name",
         {tral, {":ime", "ALL"}},
         {"EMP_SEQ"}},
        {"select sequence_owner, sequence_name, min_value, increment_by, cycle_flag, order_flag, cache_size, "
         "last_number from all_sequences where sequence_owner='TRAL'",
         {},
         {"TRAL|EMP_SEQ|1|1|N|N|20|1"}},
        {"select synonym_name, table_owner, table_name, db_link from user_synonyms", {}, {"STAFF|TRAL|EMP|"}},
        {"SELECT USERNAME FROM ALL_USERS\norder by USERNAME", {}, {"SYS", "SYSTEM", "TRAL"}, Match::Contains},
        {"select * from all_users where userName=:upor", {tral}, {"TRAL"}},
        {"select count(*) from all_users where username = user and user_id = uid and user_id = "
         "userenv('SCHEMAID')",
         {},
         {"1"}},
        {"select sys_context('USERENV','SESSION_USER'), sys_context('USERENV','CURRENT_SCHEMA') from dual",
         {},
         {"TRAL|TRAL"}},
        {"select db_link,userName from ALL_db_links", {}, {}},
        {"select db_link from user_db_links", {}, {}},
        // Administrator's views.
        {"select owner,table_name from dba_tables where owner in ('TRAL','VAROZO')",
         {},
         {"TRAL|AUDIT_PARAMS", "TRAL|DEPT", "TRAL|EMP"},
         Match::Unordered,
         Who::Dba},
        {"select table_name,constraint_name,r_constraint_name from dba_constraints where owner in "
         "('TRAL','VAROZO') and status='DISABLED' and  constraint_type='R' order by table_name",
         {},
         {},
         Match::Exact,
         Who::Dba},
        {"select count(*) stevilo from dba_sys_privs\nwhere grantee= :upor  and\nprivilege='EXECUTE ANY "
         "PROCEDURE'",
         {tral},
         {"0"},
         Match::Exact,
         Who::Dba},
        {"select grantee from dba_role_privs where granted_role=:grupa",
         {{":grupa", "RESOURCE"}},
         {"TRAL"},
         Match::Contains,
         Who::Dba},
        {"select userName, osUser, terminal, program from v$session where username not in (select r.grantee "
         "from dba_role_privs r where r.granted_role=:grupa and r.grantee in (select s.grantee from "
         "dba_sys_privs s where s.privilege like '%RESTRICTED%'))",
         {{":grupa", "KVR"}},
         {"SYSTEM", "TRAL"},
         Match::Contains,
         Who::Dba},
        {"select count(*) from v$session where username is not null and osUser is NOT NULL and "
         "logon_time<to_date(:datum,'DD.MM.YYYY HH24:MI')",
         {{":datum", "01.01.2000 00:00"}},
         {"0"},
         Match::Exact,
         Who::Dba},
        {"select count(*) FROM gv$session WHERE user#=uid and status='ACTIVE'  and last_call_et=0",
         {},
         {"1"},
         Match::Exact,
         Who::Dba},
        {"select count(*) from v$sess_io where sid=sys_context('USERENV','SID') and block_gets >= 0 and "
         "consistent_gets >= 0 and physical_reads >= 0 and block_changes >= 0 and consistent_changes >= 0",
         {},
         {"1"},
         Match::Exact,
         Who::Dba},
        {"select count(*) from (select * from v$mystat where rownum = 1)", {}, {"1"}, Match::Exact, Who::Dba},
        {"select  o.name object, e.line line,e.position# position,e.text text\n from sys.obj$ o, sys.error$ "
         "e\n "
         "where o.obj#=e.obj#\n and  o.type# in (4,7,8,9,11,12)\n and o.owner#=userenv('SCHEMAID')\n and "
         "o.mtime "
         ">= to_date(:trenCas,'DD.MM.YYYY')\n order by o.name,line",
         {{":trenCas", "01.01.2000"}},
         {},
         Match::Exact,
         Who::Dba},
        {"select o.name, o.type# from sys.obj$ o, all_users u where u.username = 'TRAL' and o.owner# = "
         "u.user_id "
         "and o.type# in (4,8) order by o.name",
         {},
         {"EMP_V|4", "GET_ONE|8"},
         Match::Exact,
         Who::Dba},
        {"select file_name from dba_data_files order by file_name",
         {},
         {"C:\\ORACLE\\ORADATA\\SYSAUX01.DBF"},
         Match::Contains,
         Who::Dba},
        {"select a.tablespace_name  tablespace,\n       to_char(df.bytes,'999,999.99') velikost,\n       "
         "to_char(f.freeSpace,'999,999.99') prosto\nfrom dba_tablespaces a,\n     (select "
         "tablespace_name,sum(bytes)/(1024*1024) freeSpace  from dba_free_space   group by tablespace_name) "
         "f,\n "
         "    (select tablespace_name,sum(bytes)/(1024*1024) bytes from dba_data_files  group by "
         "tablespace_name) df\nwhere a.tablespace_name like 'USERS%' and "
         "a.tablespace_name=df.tablespace_name(+) "
         " and  f.tablespace_name=df.tablespace_name  order by prosto",
         {},
         {"USERS|     100.00|      90.00"},
         Match::Exact,
         Who::Dba},
        {"select tablespace_name from dba_tablespaces where tablespace_name like 'TRAL%'",
         {},
         {},
         Match::Exact,
         Who::Dba},
        {"select value from v$parameter where name='compatible'", {}, {"19.0.0"}, Match::Exact, Who::Dba},
        {"select name, value from v$parameter where upper(name)='JOB_QUEUE_PROCESSES'",
         {},
         {"job_queue_processes|4"},
         Match::Exact,
         Who::Dba},
        {"select value from v$parameter where name='log_archive_start'", {}, {}, Match::Exact, Who::Dba},
        {"select value from v$parameter where name='standby_archive_dest'", {}, {}, Match::Exact, Who::Dba},
        {"select * from v$version where upper(banner) like 'ORACLE%'",
         {},
         {"Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production"},
         Match::Exact,
         Who::Owner},
        {"select status from v$instance", {}, {"OPEN"}, Match::Exact, Who::Dba},
        {"select log_mode, open_mode from v$database",
         {},
         {"NOARCHIVELOG|READ WRITE"},
         Match::Exact,
         Who::Dba},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        size_t width = 1;
        for (const auto& row : c.rows)
            width = std::max<size_t>(width, std::count(row.begin(), row.end(), '|') + 1);
        std::vector<std::string> got;
        try {
            got = run(c.who == Who::Dba ? *dba : *owner, c, width);
        } catch (const emu::OraError& e) {
            ADD_FAILURE() << e.message();
            continue;
        }
        std::vector<std::string> want = c.rows;
        if (c.match == Match::Unordered) {
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
        }
        if (c.match == Match::Contains) {
            for (const auto& row : want)
                EXPECT_NE(std::find(got.begin(), got.end(), row), got.end()) << row;
        } else {
            EXPECT_EQ(got, want);
        }
    }
}

// Every dictionary view the tools or an administrator read exists for a DBA,
// and what ordinary users may read opens for them.
TEST_F(DictionarySweep, EveryViewOpens)
{
    const char* families[] = {"OBJECTS",     "TABLES",       "TAB_COLUMNS", "TAB_COMMENTS", "COL_COMMENTS",
                              "CONSTRAINTS", "CONS_COLUMNS", "INDEXES",     "IND_COLUMNS",  "VIEWS",
                              "MVIEWS",      "SEQUENCES",    "SYNONYMS",    "DB_LINKS",     "TAB_PRIVS"};
    for (const char* family : families)
        for (const char* prefix : {"ALL_", "USER_", "DBA_"}) {
            std::string sql = std::string("select * from ") + prefix + family;
            SCOPED_TRACE(sql);
            EXPECT_NO_THROW(dba->execute(sql)->next());
            if (std::string(prefix) != "DBA_") {
                EXPECT_NO_THROW(owner->execute(sql)->next());
            }
        }
    for (const char* view :
         {"ALL_USERS",       "DBA_USERS",        "USER_USERS",     "USER_SYS_PRIVS", "DBA_SYS_PRIVS",
          "USER_ROLE_PRIVS", "DBA_ROLE_PRIVS",   "DBA_ROLES",      "SESSION_ROLES",  "SESSION_PRIVS",
          "DBA_TABLESPACES", "USER_TABLESPACES", "DBA_DATA_FILES", "DBA_FREE_SPACE", "DBA_ROLLBACK_SEGS",
          "SYS.OBJ$",        "SYS.USER$",        "SYS.ERROR$",     "V$VERSION",      "V$INSTANCE",
          "V$DATABASE",      "V$PARAMETER",      "V$SESSION",      "GV$SESSION",     "V$SESS_IO",
          "V$MYSTAT",        "V$ROLLNAME",       "V$ROLLSTAT"}) {
        std::string sql = std::string("select * from ") + view;
        SCOPED_TRACE(sql);
        EXPECT_NO_THROW(dba->execute(sql)->next());
    }
}

} // namespace
} // namespace vesk::test
