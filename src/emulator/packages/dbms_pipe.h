#pragma once

#include "emulator/catalog/dynamic_views_live.h"
#include "emulator/plsql/plsql_value.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vesk::emu {

// One item of a pipe message, with DBMS_PIPE's type codes (NEXT_ITEM_TYPE).
struct PipeItem
{
    enum Type : int
    {
        Number = 6,
        Varchar2 = 9,
        Rowid = 11,
        Date = 12,
        Raw = 23,
    };
    Type type = Varchar2;
    plsql::PlValue value;

    // Bytes the item takes in a message buffer: a type byte, a length and the data.
    size_t bytes() const;
};

struct PipeMessage
{
    std::vector<PipeItem> items;
    size_t bytes() const;
};

// One row of V$DB_PIPES.
struct PipeInfo
{
    std::optional<int64_t> ownerId; // private pipes only
    std::string name;
    bool isPrivate = false;
    int64_t size = 0; // bytes of the messages waiting
};

// The pipes of one instance: shared by every session of it in this process,
// first in first out, and not transactional. An implicit (public) pipe lives
// while it holds messages or someone waits on it; a pipe made by CREATE_PIPE
// lives until REMOVE_PIPE. Private pipes are for sessions of their owner (and
// SYS). Waits never hold the registry's lock and look at the caller's cancel
// flag every few milliseconds.
class PipeRegistry
{
public:
    enum class Status
    {
        Success = 0,
        Timeout = 1,
        TooBig = 2,
        Interrupted = 3,
    };
    // The caller: user id, SYS or not, and its cancel flag.
    struct Caller
    {
        int64_t userId = 0;
        bool isSys = false;
        std::function<bool()> cancelled;
    };

    // CREATE_PIPE: 0, also when the caller's pipe exists; ORA-23322 when
    // another user's does, or a public one exists with messages of others.
    int create(const Caller& caller, const std::string& name, int64_t maxSize, bool isPrivate);
    // REMOVE_PIPE: 0, also when there is none; ORA-23322 for another user's private pipe.
    int remove(const Caller& caller, const std::string& name);
    // PURGE: drops the waiting messages; ORA-23322 for another user's private pipe.
    void purge(const Caller& caller, const std::string& name);
    // SEND_MESSAGE: waits for room up to `timeout` (and no longer than
    // kMaxSendWait); creates an implicit public pipe when there is none.
    Status send(const Caller& caller, const std::string& name, PipeMessage message,
                std::chrono::milliseconds timeout, std::optional<int64_t> maxSize);
    // RECEIVE_MESSAGE: the oldest message, waiting up to `timeout`.
    Status receive(const Caller& caller, const std::string& name, std::chrono::milliseconds timeout,
                   PipeMessage& message);
    std::vector<PipeInfo> list() const;

    // A sender never waits longer than this for room in a full pipe.
    static constexpr std::chrono::milliseconds kMaxSendWait{1000};

private:
    struct Pipe
    {
        bool isPrivate = false;
        bool isExplicit = false;
        int64_t ownerId = 0;
        int64_t capacity = 8192;
        int64_t used = 0;
        int waiters = 0;
        std::deque<PipeMessage> messages;
    };
    void checkAccess(const Caller& caller, const Pipe& pipe) const;
    void dropIfIdle(const std::string& name);
    // Waits for `ready` up to `deadline`; false on timeout, nullopt on cancel.
    std::optional<bool> waitFor(std::unique_lock<std::mutex>& lock, const Caller& caller,
                                std::chrono::steady_clock::time_point deadline,
                                const std::function<bool()>& ready);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Pipe> pipes_;
};

// DBMS_PIPE's buffers of one session: the message being packed and the one
// being unpacked.
struct PipeSessionBuffers
{
    PipeMessage outgoing;
    PipeMessage incoming;
    size_t readPosition = 0;
};

// The rows of V$DB_PIPES (OWNERID, NAME, TYPE, PIPE_SIZE), read at each scan.
std::function<std::vector<LiveRow>()> pipeRows(PipeRegistry& pipes);

// Oracle's limit of one message buffer (ORA-06558 beyond it).
inline constexpr size_t kPipeBufferSize = 4096;

} // namespace vesk::emu
