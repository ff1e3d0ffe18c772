#include "oracle/background_call.h"

#include "oracle/oracle_dataset.h"
#include "oracle/oracle_error.h"
#include "oracle/oracle_query.h"
#include "oracle/oracle_session.h"

#include <QThread>

namespace vesk::oracle {

BackgroundCall::BackgroundCall(TOracleSession* session, QObject* parent) : QObject(parent), session_(session)
{
    qRegisterMetaType<TCallOutcome>();
}

BackgroundCall::~BackgroundCall()
{
    if (thread_) {
        if (running_)
            breakExecution();
        thread_->wait();
    }
}

bool BackgroundCall::start(std::function<void(TCallOutcome&)> work)
{
    if (running_)
        return false;
    if (thread_) {
        thread_->wait();
        thread_.reset();
    }
    running_ = true;
    TOracleSession* session = session_;
    thread_.reset(QThread::create([this, session, work = std::move(work)] {
        TCallOutcome outcome;
        try {
            work(outcome);
        } catch (const EOracleError& e) {
            outcome.failed = true;
            outcome.errorCode = e.ErrorCode();
            outcome.message = e.Message();
            outcome.errorLine = e.ErrorLine();
            outcome.errorPosition = e.ErrorPosition();
        } catch (const std::exception& e) {
            outcome.failed = true;
            outcome.message = QString::fromLocal8Bit(e.what());
        } catch (...) {
            outcome.failed = true;
            outcome.message = QStringLiteral("Unknown error");
        }
        if (session && session->Connected() && session->DbmsOutputEnabled()) {
            try {
                outcome.dbmsOutput = session->DbmsOutputGetLines();
            } catch (...) {
                // The output is a bonus; the call's own outcome stands.
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                running_ = false;
                emit finished(outcome);
            },
            Qt::QueuedConnection);
    }));
    thread_->start();
    return true;
}

bool BackgroundCall::startExecute(TOracleQuery* query)
{
    return start([query](TCallOutcome& outcome) {
        query->Execute();
        outcome.rowsProcessed = query->RowsProcessed();
        outcome.warning = query->WarningMessage();
    });
}

bool BackgroundCall::startOpen(TOracleDataSet* dataSet)
{
    return start([dataSet](TCallOutcome& outcome) {
        dataSet->Open();
        outcome.rowsReady = true;
        outcome.rowsProcessed = dataSet->RowsProcessed();
    });
}

void BackgroundCall::breakExecution()
{
    if (session_)
        session_->BreakExecution();
}

} // namespace vesk::oracle
