#include "engine_fixture.h"

#include "emulator/catalog/user_admin.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <QTemporaryDir>

namespace vesk::test {
namespace {

std::filesystem::path templateFile()
{
    static QTemporaryDir dir;
    static std::once_flag once;
    std::call_once(once, [] {
        const char* saved = std::getenv("VESK_INSTANCES");
        std::string restore = saved ? saved : "";
        setenv("VESK_INSTANCES", dir.path().toStdString().c_str(), 1);
        emu::Instance::create("TEMPLATE", testSysPassword, testSystemPassword);
        if (saved)
            setenv("VESK_INSTANCES", restore.c_str(), 1);
        else
            unsetenv("VESK_INSTANCES");
    });
    return std::filesystem::path(dir.path().toStdString()) / "TEMPLATE.db";
}

} // namespace

std::shared_ptr<emu::Instance> makeTestInstance(const std::string& name)
{
    auto source = templateFile();
    auto target = emu::Instance::fileOf(name);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    return emu::Instance::open(name);
}

void createTestUser(emu::Instance& instance, const std::string& user, const std::string& password)
{
    auto admin = instance.logonLocalSysdba();
    admin->runDdl([&] {
        emu::catalog::NewUser newUser;
        newUser.name = user;
        newUser.password = password;
        emu::catalog::createUser(admin->connection(), newUser, instance.now());
        emu::catalog::grantPrivilegeOrRole(admin->connection(), "CONNECT", user, false);
        emu::catalog::grantPrivilegeOrRole(admin->connection(), "RESOURCE", user, false);
    });
}

EngineTest::EngineTest() : instance(makeTestInstance())
{
    createTestUser(*instance, "TRAL");
}

std::unique_ptr<emu::Session> EngineTest::logon(const std::string& user)
{
    return instance->logon(user, user == "TRAL" ? testUserPassword : testUserPassword);
}

} // namespace vesk::test
