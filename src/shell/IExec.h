#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>

// Raised by ExecuteAndWait when the program cannot be started or its state
// cannot be read; the text is the one the user sees.
class ExecError : public std::runtime_error
{
public:
    explicit ExecError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// Starts the command line as a new process (program and arguments split the way
// a shell would quote them, but never run through a shell), in its own process
// group, and waits for it with the event loop running, so every window keeps
// painting and answering. Returns the exit code; a process that crashed
// returns -1.
int ExecuteAndWait(const QString& CommandLine);

// The command line as it may be shown: a password in a logon such as
// user/password@alias is replaced by asterisks.
QString maskCommandLinePasswords(const QString& commandLine);

// Tells the main window whether ExecuteAndWait is still waiting, so that it
// can put off a close requested meanwhile until the wait is over.
class ProcessWaits : public QObject
{
    Q_OBJECT
public:
    static ProcessWaits& instance();
    bool active() const { return depth_ > 0; }

signals:
    void allFinished();

private:
    friend class ProcessWaitScope;
    void enter() { ++depth_; }
    void leave();
    int depth_ = 0;
};
