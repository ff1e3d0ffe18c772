#pragma once

#include "emulator/packages/native_package.h"

namespace vesk::emu::plsql {

// DBMS_JOB and DBMS_SCHEDULER (their procedures act on the session's instance's
// job queue, jobs/job_queue.h).
void registerJobPackages(NativePackageRegistry& registry);

} // namespace vesk::emu::plsql
