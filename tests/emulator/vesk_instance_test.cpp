/*
 * Tests the script layer and the command-line program of the emulator. splitScript cuts text into
 * statements with their starting line; ScriptRunner runs them against a session from EngineTest,
 * writes feedback, result grids and errors to a stream, and returns false once any statement
 * failed. VeskInstanceProgramTest starts the built vesk_instance executable as a child process,
 * feeding passwords and script text on stdin, and checks exit codes, stdout and stderr.
 */
#include "emulator/script_runner.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <sstream>

namespace vesk::test {
namespace {

TEST(VeskInstanceScriptTest, SplitsStatementsAndBlocksAsSqlPlusDoes)
{
    // Statements end at a trailing ';' outside quotes or at a "/" line: the ';' inside 'x;y' does
    // not split, blocks keep their inner semicolons, the comment line is skipped and the last
    // statement needs no terminator.
    const char* script = "-- a comment\n"
                         "create table t (a varchar2(5)); \n"
                         "insert into t values ('x;y');\n"
                         "select *\n  from t\n/\n"
                         "begin\n  null;\nend;\n/\n"
                         "create or replace procedure p is\nbegin\n  null;\nend;\n/\n"
                         "commit";
    auto statements = emu::splitScript(script);
    ASSERT_EQ(statements.size(), 6u);
    EXPECT_EQ(statements[0].text, "create table t (a varchar2(5))");
    EXPECT_EQ(statements[0].line, 2);
    EXPECT_EQ(statements[1].text, "insert into t values ('x;y')");
    EXPECT_EQ(statements[2].text, "select *\n  from t");
    EXPECT_EQ(statements[3].text, "begin\n  null;\nend;");
    EXPECT_EQ(statements[3].line, 7);
    EXPECT_EQ(statements[4].text, "create or replace procedure p is\nbegin\n  null;\nend;");
    EXPECT_EQ(statements[5].text, "commit");
}

TEST(VeskInstanceScriptTest, PrintsResultsFeedbackAndErrors)
{
    EngineTest env;
    auto session = env.logon();
    std::ostringstream out;
    emu::ScriptRunner runner(*session, out);
    bool ok =
        runner.run("create table emp (id number(4) primary key, name varchar2(10), salary number(7,2));\n"
                   "insert into emp values (1, 'Ann', 1200.5);\n"
                   "insert into emp values (2, 'Bo', null);\n"
                   "insert into emp values (1, 'Cy', 10);\n"
                   "select id, name, salary from emp order by id;\n"
                   "select * from emp where id > 5;\n"
                   "update emp set salary = 0.5;\n"
                   "select nosuch from emp;\n");
    // The duplicate key and the bad column make run return false, yet later statements still run,
    // as the output shows.
    EXPECT_FALSE(ok);
    // Each feedback sits between blank lines; an error echoes the statement with '*' under the
    // failing position, e.g. offset 7 under NOSUCH, and a null salary prints as nothing.
    EXPECT_EQ(out.str(), "\nTable created.\n\n"
                         "\n1 row created.\n\n"
                         "\n1 row created.\n\n"
                         "insert into emp values (1, 'Cy', 10)\n*\nERROR at line 1:\n"
                         "ORA-00001: unique constraint (TRAL.SYS_C0000001) violated\n\n"
                         "\n        ID NAME     SALARY\n---------- ---- ----------\n"
                         "         1 Ann      1200.5\n         2 Bo\n\n2 rows selected.\n\n"
                         "\nno rows selected\n\n"
                         "\n2 rows updated.\n\n"
                         "select nosuch from emp\n       *\nERROR at line 1:\n"
                         "ORA-00904: \"NOSUCH\": invalid identifier\n\n");
}

TEST(VeskInstanceScriptTest, NamesStoredCodeByItsKind)
{
    EngineTest env;
    auto session = env.logon();
    std::ostringstream out;
    emu::ScriptRunner runner(*session, out);
    runner.run("create or replace package pk is\n  function f return number;\nend;\n/\n"
               "create or replace package body pk is\n  function f return number is\n  begin\n"
               "    return nosuch;\n  end;\nend;\n/\n"
               "create function f return number is\nbegin\n  return 1;\nend;\n/\n"
               "alter package pk compile body;\n"
               "alter function f compile;\n"
               "drop function f;\n");
    // A body compiled with errors gives a warning rather than an error, and compiling it again
    // reports "Package Body altered".
    EXPECT_EQ(out.str(), "\nPackage created.\n\n"
                         "\nWarning: Package Body created with compilation errors.\n\n"
                         "\nFunction created.\n\n"
                         "\nWarning: Package Body altered with compilation errors.\n\n"
                         "\nFunction altered.\n\n"
                         "\nFunction dropped.\n\n");
}

TEST(VeskInstanceScriptTest, RunsSqlPlusCommandsOfOneLine)
{
    EngineTest env;
    auto session = env.logon();
    std::ostringstream out;
    emu::ScriptRunner runner(*session, out);
    // exit stops the script, so the final select never runs; run still returns false because of
    // the block that raised.
    bool ok = runner.run("set serveroutput on size 10000\n"
                         "prompt Starting\n"
                         "set linesize 200\n"
                         "begin\n  dbms_output.put_line('one');\n  dbms_output.put_line('two');\nend;\n/\n"
                         "begin\n  dbms_output.put_line('before');\n  raise no_data_found;\nend;\n/\n"
                         "set serveroutput off\n"
                         "begin\n  dbms_output.put_line('unseen');\nend;\n/\n"
                         "exit\n"
                         "select 1 from dual;\n");
    EXPECT_FALSE(ok);
    // With serveroutput on, buffered lines print before the outcome, including 'before' from the
    // failed block; after serveroutput off, 'unseen' is not printed.
    EXPECT_EQ(out.str(), "Starting\n"
                         "one\ntwo\n\nPL/SQL procedure successfully completed.\n\n"
                         "before\n"
                         "begin\n*\nERROR at line 1:\n"
                         "ORA-01403: no data found\nORA-06512: at line 3\n\n"
                         "\nPL/SQL procedure successfully completed.\n\n");
}

// The program itself: instance, user and script, with passwords on stdin.
class VeskInstanceProgramTest : public ::testing::Test
{
protected:
    QString program() const
    {
        // Locates the built program relative to the directory of the test binary.
        return QFileInfo(QCoreApplication::applicationDirPath() + "/../src/app/vesk_instance")
            .absoluteFilePath();
    }
    // Writes all input and then closes stdin so the program sees end of input; returns the exit
    // code, or -1 on an abnormal exit, and keeps stderr in lastError for the next assertion.
    int run(const QStringList& args, const QByteArray& input, QByteArray* output = nullptr)
    {
        QProcess process;
        process.start(program(), args);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        if (output)
            *output = process.readAllStandardOutput();
        lastError = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    TempProgramDir dir;
    QByteArray lastError;
};

TEST_F(VeskInstanceProgramTest, CreatesInstanceAndUserAndRunsAScript)
{
    ASSERT_TRUE(QFileInfo::exists(program())) << program().toStdString();
    // create reads two passwords from stdin; creating the same name again exits 1 with ORA-01501
    // on stderr.
    EXPECT_EQ(run({"create", "demo"}, "SysPw1\nSystemPw1\n"), 0) << lastError.toStdString();
    EXPECT_EQ(run({"create", "demo"}, "SysPw1\nSystemPw1\n"), 1);
    EXPECT_TRUE(lastError.startsWith("ORA-01501")) << lastError.toStdString();
    EXPECT_EQ(run({"create-user", "demo", "tral"}, "TralPw1\n"), 0) << lastError.toStdString();

    QByteArray out;
    // The first stdin line is the password and the remainder is the script.
    EXPECT_EQ(run({"run", "demo", "tral"},
                  "TralPw1\ncreate table t (a number);\ninsert into t values (7);\n"
                  "select a from t;\n",
                  &out),
              0)
        << lastError.toStdString();
    EXPECT_EQ(out, "\nTable created.\n\n\n1 row created.\n\n\n         A\n----------\n         7\n\n1 row "
                   "selected.\n\n");

    // Committed at exit; a failing statement gives a non-zero exit code.
    QString script = dir.writeFile("bad.sql", "select a from t;\nselect * from nosuch;\n");
    QString passwordFile = dir.writeFile("pw.txt", "TralPw1\n");
    // With a password file and a script path, stdin stays empty; the 7 read back shows the
    // previous run's insert persisted, and the missing table makes the exit code 1.
    EXPECT_EQ(run({"run", "demo", "tral", "--password-file", passwordFile, script}, "", &out), 1);
    EXPECT_TRUE(out.contains("         7\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("ORA-00942: table or view does not exist")) << out.toStdString();

    // A wrong password reports ORA-01017 on stderr alone; an unknown instance gives ORA-12154.
    EXPECT_EQ(run({"run", "demo", "tral"}, "wrong\nselect 1 from dual;\n"), 1);
    EXPECT_EQ(lastError, "ORA-01017: invalid username/password; logon denied\n");
    EXPECT_EQ(run({"run", "nosuch", "tral"}, "x\n"), 1);
    EXPECT_TRUE(lastError.startsWith("ORA-12154")) << lastError.toStdString();

    // list prints the instance in upper case and nothing after drop; an unknown command exits with
    // 2.
    EXPECT_EQ(run({"list"}, "", &out), 0);
    EXPECT_EQ(out, "DEMO\n");
    EXPECT_EQ(run({"drop", "demo"}, ""), 0);
    EXPECT_EQ(run({"list"}, "", &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(run({"bogus"}, ""), 2);
}

} // namespace
} // namespace vesk::test
