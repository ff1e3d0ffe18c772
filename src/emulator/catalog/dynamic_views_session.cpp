// A session's part in the live V$ views: its record in the instance's session
// registry, the views' virtual tables on its connection, and the end of a
// killed session.
#include "emulator/catalog/dynamic_views_live.h"
#include "emulator/jobs/job_queue.h"
#include "emulator/ora_error.h"
#include "emulator/packages/dbms_pipe.h"
#include "emulator/session.h"

#include <unistd.h>

namespace vesk::emu {
namespace {

std::string hostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "localhost";
    return name;
}

void copyClientTexts(LiveSession& live, const ClientInfo& info)
{
    live.osUser = info.osUser;
    live.machine = info.machine;
    live.terminal = info.terminal;
    live.program = info.program;
    live.module = info.module;
}

} // namespace

void Session::publishLiveState()
{
    LiveSession live;
    live.sid = sid_;
    live.serial = serial_;
    live.userId = userId_;
    live.userName = user_;
    live.schemaId = schemaId_;
    live.schemaName = schema_;
    live.logonTime = logonTime_;
    copyClientTexts(live, clientInfo_);
    live.interrupt = [this] { cancel(); };
    instance_->sessionRegistry().add(std::move(live));

    liveViews_ = std::make_unique<LiveViewContext>();
    liveViews_->registry = &instance_->sessionRegistry();
    liveViews_->ownSid = sid_;
    liveViews_->ownConnection = db_;
    liveViews_->startupTime = instance_->startupTime();
    liveViews_->hostName = hostName();
    liveViews_->restricted = [instance = instance_.get()] { return instance->restricted(); };
    liveViews_->pipes = pipeRows(instance_->services().get<PipeRegistry>());
    liveViews_->runningJobs = [instance = instance_.get()] { return instance->jobQueue().runningJobs(); };
    registerLiveViews(db_, liveViews_.get());
}

void Session::unpublishLiveState() noexcept
{
    if (sid_)
        instance_->sessionRegistry().remove(sid_);
}

void Session::setClientInfo(ClientInfo info)
{
    clientInfo_ = std::move(info);
    instance_->sessionRegistry().update(sid_, [&](LiveSession& live) { copyClientTexts(live, clientInfo_); });
}

// ALTER SYSTEM KILL SESSION: the next call learns it with ORA-00028 and its
// transaction is gone; every call after that finds the session logged off.
void Session::checkNotKilled()
{
    if (!instance_->sessionRegistry().killed(sid_))
        return;
    if (killNoticeGiven_)
        throw oraError(1012, "not logged on");
    killNoticeGiven_ = true;
    try {
        if (inTransaction())
            rollback();
    } catch (...) {
    }
    throw oraError(28, "your session has been killed");
}

} // namespace vesk::emu
