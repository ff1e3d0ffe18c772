#include "shell/IExec.h"

#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <unistd.h>

namespace {

const QString kCannotStart = QStringLiteral("Ne morem štartati procesa. ");
const QString kNoAccess = QStringLiteral("Dostop do procesa onemogočen.");

} // namespace

// Counts the waits in progress for as long as one runs.
class ProcessWaitScope
{
public:
    ProcessWaitScope() { ProcessWaits::instance().enter(); }
    ~ProcessWaitScope() { ProcessWaits::instance().leave(); }
    ProcessWaitScope(const ProcessWaitScope&) = delete;
    ProcessWaitScope& operator=(const ProcessWaitScope&) = delete;
};

ProcessWaits& ProcessWaits::instance()
{
    static ProcessWaits waits;
    return waits;
}

void ProcessWaits::leave()
{
    if (--depth_ == 0)
        emit allFinished();
}

QString maskCommandLinePasswords(const QString& commandLine)
{
    // A logon word: [key=]user/password[@alias]. Without an alias the word
    // must look like no file name (no further '/' and no '.') to count.
    static const QRegularExpression logon(
        QStringLiteral(R"((^|[\s=])([A-Za-z][A-Za-z0-9_$#]*)/([^\s/@"]+)(@[^\s"]*)?(?=[\s"]|$))"));
    QString result;
    qsizetype last = 0;
    for (auto it = logon.globalMatch(commandLine); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.hasCaptured(4) && m.captured(3).contains('.'))
            continue;
        result += commandLine.mid(last, m.capturedStart(3) - last) + QStringLiteral("*****");
        last = m.capturedEnd(3);
    }
    return result + commandLine.mid(last);
}

int ExecuteAndWait(const QString& CommandLine)
{
    const QStringList words = QProcess::splitCommand(CommandLine);
    const QString startError = kCannotStart + "\r\n\r\n" + maskCommandLinePasswords(CommandLine);
    if (words.isEmpty())
        throw ExecError(startError);

    QProcess process;
    process.setProgram(words.first());
    process.setArguments(words.mid(1));
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    ProcessWaitScope scope;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart || process.state() == QProcess::NotRunning)
            loop.quit();
    });
    process.start();
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec();

    if (process.error() == QProcess::FailedToStart)
        throw ExecError(startError);
    if (process.state() != QProcess::NotRunning)
        throw ExecError(kNoAccess);
    return process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
}
