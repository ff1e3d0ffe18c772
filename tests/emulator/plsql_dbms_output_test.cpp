#include "emulator/ora_error.h"
#include "emulator/packages/dbms_output.h"
#include "emulator/plsql/plsql_runner.h"
#include "plsql_sqlite_host.h"

#include <gtest/gtest.h>

namespace vesk::emu {
namespace {

TEST(PlsqlDbmsOutput, DisabledBufferTakesNothing)
{
    DbmsOutputBuffer buffer;
    buffer.putLine("lost");
    buffer.enable(std::nullopt);
    buffer.putLine("kept");
    EXPECT_EQ(buffer.getLine(), "kept");
    EXPECT_EQ(buffer.getLine(), std::nullopt);
    buffer.putLine("x");
    buffer.disable();
    buffer.enable(2000);
    EXPECT_EQ(buffer.getLine(), std::nullopt);
}

TEST(PlsqlDbmsOutput, PutCompletesALineOnlyAtNewLine)
{
    DbmsOutputBuffer buffer;
    buffer.enable(20000);
    buffer.put("a");
    buffer.put(std::nullopt);
    EXPECT_EQ(buffer.getLine(), std::nullopt);
    buffer.put("b");
    buffer.newLine();
    buffer.putLine(std::nullopt);
    EXPECT_EQ(buffer.getLines(5), (std::vector<std::string>{"ab", ""}));
}

TEST(PlsqlDbmsOutput, OverflowNamesTheLimit)
{
    DbmsOutputBuffer buffer;
    buffer.enable(100); // raised to Oracle's minimum of 2000
    std::string line(1000, 'x');
    buffer.putLine(line);
    buffer.putLine(line);
    try {
        buffer.putLine("y");
        FAIL();
    } catch (const OraError& e) {
        EXPECT_EQ(e.code(), 20000);
        EXPECT_EQ(e.message(), "ORA-20000: ORU-10027: buffer overflow, limit of 2000 bytes");
    }
    // What was written before the overflow stays readable.
    EXPECT_EQ(buffer.getLines(10).size(), 2u);
}

TEST(PlsqlDbmsOutput, UnreadLinesAreDroppedByTheNextWrite)
{
    DbmsOutputBuffer buffer;
    buffer.enable(std::nullopt);
    buffer.putLine("1");
    buffer.putLine("2");
    EXPECT_EQ(buffer.getLine(), "1");
    buffer.putLine("3");
    EXPECT_EQ(buffer.getLines(10), std::vector<std::string>{"3"});
}

TEST(PlsqlDbmsOutput, PackageCallsFromABlock)
{
    plsql::testing::SqliteHost host;
    plsql::testing::MapBinds binds;
    binds.values["LINE"] = plsql::PlValue();
    binds.values["STATUS"] = plsql::PlValue();
    binds.values["COUNT"] = plsql::PlValue();
    plsql::runAnonymousBlock(
        host,
        "declare l dbms_output.chararr; n integer := 10; begin\n"
        "  dbms_output.enable(null); dbms_output.put_line('one'); dbms_output.put_line('two');\n"
        "  dbms_output.put_line('three');\n"
        "  dbms_output.get_line(:line, :status);\n"
        "  dbms_output.get_lines(l, n); :count := n || l(1) || l(2);\nend;",
        &binds);
    EXPECT_EQ(binds.values["LINE"].text, "one");
    EXPECT_EQ(binds.values["STATUS"].integer, 0);
    EXPECT_EQ(binds.values["COUNT"].text, "2twothree");
    plsql::runAnonymousBlock(host, "begin dbms_output.get_line(:line, :status); end;", &binds);
    EXPECT_TRUE(binds.values["LINE"].isNull());
    EXPECT_EQ(binds.values["STATUS"].integer, 1);
    plsql::runAnonymousBlock(host, "begin dbms_output.disable; dbms_output.put_line('gone'); end;", &binds);
    EXPECT_FALSE(host.dbmsOutput().enabled());
    EXPECT_TRUE(host.outputLines().empty());
}

} // namespace
} // namespace vesk::emu
