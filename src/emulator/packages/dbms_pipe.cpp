// DBMS_PIPE: the instance's pipes (PipeRegistry) and the package over them.
#include "emulator/packages/dbms_pipe.h"

#include "emulator/catalog/catalog_schema.h"
#include "emulator/packages/native_package.h"
#include "emulator/session.h"

#include <cmath>
#include <cstdio>

namespace vesk::emu {

size_t PipeItem::bytes() const
{
    switch (type) {
    case Number:
        return 1 + 2 + 22;
    case Date:
        return 1 + 2 + 7;
    default:
        return 1 + 2 + (value.isNull() ? 0 : value.text.size());
    }
}

size_t PipeMessage::bytes() const
{
    size_t total = 0;
    for (const auto& item : items)
        total += item.bytes();
    return total;
}

namespace {

[[noreturn]] void privilegeError()
{
    plsql::raiseOra(23322, "Privilege error accessing pipe");
}

} // namespace

void PipeRegistry::checkAccess(const Caller& caller, const Pipe& pipe) const
{
    if (pipe.isPrivate && pipe.ownerId != caller.userId && !caller.isSys)
        privilegeError();
}

void PipeRegistry::dropIfIdle(const std::string& name)
{
    auto it = pipes_.find(name);
    if (it != pipes_.end() && !it->second.isExplicit && it->second.messages.empty() &&
        it->second.waiters == 0)
        pipes_.erase(it);
}

std::optional<bool> PipeRegistry::waitFor(std::unique_lock<std::mutex>& lock, const Caller& caller,
                                          std::chrono::steady_clock::time_point deadline,
                                          const std::function<bool()>& ready)
{
    constexpr std::chrono::milliseconds slice{10};
    for (;;) {
        if (ready())
            return true;
        if (caller.cancelled && caller.cancelled())
            return std::nullopt;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        auto left = deadline - now;
        changed_.wait_for(lock, left < slice ? left : std::chrono::steady_clock::duration(slice));
    }
}

int PipeRegistry::create(const Caller& caller, const std::string& name, int64_t maxSize, bool isPrivate)
{
    std::lock_guard lock(mutex_);
    auto it = pipes_.find(name);
    if (it != pipes_.end()) {
        Pipe& pipe = it->second;
        checkAccess(caller, pipe);
        if (isPrivate && !pipe.isPrivate) {
            // An implicit public pipe becomes the caller's private one only while nobody uses it.
            if (!pipe.messages.empty() || pipe.waiters)
                privilegeError();
            pipe.isPrivate = true;
            pipe.ownerId = caller.userId;
        }
        pipe.isExplicit = true;
        pipe.capacity = std::max(pipe.capacity, maxSize);
        return 0;
    }
    Pipe pipe;
    pipe.isPrivate = isPrivate;
    pipe.isExplicit = true;
    pipe.ownerId = caller.userId;
    pipe.capacity = maxSize;
    pipes_.emplace(name, std::move(pipe));
    return 0;
}

int PipeRegistry::remove(const Caller& caller, const std::string& name)
{
    std::lock_guard lock(mutex_);
    auto it = pipes_.find(name);
    if (it == pipes_.end())
        return 0;
    checkAccess(caller, it->second);
    if (it->second.waiters) {
        // Receivers still wait on it: it goes on as an implicit pipe, emptied.
        it->second.isExplicit = false;
        it->second.isPrivate = false;
        it->second.messages.clear();
        it->second.used = 0;
    } else {
        pipes_.erase(it);
    }
    changed_.notify_all();
    return 0;
}

void PipeRegistry::purge(const Caller& caller, const std::string& name)
{
    std::lock_guard lock(mutex_);
    auto it = pipes_.find(name);
    if (it == pipes_.end())
        return;
    checkAccess(caller, it->second);
    it->second.messages.clear();
    it->second.used = 0;
    dropIfIdle(name);
    changed_.notify_all();
}

PipeRegistry::Status PipeRegistry::send(const Caller& caller, const std::string& name, PipeMessage message,
                                        std::chrono::milliseconds timeout, std::optional<int64_t> maxSize)
{
    std::unique_lock lock(mutex_);
    auto it = pipes_.find(name);
    if (it == pipes_.end()) {
        Pipe pipe;
        pipe.ownerId = caller.userId;
        it = pipes_.emplace(name, std::move(pipe)).first;
    }
    checkAccess(caller, it->second);
    if (maxSize)
        it->second.capacity = std::max(it->second.capacity, *maxSize);
    int64_t size = int64_t(message.bytes());
    auto deadline = std::chrono::steady_clock::now() + std::min(timeout, kMaxSendWait);
    ++it->second.waiters;
    auto roomy = [&] {
        auto found = pipes_.find(name);
        // A pipe removed meanwhile is made again by this send, as a new one would be.
        if (found == pipes_.end())
            return true;
        Pipe& pipe = found->second;
        return pipe.messages.empty() || pipe.used + size <= pipe.capacity;
    };
    auto outcome = waitFor(lock, caller, deadline, roomy);
    it = pipes_.find(name);
    if (it == pipes_.end()) {
        Pipe pipe;
        pipe.ownerId = caller.userId;
        pipe.waiters = 1;
        it = pipes_.emplace(name, std::move(pipe)).first;
    }
    --it->second.waiters;
    if (!outcome || !*outcome) {
        dropIfIdle(name);
        return outcome ? Status::Timeout : Status::Interrupted;
    }
    it->second.used += size;
    it->second.messages.push_back(std::move(message));
    changed_.notify_all();
    return Status::Success;
}

PipeRegistry::Status PipeRegistry::receive(const Caller& caller, const std::string& name,
                                           std::chrono::milliseconds timeout, PipeMessage& message)
{
    std::unique_lock lock(mutex_);
    auto it = pipes_.find(name);
    if (it == pipes_.end()) {
        Pipe pipe;
        pipe.ownerId = caller.userId;
        it = pipes_.emplace(name, std::move(pipe)).first;
    }
    checkAccess(caller, it->second);
    ++it->second.waiters;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    auto waiting = [&] {
        auto found = pipes_.find(name);
        return found != pipes_.end() && !found->second.messages.empty();
    };
    auto outcome = waitFor(lock, caller, deadline, waiting);
    it = pipes_.find(name);
    if (it == pipes_.end())
        return outcome ? Status::Timeout : Status::Interrupted;
    --it->second.waiters;
    if (!outcome || !*outcome) {
        dropIfIdle(name);
        return outcome ? Status::Timeout : Status::Interrupted;
    }
    Pipe& pipe = it->second;
    message = std::move(pipe.messages.front());
    pipe.messages.pop_front();
    pipe.used -= int64_t(message.bytes());
    dropIfIdle(name);
    changed_.notify_all();
    return Status::Success;
}

std::function<std::vector<LiveRow>()> pipeRows(PipeRegistry& pipes)
{
    return [&pipes] {
        std::vector<LiveRow> rows;
        for (const auto& pipe : pipes.list()) {
            LiveRow row(4);
            if (pipe.ownerId)
                row[0] = *pipe.ownerId;
            row[1] = pipe.name;
            row[2] = std::string(pipe.isPrivate ? "PRIVATE" : "PUBLIC");
            row[3] = pipe.size;
            rows.push_back(std::move(row));
        }
        return rows;
    };
}

std::vector<PipeInfo> PipeRegistry::list() const
{
    std::lock_guard lock(mutex_);
    std::vector<PipeInfo> out;
    for (const auto& [name, pipe] : pipes_) {
        PipeInfo info;
        info.name = name;
        info.isPrivate = pipe.isPrivate;
        if (pipe.isPrivate)
            info.ownerId = pipe.ownerId;
        info.size = pipe.used;
        out.push_back(info);
    }
    return out;
}

} // namespace vesk::emu

namespace vesk::emu::plsql {

namespace {

constexpr int64_t kMaxWait = 86400000; // DBMS_PIPE.MAXWAIT: 1000 days, in seconds

std::string pipeName(NativeCall& call, size_t i)
{
    auto name = call.text(i);
    if (!name)
        raiseOra(23321, "Pipename may not be null");
    // Pipe names are not case-sensitive: Oracle keeps them in upper case.
    std::string upper = *name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    if (upper.size() > 128)
        raiseOra(23321, "Pipename may not be null");
    return upper;
}

PipeRegistry& pipes(NativeCall& call)
{
    return call.context().services().get<PipeRegistry>();
}

PipeRegistry::Caller callerOf(NativeCall& call)
{
    NativeContext& context = call.context();
    PipeRegistry::Caller caller;
    caller.userId = context.userId();
    caller.isSys = context.userId() == catalog::sysUserId;
    caller.cancelled = [&context] { return context.cancelRequested(); };
    return caller;
}

std::chrono::milliseconds timeoutOf(NativeCall& call, size_t i)
{
    auto seconds = call.number(i).value_or(double(kMaxWait));
    if (seconds <= 0)
        return std::chrono::milliseconds(0);
    if (seconds > double(kMaxWait))
        seconds = double(kMaxWait);
    return std::chrono::milliseconds(int64_t(std::llround(seconds * 1000)));
}

PipeSessionBuffers& buffers(NativeCall& call)
{
    return call.context().sessionState<PipeSessionBuffers>();
}

void pack(NativeCall& call, PipeItem::Type type)
{
    PipeItem item;
    item.type = type;
    item.value = call.value(0);
    PipeSessionBuffers& b = buffers(call);
    if (b.outgoing.bytes() + item.bytes() > kPipeBufferSize)
        raiseOra(6558, "buffer in dbms_pipe package is full. No more items allowed");
    b.outgoing.items.push_back(std::move(item));
}

const char* typeNumber(PipeItem::Type type)
{
    switch (type) {
    case PipeItem::Number:
        return "6";
    case PipeItem::Date:
        return "12";
    case PipeItem::Rowid:
        return "11";
    case PipeItem::Raw:
        return "23";
    default:
        return "9";
    }
}

void unpack(NativeCall& call, PipeItem::Type wanted)
{
    PipeSessionBuffers& b = buffers(call);
    if (b.readPosition >= b.incoming.items.size())
        raiseOra(6556, "the pipe is empty, cannot fulfill the unpack_message request");
    const PipeItem& item = b.incoming.items[b.readPosition];
    if (item.type != wanted)
        raiseOra(6559, std::string("wrong datatype requested, ") + typeNumber(wanted) +
                           ", actual datatype is " + typeNumber(item.type));
    ++b.readPosition;
    call.setOut(0, item.value);
}

PipeItem::Type itemTypeOf(const NativeArg& arg)
{
    using B = TypeInfo::Base;
    B base = arg.declared ? arg.declared->base : B::Any;
    if (base == B::Number || base == B::Integer)
        return PipeItem::Number;
    if (base == B::Date)
        return PipeItem::Date;
    if (base == B::Any) {
        // A host bind: the value it holds tells, text otherwise.
        if (arg.value.kind == PlValue::Kind::Number)
            return PipeItem::Number;
        if (arg.value.kind == PlValue::Kind::Date)
            return PipeItem::Date;
    }
    return PipeItem::Varchar2;
}

} // namespace

void registerDbmsPipe(NativePackageRegistry& registry)
{
    using B = NativeBase;
    NativePackage& p = registry.add("DBMS_PIPE");
    p.constant("MAXWAIT", PlValue::fromInteger(kMaxWait));

    p.function("CREATE_PIPE",
               {in("PIPENAME", B::Varchar2), inDefault("MAXPIPESIZE", B::Integer, PlValue::fromInteger(8192)),
                inDefault("PRIVATE", B::Boolean, PlValue::fromBoolean(true))},
               B::Integer, [](NativeCall& call) {
                   std::string name = pipeName(call, 0);
                   int rc = pipes(call).create(callerOf(call), name, call.integer(1).value_or(8192),
                                               call.boolean(2).value_or(true));
                   return PlValue::fromInteger(rc);
               });
    p.function("REMOVE_PIPE", {in("PIPENAME", B::Varchar2)}, B::Integer, [](NativeCall& call) {
        std::string name = pipeName(call, 0);
        return PlValue::fromInteger(pipes(call).remove(callerOf(call), name));
    });
    p.procedure("PURGE", {in("PIPENAME", B::Varchar2)}, [](NativeCall& call) {
        std::string name = pipeName(call, 0);
        pipes(call).purge(callerOf(call), name);
        return PlValue();
    });
    p.procedure("RESET_BUFFER", {}, [](NativeCall& call) {
        PipeSessionBuffers& b = buffers(call);
        b.outgoing = PipeMessage();
        b.incoming = PipeMessage();
        b.readPosition = 0;
        return PlValue();
    });
    // PACK_MESSAGE is overloaded on the item's type; text is the fallback for NULL.
    p.procedure("PACK_MESSAGE", {in("ITEM", B::Varchar2)}, [](NativeCall& call) {
        pack(call, PipeItem::Varchar2);
        return PlValue();
    });
    p.procedure("PACK_MESSAGE", {in("ITEM", B::Number)}, [](NativeCall& call) {
        pack(call, PipeItem::Number);
        return PlValue();
    });
    p.procedure("PACK_MESSAGE", {in("ITEM", B::Date)}, [](NativeCall& call) {
        pack(call, PipeItem::Date);
        return PlValue();
    });
    p.procedure("PACK_MESSAGE_RAW", {in("ITEM", B::Varchar2)}, [](NativeCall& call) {
        pack(call, PipeItem::Raw);
        return PlValue();
    });
    p.procedure("PACK_MESSAGE_ROWID", {in("ITEM", B::Varchar2)}, [](NativeCall& call) {
        pack(call, PipeItem::Rowid);
        return PlValue();
    });
    // UNPACK_MESSAGE: the caller's variable decides which overload runs.
    p.procedure("UNPACK_MESSAGE", {out("ITEM", B::Any)}, [](NativeCall& call) {
        unpack(call, itemTypeOf(call.arg(0)));
        return PlValue();
    });
    p.procedure("UNPACK_MESSAGE_RAW", {out("ITEM", B::Varchar2)}, [](NativeCall& call) {
        unpack(call, PipeItem::Raw);
        return PlValue();
    });
    p.procedure("UNPACK_MESSAGE_ROWID", {out("ITEM", B::Varchar2)}, [](NativeCall& call) {
        unpack(call, PipeItem::Rowid);
        return PlValue();
    });
    p.function("NEXT_ITEM_TYPE", {}, B::Integer, [](NativeCall& call) {
        PipeSessionBuffers& b = buffers(call);
        if (b.readPosition >= b.incoming.items.size())
            return PlValue::fromInteger(0);
        return PlValue::fromInteger(int64_t(b.incoming.items[b.readPosition].type));
    });
    p.function("SEND_MESSAGE",
               {in("PIPENAME", B::Varchar2), inDefault("TIMEOUT", B::Number, PlValue::fromInteger(kMaxWait)),
                inDefault("MAXPIPESIZE", B::Integer, PlValue::fromInteger(8192))},
               B::Integer, [](NativeCall& call) {
                   std::string name = pipeName(call, 0);
                   PipeSessionBuffers& b = buffers(call);
                   std::optional<int64_t> maxSize;
                   if (call.arg(2).supplied)
                       maxSize = call.integer(2);
                   auto status =
                       pipes(call).send(callerOf(call), name, b.outgoing, timeoutOf(call, 1), maxSize);
                   if (status == PipeRegistry::Status::Success)
                       b.outgoing = PipeMessage();
                   return PlValue::fromInteger(int64_t(status));
               });
    p.function("RECEIVE_MESSAGE",
               {in("PIPENAME", B::Varchar2), inDefault("TIMEOUT", B::Number, PlValue::fromInteger(kMaxWait))},
               B::Integer, [](NativeCall& call) {
                   std::string name = pipeName(call, 0);
                   PipeMessage message;
                   auto status = pipes(call).receive(callerOf(call), name, timeoutOf(call, 1), message);
                   if (status == PipeRegistry::Status::Success) {
                       PipeSessionBuffers& b = buffers(call);
                       b.incoming = std::move(message);
                       b.readPosition = 0;
                   }
                   return PlValue::fromInteger(int64_t(status));
               });
    p.function("UNIQUE_SESSION_NAME", {}, B::Varchar2, [](NativeCall& call) {
        NativeContext& context = call.context();
        int64_t serial = context.session() ? context.session()->serial() : 1;
        char text[64];
        std::snprintf(text, sizeof text, "ORA$PIPE$%04llX%08llX",
                      (unsigned long long)(context.sid() & 0xFFFF),
                      (unsigned long long)(serial & 0xFFFFFFFF));
        return PlValue::fromText(text);
    });
}

} // namespace vesk::emu::plsql
