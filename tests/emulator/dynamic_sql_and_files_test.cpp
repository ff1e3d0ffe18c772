// DBMS_SQL, UTL_FILE and directory objects.
#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "engine_fixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <sstream>

namespace vesk::test {
namespace {

using emu::BindDirection;
using emu::BindSet;
using emu::OraError;
using emu::SqlValue;

class DynamicSqlAndFilesTest : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override { session = logon(); }

    static std::string text(const SqlValue& v)
    {
        return v.kind == SqlValue::Kind::Integer ? std::to_string(v.integer) : v.isNull() ? "<null>" : v.text;
    }
    std::string block(const std::string& sql, emu::Session* on = nullptr)
    {
        BindSet binds;
        binds.set(":r", SqlValue::null(), BindDirection::Out);
        (on ? *on : *session).execute(sql, &binds);
        return text(binds.find("R")->value);
    }
    std::string error(const std::string& sql, emu::Session* on = nullptr)
    {
        try {
            block(sql, on);
        } catch (const OraError& e) {
            return e.message();
        }
        return "";
    }
    std::string scalar(const std::string& sql)
    {
        auto cursor = session->execute(sql);
        EXPECT_TRUE(cursor->next()) << sql;
        return text(cursor->value(0));
    }
    static std::string fileText(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::unique_ptr<emu::Session> session;
};

TEST_F(DynamicSqlAndFilesTest, DynamicSqlRunsDdlAtParseAndQueriesWithBinds)
{
    // The counting function of the tools: DDL at PARSE, then a query with a bind and a defined column.
    EXPECT_EQ(block(R"(declare
  c integer;
  n number(12);
  rc integer;
  function run(stmt varchar2) return boolean is
    k integer;
  begin
    k := dbms_sql.open_cursor;
    dbms_sql.parse(k, stmt, dbms_sql.v7);
    dbms_sql.close_cursor(k);
    return true;
  exception when others then
    if dbms_sql.is_open(k) then dbms_sql.close_cursor(k); end if;
    return false;
  end;
begin
  if not run('create table dyn_t (id number, name varchar2(10))') then :r := 'ddl failed'; return; end if;
  execute immediate 'insert into dyn_t select 1, ''a'' from dual union all select 2, ''b'' from dual '
    || 'union all select 3, ''b'' from dual';
  c := dbms_sql.open_cursor;
  dbms_sql.parse(c, 'select count(*) from dyn_t where name = :nm', dbms_sql.native);
  dbms_sql.bind_variable(c, ':nm', 'b');
  dbms_sql.define_column(c, 1, n);
  rc := dbms_sql.execute(c);
  if dbms_sql.fetch_rows(c) > 0 then dbms_sql.column_value(c, 1, n); end if;
  :r := rc || '/' || n || '/' || dbms_sql.fetch_rows(c) || '/' || case when run('create table dyn_t (x number)') then 'again' else 'refused' end;
  dbms_sql.close_cursor(c);
end;)"),
              "0/2/0/refused");
    EXPECT_EQ(scalar("select count(*) from user_tables where table_name = 'DYN_T'"), "1");
    // DML through DBMS_SQL gives its row count; errors carry their position.
    EXPECT_EQ(block(R"(declare c integer := dbms_sql.open_cursor; begin
  dbms_sql.parse(c, 'update dyn_t set name = :v where id > 1', dbms_sql.v7);
  dbms_sql.bind_variable(c, 'V', 'z');
  :r := dbms_sql.execute(c);
  dbms_sql.close_cursor(c);
end;)"),
              "2");
    EXPECT_EQ(block(R"(declare c integer := dbms_sql.open_cursor; begin
  dbms_sql.parse(c, 'select id frm dyn_t', dbms_sql.v7);
exception when others then :r := sqlcode || ' at ' || dbms_sql.last_error_position;
end;)"),
              "-923 at 14");
    EXPECT_EQ(
        error("declare c integer := dbms_sql.open_cursor; begin "
              "dbms_sql.parse(c, 'select 1 from dual', dbms_sql.v7); dbms_sql.bind_variable(c, 'x', 1); end;")
            .substr(0, 41),
        "ORA-01006: bind variable does not exist\nO");
}

class UtlFileTest : public DynamicSqlAndFilesTest
{
protected:
    void SetUp() override
    {
        DynamicSqlAndFilesTest::SetUp();
        ASSERT_TRUE(files.isValid());
        root = files.path().toStdString();
        admin = instance->logonLocalSysdba();
        admin->execute("create directory LOG_DIR as '" + root.string() + "'");
        admin->execute("grant read, write on directory LOG_DIR to TRAL");
    }
    QTemporaryDir files;
    std::filesystem::path root;
    std::unique_ptr<emu::Session> admin;
};

TEST_F(UtlFileTest, WritesThenReadsBackLineByLine)
{
    block(R"(declare f utl_file.file_type; begin
  f := utl_file.fopen('LOG_DIR', 'day.log', 'w', 200);
  utl_file.put_line(f, 'first');
  utl_file.new_line(f);
  utl_file.put(f, 'čšž ');
  utl_file.put_line(f, 'third');
  utl_file.fclose(f);
  :r := case when utl_file.is_open(f) then 'open' else 'closed' end;
end;)");
    EXPECT_EQ(fileText(root / "day.log"), "first\n\nčšž third\n");
    // The file viewer's reader block: lines until NO_DATA_FOUND, an empty line reads as NULL.
    EXPECT_EQ(block(R"(declare buf varchar2(3000); f utl_file.file_type; n integer := 0; begin
  :r := '';
  f := utl_file.fopen('LOG_DIR', 'day.log', 'R');
  loop
    begin
      utl_file.get_line(f, buf);
    exception when no_data_found then exit;
    end;
    n := n + 1;
    :r := :r || '[' || nvl(buf, 'NULL') || ']';
  end loop;
  utl_file.fclose(f);
  :r := :r || n;
end;)"),
              "[first][NULL][čšž third]3");
    // Append keeps what is there; a line too long for the buffer is VALUE_ERROR.
    block("declare f utl_file.file_type; begin f := utl_file.fopen('LOG_DIR', 'day.log', 'a'); "
          "utl_file.put_line(f, rpad('x', 50, 'x')); utl_file.fclose_all; :r := 0; end;");
    EXPECT_EQ(error(R"(declare buf varchar2(10); f utl_file.file_type; begin
  f := utl_file.fopen('LOG_DIR', 'day.log', 'r');
  loop utl_file.get_line(f, buf); end loop;
end;)")
                  .substr(0, 9),
              "ORA-06502");
}

TEST_F(UtlFileTest, RefusesNamesAndPathsOutsideTheAllowedDirectories)
{
    std::filesystem::create_directory(root / "sub");
    struct Case
    {
        const char* location;
        const char* name;
        const char* mode;
        const char* error;
    };
    const Case cases[] = {
        {"LOG_DIR", "../escape.txt", "w", "ORA-29288: invalid file name"},
        {"LOG_DIR", "sub/inner.txt", "w", "ORA-29288: invalid file name"},
        {"LOG_DIR", "sub\\\\inner.txt", "w", "ORA-29288: invalid file name"},
        {"NO_SUCH_DIR", "x.txt", "w", "ORA-29280: invalid directory path"},
        {"/etc", "passwd", "r", "ORA-29280: invalid directory path"},
        {"LOG_DIR", "missing.txt", "r", "ORA-29283: invalid file operation"},
        {"LOG_DIR", "x.txt", "x", "ORA-29281: invalid mode"},
    };
    for (const auto& c : cases) {
        std::string sql = std::string("declare f utl_file.file_type; begin f := utl_file.fopen('") +
                          c.location + "', '" + c.name + "', '" + c.mode + "'); :r := 0; end;";
        EXPECT_EQ(error(sql).substr(0, std::string(c.error).size()), c.error) << c.location << " " << c.name;
    }
    // The package's exceptions are caught by name.
    EXPECT_EQ(
        block("declare f utl_file.file_type; begin f := utl_file.fopen('LOG_DIR', '..', 'r'); :r := 'open'; "
              "exception when utl_file.invalid_filename then :r := 'refused'; end;"),
        "refused");
    // A symbolic link inside the directory is not followed.
    std::filesystem::create_symlink("/etc/hostname", root / "link.txt");
    EXPECT_EQ(
        error("declare f utl_file.file_type; begin f := utl_file.fopen('LOG_DIR', 'link.txt', 'r'); end;")
            .substr(0, 9),
        "ORA-29283");
    // Without a grant the directory is closed; utl_file_dir opens only the paths it lists.
    createTestUser(*instance, "SCOTT");
    auto scott = logon("SCOTT");
    EXPECT_EQ(error("declare f utl_file.file_type; begin f := utl_file.fopen('LOG_DIR', 'a.txt', 'w'); end;",
                    scott.get())
                  .substr(0, 9),
              "ORA-29289");
    admin->execute("alter system set utl_file_dir = '" + (root / "sub").string() + "'");
    block("declare f utl_file.file_type; begin f := utl_file.fopen('" + (root / "sub").string() +
              "', 'a.txt', 'w'); utl_file.put_line(f, 'ok'); utl_file.fclose(f); :r := 0; end;",
          scott.get());
    EXPECT_EQ(fileText(root / "sub" / "a.txt"), "ok\n");
}

TEST_F(UtlFileTest, DirectoriesAreSysObjectsListedForTheirGrantees)
{
    EXPECT_EQ(scalar("select directory_path from all_directories where directory_name = 'LOG_DIR'"),
              root.string());
    EXPECT_EQ(scalar("select owner || ' ' || object_type from all_objects where object_name = 'LOG_DIR'"),
              "SYS DIRECTORY");
    admin->execute("revoke read, write on directory LOG_DIR from TRAL");
    EXPECT_EQ(scalar("select count(*) from all_directories where directory_name = 'LOG_DIR'"), "0");
    try {
        session->execute("create directory MINE as '/tmp'");
        FAIL() << "a user without CREATE ANY DIRECTORY made a directory";
    } catch (const OraError& e) {
        EXPECT_EQ(e.code(), 1031);
    }
    admin->execute("create or replace directory LOG_DIR as '/nowhere'");
    admin->execute("drop directory LOG_DIR");
    auto count = admin->execute("select count(*) from dba_directories");
    ASSERT_TRUE(count->next());
    EXPECT_EQ(text(count->value(0)), "0");
}

TEST_F(UtlFileTest, ExecuteOnThePackageIsNeeded)
{
    admin->execute("revoke execute on utl_file from public");
    EXPECT_EQ(error("declare f utl_file.file_type; begin null; end;"),
              "ORA-06550: line 1, column 11:\nPLS-00201: identifier 'UTL_FILE' must be declared\n"
              "ORA-06550: line 1, column 9:\nPL/SQL: Item ignored");
    admin->execute("grant execute on sys.utl_file to tral");
    EXPECT_EQ(block("declare f utl_file.file_type; begin :r := case when utl_file.is_open(f) then 1 else 0 "
                    "end; end;"),
              "0");
}

} // namespace
} // namespace vesk::test
