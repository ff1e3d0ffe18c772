// DBMS_JOB and DBMS_SCHEDULER as built-in packages over the instance's job queue.
#include "emulator/jobs/job_packages.h"

#include "emulator/instance.h"
#include "emulator/jobs/job_queue.h"
#include "emulator/ora_error.h"
#include "emulator/session.h"

namespace vesk::emu::plsql {
namespace {

using jobs::JobQueue;

// Every procedure reaches the queue through this; a call whose context carries no session raises
// ORA-03001 before any job work.
Session& sessionOf(NativeCall& call)
{
    Session* session = call.context().session();
    if (!session)
        raiseOra(3001, "unimplemented feature");
    return *session;
}

// Errors of the job queue reach the block as the raised Oracle error.
template <class Body> PlValue guarded(Body&& body)
{
    // Only OraError is caught; other exceptions pass through unchanged.
    try {
        body();
    } catch (const OraError& e) {
        std::string text = e.message();
        // If the message starts with what oraMessage gives for the code and empty text, that
        // prefix is cut, so re-raising the same code does not repeat it.
        std::string prefix = oraMessage(e.code(), "");
        if (text.starts_with(prefix))
            text.erase(0, prefix.size());
        raiseOra(e.code(), text);
    }
    // The procedures return nothing, so the result is always NULL.
    return PlValue::null();
}

// NULL becomes nullopt so the queue can apply its own default (the session's SYSDATE, or "leave as
// it is" in CHANGE); otherwise the date's text.
std::optional<std::string> dateArg(NativeCall& call, size_t i)
{
    const PlValue& v = call.value(i);
    if (v.isNull())
        return std::nullopt;
    return v.text;
}

// A NULL job number raises 23421 with no number in the text, the same error an unknown number
// gets.
int64_t jobArg(NativeCall& call, size_t i)
{
    auto job = call.integer(i);
    if (!job)
        raiseOra(23421, "job number  is not a job in the job queue");
    return *job;
}

// SET_ATTRIBUTE's value as the catalog keeps it.
std::optional<std::string> attributeText(const PlValue& v)
{
    // Booleans become 'TRUE'/'FALSE' like the catalog's flags; a non-integer number goes through
    // std::to_string(double), so 2.5 is stored as "2.500000".
    switch (v.kind) {
    case PlValue::Kind::Null:
        return std::nullopt;
    case PlValue::Kind::Boolean:
        return std::string(v.boolean ? "TRUE" : "FALSE");
    case PlValue::Kind::Number:
        return v.isInteger ? std::to_string(v.integer) : std::to_string(v.real);
    default:
        return v.text;
    }
}

// Argument indices in each body follow the order of its parameter list.
void registerDbmsJob(NativePackageRegistry& registry)
{
    using B = NativeBase;
    NativePackage& p = registry.add("DBMS_JOB");
    // The queue is found per call through the calling session's instance.
    auto queue = [](NativeCall& call) -> JobQueue& { return sessionOf(call).instance().jobQueue(); };
    // Shared by SUBMIT and ISUBMIT: 0 JOB, 1 WHAT, 2 NEXT_DATE, 3 INTERVAL, 4 NO_PARSE. A NULL
    // WHAT becomes "", which the queue rejects with 23319; SUBMIT's INSTANCE and FORCE are
    // accepted but not read.
    auto submit = [queue](NativeCall& call, bool withNumber) {
        return guarded([&] {
            jobs::JobSubmission s;
            s.what = call.text(1).value_or("");
            s.nextDate = dateArg(call, 2);
            s.interval = call.text(3);
            s.noParse = call.boolean(4).value_or(false);
            // ISUBMIT names the number itself; SUBMIT gets it from the queue and hands it back
            // through OUT parameter 0.
            if (withNumber)
                s.job = jobArg(call, 0);
            int64_t job = queue(call).submit(sessionOf(call), s);
            if (!withNumber)
                call.setOut(0, PlValue::fromInteger(job));
        });
    };
    p.procedure("SUBMIT",
                {out("JOB", B::Integer), in("WHAT", B::Varchar2),
                 inDefault("NEXT_DATE", B::Date, PlValue::null()),
                 inDefault("INTERVAL", B::Varchar2, PlValue::fromText("null")),
                 inDefault("NO_PARSE", B::Boolean, PlValue::fromBoolean(false)),
                 inDefault("INSTANCE", B::Number, PlValue::fromInteger(0)),
                 inDefault("FORCE", B::Boolean, PlValue::fromBoolean(false))},
                [submit](NativeCall& call) { return submit(call, false); });
    // NEXT_DATE has no default here, but a NULL passed for it still means the session's SYSDATE.
    p.procedure("ISUBMIT",
                {in("JOB", B::Integer), in("WHAT", B::Varchar2), in("NEXT_DATE", B::Date),
                 inDefault("INTERVAL", B::Varchar2, PlValue::fromText("null")),
                 inDefault("NO_PARSE", B::Boolean, PlValue::fromBoolean(false))},
                [submit](NativeCall& call) { return submit(call, true); });
    p.procedure("REMOVE", {in("JOB", B::Integer)}, [queue](NativeCall& call) {
        return guarded([&] { queue(call).remove(sessionOf(call), jobArg(call, 0)); });
    });
    // A NULL BROKEN counts as false; when BROKEN is true the queue ignores NEXT_DATE.
    p.procedure(
        "BROKEN",
        {in("JOB", B::Integer), in("BROKEN", B::Boolean), inDefault("NEXT_DATE", B::Date, PlValue::null())},
        [queue](NativeCall& call) {
            return guarded([&] {
                queue(call).setBroken(sessionOf(call), jobArg(call, 0), call.boolean(1).value_or(false),
                                      dateArg(call, 2));
            });
        });
    // FORCE is accepted but not read.
    p.procedure("RUN", {in("JOB", B::Integer), inDefault("FORCE", B::Boolean, PlValue::fromBoolean(false))},
                [queue](NativeCall& call) {
                    return guarded([&] { queue(call).runNow(sessionOf(call), jobArg(call, 0)); });
                });
    // INSTANCE and FORCE are accepted but not read.
    p.procedure("CHANGE",
                {in("JOB", B::Integer), in("WHAT", B::Varchar2), in("NEXT_DATE", B::Date),
                 in("INTERVAL", B::Varchar2), inDefault("INSTANCE", B::Number, PlValue::null()),
                 inDefault("FORCE", B::Boolean, PlValue::fromBoolean(false))},
                [queue](NativeCall& call) {
                    return guarded([&] {
                        // NULL leaves a part as it is, as Oracle's CHANGE does.
                        jobs::JobChange change{call.text(1), dateArg(call, 2), call.text(3)};
                        queue(call).change(sessionOf(call), jobArg(call, 0), change);
                    });
                });
    // NULL is rejected here because change() treats a NULL part as "keep the old value".
    p.procedure("WHAT", {in("JOB", B::Integer), in("WHAT", B::Varchar2)}, [queue](NativeCall& call) {
        return guarded([&] {
            auto what = call.text(1);
            if (!what)
                raiseOra(23319, "parameter value \"\" is not appropriate");
            queue(call).change(sessionOf(call), jobArg(call, 0), jobs::JobChange{what, {}, {}});
        });
    });
    // Unlike CHANGE, a NULL date here means now rather than unchanged.
    p.procedure("NEXT_DATE", {in("JOB", B::Integer), in("NEXT_DATE", B::Date)}, [queue](NativeCall& call) {
        return guarded([&] {
            auto next = dateArg(call, 1);
            if (!next)
                next = sessionOf(call).sysdate();
            queue(call).change(sessionOf(call), jobArg(call, 0), jobs::JobChange{{}, next, {}});
        });
    });
    // A NULL interval becomes the text 'null', clearing the interval instead of keeping it as
    // CHANGE would.
    p.procedure("INTERVAL", {in("JOB", B::Integer), in("INTERVAL", B::Varchar2)}, [queue](NativeCall& call) {
        return guarded([&] {
            queue(call).change(sessionOf(call), jobArg(call, 0),
                               jobs::JobChange{{}, {}, call.text(1).value_or("null")});
        });
    });
}

void registerDbmsScheduler(NativePackageRegistry& registry)
{
    using B = NativeBase;
    NativePackage& p = registry.add("DBMS_SCHEDULER");
    // The four logging levels are powers of two: 32, 64, 128, 256.
    p.constant("LOGGING_OFF", PlValue::fromInteger(32));
    p.constant("LOGGING_RUNS", PlValue::fromInteger(64));
    p.constant("LOGGING_FAILED_RUNS", PlValue::fromInteger(128));
    p.constant("LOGGING_FULL", PlValue::fromInteger(256));
    auto queue = [](NativeCall& call) -> JobQueue& { return sessionOf(call).instance().jobQueue(); };
    auto falseValue = PlValue::fromBoolean(false);
    // One shared COMMIT_SEMANTICS parameter for ENABLE, DISABLE, STOP_JOB and DROP_JOB; none of
    // them reads it.
    auto semantics = inDefault("COMMIT_SEMANTICS", B::Varchar2, PlValue::fromText("STOP_ON_FIRST_ERROR"));

    // CREDENTIAL_NAME and DESTINATION_NAME are accepted but not read; a NULL name, type or action
    // becomes "".
    p.procedure("CREATE_JOB",
                {in("JOB_NAME", B::Varchar2), in("JOB_TYPE", B::Varchar2), in("JOB_ACTION", B::Varchar2),
                 inDefault("NUMBER_OF_ARGUMENTS", B::Number, PlValue::fromInteger(0)),
                 inDefault("START_DATE", B::Date, PlValue::null()),
                 inDefault("REPEAT_INTERVAL", B::Varchar2, PlValue::null()),
                 inDefault("END_DATE", B::Date, PlValue::null()),
                 inDefault("JOB_CLASS", B::Varchar2, PlValue::fromText("DEFAULT_JOB_CLASS")),
                 inDefault("ENABLED", B::Boolean, falseValue),
                 inDefault("AUTO_DROP", B::Boolean, PlValue::fromBoolean(true)),
                 inDefault("COMMENTS", B::Varchar2, PlValue::null()),
                 inDefault("CREDENTIAL_NAME", B::Varchar2, PlValue::null()),
                 inDefault("DESTINATION_NAME", B::Varchar2, PlValue::null())},
                [queue](NativeCall& call) {
                    return guarded([&] {
                        JobQueue::SchedulerJobDefinition d;
                        d.name = call.text(0).value_or("");
                        d.jobType = call.text(1).value_or("");
                        d.jobAction = call.text(2).value_or("");
                        d.numberOfArguments = call.integer(3).value_or(0);
                        d.startDate = dateArg(call, 4);
                        d.repeatInterval = call.text(5);
                        d.endDate = dateArg(call, 6);
                        d.jobClass = call.text(7).value_or("DEFAULT_JOB_CLASS");
                        d.enabled = call.boolean(8).value_or(false);
                        d.autoDrop = call.boolean(9).value_or(true);
                        d.comments = call.text(10);
                        queue(call).createSchedulerJob(sessionOf(call), d);
                    });
                });
    // VALUE has no fixed type, so any PL/SQL value reaches attributeText and is stored as its text
    // form.
    p.procedure("SET_ATTRIBUTE", {in("NAME", B::Varchar2), in("ATTRIBUTE", B::Varchar2), in("VALUE")},
                [queue](NativeCall& call) {
                    return guarded([&] {
                        queue(call).setSchedulerAttribute(sessionOf(call), call.text(0).value_or(""),
                                                          call.text(1).value_or(""),
                                                          attributeText(call.value(2)));
                    });
                });
    // Same queue call as SET_ATTRIBUTE with a NULL value.
    p.procedure("SET_ATTRIBUTE_NULL", {in("NAME", B::Varchar2), in("ATTRIBUTE", B::Varchar2)},
                [queue](NativeCall& call) {
                    return guarded([&] {
                        queue(call).setSchedulerAttribute(sessionOf(call), call.text(0).value_or(""),
                                                          call.text(1).value_or(""), std::nullopt);
                    });
                });
    // The NAME text goes to the queue as given.
    p.procedure("ENABLE", {in("NAME", B::Varchar2), semantics}, [queue](NativeCall& call) {
        return guarded([&] { queue(call).enableSchedulerJobs(sessionOf(call), call.text(0).value_or("")); });
    });
    p.procedure("DISABLE", {in("NAME", B::Varchar2), inDefault("FORCE", B::Boolean, falseValue), semantics},
                [queue](NativeCall& call) {
                    return guarded([&] {
                        queue(call).disableSchedulerJobs(sessionOf(call), call.text(0).value_or(""),
                                                         call.boolean(1).value_or(false));
                    });
                });
    // A NULL USE_CURRENT_SESSION counts as true, the parameter's default.
    p.procedure("RUN_JOB",
                {in("JOB_NAME", B::Varchar2),
                 inDefault("USE_CURRENT_SESSION", B::Boolean, PlValue::fromBoolean(true))},
                [queue](NativeCall& call) {
                    return guarded([&] {
                        queue(call).runSchedulerJob(sessionOf(call), call.text(0).value_or(""),
                                                    call.boolean(1).value_or(true));
                    });
                });
    p.procedure("STOP_JOB",
                {in("JOB_NAME", B::Varchar2), inDefault("FORCE", B::Boolean, falseValue), semantics},
                [queue](NativeCall& call) {
                    return guarded([&] {
                        queue(call).stopSchedulerJobs(sessionOf(call), call.text(0).value_or(""),
                                                      call.boolean(1).value_or(false));
                    });
                });
    // DEFER is accepted but not read; only FORCE reaches the queue.
    p.procedure("DROP_JOB",
                {in("JOB_NAME", B::Varchar2), inDefault("FORCE", B::Boolean, falseValue),
                 inDefault("DEFER", B::Boolean, falseValue), semantics},
                [queue](NativeCall& call) {
                    return guarded([&] {
                        queue(call).dropSchedulerJobs(sessionOf(call), call.text(0).value_or(""),
                                                      call.boolean(1).value_or(false));
                    });
                });
}

} // namespace

// DBMS_JOB is registered before DBMS_SCHEDULER.
void registerJobPackages(NativePackageRegistry& registry)
{
    registerDbmsJob(registry);
    registerDbmsScheduler(registry);
}

} // namespace vesk::emu::plsql
