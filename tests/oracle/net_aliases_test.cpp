#include "oracle/net_aliases.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>

using namespace vesk::oracle;

TEST(NetAliases, InstancesAndAliasFileSortedAndUnique)
{
    vesk::test::TempProgramDir dir;
    dir.writeFile("instances/main.db", "");
    dir.writeFile("instances/AUDIT.db", "");
    dir.writeFile("instances/notes.txt", "");
    dir.writeFile("instances/aliases.ini", "[ALIASES]\nkocka=MAIN\nMain=MAIN\nDURU3=AUDIT\n");
    EXPECT_EQ(netAliases(), (QStringList{"AUDIT", "DURU3", "KOCKA", "MAIN"}));
    EXPECT_EQ(resolveNetAlias(" duru3 "), QStringLiteral("AUDIT"));
    EXPECT_EQ(resolveNetAlias("audit"), QStringLiteral("AUDIT"));
    EXPECT_EQ(resolveNetAlias(""), QString());
}
