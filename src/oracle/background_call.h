#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <QMetaType>
#include <QObject>
#include <QStringList>

class QThread;

namespace vesk::oracle {

class TOracleSession;
class TOracleQuery;
class TOracleDataSet;

// What one background call came to.
struct TCallOutcome
{
    bool failed = false;
    int errorCode = 0;
    QString message;   // "ORA-nnnnn: ..." of a failure
    int errorLine = 0; // where the failure lies in the statement text, 1-based
    int errorPosition = 0;
    int rowsProcessed = 0;
    bool rowsReady = false; // a data set opened with its first rows
    QString warning;        // success with compilation error
    QStringList dbmsOutput; // the session's DBMS_OUTPUT lines, when enabled
};

// Runs one call on a session in a thread of its own and reports its outcome
// on the thread that owns this object (the main thread) through `finished`.
// Only one call at a time; breakExecution ends the running call with ORA-01013
// without waiting for it. Destroying the object breaks a running call and
// waits for its thread.
class BackgroundCall : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundCall(TOracleSession* session, QObject* parent = nullptr);
    ~BackgroundCall() override;

    bool isRunning() const { return running_; }
    // False (and nothing runs) while another call is running.
    bool start(std::function<void(TCallOutcome&)> work);
    bool startExecute(TOracleQuery* query);
    bool startOpen(TOracleDataSet* dataSet);
    void breakExecution();

signals:
    void finished(const vesk::oracle::TCallOutcome& outcome);

private:
    TOracleSession* session_;
    bool running_ = false;
    std::unique_ptr<QThread> thread_;
};

} // namespace vesk::oracle

Q_DECLARE_METATYPE(vesk::oracle::TCallOutcome)
