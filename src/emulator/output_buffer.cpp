#include "emulator/output_buffer.h"

#include "emulator/ora_error.h"

namespace vesk::emu {

void OutputBuffer::enable(std::optional<size_t> limit)
{
    enabled_ = true;
    limit_ = limit;
}

void OutputBuffer::disable()
{
    enabled_ = false;
    partial_.clear();
    lines_.clear();
    used_ = 0;
}

void OutputBuffer::put(std::string_view text)
{
    if (!enabled_)
        return;
    if (limit_ && used_ + text.size() > *limit_)
        throw oraError(20000, "ORU-10027: buffer overflow, limit of " + std::to_string(*limit_) + " bytes");
    used_ += text.size();
    partial_.append(text);
}

void OutputBuffer::newLine()
{
    if (!enabled_)
        return;
    lines_.push_back(std::move(partial_));
    partial_.clear();
}

std::optional<std::string> OutputBuffer::getLine()
{
    if (lines_.empty())
        return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    used_ -= std::min(used_, line.size());
    return line;
}

} // namespace vesk::emu
