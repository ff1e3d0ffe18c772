#include "support/temp_program_dir.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(TempProgramDir, RedirectsHomeAndConfig)
{
    vesk::test::TempProgramDir dir;
    EXPECT_EQ(qgetenv("VESK_SQL_HOME"), dir.path().toUtf8());
    EXPECT_TRUE(QDir(QString::fromUtf8(qgetenv("XDG_CONFIG_HOME"))).exists());
}
