#include "shell/IExec.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTimer>

TEST(ExecuteAndWait, ReturnsTheExitCode)
{
    EXPECT_EQ(ExecuteAndWait(R"(sh -c "exit 3")"), 3);
    EXPECT_EQ(ExecuteAndWait("true"), 0);
}

TEST(ExecuteAndWait, MissingProgramRaisesTheStartTextWithTheCommandLine)
{
    const QString command = "/nonexistent/imp80 file=x.dmp";
    try {
        ExecuteAndWait(command);
        FAIL() << "no error raised";
    } catch (const ExecError& e) {
        EXPECT_EQ(e.text(), QString::fromUtf8("Ne morem štartati procesa. \r\n\r\n") + command);
    }
}

TEST(ExecuteAndWait, ArgumentsAreNeverInterpretedByAShell)
{
    vesk::test::TempProgramDir dir;
    const QString marker = dir.filePath("made");
    // Passed as one argument to printf; a shell would have run touch.
    EXPECT_EQ(ExecuteAndWait(QString("printf \"%s\" \";touch %1\"").arg(marker)), 0);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(ExecuteAndWait, TimersAndPaintingGoOnWhileItWaits)
{
    vesk::test::TempProgramDir dir;
    const QString release = dir.filePath("release");
    // The child ends only once a timer of ours has fired during the wait.
    bool seenWaiting = false;
    QTimer::singleShot(20, [&] {
        seenWaiting = ProcessWaits::instance().active();
        QFile(release).open(QIODevice::WriteOnly);
    });
    const int code =
        ExecuteAndWait(QString(R"(sh -c "while [ ! -e '%1' ]; do sleep 0.01; done; exit 7")").arg(release));
    EXPECT_EQ(code, 7);
    EXPECT_TRUE(seenWaiting);
    EXPECT_FALSE(ProcessWaits::instance().active());
}

TEST(ExecuteAndWait, PasswordsInTheCommandLineAreMaskedWhenShown)
{
    const struct
    {
        const char* commandLine;
        const char* shown;
    } cases[] = {
        {"imp80 scott/tiger@demo file=a.dmp", "imp80 scott/*****@demo file=a.dmp"},
        {"imp80 userid=tral/Se.cret@prod", "imp80 userid=tral/*****@prod"},
        {"imp80 system/manager", "imp80 system/*****"},
        {"imp80 file=/tmp/x.dmp log=dir/imp.log", "imp80 file=/tmp/x.dmp log=dir/imp.log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maskCommandLinePasswords(c.commandLine), QString(c.shown)) << c.commandLine;

    try {
        ExecuteAndWait("/nonexistent/imp80 scott/tiger@demo");
        FAIL() << "no error raised";
    } catch (const ExecError& e) {
        EXPECT_FALSE(e.text().contains("tiger"));
        EXPECT_TRUE(e.text().endsWith("scott/*****@demo"));
    }
}
