// The install scripts of the application schemas (sql/) run through the
// engine as the demo builder runs them: as SYS, statement by statement.

#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "emulator/script_runner.h"
#include "engine_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

fs::path sqlDir() {
  const char *root = std::getenv("VESK_TEST_SOURCE_DIR");
  return fs::path(root ? root : ".") / "sql";
}

std::string readScript(const std::string &relative) {
  std::ifstream file(sqlDir() / relative, std::ios::binary);
  EXPECT_TRUE(file.good()) << relative;
  return {std::istreambuf_iterator<char>(file),
          std::istreambuf_iterator<char>()};
}

// The script with its first CURRENT_SCHEMA changed, as the demo builder makes
// an installation's copy of TRAL.
std::string forSchema(std::string script, const std::string &schema) {
  static const std::regex first(
      "ALTER SESSION SET CURRENT_SCHEMA = [A-Z_0-9]+;");
  return std::regex_replace(
      script, first, "ALTER SESSION SET CURRENT_SCHEMA = " + schema + ";",
      std::regex_constants::format_first_only);
}

// SQL*Plus substitution variables (&NAME) filled with a test value.
std::string substituted(const std::string &script) {
  static const std::regex variable("&([A-Z_0-9]+)");
  return std::regex_replace(script, variable, "Test_$1");
}

struct ScriptOutcome {
  int statements = 0;
  int alreadyThere = 0;
  std::vector<std::string> failures; // "line n: ORA-..."
};

// What a rerun answers for objects that exist: the script leaves them as
// they are.
bool meansAlreadyThere(int code) {
  static const std::set<int> codes{955,  1408, 1920, 1921,
                                   2260, 2261, 2264, 2275};
  return codes.contains(code);
}

ScriptOutcome runScript(emu::Session &session, const std::string &script) {
  ScriptOutcome outcome;
  for (const auto &statement : emu::splitScript(script)) {
    ++outcome.statements;
    try {
      auto cursor = session.execute(statement.text);
      while (cursor->isQuery() && cursor->next()) {
      }
    } catch (const emu::OraError &error) {
      if (meansAlreadyThere(error.code()))
        ++outcome.alreadyThere;
      else
        outcome.failures.push_back("line " + std::to_string(statement.line) +
                                   ": " + error.message());
    }
  }
  session.commit();
  return outcome;
}

const std::vector<std::string> installScripts{
    "10_roles_privileges.sql", "20_vesk_util.sql", "30_tral.sql",
    "40_vesk_audit.sql", "50_cube.sql"};

class AppSchemaInstallTest : public ::testing::Test {
protected:
  void SetUp() override {
    instance = makeTestInstance("APPDB");
    for (const char *user :
         {"TRAL", "VAROZO", "VESK_UTIL", "VESK_AUDIT", "KOCKA"})
      createTestUser(*instance, user);
    sys = instance->logon("SYS", testSysPassword, emu::LogonMode::SysDba);
  }

  void install() {
    for (const auto &name : installScripts) {
      auto outcome = runScript(*sys, readScript(name));
      ASSERT_TRUE(outcome.failures.empty())
          << name << ": " << outcome.failures.front();
      ASSERT_EQ(outcome.alreadyThere, 0) << name;
    }
  }

  int64_t count(const std::string &query) {
    auto cursor = sys->execute(query);
    EXPECT_TRUE(cursor->next());
    return cursor->value(0).integer;
  }

  int errorOf(const std::string &statement) {
    try {
      sys->execute(statement);
    } catch (const emu::OraError &error) {
      lastError = error.message();
      return error.code();
    }
    return 0;
  }

  TempProgramDir dir;
  std::shared_ptr<emu::Instance> instance;
  std::unique_ptr<emu::Session> sys;
  std::string lastError;
};

TEST_F(AppSchemaInstallTest, RunsCleanOnANewInstanceAndAgainWithoutChanges) {
  install();
  sys->execute("INSERT INTO VESK_UTIL.DRAVLENSYS VALUES ('OracleVersion', "
               "'19', 'kept by a rerun')");
  sys->commit();

  for (const auto &name : installScripts) {
    auto outcome = runScript(*sys, readScript(name));
    EXPECT_TRUE(outcome.failures.empty())
        << name << ": " << outcome.failures.front();
    EXPECT_GT(outcome.alreadyThere, 0) << name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM VESK_UTIL.DRAVLENSYS WHERE SYSOPIS = "
                  "'kept by a rerun'"),
            1);
}

TEST_F(AppSchemaInstallTest, TablesKeepTheColumnOrderOfPositionalInserts) {
  install();
  // The tools insert into these without a column list.
  sys->execute("insert into vesk_util.vesk_hist values(0,'0',USER)");
  sys->execute("insert into vesk_util.dravlenSys values('X','Y','Z')");
  EXPECT_EQ(count("SELECT COUNT(*) FROM VESK_UTIL.VESK_HIST WHERE HIST_ZPST = "
                  "0 AND HIST_UKAZ = '0' "
                  "AND HIST_USER = 'SYS'"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM VESK_UTIL.DRAVLENSYS WHERE SYSSPREM = "
                  "'X' AND SYSVRED = 'Y' "
                  "AND SYSOPIS = 'Z'"),
            1);
  // The optional columns of the script log are both there; SCRIPT_DATE fills
  // itself.
  sys->execute("INSERT INTO VESK_UTIL.VESK_EXS (SCRIPT_NAME, SCRIPT_COUNTER, "
               "SCRIPT_STAT) VALUES ('A.SQL', 1, 'N')");
  EXPECT_EQ(count("SELECT COUNT(*) FROM VESK_UTIL.VESK_EXS WHERE SCRIPT_DATE "
                  "IS NOT NULL AND SCRIPT_OWNER IS NULL"),
            1);
  // VESK_EX1 covers the script's name and counter.
  EXPECT_EQ(errorOf("CREATE INDEX VESK_UTIL.VESK_EX2 ON VESK_UTIL.VESK_EXS "
                    "(SCRIPT_NAME, SCRIPT_COUNTER)"),
            1408);
  // Duplicate keys name the constraint.
  EXPECT_EQ(
      errorOf("INSERT INTO VESK_UTIL.VESK_PL_TPL VALUES ('SEL', 'a', 'b')"), 0);
  EXPECT_EQ(
      errorOf("INSERT INTO VESK_UTIL.VESK_PL_TPL VALUES ('SEL', 'c', 'd')"), 1);
  EXPECT_NE(lastError.find("VESK_UTIL.VESK_PL_TPL_PK"), std::string::npos)
      << lastError;
  // Exactly three VESK_DT_ tables open.
  for (const char *table : {"VESK_DT_MAIN", "VESK_DT_COL", "VESK_DT_EXCL"})
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM VESK_UTIL.") + table), 0)
        << table;
  EXPECT_EQ(count("SELECT COUNT(*) FROM TRAL.VESK_ALM"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM KOCKA.ZGODOVINA_LOG"), 0);
  sys->rollback();
}

TEST_F(AppSchemaInstallTest,
       InstallationPasswordsAreHiddenFromTheApplicationRole) {
  install();
  createTestUser(*instance, "ANOVAK");
  sys->execute("GRANT KVR TO ANOVAK");
  auto user = instance->logon("ANOVAK", testUserPassword);
  auto opens = [&](const std::string &query) {
    try {
      user->execute(query);
      return 0;
    } catch (const emu::OraError &error) {
      return error.code();
    }
  };
  EXPECT_EQ(opens("SELECT * FROM VESK_UTIL.VESK_INSTALATIONS"), 942);
  EXPECT_EQ(opens("SELECT * FROM VESK_UTIL.VESK_PL_TPL"), 0);
  EXPECT_EQ(opens("SELECT * FROM VESK_UTIL.VESK_HIST"), 0);
  EXPECT_EQ(opens("SELECT * FROM TRAL.RUDA_USERS"), 0);
  // Administrators read it.
  auto admin = instance->logon("TRAL", testUserPassword);
  EXPECT_NO_THROW(admin->execute("SELECT * FROM VESK_UTIL.VESK_INSTALATIONS"));
}

TEST_F(AppSchemaInstallTest, DemoDataSetLoadsWithItsKeys) {
  install();
  for (const char *user :
       {"DURU1", "DURU2", "DODO1", "DODO2", "ANOVAK", "BKRANJC"})
    createTestUser(*instance, user);
  for (const char *schema : {"DURU1", "DURU2"}) {
    auto copy = runScript(*sys, forSchema(readScript("30_tral.sql"), schema));
    ASSERT_TRUE(copy.failures.empty())
        << schema << ": " << copy.failures.front();
  }
  for (const char *name :
       {"demo/10_app_tables.sql", "demo/20_data.sql",
        "demo/30_disabled_key.sql", "demo/40_installations.sql"}) {
    auto outcome = runScript(*sys, substituted(readScript(name)));
    ASSERT_TRUE(outcome.failures.empty())
        << name << ": " << outcome.failures.front();
    ASSERT_EQ(outcome.alreadyThere, 0) << name;
  }

  EXPECT_EQ(count("SELECT COUNT(*) FROM TRAL.RUDA_USERS WHERE USERADMI = 'T'"),
            2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM TRAL.PR107PAR WHERE ATTR_007 IN "
                  "('aiOrganization', 'aiOrganizationBPI', "
                  "'aiAddress', 'aiCity', 'aiPhone', 'LogDirPath', "
                  "'LockEnabled', 'AlarmEnabled', 'Auditing')"),
            10);
  EXPECT_EQ(count("SELECT COUNT(*) FROM TRAL.V_DOKUMENT_SKUPAJ"), 6);
  EXPECT_EQ(count("SELECT COUNT(*) FROM VESK_UTIL.VESK_INSTALATIONS"), 2);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM VESK_UTIL.VESK_EXS WHERE SCRIPT_STAT = 'E'"),
      2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DURU1.BTPR107PAR"), 3);

  struct Case {
    const char *statement;
    int code;
    const char *constraint;
  };
  const Case cases[] = {
      {"INSERT INTO TRAL.PARTNER (PARTNER_ID, NAZIV) VALUES (1001, 'Dvojnik')",
       1, "TRAL.PARTNER_PK"},
      {"INSERT INTO TRAL.DOKUMENT (DOKUMENT_ID, VRSTA, STEVILKA, PARTNER_ID) "
       "VALUES (99, 'RAC', 'X', 4242)",
       2291, "TRAL.DOKUMENT_PARTNER_FK"},
      // The cycle: a department head cannot go while heading a department.
      {"UPDATE TRAL.ZAPOSLEN SET NADREJENI_ID = 1 WHERE NADREJENI_ID = 4", 0,
       ""},
      {"DELETE FROM TRAL.ZAPOSLEN WHERE ZAPOSLEN_ID = 4", 2292,
       "TRAL.ODDELEK_VODJA_FK"},
      {"UPDATE TRAL.ODDELEK SET VODJA_ID = 77 WHERE ODDELEK_ID = 10", 2291,
       "TRAL.ODDELEK_VODJA_FK"},
      {"INSERT INTO TRAL.POSTAVKA VALUES (1, 9, 103, 1, 1, 101)", 2290,
       "TRAL.POSTAVKA_POPUST_CK"},
      // The disabled key lets orphans in.
      {"INSERT INTO TRAL.POSTAVKA VALUES (1, 9, 999, 1, 1, 0)", 0, ""},
  };
  for (const auto &c : cases) {
    lastError.clear();
    EXPECT_EQ(errorOf(c.statement), c.code) << c.statement << ": " << lastError;
    EXPECT_NE(lastError.find(c.constraint), std::string::npos)
        << c.statement << ": " << lastError;
  }
  sys->rollback();
}

} // namespace
} // namespace vesk::test
