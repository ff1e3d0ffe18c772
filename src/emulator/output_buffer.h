#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace vesk::emu {

// The session's DBMS_OUTPUT buffer: PL/SQL writes lines with PUT/PUT_LINE,
// the client reads them with GET_LINE after its call. Disabled, it drops what
// is written, as Oracle's does.
class OutputBuffer
{
public:
    // limit in bytes; nullopt: unlimited (DBMS_OUTPUT.ENABLE(NULL)).
    void enable(std::optional<size_t> limit);
    void disable();
    bool enabled() const { return enabled_; }
    // Adds text to the current line; ORA-20000 (ORU-10027) when the buffer is full.
    void put(std::string_view text);
    void newLine();
    void putLine(std::string_view text)
    {
        put(text);
        newLine();
    }
    // The next complete line, or nullopt when none is left.
    std::optional<std::string> getLine();

private:
    bool enabled_ = false;
    std::optional<size_t> limit_;
    size_t used_ = 0;
    std::string partial_;
    std::deque<std::string> lines_;
};

} // namespace vesk::emu
