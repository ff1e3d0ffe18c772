#include "emulator/ora_error.h"
#include "emulator/output_buffer.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

TEST(SessionOutputTest, LinesComeBackInOrderAndTheLimitHolds)
{
    emu::OutputBuffer output;
    output.putLine("dropped while disabled");
    EXPECT_FALSE(output.getLine());

    output.enable(20);
    output.put("ab");
    output.putLine("c");
    output.putLine("");
    EXPECT_EQ(output.getLine(), "abc");
    EXPECT_EQ(output.getLine(), "");
    EXPECT_FALSE(output.getLine());
    try {
        output.put("more than twenty bytes");
        FAIL();
    } catch (const emu::OraError& e) {
        EXPECT_EQ(e.message(), "ORA-20000: ORU-10027: buffer overflow, limit of 20 bytes");
    }
}

} // namespace
} // namespace vesk::test
