// The dictionary views over a small catalog, queried through SQLite directly
// with a session stand-in that says who is asking.
#include "emulator/catalog/catalog_schema.h"
#include "emulator/catalog/dictionary.h"
#include "emulator/catalog/dynamic_views_live.h"
#include "emulator/session_context.h"
#include "emulator/sql/functions.h"
#include "emulator/sqlite_util.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace vesk::emu {
namespace {

class AskingUser : public SessionContext
{
public:
    std::string user = "HR";
    int64_t userId = 100;
    std::string schema = "HR";
    int64_t schemaId = 100;

    std::string nlsDateFormat() const override { return "DD-MON-RR"; }
    std::string sysdate() const override { return "2026-03-05 14:07:09"; }
    std::string sessionUser() const override { return user; }
    int64_t sessionUserId() const override { return userId; }
    std::string currentSchema() const override { return schema; }
    int64_t currentSchemaId() const override { return schemaId; }
    int64_t sid() const override { return 7; }
    std::optional<std::string> sysContext(const std::string&, const std::string&) const override
    {
        return std::nullopt;
    }
    int64_t sequenceNextval(const std::string&, const std::string&) override { return 0; }
    int64_t sequenceCurrval(const std::string&, const std::string&) override { return 0; }

    void as(std::string name, int64_t id)
    {
        user = schema = std::move(name);
        userId = schemaId = id;
    }
};

// HR owns DEPT (PK, unique, NOT NULL), EMP (composite PK, FK with cascade,
// check), an index, a view, a sequence, a synonym and comments; SCOTT owns
// nothing. Rows are those the DDL of
//   CREATE TABLE DEPT (DEPTNO NUMBER(2) CONSTRAINT PK_DEPT PRIMARY KEY,
//                      DNAME VARCHAR2(14) NOT NULL CONSTRAINT UK_DNAME UNIQUE, LOC VARCHAR2(13) DEFAULT 'LJ')
//   CREATE TABLE EMP (DEPTNO NUMBER(2), EMPNO NUMBER(4), ENAME VARCHAR2(10), SAL NUMBER(7,2),
//                     HIRED DATE DEFAULT SYSDATE, CONSTRAINT EMP_PK PRIMARY KEY (DEPTNO, EMPNO),
//                     CONSTRAINT FK_EMP_DEPT FOREIGN KEY (DEPTNO) REFERENCES DEPT ON DELETE CASCADE,
//                     CHECK (SAL > 0))
// leaves in the catalog.
constexpr const char* fixture = R"SQL(
INSERT INTO "SYS.USER$" ("USER#", NAME, "TYPE#", ACCOUNT_STATUS, DEFAULT_TABLESPACE, TEMPORARY_TABLESPACE, CTIME)
  VALUES (100, 'HR', 1, 'OPEN', 'USERS', 'TEMP', '2026-01-02 03:04:05'),
         (101, 'SCOTT', 1, 'OPEN', 'USERS', 'TEMP', '2026-01-02 03:04:06'),
         (102, 'KVR', 0, 'OPEN', NULL, NULL, '2026-01-02 03:04:07');
INSERT INTO "SYS.ROLEAUTH$" ("GRANTEE#", "ROLE#") VALUES (100, 2), (100, 3), (101, 2);
INSERT INTO "SYS.OBJ$" ("OBJ#", "OWNER#", NAME, "TYPE#", NAMESPACE, CTIME, MTIME, STIME, STATUS) VALUES
  (1000, 100, 'DEPT', 2, 1, '2026-02-01 10:00:00', '2026-02-01 10:00:00', '2026-02-01 10:00:00', 1),
  (1001, 100, 'PK_DEPT', 1, 4, '2026-02-01 10:00:00', '2026-02-01 10:00:00', '2026-02-01 10:00:00', 1),
  (1002, 100, 'UK_DNAME', 1, 4, '2026-02-01 10:00:00', '2026-02-01 10:00:00', '2026-02-01 10:00:00', 1),
  (1003, 100, 'EMP', 2, 1, '2026-02-01 10:00:01', '2026-02-03 11:12:13', '2026-02-03 11:12:13', 1),
  (1004, 100, 'EMP_PK', 1, 4, '2026-02-01 10:00:01', '2026-02-01 10:00:01', '2026-02-01 10:00:01', 1),
  (1005, 100, 'EMP_NAME_IX', 1, 4, '2026-02-01 10:00:02', '2026-02-01 10:00:02', '2026-02-01 10:00:02', 1),
  (1006, 100, 'EMP_V', 4, 1, '2026-02-01 10:00:03', '2026-02-01 10:00:03', '2026-02-01 10:00:03', 5),
  (1007, 100, 'EMP_SEQ', 6, 1, '2026-02-01 10:00:04', '2026-02-01 10:00:04', '2026-02-01 10:00:04', 1),
  (1008, 100, 'STAFF', 5, 1, '2026-02-01 10:00:05', '2026-02-01 10:00:05', '2026-02-01 10:00:05', 1);
INSERT INTO "SYS.TAB$" VALUES (1000, 'USERS'), (1003, 'TRAL_PR');
INSERT INTO "SYS.COL$" ("OBJ#", "COL#", NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, DATA_DEFAULT)
VALUES (1000, 1, 'DEPTNO', 'NUMBER', 22, 2, 0, 'N', NULL), (1000, 2, 'DNAME', 'VARCHAR2', 14, NULL, NULL, 'N', NULL),
  (1000, 3, 'LOC', 'VARCHAR2', 13, NULL, NULL, 'Y', '''LJ'''),
  (1003, 1, 'DEPTNO', 'NUMBER', 22, 2, 0, 'N', NULL), (1003, 2, 'EMPNO', 'NUMBER', 22, 4, 0, 'N', NULL),
  (1003, 3, 'ENAME', 'VARCHAR2', 10, NULL, NULL, 'Y', NULL), (1003, 4, 'SAL', 'NUMBER', 22, 7, 2, 'Y', NULL),
  (1003, 5, 'HIRED', 'DATE', 7, NULL, NULL, 'Y', 'SYSDATE'), (1003, 6, 'BONUS', 'NUMBER', 22, NULL, NULL, 'Y', NULL),
  (1006, 1, 'EMPNO', 'NUMBER', 22, 4, 0, 'N', NULL), (1006, 2, 'ENAME', 'VARCHAR2', 10, NULL, NULL, 'Y', NULL);
INSERT INTO "SYS.CON$" ("CON#", "OWNER#", NAME, "OBJ#", TYPE, SEARCH_CONDITION, "R_CON#", DELETE_RULE, STATUS,
  VALIDATED, GENERATED, "INDEX_OBJ#", LAST_CHANGE) VALUES
  (1, 100, 'PK_DEPT', 1000, 'P', NULL, NULL, NULL, 'ENABLED', 'VALIDATED', 'USER NAME', 1001, '2026-02-01 10:00:00'),
  (2, 100, 'SYS_C0000002', 1000, 'C', '"DNAME" IS NOT NULL', NULL, NULL, 'ENABLED', 'VALIDATED', 'GENERATED NAME', NULL,
   '2026-02-01 10:00:00'),
  (3, 100, 'UK_DNAME', 1000, 'U', NULL, NULL, NULL, 'ENABLED', 'VALIDATED', 'USER NAME', 1002, '2026-02-01 10:00:00'),
  (4, 100, 'EMP_PK', 1003, 'P', NULL, NULL, NULL, 'ENABLED', 'VALIDATED', 'USER NAME', 1004, '2026-02-01 10:00:01'),
  (5, 100, 'FK_EMP_DEPT', 1003, 'R', NULL, 1, 'CASCADE', 'DISABLED', 'NOT VALIDATED', 'USER NAME', NULL,
   '2026-02-03 11:12:13'),
  (6, 100, 'SYS_C0000006', 1003, 'C', 'SAL > 0', NULL, NULL, 'ENABLED', 'VALIDATED', 'GENERATED NAME', NULL,
   '2026-02-01 10:00:01');
INSERT INTO "SYS.CCOL$" VALUES (1, 1, 1), (2, 1, 2), (3, 1, 2), (4, 1, 1), (4, 2, 2), (5, 1, 1), (6, 1, 4);
INSERT INTO "SYS.IND$" VALUES (1001, 1000, 'UNIQUE', 'USERS', 1), (1002, 1000, 'UNIQUE', 'USERS', 3),
  (1004, 1003, 'UNIQUE', 'TRAL_PR', 4), (1005, 1003, 'NONUNIQUE', 'TRAL_PR', NULL);
INSERT INTO "SYS.ICOL$" VALUES (1001, 1, 1, 'ASC'), (1002, 1, 2, 'ASC'), (1004, 1, 1, 'ASC'), (1004, 2, 2, 'ASC'),
  (1005, 1, 3, 'DESC');
INSERT INTO "SYS.VIEW$" VALUES (1006, 'select empno, ename from emp', 'SELECT 1');
INSERT INTO "SYS.SEQ$" VALUES (1007, 1, 1, 999999, 0, 0, 20, 41);
INSERT INTO "SYS.SYN$" VALUES (1008, 'HR', 'EMP', NULL);
INSERT INTO "SYS.COM$" VALUES (1003, 0, 'Employees'), (1003, 3, 'Full name');
)SQL";

class DictionaryViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        registerOracleFunctions(db_, &asker_);
        live_.registry = &registry_;
        live_.ownSid = 7;
        live_.ownConnection = db_;
        live_.restricted = [this] { return restricted_; };
        live_.startupTime = "2026-03-05 08:00:00";
        live_.hostName = "VESKHOST";
        registerLiveViews(db_, &live_);
        execSql(db_, "BEGIN");
        catalog::createCatalog(db_, {"ORCL",
                                     "Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production",
                                     "h1", "h2", "2026-01-01 00:00:00"});
        execSql(db_, fixture);
        execSql(db_, "COMMIT");
    }
    void TearDown() override { sqlite3_close(db_); }

    // Rows as "a|b|c" with NULL shown as "~".
    std::vector<std::string> rows(const std::string& sql)
    {
        SqliteStatement query(db_, sql);
        std::vector<std::string> out;
        int columns = sqlite3_column_count(query.get());
        while (query.step()) {
            std::string row;
            for (int i = 0; i < columns; ++i)
                row += (i ? "|" : "") + (query.isNull(i) ? std::string("~") : query.text(i));
            out.push_back(row);
        }
        return out;
    }
    std::vector<std::string> columnsOf(const std::string& view)
    {
        return rows(R"(SELECT c.NAME || ' ' || c.DATA_TYPE || ' ' || c.DATA_LENGTH || ' ' || c.NULLABLE
                       FROM "SYS.OBJ$" o JOIN "SYS.COL$" c ON c."OBJ#" = o."OBJ#"
                       WHERE o."OWNER#" = 0 AND o.NAME = ')" +
                    view + "' ORDER BY c.\"COL#\"");
    }

    sqlite3* db_ = nullptr;
    AskingUser asker_;
    SessionRegistry registry_;
    LiveViewContext live_;
    bool restricted_ = false;
};

using Rows = std::vector<std::string>;

TEST_F(DictionaryViewsTest, ObjectsCarryOracleSpellingsAndTimestampText)
{
    EXPECT_EQ(rows(R"(SELECT OBJECT_NAME, OBJECT_TYPE, STATUS, TIMESTAMP, LAST_DDL_TIME FROM "SYS.ALL_OBJECTS"
                      WHERE OWNER = 'HR' AND OBJECT_TYPE IN ('TABLE', 'VIEW', 'SEQUENCE', 'SYNONYM'))"),
              (Rows{"DEPT|TABLE|VALID|2026-02-01:10:00:00|2026-02-01 10:00:00",
                    "EMP|TABLE|VALID|2026-02-03:11:12:13|2026-02-03 11:12:13",
                    "EMP_V|VIEW|INVALID|2026-02-01:10:00:03|2026-02-01 10:00:03",
                    "EMP_SEQ|SEQUENCE|VALID|2026-02-01:10:00:04|2026-02-01 10:00:04",
                    "STAFF|SYNONYM|VALID|2026-02-01:10:00:05|2026-02-01 10:00:05"}));
    // USER_OBJECTS has no OWNER column, as in Oracle.
    EXPECT_EQ(columnsOf("USER_OBJECTS").front(), "OBJECT_NAME VARCHAR2 128 N");
    EXPECT_EQ(rows(R"(SELECT COUNT(*) FROM "SYS.USER_OBJECTS")"), Rows{"9"});
}

TEST_F(DictionaryViewsTest, TabColumnsInColumnOrderWithTypesAndDefaults)
{
    EXPECT_EQ(
        rows(R"(SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, COLUMN_ID,
                             DATA_DEFAULT FROM "SYS.ALL_TAB_COLUMNS" WHERE OWNER = 'HR' AND TABLE_NAME = 'EMP')"),
        (Rows{"DEPTNO|NUMBER|22|2|0|N|1|~", "EMPNO|NUMBER|22|4|0|N|2|~", "ENAME|VARCHAR2|10|~|~|Y|3|~",
              "SAL|NUMBER|22|7|2|Y|4|~", "HIRED|DATE|7|~|~|Y|5|SYSDATE", "BONUS|NUMBER|22|~|~|Y|6|~"}));
    EXPECT_EQ(rows(R"(SELECT COLUMN_NAME, COMMENTS FROM "SYS.ALL_COL_COMMENTS" WHERE TABLE_NAME = 'EMP')"),
              (Rows{"DEPTNO|~", "EMPNO|~", "ENAME|Full name", "SAL|~", "HIRED|~", "BONUS|~"}));
    EXPECT_EQ(rows(R"(SELECT TABLE_NAME, TABLE_TYPE, COMMENTS FROM "SYS.USER_TAB_COMMENTS")"),
              (Rows{"DEPT|TABLE|~", "EMP|TABLE|Employees", "EMP_V|VIEW|~"}));
}

TEST_F(DictionaryViewsTest, ConstraintsWithKeysReferencesAndState)
{
    EXPECT_EQ(rows(R"(SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE, SEARCH_CONDITION, R_OWNER, R_CONSTRAINT_NAME,
                             DELETE_RULE, STATUS, VALIDATED, GENERATED, INDEX_NAME
                      FROM "SYS.ALL_CONSTRAINTS" WHERE OWNER = 'HR' AND TABLE_NAME = 'EMP' ORDER BY CONSTRAINT_TYPE)"),
              (Rows{"SYS_C0000006|C|SAL > 0|~|~|~|ENABLED|VALIDATED|GENERATED NAME|~",
                    "EMP_PK|P|~|~|~|~|ENABLED|VALIDATED|USER NAME|EMP_PK",
                    "FK_EMP_DEPT|R|~|HR|PK_DEPT|CASCADE|DISABLED|NOT VALIDATED|USER NAME|~"}));
    // Key columns by position; check constraints have no position.
    EXPECT_EQ(rows(R"(SELECT CONSTRAINT_NAME, COLUMN_NAME, POSITION FROM "SYS.ALL_CONS_COLUMNS"
                      WHERE OWNER = 'HR' AND TABLE_NAME = 'EMP')"),
              (Rows{"EMP_PK|DEPTNO|1", "EMP_PK|EMPNO|2", "FK_EMP_DEPT|DEPTNO|1", "SYS_C0000006|SAL|~"}));
    // The disabled-FK query of the tools, over DBA_CONSTRAINTS.
    EXPECT_EQ(rows(R"(SELECT TABLE_NAME, CONSTRAINT_NAME, R_CONSTRAINT_NAME FROM "SYS.DBA_CONSTRAINTS"
                      WHERE OWNER IN ('HR', 'X') AND STATUS = 'DISABLED' AND CONSTRAINT_TYPE = 'R' ORDER BY TABLE_NAME)"),
              Rows{"EMP|FK_EMP_DEPT|PK_DEPT"});
}

TEST_F(DictionaryViewsTest, IndexesCarryTheirConstraintNamesAndColumns)
{
    EXPECT_EQ(
        rows(R"(SELECT INDEX_NAME, UNIQUENESS, TABLE_OWNER, TABLE_NAME, TABLESPACE_NAME FROM "SYS.ALL_INDEXES"
                      WHERE TABLE_OWNER = 'HR' AND TABLE_NAME = 'EMP')"),
        (Rows{"EMP_PK|UNIQUE|HR|EMP|TRAL_PR", "EMP_NAME_IX|NONUNIQUE|HR|EMP|TRAL_PR"}));
    EXPECT_EQ(rows(R"(SELECT INDEX_NAME, COLUMN_NAME, COLUMN_POSITION, DESCEND FROM "SYS.USER_IND_COLUMNS"
                      WHERE TABLE_NAME = 'EMP' ORDER BY INDEX_NAME, COLUMN_POSITION)"),
              (Rows{"EMP_NAME_IX|ENAME|1|DESC", "EMP_PK|DEPTNO|1|ASC", "EMP_PK|EMPNO|2|ASC"}));
}

TEST_F(DictionaryViewsTest, ViewsSequencesSynonymsAndUsers)
{
    EXPECT_EQ(rows(R"(SELECT OWNER, VIEW_NAME, TEXT FROM "SYS.ALL_VIEWS" WHERE OWNER LIKE 'HR')"),
              Rows{"HR|EMP_V|select empno, ename from emp"});
    EXPECT_EQ(rows(R"(SELECT SEQUENCE_OWNER, SEQUENCE_NAME, LAST_NUMBER FROM "SYS.ALL_SEQUENCES"
                      WHERE SEQUENCE_OWNER = 'HR')"),
              Rows{"HR|EMP_SEQ|41"});
    EXPECT_EQ(rows(R"(SELECT SYNONYM_NAME, TABLE_OWNER, TABLE_NAME FROM "SYS.USER_SYNONYMS")"),
              Rows{"STAFF|HR|EMP"});
    // Public synonyms lead to the dictionary views.
    EXPECT_EQ(
        rows(R"(SELECT OWNER, TABLE_OWNER, TABLE_NAME FROM "SYS.ALL_SYNONYMS" WHERE SYNONYM_NAME = 'V$SESSION'
                      OR SYNONYM_NAME = 'ALL_TABLES')"),
        (Rows{"PUBLIC|SYS|ALL_TABLES", "PUBLIC|SYS|V_$SESSION"}));
    EXPECT_EQ(rows(R"(SELECT USERNAME, USER_ID FROM "SYS.ALL_USERS" ORDER BY USERNAME)"),
              (Rows{"HR|100", "SCOTT|101", "SYS|0", "SYSTEM|5"}));
    EXPECT_EQ(rows(R"(SELECT COUNT(*) FROM "SYS.ALL_MVIEWS")"), Rows{"0"});
}

TEST_F(DictionaryViewsTest, AllViewsShowOnlyWhatTheUserMayAccess)
{
    asker_.as("SCOTT", 101);
    const std::string hrTables = R"(SELECT TABLE_NAME FROM "SYS.ALL_TABLES" WHERE OWNER = 'HR')";
    EXPECT_EQ(rows(hrTables), Rows{});
    EXPECT_EQ(rows(R"(SELECT COUNT(*) FROM "SYS.USER_TABLES")"), Rows{"0"});
    // A grant to a role SCOTT holds opens the table, with its columns and keys.
    execSql(db_, R"(INSERT INTO "SYS.ROLEAUTH$" ("GRANTEE#", "ROLE#") VALUES (101, 102);
                    INSERT INTO "SYS.OBJAUTH$" ("OBJ#", "GRANTOR#", "GRANTEE#", PRIVILEGE) VALUES (1003, 100, 102, 'SELECT'))");
    EXPECT_EQ(rows(hrTables), Rows{"EMP"});
    EXPECT_EQ(rows(R"(SELECT COUNT(*) FROM "SYS.ALL_CONSTRAINTS" WHERE OWNER = 'HR')"), Rows{"3"});
    EXPECT_EQ(rows(R"(SELECT GRANTOR, GRANTEE, TABLE_SCHEMA, TABLE_NAME, PRIVILEGE FROM "SYS.ALL_TAB_PRIVS"
                      WHERE TABLE_SCHEMA = 'HR')"),
              Rows{"HR|KVR|HR|EMP|SELECT"});
    // SELECT ANY TABLE opens every table outside SYS.
    execSql(db_, R"(INSERT INTO "SYS.SYSAUTH$" ("GRANTEE#", PRIVILEGE) VALUES (101, 'SELECT ANY TABLE'))");
    EXPECT_EQ(rows(hrTables), (Rows{"DEPT", "EMP"}));
    EXPECT_EQ(rows(R"(SELECT COUNT(*) FROM "SYS.ALL_TABLES" WHERE OWNER = 'SYS' AND TABLE_NAME = 'OBJ$')"),
              Rows{"0"});
}

TEST_F(DictionaryViewsTest, PrivilegeViewsListDirectGrants)
{
    execSql(db_, R"(INSERT INTO "SYS.SYSAUTH$" ("GRANTEE#", PRIVILEGE) VALUES (102, 'RESTRICTED SESSION');
                    INSERT INTO "SYS.ROLEAUTH$" ("GRANTEE#", "ROLE#") VALUES (101, 102))");
    EXPECT_EQ(rows(R"(SELECT GRANTEE FROM "SYS.DBA_ROLE_PRIVS" WHERE GRANTED_ROLE = 'KVR')"), Rows{"SCOTT"});
    // Direct grants only: SCOTT holds RESTRICTED SESSION through KVR, which is not listed for him.
    EXPECT_EQ(
        rows(R"(SELECT GRANTEE FROM "SYS.DBA_SYS_PRIVS" WHERE PRIVILEGE LIKE '%RESTRICTED%' ORDER BY 1)"),
        (Rows{"DBA", "KVR"}));
    EXPECT_EQ(rows(R"(SELECT GRANTED_ROLE FROM "SYS.USER_ROLE_PRIVS" ORDER BY 1)"),
              (Rows{"CONNECT", "RESOURCE"}));
    EXPECT_EQ(rows(R"(SELECT ROLE FROM "SYS.DBA_ROLES" ORDER BY ROLE)"),
              (Rows{"CONNECT", "DBA", "KVR", "RESOURCE"}));
    asker_.as("SCOTT", 101);
    EXPECT_EQ(rows(R"(SELECT ROLE FROM "SYS.SESSION_ROLES" ORDER BY ROLE)"), (Rows{"CONNECT", "KVR"}));
}

TEST_F(DictionaryViewsTest, StorageViewsServeTheTablespaceReport)
{
    execSql(db_, R"(INSERT INTO "SYS.TS$" ("TS#", NAME) VALUES (10, 'TRAL_PR');
                    INSERT INTO "SYS.FILE$" ("FILE#", "TS#", FILE_NAME, BYTES, FREE_BYTES)
                    VALUES (10, 10, 'D:\ORADATA\TRAL01.DBF', 209715200, 52428800),
                           (11, 10, 'D:\ORADATA\TRAL02.DBF', 104857600, 10485760))");
    EXPECT_EQ(rows(R"(SELECT a.TABLESPACE_NAME, df.BYTES, f.FREESPACE FROM "SYS.DBA_TABLESPACES" a
                      LEFT JOIN (SELECT TABLESPACE_NAME, SUM(BYTES) / (1024 * 1024) BYTES FROM "SYS.DBA_DATA_FILES"
                                 GROUP BY TABLESPACE_NAME) df ON a.TABLESPACE_NAME = df.TABLESPACE_NAME
                      JOIN (SELECT TABLESPACE_NAME, SUM(BYTES) / (1024 * 1024) FREESPACE FROM "SYS.DBA_FREE_SPACE"
                            GROUP BY TABLESPACE_NAME) f ON f.TABLESPACE_NAME = df.TABLESPACE_NAME
                      WHERE a.TABLESPACE_NAME LIKE 'TRAL%')"),
              Rows{"TRAL_PR|300|60"});
    EXPECT_EQ(rows(R"(SELECT FILE_NAME FROM "SYS.DBA_DATA_FILES" ORDER BY FILE_NAME)").front(),
              "C:\\ORACLE\\ORADATA\\SYSAUX01.DBF");
}

TEST_F(DictionaryViewsTest, DynamicViewsFromTheInstanceFile)
{
    EXPECT_EQ(rows(R"(SELECT BANNER FROM "SYS.V_$VERSION" WHERE upper(BANNER) LIKE 'ORACLE%')"),
              Rows{"Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production"});
    EXPECT_EQ(rows(R"(SELECT VALUE, TYPE FROM "SYS.V_$PARAMETER" WHERE NAME = 'compatible')"),
              Rows{"19.0.0|2"});
    EXPECT_EQ(rows(R"(SELECT VALUE, TYPE FROM "SYS.V_$PARAMETER" WHERE upper(NAME) = 'JOB_QUEUE_PROCESSES')"),
              Rows{"4|3"});
    EXPECT_EQ(rows(R"(SELECT COUNT(*) FROM "SYS.V_$PARAMETER" WHERE NAME = 'log_archive_start')"), Rows{"0"});
    // The large segment is offline: not listed, as Oracle lists only online segments.
    EXPECT_EQ(rows(R"(SELECT s.STATUS FROM "SYS.V_$ROLLSTAT" s WHERE s.USN =
                      (SELECT USN FROM "SYS.V_$ROLLNAME" WHERE NAME = 'LARGERB'))"),
              Rows{});
    EXPECT_EQ(rows(R"(SELECT NAME FROM "SYS.V_$ROLLNAME")"),
              (Rows{"SYSTEM", "RBS01", "RBS02", "RBS03", "RBS04"}));
}

TEST_F(DictionaryViewsTest, EveryViewIsAnObjectWithColumnsAndOnlyPublicOnesAreGranted)
{
    // Each view answers, and its SQLite columns match the described ones.
    SqliteStatement views(db_,
                          R"(SELECT o.NAME, (SELECT COUNT(*) FROM "SYS.COL$" c WHERE c."OBJ#" = o."OBJ#"),
                                  (SELECT COUNT(*) FROM "SYS.OBJAUTH$" a WHERE a."OBJ#" = o."OBJ#")
                                  FROM "SYS.OBJ$" o WHERE o."OWNER#" = 0 AND o."TYPE#" = 4)");
    int count = 0;
    while (views.step()) {
        std::string name = views.text(0);
        SqliteStatement query(db_, "SELECT * FROM " + catalog::sqliteTableName("SYS", name));
        query.step();
        EXPECT_EQ(sqlite3_column_count(query.get()), views.integer(1)) << name;
        bool granted = views.integer(2) > 0;
        // V$VERSION is the one dynamic view every user may read, as in Oracle.
        bool restricted = name.rfind("DBA_", 0) == 0 ||
                          (name.rfind("V_$", 0) == 0 && name != "V_$VERSION") || name.rfind("GV_$", 0) == 0;
        EXPECT_NE(granted, restricted) << name;
        ++count;
    }
    EXPECT_GT(count, 50);
    EXPECT_EQ(columnsOf("USER$").size(), 9u); // no password column
}

TEST_F(DictionaryViewsTest, EnsureDictionaryRebuildsAnOldVersion)
{
    execSql(db_, R"(UPDATE "SYS.PROPS$" SET VALUE$ = '0' WHERE NAME = 'DICTIONARY_VERSION')");
    auto before = rows(R"(SELECT COUNT(*) FROM "SYS.OBJ$")");
    catalog::ensureDictionary(db_, "2026-04-01 00:00:00");
    EXPECT_EQ(rows(R"(SELECT COUNT(*) FROM "SYS.OBJ$")"), before);
    EXPECT_EQ(rows(R"(SELECT COUNT(*) FROM "SYS.ALL_TABLES" WHERE OWNER = 'HR')"), Rows{"2"});
}

class DynamicViewTest : public DictionaryViewsTest
{
protected:
    void SetUp() override
    {
        DictionaryViewsTest::SetUp();
        LiveSession own;
        own.sid = 7;
        own.serial = 3;
        own.userId = 100;
        own.userName = own.schemaName = "HR";
        own.schemaId = 100;
        own.osUser = "ana";
        own.terminal = "PC-17";
        own.program = "vesk_sql.exe";
        own.logonTime = "2026-03-05 09:10:11";
        registry_.add(own);
        LiveSession other = own;
        other.sid = 9;
        other.serial = 1;
        other.userId = 101;
        other.userName = other.schemaName = "SCOTT";
        other.osUser = "bor";
        other.program = "sqlplus.exe";
        other.lastCallChange -= std::chrono::seconds(90);
        registry_.add(other);
    }
};

TEST_F(DynamicViewTest, SessionsListEveryLiveSessionWithTheClientTexts)
{
    EXPECT_EQ(rows(R"(SELECT SID, "SERIAL#", USERNAME, OSUSER, TERMINAL, PROGRAM, STATUS, LOGON_TIME
                      FROM "SYS.V_$SESSION")"),
              (Rows{"7|3|HR|ana|PC-17|vesk_sql.exe|ACTIVE|2026-03-05 09:10:11",
                    "9|1|SCOTT|bor|PC-17|sqlplus.exe|INACTIVE|2026-03-05 09:10:11"}));
    // The tools' "am I the only one running" probe: the caller is ACTIVE with LAST_CALL_ET 0.
    EXPECT_EQ(rows(R"(SELECT SID FROM "SYS.GV_$SESSION" WHERE "USER#" = ora_uid() AND STATUS = 'ACTIVE'
                      AND LAST_CALL_ET = 0)"),
              Rows{"7"});
    EXPECT_EQ(rows(R"(SELECT LAST_CALL_ET >= 90 FROM "SYS.V_$SESSION" WHERE SID = 9)"), Rows{"1"});
    registry_.remove(9);
    EXPECT_EQ(rows(R"(SELECT COUNT(*) FROM "SYS.V_$SESSION")"), Rows{"1"});
}

TEST_F(DynamicViewTest, KillMarksTheSessionWhenSerialMatches)
{
    EXPECT_FALSE(registry_.kill(9, 2));
    EXPECT_TRUE(registry_.kill(9, 1));
    EXPECT_TRUE(registry_.killed(9));
    EXPECT_FALSE(registry_.killed(7));
    EXPECT_EQ(rows(R"(SELECT STATUS FROM "SYS.V_$SESSION" WHERE SID = 9)"), Rows{"KILLED"});
}

TEST_F(DynamicViewTest, IoCountersGrowWithTheSessionsWork)
{
    const std::string io = R"(SELECT CONSISTENT_GETS FROM "SYS.V_$SESS_IO" WHERE SID = 7)";
    auto before = std::stoll(rows(io).at(0));
    execSql(db_, "CREATE TABLE t (x); INSERT INTO t VALUES (1), (2), (3)");
    rows("SELECT * FROM t");
    rows(R"(SELECT COUNT(*) FROM "SYS.ALL_OBJECTS")");
    EXPECT_GT(std::stoll(rows(io).at(0)), before);
    EXPECT_EQ(rows(R"(SELECT COUNT(*) FROM "SYS.V_$MYSTAT" m JOIN "SYS.V_$STATNAME" n
                      ON n."STATISTIC#" = m."STATISTIC#" WHERE m.SID = 7)"),
              Rows{"7"});
}

TEST_F(DynamicViewTest, InstanceShowsRestrictedLogins)
{
    EXPECT_EQ(rows(R"(SELECT INSTANCE_NAME, HOST_NAME, STATUS, LOGINS, VERSION FROM "SYS.V_$INSTANCE")"),
              Rows{"orcl|VESKHOST|OPEN|ALLOWED|19.0.0.0.0"});
    restricted_ = true;
    EXPECT_EQ(rows(R"(SELECT LOGINS FROM "SYS.V_$INSTANCE")"), Rows{"RESTRICTED"});
}

} // namespace
} // namespace vesk::emu
