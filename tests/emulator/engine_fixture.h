#pragma once

#include "emulator/instance.h"
#include "emulator/session.h"
#include "support/temp_program_dir.h"

#include <memory>
#include <string>

namespace vesk::test {

// Passwords of the test instances' fixed accounts (tests only).
inline constexpr const char* testSysPassword = "Sys_Test1";
inline constexpr const char* testSystemPassword = "System_Test1";
inline constexpr const char* testUserPassword = "Tral_Pw1";

// Copies a template instance (made once per test program) into the test's own
// VESK_INSTANCES and opens it: creating an instance hashes two passwords and
// builds the catalog, which is slower than a file copy.
std::shared_ptr<emu::Instance> makeTestInstance(const std::string& name = "TESTDB");

// Creates a user with CONNECT and RESOURCE through a local SYSDBA session.
void createTestUser(emu::Instance& instance, const std::string& user,
                    const std::string& password = testUserPassword);

// An instance with user TRAL, for tests that need one schema.
class EngineTest
{
public:
    EngineTest();
    TempProgramDir dir;
    std::shared_ptr<emu::Instance> instance;
    std::unique_ptr<emu::Session> logon(const std::string& user = "TRAL");
};

} // namespace vesk::test
