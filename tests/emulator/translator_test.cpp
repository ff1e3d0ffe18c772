/*
 * Tests the Oracle-to-SQLite translator by parsing Oracle SQL and translating it against an
 * in-memory catalog. Each test then checks the generated SQLite text, or runs it on an in-memory
 * SQLite database seeded with a small EMP/DEPT data set. FakeCatalog supplies the schema the
 * Translator resolves names against. The fixture's SetUp creates SQLite tables named "OWNER.NAME"
 * with the same columns, so translated statements find them. The rows helper prepares the
 * translated SQL, binds values by name through bindIndex and flattens the result into a string,
 * while errorCode captures the OraError that translation throws.
 */
#include "emulator/ora_error.h"
#include "emulator/sql/functions.h"
#include "emulator/sql/parser.h"
#include "emulator/sql/rowid.h"
#include "emulator/sql/translator.h"

#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>

using namespace vesk::emu;

namespace {

// Builds a catalog column that is nullable unless told otherwise. Only a given default is stored,
// so LOG.ID and LOG.CODE have none. That is why the insert naming only ID lists TXT and CREATED
// but not CODE.
CatalogColumn column(const char* name, DataType type, bool nullable = true, const char* defaultText = nullptr)
{
    CatalogColumn c;
    c.name = name;
    c.type = type;
    c.nullable = nullable;
    if (defaultText)
        c.defaultText = defaultText;
    return c;
}

// NUMBER with optional precision and scale. number() is unconstrained, while number(7, 2) is SAL:
// writes to it round 10.005 to 10.01 and reject 123456.789, whose six integer digits exceed the
// five the precision leaves.
DataType number(std::optional<int> p = {}, std::optional<int> s = {})
{
    // The fields are type, length, precision and scale in that order, as varchar2 shows by filling
    // the second one.
    return DataType{OraType::Number, {}, p, s};
}

DataType varchar2(int n)
{
    return DataType{OraType::Varchar2, n, {}, {}};
}

DataType date()
{
    return DataType{OraType::Date, {}, {}, {}};
}

// The catalog of one session of user SCOTT: its own tables, a sequence, and a
// public synonym.
class FakeCatalog : public CatalogView
{
public:
    // Registers SCOTT's three tables with object ids 101 to 103, the EMP_SEQ sequence, the STAFF
    // synonym and five SYS dictionary views. Keys in objects_ are "OWNER.NAME", the same text as
    // the SQLite table names SetUp creates.
    FakeCatalog()
    {
        // Column names and types here must agree with the CREATE TABLE in SetUp, since translated
        // SQL quotes them, as in s1."SAL". EMPNO is the only non-nullable EMP column, which
        // DescribesResultColumns checks.
        add("SCOTT", "EMP", 101,
            {column("EMPNO", number(4, 0), false), column("ENAME", varchar2(10)), column("MGR", number(4, 0)),
             column("DEPTNO", number(2, 0)), column("SAL", number(7, 2)), column("HIREDATE", date())});
        add("SCOTT", "DEPT", 102, {column("DEPTNO", number(2, 0), false), column("DNAME", varchar2(14))});
        // TXT defaults to the literal 'new' and CREATED to SYSDATE; the insert tests expect these
        // texts inside ora_store_varchar2 and ora_store_date. CODE is CHAR(3), so 'x' is stored
        // and read back as 'x  ', and a compared literal 'A' becomes 'A  '.
        add("SCOTT", "LOG", 103,
            {column("ID", number()), column("TXT", varchar2(5), true, "'new'"),
             column("CREATED", date(), true, "SYSDATE"), column("CODE", DataType{OraType::Char, 3, {}, {}})});
        // The sequence gets no columns or sqliteName. It is found under the key SCOTT.EMP_SEQ,
        // both for emp_seq.nextval and for scott.emp_seq.currval.
        CatalogObject seq;
        seq.kind = ObjectKind::Sequence;
        seq.owner = "SCOTT";
        seq.name = "EMP_SEQ";
        objects_["SCOTT.EMP_SEQ"] = seq;
        // The synonym maps to an objects_ key rather than to an object. resolve reads the target
        // with at(), which throws if that key is missing.
        synonyms_["STAFF"] = "SCOTT.EMP";
        // Dictionary views the tools read, as the engine lists them.
        addView("DBA_TABLESPACES", {column("TABLESPACE_NAME", varchar2(30))});
        // These views are SYS-owned, have no rowid and resolve unqualified only through their
        // synonyms. ToolQueriesRunUnchanged fills their SQLite tables.
        addView("DBA_FREE_SPACE", {column("TABLESPACE_NAME", varchar2(30)), column("BYTES", number())});
        addView("DBA_DATA_FILES", {column("FILE_NAME", varchar2(513)),
                                   column("TABLESPACE_NAME", varchar2(30)), column("BYTES", number())});
        addView("V$DB_PIPES", {column("OWNERID", number()), column("NAME", varchar2(128)),
                               column("TYPE", varchar2(7)), column("PIPE_SIZE", number())});
        addView("ALL_USERS", {column("USERNAME", varchar2(128)), column("USER_ID", number())});
    }

    // The session schema. resolve below hard-codes the same name instead of calling this.
    std::string currentSchema() const override { return "SCOTT"; }

    // Looks up "SCHEMA.NAME" with an exact, case-sensitive match against uppercase keys, so
    // callers must pass uppercased names. For example, resolve("", "STAFF") misses "SCOTT.STAFF",
    // finds synonym STAFF pointing to "SCOTT.EMP" and returns EMP. resolve("SYS", "STAFF") returns
    // nullopt.
    std::optional<CatalogObject> resolve(const std::string& schema, const std::string& name) const override
    {
        // An empty schema means the session schema. Unqualified dictionary views therefore miss
        // here, since "SCOTT.DBA_TABLESPACES" is not a key, and reach their object through the
        // synonym branch.
        auto it = objects_.find((schema.empty() ? "SCOTT" : schema) + "." + name);
        if (it != objects_.end())
            return it->second;
        // Synonyms are consulted only for unqualified names; a schema-qualified name that misses
        // is simply not found.
        if (schema.empty())
            if (auto syn = synonyms_.find(name); syn != synonyms_.end())
                return objects_.at(syn->second);
        return std::nullopt;
    }

    // Recognizes two stored functions by their exact name parts. One is the packaged
    // TRAL.PCKLOGPARAM.GETUSER returning VARCHAR2(30). The other is GETSEQUENCE given as a single
    // part, reported with owner TRAL and an empty package. Any other path, such as TRAL.NOTHING,
    // gives nullopt, and the translator then reports ORA-00904.
    std::optional<CatalogFunction> resolveFunction(const std::vector<std::string>& parts) const override
    {
        if (parts == std::vector<std::string>{"TRAL", "PCKLOGPARAM", "GETUSER"})
            return CatalogFunction{"TRAL", "PCKLOGPARAM", "GETUSER", varchar2(30)};
        if (parts == std::vector<std::string>{"GETSEQUENCE"})
            return CatalogFunction{"TRAL", "", "GETSEQUENCE", number()};
        return std::nullopt;
    }

private:
    // Registers a table under "OWNER.NAME", which also serves as its sqliteName, the table name
    // translated SQL quotes, such as "SCOTT.EMP". Every object added here has a rowid, and a
    // repeated key replaces the earlier object.
    void add(const char* owner, const char* name, int64_t id, std::vector<CatalogColumn> columns)
    {
        CatalogObject o;
        o.kind = ObjectKind::Table;
        o.owner = owner;
        o.name = name;
        o.objectId = id;
        o.sqliteName = std::string(owner) + "." + name;
        o.columns = std::move(columns);
        o.hasRowid = true;
        objects_[o.sqliteName] = o;
    }

    // Reuses add to build a SYS-owned object with id 0, then turns it into a view without rowid.
    // It also adds a synonym of the same name, so V$DB_PIPES resolves to "SYS.V$DB_PIPES".
    void addView(const char* name, std::vector<CatalogColumn> columns)
    {
        add("SYS", name, 0, std::move(columns));
        // This must follow add; otherwise operator[] would default-construct an empty object under
        // this key.
        CatalogObject& view = objects_[std::string("SYS.") + name];
        view.kind = ObjectKind::View;
        view.hasRowid = false;
        synonyms_[name] = view.sqliteName;
    }

    // Objects keyed by "OWNER.NAME"; tables, views and the sequence share this one map.
    std::map<std::string, CatalogObject> objects_;
    // Unqualified synonym name mapped to the objects_ key it stands for.
    std::map<std::string, std::string> synonyms_;
};

// gtest builds this fixture anew for each test. Every test therefore gets a fresh in-memory
// database, and rows removed by one test's DELETE or UPDATE do not affect another.
class TranslatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The Oracle and rowid SQL functions are registered on this connection before any
        // statement is prepared, because translated SQL calls ora_* functions. Without them,
        // prepare fails with an unknown function.
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        registerOracleFunctions(db_, nullptr);
        registerRowidFunctions(db_);
        // Dates are stored as 'YYYY-MM-DD HH:MM:SS' text, the same form the date results in these
        // tests take, such as '1981-11-18 00:00:00'.
        exec("CREATE TABLE \"SCOTT.EMP\" (EMPNO INTEGER, ENAME TEXT, MGR INTEGER, DEPTNO INTEGER, SAL "
             "NUMERIC, "
             "HIREDATE TEXT)");
        exec("CREATE TABLE \"SCOTT.DEPT\" (DEPTNO INTEGER, DNAME TEXT)");
        exec("CREATE TABLE \"SCOTT.LOG\" (ID NUMERIC, TXT TEXT, CREATED TEXT, CODE TEXT)");
        // Seven employees in empno order. KING is the root with MGR NULL; BLAKE, CLARK and JONES
        // report to KING; ALLEN and WARD report to BLAKE; SCOTT reports to JONES. SCOTT has NULL
        // DEPTNO, SAL and HIREDATE, which drives the NULL-ordering, outer-join and NOT IN cases.
        // ROWNUM results rely on this insertion order being the physical order.
        exec("INSERT INTO \"SCOTT.EMP\" VALUES (1,'KING',NULL,10,5000,'1981-11-17 00:00:00'),"
             "(2,'BLAKE',1,30,2850,'1981-05-01 00:00:00'),(3,'CLARK',1,10,2450,'1981-06-09 00:00:00'),"
             "(4,'ALLEN',2,30,1600,'1981-02-20 00:00:00'),(5,'WARD',2,30,1250,'1981-02-22 00:00:00'),"
             "(6,'JONES',1,20,2975,'1981-04-02 00:00:00'),(7,'SCOTT',6,NULL,NULL,NULL)");
        // Department 40 has no employees, so it is the row that outer joins, MINUS and NOT IN
        // without NULL bring out.
        exec("INSERT INTO \"SCOTT.DEPT\" VALUES "
             "(10,'ACCOUNTING'),(20,'RESEARCH'),(30,'SALES'),(40,'OPERATIONS')");
        // The SYS dictionary views are plain empty tables at this point.
        exec("CREATE TABLE \"SYS.DBA_TABLESPACES\" (TABLESPACE_NAME TEXT)");
        exec("CREATE TABLE \"SYS.DBA_FREE_SPACE\" (TABLESPACE_NAME TEXT, BYTES NUMERIC)");
        exec("CREATE TABLE \"SYS.DBA_DATA_FILES\" (FILE_NAME TEXT, TABLESPACE_NAME TEXT, BYTES NUMERIC)");
        exec("CREATE TABLE \"SYS.V$DB_PIPES\" (OWNERID NUMERIC, NAME TEXT, TYPE TEXT, PIPE_SIZE NUMERIC)");
        exec("CREATE TABLE \"SYS.ALL_USERS\" (USERNAME TEXT, USER_ID NUMERIC)");
    }

    void TearDown() override { sqlite3_close(db_); }

    // Runs raw SQLite SQL, not Oracle SQL. A failure stops the current test with SQLite's error
    // text.
    void exec(const std::string& sql)
    {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
    }

    // A fresh Translator over the shared catalog is used for each call. Both parsing and
    // translation may throw OraError, which the tests catch to print the Oracle message.
    TranslatedStatement translate(const std::string& oracleSql)
    {
        StatementPtr s = parseStatement(oracleSql);
        return Translator(catalog_).translate(*s);
    }

    // Runs an Oracle statement; rows as "a|b;c|d" with NULL for NULL.
    std::string rows(const std::string& oracleSql, const std::map<std::string, std::string>& binds = {})
    {
        // Translation errors still propagate as OraError. Only SQLite prepare and step failures
        // become text, so a case can expect a runtime error such as "step failed: ORA-01427: ...".
        TranslatedStatement t = translate(oracleSql);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, t.sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return std::string("prepare failed: ") + sqlite3_errmsg(db_) + " in " + t.sql;
        // bindIndex returns 0 for a name the statement does not use, so extra map entries such as
        // A and B in queries without them are skipped. Every value is bound as text, and the
        // translated SQL converts it where needed through ora_to_number or ora_as_date.
        for (const auto& [name, value] : binds)
            if (int index = t.bindIndex(name))
                sqlite3_bind_text(stmt, index, value.c_str(), -1, SQLITE_TRANSIENT);
        std::string out;
        int rc;
        // A successful INSERT, UPDATE or DELETE produces no row, so rows() returns an empty string
        // for it.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!out.empty())
                out += ';';
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i)
                    out += '|';
                const unsigned char* text = sqlite3_column_text(stmt, i);
                // SQLite gives a null pointer for a NULL column, which prints as NULL. That output
                // cannot be told apart from the text 'NULL'.
                out += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
        }
        // Any rows gathered before a failing step are discarded in favour of the error text.
        if (rc != SQLITE_DONE)
            out = std::string("step failed: ") + sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        return out;
    }

    // Returns 0 when translation succeeds, else the ORA code of the thrown OraError, optionally
    // with its message and 1-based column. In "select * from nothere" the column is 15, where
    // nothere starts. Only translation is tried, so runtime errors such as ORA-01427 never show up
    // here.
    int errorCode(const std::string& oracleSql, std::string* message = nullptr, int* column = nullptr)
    {
        try {
            translate(oracleSql);
        } catch (const OraError& e) {
            if (message)
                *message = e.message();
            if (column)
                *column = e.column();
            return e.code();
        }
        return 0;
    }

    // Shared by every translate call in a test. It offers no way to change it after construction.
    FakeCatalog catalog_;
    sqlite3* db_ = nullptr;
};

// One run case: the Oracle SQL, the expected rows in the rows() format, and a label printed on
// failure.
struct QueryCase
{
    const char* sql;
    const char* rows;
    const char* shows;
};

} // namespace

// Each case is translated and run on SQLite, and the flattened rows are compared. A translation
// error fails only that case, printing its Oracle message, and the loop goes on.
TEST_F(TranslatorTest, QueriesReturnWhatOracleReturns)
{
    // ROWNUM counts accepted rows in physical order. For "rownum = 1 or deptno = 30", KING is
    // accepted as row 1, then BLAKE, ALLEN and WARD by department. "rownum > 1" alone never holds,
    // because each candidate still sees 1. The department 10 variance is sample-based: salaries
    // 5000 and 2450 differ from their mean 3725 by 1275, so 2 × 1275² / 1 = 3251250, whose square
    // root is 1803.12.
    const QueryCase cases[] = {
        {"select ename from emp order by sal", "WARD;ALLEN;CLARK;BLAKE;JONES;KING;SCOTT",
         "NULLs last ascending"},
        {"select ename from emp order by sal desc", "SCOTT;KING;JONES;BLAKE;CLARK;ALLEN;WARD",
         "NULLs first descending"},
        {"select ename from emp order by sal desc nulls last", "KING;JONES;BLAKE;CLARK;ALLEN;WARD;SCOTT",
         "explicit NULLS LAST"},
        {"select e.ename, d.dname from emp e, dept d where e.deptno = d.deptno(+) and e.empno > 5 order by 1",
         "JONES|RESEARCH;SCOTT|NULL", "(+) outer join keeps the row without a department"},
        {"select d.dname, count(e.empno) from dept d, emp e where d.deptno = e.deptno(+) group by d.dname "
         "order by 1",
         "ACCOUNTING|2;OPERATIONS|0;RESEARCH|1;SALES|3", "(+) with grouping"},
        {"select d.dname from emp e, dept d where e.deptno(+) = d.deptno and e.ename(+) = 'KING' order by 1",
         "ACCOUNTING;OPERATIONS;RESEARCH;SALES", "(+) against a constant goes into the join condition"},
        {"select d.dname from dept d left join emp e on e.deptno = d.deptno where e.empno is null",
         "OPERATIONS", "ANSI left join"},
        {"select dname from dept join emp using (deptno) where ename = 'JONES'", "RESEARCH", "USING"},
        {"select dname from dept where deptno not in (select deptno from emp)", "",
         "NOT IN over a set with NULL returns no row"},
        {"select dname from dept where deptno not in (select deptno from emp where deptno is not null)",
         "OPERATIONS", "NOT IN without NULL"},
        {"select ename from emp where deptno not in (10, null)", "", "NOT IN list with NULL"},
        {"select ename from emp where rownum <= 3", "KING;BLAKE;CLARK", "ROWNUM in physical order"},
        {"select ename from emp where rownum < 4 order by ename", "BLAKE;CLARK;KING",
         "ROWNUM filters before ORDER BY"},
        {"select rownum, ename from emp where deptno = 30", "1|BLAKE;2|ALLEN;3|WARD", "ROWNUM as a column"},
        {"select * from (select ename from emp order by sal desc nulls last) where rownum <= 2", "KING;JONES",
         "top-N through an ordered inline view"},
        {"select ename from emp where rownum = 1", "KING", "ROWNUM = 1"},
        {"select ename from emp where rownum > 1", "", "ROWNUM > 1 never holds"},
        {"select count(*) from emp where rownum <= 2", "2", "ROWNUM before aggregation"},
        {"select level, ename from emp start with mgr is null connect by prior empno = mgr",
         "1|KING;2|BLAKE;3|ALLEN;3|WARD;2|CLARK;2|JONES;3|SCOTT", "CONNECT BY in depth-first order"},
        {"select ename from emp where level = 2 start with empno = 1 connect by mgr = prior empno order by "
         "ename",
         "BLAKE;CLARK;JONES", "LEVEL in WHERE, PRIOR on the right"},
        {"select deptno from dept minus select deptno from emp order by 1", "40", "MINUS"},
        {"select 1 from dual union select 1 from dual", "1", "UNION removes duplicates"},
        {"select deptno from dept where deptno < 20 union all select deptno from emp where empno = 1",
         "10;10", "UNION ALL keeps them"},
        {"select deptno from dept intersect select deptno from emp order by deptno desc", "30;20;10",
         "INTERSECT, ORDER BY a column name"},
        {"select case when sal > 2500 then 'HIGH' else 'LOW' end from emp where empno in (1, 4) order by "
         "empno",
         "HIGH;LOW", "CASE"},
        {"select ename, (select dname from dept d where d.deptno = e.deptno) from emp e where empno = 2",
         "BLAKE|SALES", "correlated scalar subquery"},
        {"select dname from dept d where exists (select 1 from emp e where e.deptno = d.deptno) order by 1",
         "ACCOUNTING;RESEARCH;SALES", "EXISTS"},
        {"select deptno, count(*) from emp group by deptno having count(*) > 1 order by deptno", "10|2;30|3",
         "GROUP BY and HAVING"},
        {"select ename n from emp where deptno = 10 order by n desc", "KING;CLARK", "ORDER BY an alias"},
        {"select distinct deptno from emp where deptno is not null order by 1", "10;20;30", "DISTINCT"},
        {"with d as (select deptno from dept where deptno > 20) select count(*) from d", "2", "WITH"},
        {"select x.n from (select ename n, sal from emp) x where x.sal = 5000", "KING",
         "inline view with alias"},
        {"select ename from staff where empno = 3", "CLARK", "public synonym"},
        {"select emp.ename from scott.emp where scott.emp.empno = 4", "ALLEN", "schema-qualified column"},
        {"select ename from emp where sal between 2000 and 2900 order by 1", "BLAKE;CLARK", "BETWEEN"},
        {"select ename from emp where sal > all (select sal from emp where deptno = 30) order by 1",
         "JONES;KING", "> ALL"},
        {"select dummy from dual", "X", "DUAL"},
        {"select d.dname, e.ename from dept d, emp e where d.deptno = e.deptno and d.deptno = 10 order by "
         "e.empno",
         "ACCOUNTING|KING;ACCOUNTING|CLARK", "comma join"},
        {"select row_number() over (order by sal desc) r, ename from emp where deptno = 30",
         "1|BLAKE;2|ALLEN;3|WARD", "ROW_NUMBER with Oracle null order"},
        {"select ename from emp where rownum = 1 or deptno = 30", "KING;BLAKE;ALLEN;WARD",
         "ROWNUM in OR: numbered as rows are accepted"},
        {"select ename from emp where deptno = 30 or rownum = 2", "BLAKE;CLARK;ALLEN;WARD",
         "ROWNUM = 2 holds once a first row was accepted"},
        {"select ename from emp where rownum > 1 or ename = 'WARD'", "WARD;JONES;SCOTT",
         "ROWNUM > 1 holds after an accepted row"},
        {"select ename from emp where not (rownum > 2)", "KING;BLAKE", "ROWNUM under NOT"},
        {"select ename from emp where rownum between 1 and 2", "KING;BLAKE", "ROWNUM BETWEEN"},
        {"select ename from emp where rownum in (1, 2)", "KING;BLAKE", "ROWNUM IN a list"},
        {"select ename from emp where rownum <= mgr order by ename", "ALLEN;BLAKE;SCOTT",
         "ROWNUM against a column, numbered before the sort"},
        {"select rownum, ename from emp where deptno = 30 order by ename", "2|ALLEN;1|BLAKE;3|WARD",
         "ROWNUM as a column is numbered before ORDER BY"},
        {"select rownum r, ename from emp where deptno = 30 or rownum = 1 order by 2",
         "3|ALLEN;2|BLAKE;1|KING;4|WARD", "ROWNUM as a column of a ROWNUM filter"},
        {"select * from (select rownum r, ename from emp order by sal desc nulls last) where rownum <= 2",
         "1|KING;6|JONES", "ROWNUM column of an ordered inline view"},
        {"select count(*) from (select ename from emp where rownum < 6 or ename = 'SCOTT')", "6",
         "ROWNUM filter in an inline view"},
        {"select ename, prior ename from emp where level = 3 start with mgr is null connect by prior empno "
         "= mgr",
         "ALLEN|BLAKE;WARD|BLAKE;SCOTT|JONES", "PRIOR in the select list"},
        {"select sys_connect_by_path(ename, '/') from emp where empno in (1, 4, 7) start with mgr is null "
         "connect by prior empno = mgr",
         "/KING;/KING/BLAKE/ALLEN;/KING/JONES/SCOTT", "SYS_CONNECT_BY_PATH"},
        {"select ename, connect_by_root ename root from emp where level = 2 start with empno in (2, 6) "
         "connect by prior empno = mgr order by 1",
         "ALLEN|BLAKE;SCOTT|JONES;WARD|BLAKE", "CONNECT_BY_ROOT"},
        {"select ename, connect_by_isleaf from emp start with mgr is null connect by prior empno = mgr",
         "KING|0;BLAKE|0;ALLEN|1;WARD|1;CLARK|1;JONES|0;SCOTT|1", "CONNECT_BY_ISLEAF"},
        {"select deptno, stddev(sal), variance(sal) from emp where deptno in (10, 20) group by deptno order "
         "by 1",
         "10|1803.1222920257|3251250;20|0|0", "STDDEV and VARIANCE are 0 for one row"},
        {"select var_samp(sal), var_pop(sal), stddev_pop(sal) from emp where deptno = 20", "NULL|0|0",
         "VAR_SAMP of one row is NULL"},
        {"select count(distinct deptno), count(distinct hiredate), count(distinct ename) from emp", "3|6|7",
         "COUNT(DISTINCT) over numbers, dates and text"},
        {"select deptno, count(*) from emp where deptno is not null group by rollup(deptno) order by 1",
         "10|2;20|1;30|3;NULL|6", "ROLLUP adds the grand total"},
        {"select deptno, mgr, count(*), grouping(mgr) from emp where deptno in (10, 20) group by "
         "rollup(deptno, "
         "mgr) order by 1, 2",
         "10|1|1|0;10|NULL|1|0;10|NULL|2|1;20|1|1|0;20|NULL|1|1;NULL|NULL|3|1", "ROLLUP of two columns"},
        {"select deptno, count(*) from emp where deptno > 10 group by cube(deptno) order by 1",
         "20|1;30|3;NULL|4", "CUBE"},
        {"select deptno from emp where deptno is not null group by rollup(deptno) order by deptno",
         "10;20;30;NULL", "ROLLUP without aggregates"},
    };
    for (const auto& c : cases) {
        try {
            // On a mismatch, the translated SQLite text is printed after the label to show what
            // actually ran.
            EXPECT_EQ(rows(c.sql), c.rows) << c.shows << ": " << c.sql << "\n" << translate(c.sql).sql;
        } catch (const OraError& e) {
            ADD_FAILURE() << c.shows << ": " << c.sql << ": " << e.message();
        }
    }
}

// A ROWID comes back as 18 characters of text and must round-trip. Bound by either spelling of the
// bind name, it finds the same row, and selecting it again gives identical text.
TEST_F(TranslatorTest, RowidIsStableTextThatFindsTheRow)
{
    const std::string rid = rows("select rowid from emp where empno = 4");
    ASSERT_EQ(rid.size(), 18u) << rid;
    // RID and rid both reach the :rid placeholder, since bindIndex ignores case.
    EXPECT_EQ(rows("select ename from emp where rowid = :rid", {{"RID", rid}}), "ALLEN");
    EXPECT_EQ(rows("select e.ename from emp e where e.rowid = :rid", {{"rid", rid}}), "ALLEN");
    EXPECT_EQ(rows("select rowid from emp where empno = 4"), rid);
    // A ROWID of another table names no row here.
    const std::string deptRid = rows("select rowid from dept where deptno = 10");
    // A well-formed ROWID taken from DEPT names no EMP row, so the query returns nothing. Text
    // that is not a ROWID fails at run time with ORA-01410.
    EXPECT_EQ(rows("select ename from emp where rowid = :rid", {{"RID", deptRid}}), "");
    EXPECT_EQ(rows("select ename from emp where rowid = :rid", {{"RID", "nonsense"}}),
              "step failed: ORA-01410: invalid ROWID");
    int64_t object = 0;
    int64_t row = 0;
    // The encode/decode pair keeps the object number and a negative row number intact, as -5
    // shows.
    ASSERT_TRUE(decodeRowid(encodeRowid(101, -5), object, row));
    EXPECT_EQ(object, 101);
    EXPECT_EQ(row, -5);
}

// Unquoted expression names come out uppercased with spaces removed: sal * 2 becomes SAL*2 and
// 'abc' becomes 'ABC'. A quoted alias keeps its case. Types come from the catalog or the
// expression: a date plus a number stays DATE and a text literal is CHAR.
TEST_F(TranslatorTest, DescribesResultColumns)
{
    const TranslatedStatement t =
        translate("select empno, ename \"Name\", sal * 2, count(*) over () c, hiredate + 1, 'abc' from emp");
    ASSERT_EQ(t.columns.size(), 6u);
    EXPECT_EQ(t.columns[0].name, "EMPNO");
    EXPECT_EQ(t.columns[0].type.precision, 4);
    EXPECT_FALSE(t.columns[0].nullable);
    EXPECT_EQ(t.columns[1].name, "Name");
    EXPECT_EQ(t.columns[1].type.type, OraType::Varchar2);
    EXPECT_EQ(t.columns[1].type.length, 10);
    EXPECT_EQ(t.columns[2].name, "SAL*2");
    EXPECT_EQ(t.columns[2].type.type, OraType::Number);
    EXPECT_EQ(t.columns[3].name, "C");
    EXPECT_EQ(t.columns[4].type.type, OraType::Date);
    EXPECT_EQ(t.columns[5].name, "'ABC'");
    EXPECT_EQ(t.columns[5].type.type, OraType::Char);
}

// :upor, :UPOR and :Upor fold into one parameter UPOR numbered ?1, and DEPT gets ?2, so no ?3
// appears. bindIndex accepts the name with or without the colon and in any case, and returns 0 for
// an unknown name.
TEST_F(TranslatorTest, BindsShareOneParameterPerName)
{
    const TranslatedStatement t = translate(
        "select ename from emp where (:upor is null or ename = :UPOR) and deptno = :dept and :Upor = 'x'");
    ASSERT_EQ(t.binds.size(), 2u);
    EXPECT_EQ(t.binds[0].name, "UPOR");
    EXPECT_EQ(t.bindIndex(":upor"), 1);
    EXPECT_EQ(t.bindIndex("DEPT"), 2);
    EXPECT_EQ(t.bindIndex("nope"), 0);
    EXPECT_EQ(t.sql.find("?3"), std::string::npos);
}

// Checks only that the generated SQL contains a fragment naming the ora_* function each Oracle
// operator maps to. The first table in FROM gets alias s1.
TEST_F(TranslatorTest, OracleOperatorsBecomeOracleFunctions)
{
    struct TextCase
    {
        const char* sql;
        const char* contains;
        const char* shows;
    };
    // Comparisons with a DATE or NUMBER column convert the other side through ora_as_date or
    // ora_to_number, and DECODE becomes a CASE so only the chosen branch is evaluated. ROWNUM <=
    // :n becomes a LIMIT clamped with max(..., 0), because a negative SQLite LIMIT would mean no
    // limit at all.
    const TextCase cases[] = {
        {"select ename || sal || hiredate from emp", "ora_concat(s1.\"ENAME\", s1.\"SAL\", ora_to_char_date(",
         "|| with a date prints it through NLS"},
        {"select hiredate + 1 from emp", "ora_date_add(s1.\"HIREDATE\", 1)", "date + number"},
        {"select sysdate - hiredate from emp", "ora_date_diff(ora_sysdate(), s1.\"HIREDATE\")",
         "date - date"},
        {"select hiredate - 1/24 from emp", "ora_date_sub(s1.\"HIREDATE\", ora_div(1, 24))",
         "date - fraction"},
        {"select ename from emp where hiredate >= :d", "s1.\"HIREDATE\" >= ora_as_date(?1)",
         "a bind against a DATE converts through NLS"},
        {"select ename from emp where hiredate > '1.1.1981'", "ora_as_date('1.1.1981')",
         "text against a DATE"},
        {"select ename from emp where sal >= :cas", "s1.\"SAL\" >= ora_to_number(?1)",
         "a bind against a number converts to a number"},
        {"select ename from emp where ename like 'K%'", "ora_like(s1.\"ENAME\", 'K%')",
         "LIKE is case-sensitive"},
        {"select ename from emp where ename not like 'K!%' escape '!'",
         "NOT ora_like(s1.\"ENAME\", 'K!%', '!')", "NOT LIKE with ESCAPE"},
        {"select sal / 0 from emp", "ora_div(s1.\"SAL\", 0)", "real division"},
        {"select decode(deptno, 10, 'A', null, 'N', 'X') from emp",
         "CASE WHEN ora_decode_eq(s1.\"DEPTNO\", 10) THEN 'A' WHEN ora_decode_eq(s1.\"DEPTNO\", NULL) THEN "
         "'N' "
         "ELSE 'X' END",
         "DECODE evaluates only the chosen branch"},
        {"select nvl(hiredate, '1.1.2000') from emp", "coalesce(s1.\"HIREDATE\", ora_as_date('1.1.2000'))",
         "NVL converts to the first argument's type"},
        {"select to_char(sal, '999,999.99'), to_char(hiredate, 'DD.MM.YYYY') from emp",
         "ora_to_char_date(s1.\"HIREDATE\", 'DD.MM.YYYY')", "TO_CHAR by type"},
        {"select trunc(sysdate), trunc(sal) from emp",
         "ora_trunc_date(ora_sysdate()) AS \"TRUNC(SYSDATE)\", ora_trunc_number(s1.\"SAL\")",
         "TRUNC by type"},
        {"select user, uid, userenv('SCHEMAID'), sys_context('USERENV','SID') from dual",
         "ora_user() AS \"USER\", ora_uid() AS \"UID\", ora_userenv('SCHEMAID')", "session values"},
        {"select emp_seq.nextval, scott.emp_seq.currval from dual",
         "ora_nextval('SCOTT', 'EMP_SEQ') AS \"NEXTVAL\", ora_currval('SCOTT', 'EMP_SEQ')", "sequences"},
        {"select substr(ename, 2), instr(ename, 'A', 1, 2), length(hiredate) from emp",
         "ora_instr(s1.\"ENAME\", 'A', 1, 2) AS \"INSTR(ENAME,'A',1,2)\", ora_length(ora_to_char_date(",
         "text functions"},
        {"select ename from emp where rownum <= :n",
         "LIMIT max(CAST(ora_floor(ora_to_number(?1)) AS INTEGER), 0)", "ROWNUM bound by a bind"},
        {"select * from log where code = 'A'", "s1.\"CODE\" = 'A  '",
         "CHAR against a literal is blank-padded"},
    };
    for (const auto& c : cases) {
        try {
            const std::string sql = translate(c.sql).sql;
            EXPECT_NE(sql.find(c.contains), std::string::npos) << c.shows << ":\n" << sql;
        } catch (const OraError& e) {
            ADD_FAILURE() << c.shows << ": " << c.sql << ": " << e.message();
        }
    }
}

// Compares whole generated statements for writes. Every written value is wrapped in an ora_store_*
// function that carries the column's limits, so length, precision and date checks happen in SQLite
// when the row is stored.
TEST_F(TranslatorTest, WrittenValuesAreCoercedToTheColumnType)
{
    const TranslatedStatement ins = translate("insert into log values (1.5, :t, '1.1.2000', 'A')");
    // ID is an unconstrained NUMBER, hence NULL precision and scale. VARCHAR2 and CHAR values get
    // their length plus the quoted column name that ORA-12899 prints.
    EXPECT_EQ(ins.sql,
              "INSERT INTO \"SCOTT.LOG\" (\"ID\", \"TXT\", \"CREATED\", \"CODE\") VALUES "
              "(ora_store_number(1.5, NULL, NULL), ora_store_varchar2(?1, 5, '\"SCOTT\".\"LOG\".\"TXT\"'), "
              "ora_store_date('1.1.2000'), ora_store_char('A', 3, '\"SCOTT\".\"LOG\".\"CODE\"'))");
    ASSERT_TRUE(ins.target);
    EXPECT_EQ(ins.target->name, "LOG");

    // Omitted columns are filled from their catalog default text. CODE has no default and stays
    // out of the column list.
    const TranslatedStatement withDefaults = translate("insert into log (id) values (1)");
    EXPECT_EQ(withDefaults.sql, "INSERT INTO \"SCOTT.LOG\" (\"ID\", \"TXT\", \"CREATED\") VALUES "
                                "(ora_store_number(1, NULL, NULL), ora_store_varchar2('new', 5, "
                                "'\"SCOTT\".\"LOG\".\"TXT\"'), ora_store_date(ora_sysdate()))");

    // Rows inserted from a query are wrapped per selected column, just like VALUES.
    const TranslatedStatement select =
        translate("insert into dept select empno, ename from emp where empno = 1");
    EXPECT_NE(select.sql.find("SELECT ora_store_number("), std::string::npos) << select.sql;

    // SET targets are unqualified while the condition uses alias s1, and assigning NULL is not
    // wrapped. The WHERE is parenthesised and ANDed with ora_cancel_point().
    const TranslatedStatement upd =
        translate("update emp e set sal = sal * 1.1, ename = null where e.empno = :id");
    EXPECT_EQ(upd.sql,
              "UPDATE \"SCOTT.EMP\" AS s1 SET \"SAL\" = ora_store_number(ora_mul(s1.\"SAL\", 1.1), 7, "
              "2), \"ENAME\" = NULL WHERE ((s1.\"EMPNO\" = ora_to_number(?1))) AND ora_cancel_point()");

    // ROWNUM < 3 allows rows 1 and 2. The rows to delete are therefore picked by a rowid subquery
    // over a second alias s2 with LIMIT max(2, 0).
    const TranslatedStatement del = translate("delete emp where rownum < 3");
    EXPECT_EQ(del.sql,
              "DELETE FROM \"SCOTT.EMP\" AS s1 WHERE s1.rowid IN (SELECT s2.rowid FROM \"SCOTT.EMP\" AS "
              "s2 LIMIT max(2, 0)) AND ora_cancel_point()");
    const TranslatedStatement delFrom = translate("delete from emp x where x.empno = 1");
    EXPECT_EQ(delFrom.sql,
              "DELETE FROM \"SCOTT.EMP\" AS s1 WHERE ((s1.\"EMPNO\" = 1)) AND ora_cancel_point()");
}

TEST_F(TranslatorTest, DeleteAndUpdateRun)
{
    // Plain statements that need no Oracle function run as they are.
    exec(translate("delete emp where rownum < 3").sql);
    // The first two physical rows, KING and BLAKE, are gone, leaving five.
    EXPECT_EQ(rows("select count(*) from emp"), "5");
    // Department 30 then loses ALLEN and WARD.
    exec(translate("delete from emp where deptno = 30").sql);
    EXPECT_EQ(rows("select ename from emp order by empno"), "CLARK;JONES;SCOTT");
    // ROWNUM in a condition that is no plain bound numbers the rows it accepts.
    exec(translate("update emp set ename = lower(ename) where rownum = 1 or deptno = 20").sql);
    // CLARK is accepted as row 1, JONES by department 20, and SCOTT by neither.
    EXPECT_EQ(rows("select ename from emp order by empno"), "clark;jones;SCOTT");
    // clark and jones each see a candidate ROWNUM of 1, so "rownum > 1" rejects them. SCOTT is
    // accepted by name only.
    exec(translate("delete from emp where ename = 'SCOTT' or rownum > 1").sql);
    EXPECT_EQ(rows("select ename from emp order by empno"), "clark;jones");
    // ROWNUM in SET numbers the rows updated.
    exec(translate("update emp set mgr = rownum * 10 where empno > 0").sql);
    // The two remaining rows are numbered 1 and 2 in physical order, giving mgr 10 and 20.
    EXPECT_EQ(rows("select mgr from emp order by empno"), "10;20");
}

// Each error carries the ORA code, the full message and the 1-based column of the offending token.
// For "select enam from emp" that column is 8, where enam starts.
TEST_F(TranslatorTest, ErrorsNameTheProblem)
{
    struct ErrorCase
    {
        const char* sql;
        int code;
        const char* message;
        int column;
    };
    // For "values (1, 'A', 3)" the column 34 points at the extra value 3. Too few values reports
    // column 1, the start of the statement.
    const ErrorCase cases[] = {
        {"select * from nothere", 942, "ORA-00942: table or view does not exist", 15},
        {"select enam from emp", 904, "ORA-00904: \"ENAM\": invalid identifier", 8},
        {"select e.nope from emp e", 904, "ORA-00904: \"E\".\"NOPE\": invalid identifier", 8},
        {"select deptno from emp, dept", 918, "ORA-00918: column ambiguously defined", 8},
        {"select deptno, count(*) from emp", 937, "ORA-00937: not a single-group group function", 8},
        {"select ename, count(*) from emp group by deptno", 979, "ORA-00979: not a GROUP BY expression", 8},
        {"select ename from emp where count(*) > 1", 934, "ORA-00934: group function is not allowed here",
         29},
        {"insert into dept values (1, 'A', 3)", 913, "ORA-00913: too many values", 34},
        {"insert into dept values (1)", 947, "ORA-00947: not enough values", 1},
        {"insert into dept (deptno, deptno) values (1, 2)", 957, "ORA-00957: duplicate column name", 27},
        {"select 1, 2 from dual union select 1 from dual", 1789,
         "ORA-01789: query block has incorrect number of result columns", 29},
        {"select nosuchfn(1) from dual", 904, "ORA-00904: \"NOSUCHFN\": invalid identifier", 8},
        {"select substr('a') from dual", 909, "ORA-00909: invalid number of arguments", 8},
        {"select level from dual", 1788, "ORA-01788: CONNECT BY clause required in this query block", 8},
        {"select nosuch.nextval from dual", 2289, "ORA-02289: sequence does not exist", 8},
        {"select * from emp@remote", 2019, "ORA-02019: connection description for remote database not found",
         15},
    };
    for (const auto& c : cases) {
        std::string message;
        int column = 0;
        EXPECT_EQ(errorCode(c.sql, &message, &column), c.code) << c.sql << ": " << message;
        EXPECT_EQ(message, c.message) << c.sql;
        EXPECT_EQ(column, c.column) << c.sql;
    }
}

// A CHECK condition is translated against a single table without alias, so columns come out bare
// as "SAL" rather than s1."SAL". The table must resolve, because its optional is dereferenced
// directly.
TEST_F(TranslatorTest, CheckConditionsReadTheTableColumns)
{
    const ExprPtr check = parseExpression("sal > 0 and ename = upper(ename)");
    const std::string sql = Translator(catalog_).translateCondition(*check, *catalog_.resolve("", "EMP"));
    EXPECT_EQ(sql, "((\"SAL\" > 0) AND (\"ENAME\" = ora_upper(\"ENAME\")))");
}

TEST_F(TranslatorTest, OracleSemanticsHoldWhenRun)
{
    // These cases verify Oracle behaviour by running the translations. For "date - date", KING's
    // 1981-11-17 minus CLARK's 1981-06-09 is 21 + 31 + 31 + 30 + 31 + 17 = 161 days. A hiredate of
    // '01-JAN-00' reads as year 2000.
    const QueryCase cases[] = {
        {"select decode(deptno, 10, 'A', null, 'N', 'X') from emp where empno in (1, 2, 7) order by empno",
         "A;X;N", "DECODE matches NULL with NULL"},
        {"select ename || null || '-' || mgr from emp where empno in (1, 2) order by empno", "KING-;BLAKE-1",
         "|| skips NULL"},
        {"select ename from emp where ename like 'k%'", "", "LIKE is case-sensitive"},
        {"select ename from emp where ename like 'K_NG'", "KING", "LIKE with _"},
        {"select hiredate + 1 from emp where empno = 1", "1981-11-18 00:00:00", "date + 1"},
        {"select hiredate - 0.5 from emp where empno = 1", "1981-11-16 12:00:00", "date - half a day"},
        {"select h.hiredate - k.hiredate from emp h, emp k where h.empno = 1 and k.empno = 3", "161",
         "date - date in days"},
        {"select ename from emp where hiredate = '17-NOV-81'", "KING", "text against a DATE through NLS"},
        {"select ename from emp where hiredate between :a and :b order by 1", "ALLEN;WARD",
         "binds against a DATE through NLS"},
        {"select 1/4 from dual", "0.25", "real division"},
        {"select ename from emp where sal = :s", "CLARK", "text bind against a number"},
        {"select nvl(to_char(sal), 'none') from emp where empno = 7", "none", "NVL"},
        {"select count(*) from emp where '' is null", "7", "'' is NULL"},
        {"select ename from emp where empno = (select max(empno) from emp)", "SCOTT", "scalar subquery"},
        {"select nvl(hiredate, '01-JAN-00') from emp where empno = 7", "2000-01-01 00:00:00",
         "NVL converts to DATE"},
    };
    // Dates are bound as NLS text like '20-FEB-81' and converted by ora_as_date, so the BETWEEN
    // finds ALLEN and WARD. S = '2450' matches CLARK's salary after ora_to_number.
    const std::map<std::string, std::string> binds = {{"A", "20-FEB-81"}, {"B", "22-FEB-81"}, {"S", "2450"}};
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(rows(c.sql, binds), c.rows) << c.shows << ": " << c.sql << "\n" << translate(c.sql).sql;
        } catch (const OraError& e) {
            ADD_FAILURE() << c.shows << ": " << c.sql << ": " << e.message();
        }
    }
}

// Writes run through rows(), so store errors raised in SQLite come back as "step failed:" text.
TEST_F(TranslatorTest, WritesEnforceColumnTypes)
{
    EXPECT_EQ(rows("insert into log (id, txt, code) values (1.234, 'abc', 'x')"), "");
    // 'x' is padded to CHAR(3), and CREATED received its SYSDATE default.
    EXPECT_EQ(rows("select id, txt, code, created is not null from log"), "1.234|abc|x  |1");
    // 'toolong' has 7 characters, more than VARCHAR2(5) allows.
    EXPECT_EQ(rows("insert into log (txt) values ('toolong')"),
              "step failed: ORA-12899: value too large for column \"SCOTT\".\"LOG\".\"TXT\" (actual: 7, "
              "maximum: 5)");
    EXPECT_EQ(rows("insert into emp (empno, sal) values (99, 123456.789)"),
              "step failed: ORA-01438: value larger than specified precision allowed for this column");
    // 10.005 is rounded to scale 2, giving 10.01, and '01-JAN-99' is stored as 1999-01-01.
    EXPECT_EQ(rows("insert into emp (empno, sal, hiredate) values (98, 10.005, '01-JAN-99')"), "");
    EXPECT_EQ(rows("select sal, hiredate from emp where empno = 98"), "10.01|1999-01-01 00:00:00");
    EXPECT_EQ(rows("update emp set ename = ename || 'X' where deptno = 10"), "");
    EXPECT_EQ(rows("select ename from emp where deptno = 10 order by 1"), "CLARKX;KINGX");
    // Empnos 1 and 2 plus 10 give departments 11 and 12, named after KING and BLAKE, for 6
    // departments in total.
    EXPECT_EQ(rows("insert into dept select empno + 10, ename from emp where empno < 3"), "");
    EXPECT_EQ(rows("select count(*) from dept"), "6");
}

TEST_F(TranslatorTest, HierarchiesOverJoinsViewsAndSiblingOrder)
{
    // The comma join drops SCOTT, who has no department, before the hierarchy is built. WHERE
    // deptno = 30 runs after it, so BLAKE keeps level 2 and one leading blank even though the root
    // KING is filtered out. "prior empno = empno" links every row to itself, which NOCYCLE drops
    // and otherwise fails with ORA-01436.
    const QueryCase cases[] = {
        {"select level, e.ename, d.dname from emp e, dept d where e.deptno = d.deptno "
         "start with e.mgr is null connect by prior e.empno = e.mgr",
         "1|KING|ACCOUNTING;2|BLAKE|SALES;3|ALLEN|SALES;3|WARD|SALES;2|CLARK|ACCOUNTING;2|JONES|RESEARCH",
         "a join is made before the hierarchy (SCOTT has no department)"},
        {"select ename from (select empno, mgr, ename from emp) start with mgr is null "
         "connect by prior empno = mgr order siblings by ename desc",
         "KING;JONES;SCOTT;CLARK;BLAKE;WARD;ALLEN", "ORDER SIBLINGS BY over an inline view"},
        {"select lpad(' ', level - 1) || ename from emp where deptno = 30 start with empno = 1 "
         "connect by prior empno = mgr",
         " BLAKE;  ALLEN;  WARD", "WHERE filters after the hierarchy"},
        {"select count(*) from emp connect by nocycle prior empno = empno", "7",
         "NOCYCLE drops the looping row"},
        {"select count(*) from emp connect by prior empno = empno",
         "step failed: ORA-01436: CONNECT BY loop in user data", "a loop without NOCYCLE fails"},
        {"select ename from emp start with mgr is null connect by prior empno = mgr and level <= 2",
         "KING;BLAKE;CLARK;JONES", "LEVEL in CONNECT BY limits the depth"},
    };
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(rows(c.sql), c.rows) << c.shows << ": " << c.sql << "\n" << translate(c.sql).sql;
        } catch (const OraError& e) {
            ADD_FAILURE() << c.shows << ": " << c.sql << ": " << e.message();
        }
    }
}

// Runs two queries as a client tool sends them, over SYS dictionary tables seeded here.
TEST_F(TranslatorTest, ToolQueriesRunUnchanged)
{
    exec("INSERT INTO \"SYS.DBA_TABLESPACES\" VALUES ('TRAL_PR'),('TRAL_IX'),('USERS')");
    exec("INSERT INTO \"SYS.DBA_FREE_SPACE\" VALUES "
         "('TRAL_PR',1048576),('TRAL_PR',1048576),('TRAL_IX',524288)");
    exec("INSERT INTO \"SYS.DBA_DATA_FILES\" VALUES ('c:/a.dbf','TRAL_PR',10485760),('c:/b.dbf','TRAL_IX',"
         "2097152)");
    const char* tablespaces =
        "select a.tablespace_name  tablespace,\n"
        "       to_char(df.bytes,'999,999.99') velikost,\n"
        "       to_char(f.freeSpace,'999,999.99') prosto\n"
        "from dba_tablespaces a,\n"
        "     (select tablespace_name,sum(bytes)/(1024*1024) freeSpace  from dba_free_space   group by "
        "tablespace_name) f,\n"
        "     (select tablespace_name,sum(bytes)/(1024*1024) bytes from dba_data_files  group by "
        "tablespace_name) "
        "df\n"
        "where a.tablespace_name like 'TRAL%' and a.tablespace_name=df.tablespace_name(+)  and  "
        "f.tablespace_name=df.tablespace_name  order by prosto";
    // TRAL_PR has 10485760 / 1048576 = 10 MB of files and 2 MB free, and TRAL_IX has 2 and 0.5.
    // '999,999.99' prints 0.5 as '.50'. USERS fails the LIKE, and ordering by the free space puts
    // TRAL_IX first.
    EXPECT_EQ(rows(tablespaces), "TRAL_IX|       2.00|        .50;TRAL_PR|      10.00|       2.00");

    exec("INSERT INTO \"SYS.ALL_USERS\" VALUES ('TRAL',50),('SYS',0)");
    exec("INSERT INTO \"SYS.V$DB_PIPES\" VALUES (50,'LOCK1','PRIVATE',100),(NULL,'AUDIT','PUBLIC',10),"
         "(0,'ALARM','PRIVATE',5),(77,'DURU1','PRIVATE',1),(50,'OTHER','PRIVATE',1)");
    const char* pipes =
        "select pi.ownerid,us.username,pi.type,pi.pipe_size,pi.name  \n"
        "from V$DB_PIPES pi, all_USERS us\n"
        "where    (name like 'LOCK%' or name like 'ALARM%'  or name='AUDIT'    or \n"
        "                name='SEMAPHOR' or name like 'DURU%') and\n"
        "              us.user_id(+)=pi.ownerid and\n"
        "              (:upor='*' or us.username like :upor) and\n"
        "              (:pipa='*' or pi.name like :pipa) and\n"
        "             nvl(us.username,'XXX')<>'SYS'   and\n"
        "             (:allPipes='*' or pi.ownerid not in  (select user_id  from all_users))\n"
        "order by username";
    // With every filter set to '*', LOCK1 (owner TRAL), AUDIT (NULL owner) and DURU1 (owner 77, no
    // user) pass. ALARM drops because owner 0 joins to SYS, and OTHER fails the name patterns.
    // TRAL sorts before the NULL usernames, since ascending order puts NULLs last.
    EXPECT_EQ(rows(pipes, {{"UPOR", "*"}, {"PIPA", "*"}, {"ALLPIPES", "*"}}),
              "50|TRAL|PRIVATE|100|LOCK1;NULL|NULL|PUBLIC|10|AUDIT;77|NULL|PRIVATE|1|DURU1");
    // Now only owners outside ALL_USERS remain. That leaves 77, while AUDIT's NULL owner makes NOT
    // IN unknown and drops it.
    EXPECT_EQ(rows(pipes, {{"UPOR", "*"}, {"PIPA", "*"}, {"ALLPIPES", "N"}}), "77|NULL|PRIVATE|1|DURU1");
}

// A bind or NULL in one branch takes its type from the matching column of the other branch. Mixing
// a text and a number literal fails translation with ORA-01790.
TEST_F(TranslatorTest, SetOperationsTakeBindsAndNullsOfAnyType)
{
    EXPECT_EQ(rows("select :x from dual union all select 1 from dual", {{"X", "5"}}), "5;1");
    EXPECT_EQ(rows("select null, ename from emp where empno = 1 union select 1, 'A' from dual order by 2"),
              "1|A;NULL|KING");
    EXPECT_EQ(errorCode("select 'a' from dual union select 1 from dual"), 1790);
}

TEST_F(TranslatorTest, GroupedExpressionsMatchByMeaning)
{
    // GROUP BY matches select expressions by meaning, not text. Here e.deptno matches the
    // unqualified deptno.
    EXPECT_EQ(
        rows("select e.deptno, count(*) from emp e where deptno is not null group by deptno order by 1"),
        "10|2;20|1;30|3");
    // HAVING may test the grouped column. Department 20 has one employee, and deptno + 1 gives 21.
    EXPECT_EQ(rows("select deptno + 1, count(*) from emp group by deptno having deptno = 20"), "21|1");
    // The extra spaces in upper( ename ) do not stop it matching upper(ename). A bind beside an
    // aggregate is allowed, while an ungrouped column gives ORA-00979.
    EXPECT_EQ(rows("select upper( ename ) from emp where empno = 1 group by upper(ename)"), "KING");
    EXPECT_EQ(rows("select trunc(max(sal)), :x from emp", {{"X", "b"}}), "5000|b");
    EXPECT_EQ(errorCode("select ename, deptno from emp group by deptno"), 979);
}

// WHERE CURRENT OF c1 becomes a parameter named "CURRENT OF C1" at bind position 1. The caller
// binds the cursor row's ROWID to it.
TEST_F(TranslatorTest, CurrentOfUsesTheCursorRowid)
{
    const std::string rid = rows("select rowid from emp where empno = 5");
    const TranslatedStatement upd = translate("update emp set sal = 1 where current of c1");
    EXPECT_EQ(upd.bindIndex("CURRENT OF C1"), 1);
    EXPECT_EQ(rows("update emp set sal = 1 where current of c1", {{"CURRENT OF C1", rid}}), "");
    EXPECT_EQ(rows("delete emp where current of c1",
                   {{"CURRENT OF C1", rows("select rowid from emp where empno = 4")}}),
              "");
    // WARD (empno 5) got salary 1 and ALLEN (empno 4) was deleted, while BLAKE kept his salary.
    EXPECT_EQ(rows("select ename, sal from emp where deptno = 30 order by empno"), "BLAKE|2850;WARD|1");
}

// A scalar subquery with no row yields NULL, and one with several rows fails at run time with
// ORA-01427. Departments above 10 are 20, 30 and 40, three rows. COUNT(*) without GROUP BY yields
// exactly one row, so no ora_single_row wrapper is emitted for it.
TEST_F(TranslatorTest, ScalarSubqueriesGiveOneRowOrFail)
{
    EXPECT_EQ(rows("select (select ename from emp where empno = 3) from dual"), "CLARK");
    EXPECT_EQ(rows("select (select ename from emp where empno = 99) from dual"), "NULL");
    EXPECT_EQ(rows("select ename from emp where deptno = (select deptno from dept where deptno > 10)"),
              "step failed: ORA-01427: single-row subquery returns more than one row");
    const std::string counted = translate("select (select count(*) from emp) from dual").sql;
    EXPECT_EQ(counted.find("ora_single_row"), std::string::npos) << counted;
}

TEST_F(TranslatorTest, AnalyticAndStoredFunctions)
{
    // LAG gives NULL for the first row in window order.
    EXPECT_EQ(rows("select ename, lag(ename) over (order by empno) from emp where deptno = 10"),
              "KING|NULL;CLARK|KING");
    // A stored function becomes ora_plsql_call with the owner, package and name from
    // resolveFunction, followed by any arguments. The call begins at offset 7, right after "SELECT
    // ".
    EXPECT_EQ(translate("select tral.pckLogParam.getUser from dual")
                  .sql.find("ora_plsql_call('TRAL', 'PCKLOGPARAM', 'GETUSER') AS \"GETUSER\""),
              7u);
    const std::string call = translate("insert into log (id) values (getsequence('JOB_START_LOG'))").sql;
    EXPECT_NE(call.find("ora_plsql_call('TRAL', '', 'GETSEQUENCE', 'JOB_START_LOG')"), std::string::npos)
        << call;
    // A function path the catalog does not know fails translation with ORA-00904.
    EXPECT_EQ(errorCode("select tral.nothing(1) from dual"), 904);
}
