#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace vesk::emu {

// The session-side buffer behind DBMS_OUTPUT. It lives as long as the session,
// so lines written by one call are read by a later one, and lines written
// before a failure stay readable. Disabled, it takes nothing.
class DbmsOutputBuffer
{
public:
    // ENABLE(size): size in bytes, nullopt for unlimited; Oracle keeps it within
    // 2000 .. 1000000. Enabling again keeps the buffered lines.
    void enable(std::optional<int64_t> size);
    void disable();
    bool enabled() const { return enabled_; }

    // PUT, PUT_LINE and NEW_LINE; throw OraError ORA-20000 (ORU-10027) when the
    // buffer would overflow and ORA-20000 (ORU-10028) for a line over 32767 bytes.
    void put(const std::optional<std::string>& text);
    void putLine(const std::optional<std::string>& text);
    void newLine();

    // GET_LINE: the oldest complete line, nullopt when none remains (status 1).
    std::optional<std::string> getLine();
    // GET_LINES: up to `count` lines.
    std::vector<std::string> getLines(int64_t count);

private:
    void beforeWrite();
    void charge(size_t bytes);

    bool enabled_ = false;
    std::optional<int64_t> limit_ = 20000;
    int64_t used_ = 0;
    std::deque<std::string> lines_;
    std::string partial_;
    bool readSinceWrite_ = false;
};

} // namespace vesk::emu
