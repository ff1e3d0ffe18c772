// The server-side objects of the application schemas answer the calls the
// tools make, with the texts the tools send.

#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "emulator/script_runner.h"
#include "engine_fixture.h"
#include "support/wait_until.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

std::string readScript(const std::string& relative)
{
    const char* root = std::getenv("VESK_TEST_SOURCE_DIR");
    std::ifstream file(fs::path(root ? root : ".") / "sql" / relative, std::ios::binary);
    EXPECT_TRUE(file.good()) << relative;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs an install script as SYS; the first failure or compile warning fails.
void install(emu::Session& sys, const std::string& name)
{
    for (const auto& statement : emu::splitScript(readScript(name))) {
        if (statement.command)
            continue;
        try {
            auto cursor = sys.execute(statement.text);
            ASSERT_FALSE(cursor->compiledWithErrors()) << name << " line " << statement.line;
        } catch (const emu::OraError& error) {
            FAIL() << name << " line " << statement.line << ": " << error.message();
        }
    }
    sys.commit();
}

class AppObjectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        instance = makeTestInstance("APPDB");
        for (const char* user : {"TRAL", "VAROZO", "VESK_UTIL", "VESK_AUDIT", "KOCKA"})
            createTestUser(*instance, user);
        sys = instance->logon("SYS", testSysPassword, emu::LogonMode::SysDba);
        for (const char* name :
             {"10_roles_privileges.sql", "20_vesk_util.sql", "30_tral.sql", "40_vesk_audit.sql",
              "50_cube.sql", "60_tral_code.sql", "70_vesk_util_code.sql"})
            install(*sys, name);
        logDir.emplace();
        sys->execute("CREATE OR REPLACE DIRECTORY DRAVLEN_LOG AS '" + logDir->path().toStdString() + "'");
        sys->execute("GRANT READ ON DIRECTORY DRAVLEN_LOG TO TRAL");
        sys->execute("INSERT INTO TRAL.PR107PAR (SIFRA107, SIFRA007, APP__007, ATTR_007, VAL1_107, STAT_107) "
                     "VALUES (6, 7, 'ALL', 'LogDirPath', 'DRAVLEN_LOG', '1')");
        sys->commit();
        tral = instance->logon("TRAL", testUserPassword);
        tral->execute("CREATE DATABASE LINK KOCKA CONNECT TO KOCKA IDENTIFIED BY \"" +
                      std::string(testUserPassword) + "\" USING 'APPDB'");
        for (const char* name : {"80_tral_servers.sql", "90_vesk_util_servers.sql"})
            install(*sys, name);
    }

    std::optional<std::string> text(emu::Session& session, const std::string& query)
    {
        auto cursor = session.execute(query);
        EXPECT_TRUE(cursor->next()) << query;
        auto value = cursor->value(0);
        if (value.kind == emu::SqlValue::Kind::Null)
            return std::nullopt;
        if (value.kind == emu::SqlValue::Kind::Integer)
            return std::to_string(value.integer);
        return value.text;
    }

    int64_t count(const std::string& query)
    {
        auto cursor = sys->execute(query);
        EXPECT_TRUE(cursor->next()) << query;
        return cursor->value(0).integer;
    }

    // A function's result through a block, as the tools read it.
    std::optional<std::string> call(emu::Session& session, const std::string& expression)
    {
        emu::BindSet binds;
        binds.set("R", emu::SqlValue::null(), emu::BindDirection::Out);
        session.execute("begin :r := " + expression + "; end;", &binds);
        const auto& value = binds.find("R")->value;
        if (value.kind == emu::SqlValue::Kind::Null)
            return std::nullopt;
        if (value.kind == emu::SqlValue::Kind::Integer)
            return std::to_string(value.integer);
        return value.text;
    }

    int errorOf(emu::Session& session, const std::string& statement)
    {
        try {
            session.execute(statement);
        } catch (const emu::OraError& error) {
            lastError = error.message();
            return error.code();
        }
        return 0;
    }

    TempProgramDir dir;
    std::optional<QTemporaryDir> logDir;
    std::shared_ptr<emu::Instance> instance;
    std::unique_ptr<emu::Session> sys;
    std::unique_ptr<emu::Session> tral;
    std::string lastError;
};

TEST_F(AppObjectsTest, SessionParametersBelongToTheirSession)
{
    auto other = instance->logon("TRAL", testUserPassword);
    EXPECT_EQ(text(*tral, "select tral.pckLogParam.getUser from dual"), std::nullopt);
    tral->execute("begin\n  tral.pckLogParam.InitParam('MHORVAT');\nend;");
    EXPECT_EQ(text(*tral, "select tral.pckLogParam.getUser from dual"), "MHORVAT");
    EXPECT_EQ(text(*other, "select tral.pckLogParam.getUser from dual"), std::nullopt);
    EXPECT_EQ(text(*tral, " select TRAL.PCKLogParam.CanUseLargeRB largeRB from dual"), "D");
    sys->execute("INSERT INTO VESK_UTIL.DRAVLENSYS VALUES ('CanUseLargeRB', 'N', 'test')");
    sys->commit();
    EXPECT_EQ(text(*tral, " select TRAL.PCKLogParam.CanUseLargeRB largeRB from dual"), "N");
}

TEST_F(AppObjectsTest, LoginRecordsComeThroughACursorFilteredAndOrdered)
{
    for (const char* row : {"1, 'P', 'MHORVAT', 'PC-IT-01', 'DRAVLEN', DATE '2026-11-02'",
                            "2, 'K', 'ANOVAK', 'PC-PROD-02', 'DRAVLEN', DATE '2026-11-03'",
                            "3, 'P', 'ANOVAK', 'PC-PROD-03', 'SKLADISCE', DATE '2026-11-04'",
                            "4, 'P', 'BKRANJC', 'PC-IT-02', 'DRAVLEN', DATE '2026-10-01'"})
        tral->execute(
            std::string("INSERT INTO DORAVUR_LOG (LOG_COUNTER, LOG_TERMINATE, LOG_IPLUSER, LOG_STATION, "
                        "LOG_MODULE, LOG_DATEFROM) VALUES (") +
            row + ")");
    tral->commit();
    struct Case
    {
        const char* terminate;
        const char* user;
        const char* station;
        const char* notEq;
        const char* order;
        std::vector<int64_t> counters;
    };
    const Case cases[] = {
        {"A", "ALL", "ALL", "N", "UPORABNIK", {2, 3, 1}},
        {"P", "ALL", "ALL", "N", "DATUMOD", {1, 3}},
        {"P", "ALL", "ALL", "D", "DATUMOD", {2}},
        {"A", "ANO", "PC-PROD", "N", "POSTAJA", {2, 3}},
    };
    for (const auto& c : cases) {
        emu::BindSet binds;
        binds.set("TERMINATE", emu::SqlValue::fromText(c.terminate));
        binds.set("DATEFROM", emu::SqlValue::fromDate("2026-11-01 00:00:00"));
        binds.set("USERIPL", emu::SqlValue::fromText(c.user));
        binds.set("POSTAJA", emu::SqlValue::fromText(c.station));
        binds.set("MODUL", emu::SqlValue::fromText("ALL"));
        binds.set("NOTEQ", emu::SqlValue::fromText(c.notEq));
        binds.set("ORD", emu::SqlValue::fromText(c.order));
        binds.setCursor("CURS");
        tral->execute(
            "begin\ntral.pckDoraVur.getTerminate(:terminate,:dateFrom,:userIpl,:postaja,:modul,:notEQ,"
            ":ord,:curs);\nend;",
            &binds);
        auto cursor = binds.find("CURS")->cursor;
        ASSERT_TRUE(cursor) << c.terminate << c.order;
        std::vector<int64_t> counters;
        while (cursor->next())
            counters.push_back(cursor->value(0).integer);
        EXPECT_EQ(counters, c.counters) << c.terminate << " " << c.user << " " << c.notEq << " " << c.order;
    }
}

TEST_F(AppObjectsTest, GrantProcedureRunsOnlyGrantsOnItsOwnersObjects)
{
    struct Case
    {
        const char* statement;
        int code;
    };
    const Case cases[] = {
        {"GRANT SELECT ON PARTNER_X TO VAROZO", 20021},
        {"GRANT SELECT, INSERT ON RUDA_USERS TO VAROZO", 0},
        {"REVOKE INSERT ON TRAL.RUDA_USERS FROM VAROZO", 0},
        {"GRANT SELECT ON VESK_UTIL.VESK_EXS TO VAROZO", 20021},
        {"DROP TABLE RUDA_USERS", 20020},
        {"GRANT DBA TO VAROZO", 20020},
        {"GRANT SELECT ON RUDA_USERS TO VAROZO; DROP TABLE RUDA_USERS", 20020},
        {"GRANT SELECT ON RUDA_USERS TO VAROZO WITH GRANT OPTION", 0},
    };
    for (const auto& c : cases) {
        lastError.clear();
        std::string block = std::string("begin\n  tral.dodeliPravice('") + c.statement + "');\nend;";
        EXPECT_EQ(errorOf(*tral, block), c.code) << c.statement << ": " << lastError;
    }
    auto varozo = instance->logon("VAROZO", testUserPassword);
    EXPECT_EQ(errorOf(*varozo, "SELECT * FROM TRAL.RUDA_USERS"), 0);
    EXPECT_EQ(errorOf(*varozo, "INSERT INTO TRAL.RUDA_USERS (USER__ID) VALUES (99)"), 1031);
    // Nobody else may call it; an administrator may, on the owner's objects.
    EXPECT_EQ(errorOf(*varozo, "begin tral.dodeliPravice('GRANT SELECT ON RUDA_USERS TO VAROZO'); end;"),
              6550);
    EXPECT_EQ(errorOf(*sys, "begin tral.dodeliPravice('REVOKE SELECT ON RUDA_USERS FROM VAROZO'); end;"), 0)
        << lastError;
    EXPECT_EQ(errorOf(*varozo, "SELECT * FROM TRAL.RUDA_USERS"), 942);
}

TEST_F(AppObjectsTest, StructureScriptListsATableThenEnds)
{
    tral->execute("CREATE TABLE STRU_T (ID NUMBER(6) CONSTRAINT PK_STRU_T PRIMARY KEY, "
                  "NAME VARCHAR2(20) NOT NULL, AMOUNT NUMBER(9,2) DEFAULT 0, "
                  "PARENT NUMBER(6) CONSTRAINT STRU_T_FK REFERENCES STRU_T (ID))");
    tral->execute("CREATE INDEX STRU_T_NAME_IX ON STRU_T (NAME)");
    auto util = instance->logon("VESK_UTIL", testUserPassword);
    util->execute("begin VESK_UTIL.PCKSTRUKTURE.GETALLSTRUCTURE('TRAL', 'STRU%', 'TABLE '); end;");
    std::vector<std::string> lines;
    for (int i = 0; i < 50; ++i) {
        auto line = call(*util, "VESK_UTIL.PCKSTRUKTURE.GETFROMTABLE");
        ASSERT_TRUE(line);
        if (*line == "NULL")
            break;
        lines.push_back(*line);
    }
    const std::vector<std::string> expected{"###TABLE#STRU_T#",
                                            "ID NUMBER(6) NOT NULL",
                                            "NAME VARCHAR2(20) NOT NULL",
                                            "AMOUNT NUMBER(9,2) DEFAULT 0",
                                            "PARENT NUMBER(6)",
                                            "#CON",
                                            "PK_STRU_T P(ID)",
                                            "STRU_T_FK R(PARENT) -> STRU_T(ID)",
                                            "#IND",
                                            "PK_STRU_T (ID) UNIQUE",
                                            "STRU_T_NAME_IX (NAME)",
                                            "###END##"};
    EXPECT_EQ(lines, expected);
    // Asked again, it starts over.
    EXPECT_EQ(call(*util, "VESK_UTIL.PCKSTRUKTURE.GETFROMTABLE"), "NULL");
}

TEST_F(AppObjectsTest, MonthLogComesInChunksThenEnd)
{
    {
        std::ofstream log(logDir->filePath("LONG_2026_11.log").toStdString());
        log << "DRAVLEN dnevnik 2026-11\n";
        for (int day = 1; day <= 150; ++day)
            log << "##" << (day < 10 ? "0" : "") << day << " 08:15:40/ANOVAK/RACUN/\n"
                << "Izdan racun za partnerja " << 1000 + day << "\nTrajanje: " << day % 7 << "\n";
    }
    const std::string callText = "tral.pckOsnUtil.VESK_showLog(2026, 11, 'LONG', null, 0)";
    std::string all;
    int chunks = 0;
    for (;;) {
        auto chunk = call(*tral, callText);
        ASSERT_TRUE(chunk);
        if (*chunk == "END")
            break;
        ASSERT_NE(*chunk, "NOK");
        all += *chunk;
        ASSERT_LT(++chunks, 100);
    }
    EXPECT_GT(chunks, 1);
    EXPECT_EQ(all.find("DRAVLEN dnevnik"), std::string::npos);
    EXPECT_EQ(all.substr(0, 29), "##01 08:15:40/ANOVAK/RACUN/\r\n");
    EXPECT_NE(all.find("partnerja 1150\r\nTrajanje: 3\r\n"), std::string::npos);
    // A filter and a minimum duration keep only matching entries.
    auto filtered = call(*tral, "tral.pckOsnUtil.VESK_showLog(2026, 11, 'LONG', '1013', 0)");
    EXPECT_EQ(filtered, "##13 08:15:40/ANOVAK/RACUN/\r\nIzdan racun za partnerja 1013\r\nTrajanje: 6\r\n");
    EXPECT_EQ(call(*tral, "tral.pckOsnUtil.VESK_showLog(2026, 11, 'LONG', '1013', 0)"), "END");
    EXPECT_EQ(call(*tral, "tral.pckOsnUtil.VESK_showLog(2026, 10, 'LONG', null, 0)"), "NOK");
    EXPECT_EQ(call(*tral, "tral.pckOsnUtil.getPot"), "DRAVLEN_LOG");
}

TEST_F(AppObjectsTest, LargeRollbackSegmentSwitchShowsInRollstat)
{
    // The main window's label: ONLINE when V$ROLLSTAT has the segment online.
    const std::string label = "select count(*) from v$rollstat s, v$rollname n "
                              "where s.usn = n.usn and n.name = 'LARGERB' and s.status = 'ONLINE'";
    const std::string status = "select status from dba_rollback_segs where segment_name = ";
    EXPECT_EQ(count(label), 0);
    sys->execute("begin\nvesk_util.activateLARGERB('LARGERB','ONLINE');\nend;");
    EXPECT_EQ(count(label), 1);
    EXPECT_EQ(text(*sys, status + "'RBS01'"), "OFFLINE");
    sys->execute("begin\nvesk_util.activateLARGERB('LARGERB','OFFLINE');\nend;");
    EXPECT_EQ(count(label), 0);
    EXPECT_EQ(text(*sys, status + "'LARGERB'"), "OFFLINE");
    EXPECT_EQ(text(*sys, status + "'RBS01'"), "ONLINE");
    EXPECT_EQ(errorOf(*sys, "begin vesk_util.activateLARGERB('NOSUCH','ONLINE'); end;"), 20031);
}

TEST_F(AppObjectsTest, LockServerServesTheTestClientUntilShutDown)
{
    // The server runs as the lock window starts it: a job of TRAL.
    tral->execute("declare\n  job BINARY_INTEGER;\nbegin\n"
                  "  dbms_job.submit(job,'begin tral.pckSemaphorServer.server; end;',sysdate,null);\n"
                  "  commit;\nend;");
    sys->execute("ALTER SYSTEM SET job_queue_processes = 1");
    auto client = instance->logon("TRAL", testUserPassword);
    auto ask = [&](const std::string& code, const std::string& value) {
        return call(*client, "tral.pckSemaphor.request('" + code + "', 'PARTNER', '" + value + "', 10)");
    };
    EXPECT_EQ(ask("Z", "1001"), "OK");
    EXPECT_EQ(ask("Z", "1002"), "OK");
    EXPECT_EQ(count("select count(*) from tral.vesk_sem"), 2);
    auto rival = instance->logon("TRAL", testUserPassword);
    auto taken = call(*rival, "tral.pckSemaphor.request('Z', 'PARTNER', '1001', 10)");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->substr(0, 9), "ZASEDENO#");
    EXPECT_EQ(ask("O", "1001"), "OK");
    EXPECT_EQ(count("select count(*) from tral.vesk_sem"), 1);

    // Old mode copies the held semaphores; closing the connection frees them.
    tral->execute("begin\ntral.pcksemaphor.showAllSemaphor;\nend;");
    EXPECT_EQ(count("select count(*) stevilo from tral.veskSemaphor"), 1);
    emu::BindSet binds;
    binds.set("CONN", emu::SqlValue::fromInteger(
                          count("select conn_sem from tral.vesk_sem where vred_sem = '1002'")));
    tral->execute(
        "DECLARE\nRETVRED VARCHAR2(200):='' ;\nbegin\ntral.PCKSEMAPHOR.CLOSEALLCONN(:conn,RETVRED);\nend;",
        &binds);
    EXPECT_EQ(count("select count(*) from tral.vesk_sem"), 0);

    tral->execute("begin\ntral.pckSemaphor.ShutdownSemaphor;\ncommit;\nend;");
    EXPECT_TRUE(waitUntil([&] { return count("select count(*) from dba_jobs_running") == 0; }, 20000));
    EXPECT_EQ(count("select count(*) from vesk_util.vesk_lock where lockmess like 'Z#LOCK%#PARTNER#1001#'"),
              2);
    EXPECT_EQ(
        count("select count(*) from vesk_util.vesk_lock where lockmess like 'O#LOCK%' and lockresp = 'OK'"),
        1);
    EXPECT_EQ(count("select count(*) from vesk_util.vesk_lock where lockmess like 'K#%'"), 1);
    EXPECT_EQ(count("select count(*) from v$db_pipes where name = 'SEMAPHOR'"), 0);
}

TEST_F(AppObjectsTest, CubeFillerRecordsAProcessOverTheLink)
{
    // Two of the five source tables exist: the others end their steps with NOK.
    tral->execute("CREATE TABLE PARTNER (PARTNER_ID NUMBER)");
    tral->execute("INSERT INTO PARTNER SELECT LEVEL FROM DUAL CONNECT BY LEVEL <= 2");
    tral->execute("CREATE TABLE ARTIKEL (ARTIKEL_ID NUMBER)");
    tral->commit();
    tral->execute("begin tral.FILL_ETL_MDW('DRAVLEN', 'TRUE'); end;");
    auto kocka = instance->logon("KOCKA", testUserPassword);
    EXPECT_EQ(text(*kocka, "select status || podjetje from zgodovina_log"), "NDRAVLEN");
    EXPECT_EQ(text(*kocka, "select count(*) from zgodovina where proces in ('LOGIN', 'LOGOUT')"), "2");
    EXPECT_EQ(text(*kocka, "select aktivnost from zgodovina where proces = 'PARTNER'"), "Prenos 2 vrstic");
    EXPECT_EQ(text(*kocka, "select count(*) from zgodovina where status = 'OK'"), "4");
    EXPECT_EQ(text(*kocka, "select count(*) from zgodovina where status like 'NOK%'"), "3");
    EXPECT_EQ(text(*kocka, "select count(*) from zgodovina_log where datumdo is null"), "0");
    // Progress went out on the pipe.
    EXPECT_EQ(call(*tral, "case when dbms_pipe.receive_message('VESK_KOCKA_MESS', 0) = 0 then 'D' end"), "D");
}

TEST_F(AppObjectsTest, SnapshotAndMonitorJobsWriteTheirTables)
{
    sys->execute("INSERT INTO VESK_UTIL.VMON_PARAM (TS_TABLESPACES, TS_MALAMEJA, TS_VELIKAMEJA, DT_OWNERS) "
                 "VALUES ('USERS; SYSTEM', 100000, 200000, 'TRAL; KOCKA')");
    sys->commit();
    auto util = instance->logon("VESK_UTIL", testUserPassword);
    util->execute("begin VESK_DT_COUNT; end;");
    EXPECT_EQ(count("select count(*) from vesk_util.vesk_dt_main"), 1);
    EXPECT_EQ(count("select count(*) from vesk_util.vesk_dt_col where tableofdt = 'KOCKA.ZGODOVINA_LOG'"), 1);
    util->execute("begin VESK_UTIL.VESK_MONITOR; end;");
    EXPECT_GE(count("select count(*) from vesk_util.vmon_warning where messtype = 'TS_FREESPACE'"), 1);
    util->execute("begin VESK_UTIL.VESK_ANALYZE; end;");
}

} // namespace
} // namespace vesk::test
