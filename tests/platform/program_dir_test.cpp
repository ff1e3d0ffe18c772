#include "platform/program_dir.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

using namespace vesk::platform;

TEST(ProgramDir, FollowsVeskSqlHome)
{
    vesk::test::TempProgramDir dir;
    EXPECT_EQ(programDirectory(), dir.path());
    EXPECT_EQ(programFile("MONITOR.INI"), dir.path() + "/MONITOR.INI");
}

TEST(ProgramDir, FallsBackToTheExecutableDirectory)
{
    const QByteArray saved = qgetenv("VESK_SQL_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("VESK_SQL_HOME");
    qunsetenv("VESK_SQL_HOME");
    EXPECT_EQ(programDirectory(), QCoreApplication::applicationDirPath());
    if (wasSet)
        qputenv("VESK_SQL_HOME", saved);
}
