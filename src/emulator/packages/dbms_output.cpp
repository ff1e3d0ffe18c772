#include "emulator/packages/dbms_output.h"

#include "emulator/ora_error.h"

#include <algorithm>

namespace vesk::emu {

namespace {
constexpr int64_t kMaxLineBytes = 32767;
}

void DbmsOutputBuffer::enable(std::optional<int64_t> size)
{
    enabled_ = true;
    if (size)
        limit_ = std::clamp<int64_t>(*size, 2000, 1000000);
    else
        limit_ = std::nullopt;
}

void DbmsOutputBuffer::disable()
{
    enabled_ = false;
    lines_.clear();
    partial_.clear();
    used_ = 0;
    readSinceWrite_ = false;
}

void DbmsOutputBuffer::beforeWrite()
{
    // Lines the reader left behind after GET_LINE(S) are dropped by the next write.
    if (readSinceWrite_) {
        readSinceWrite_ = false;
        lines_.clear();
        used_ = int64_t(partial_.size());
    }
}

void DbmsOutputBuffer::charge(size_t bytes)
{
    if (limit_ && used_ + int64_t(bytes) > *limit_)
        throw oraError(20000, "ORU-10027: buffer overflow, limit of " + std::to_string(*limit_) + " bytes");
    used_ += int64_t(bytes);
}

void DbmsOutputBuffer::put(const std::optional<std::string>& text)
{
    if (!enabled_)
        return;
    beforeWrite();
    if (!text)
        return;
    if (int64_t(partial_.size() + text->size()) > kMaxLineBytes)
        throw oraError(20000, "ORU-10028: line length overflow, limit of 32767 bytes per line");
    charge(text->size());
    partial_ += *text;
}

void DbmsOutputBuffer::putLine(const std::optional<std::string>& text)
{
    if (!enabled_)
        return;
    put(text);
    newLine();
}

void DbmsOutputBuffer::newLine()
{
    if (!enabled_)
        return;
    beforeWrite();
    lines_.push_back(std::move(partial_));
    partial_.clear();
}

std::optional<std::string> DbmsOutputBuffer::getLine()
{
    readSinceWrite_ = true;
    if (lines_.empty())
        return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    used_ -= int64_t(line.size());
    return line;
}

std::vector<std::string> DbmsOutputBuffer::getLines(int64_t count)
{
    std::vector<std::string> out;
    readSinceWrite_ = true;
    while (int64_t(out.size()) < count && !lines_.empty()) {
        out.push_back(std::move(lines_.front()));
        used_ -= int64_t(out.back().size());
        lines_.pop_front();
    }
    return out;
}

} // namespace vesk::emu
