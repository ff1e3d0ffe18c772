// vesk_instance: creates, lists and drops emulated instances, creates users
// and runs SQL scripts as a user, printing what SQL*Plus would print.
// Passwords are read from a file or from standard input, never from the
// argument list (which every user of the machine can see).

#include "emulator/catalog/user_admin.h"
#include "emulator/instance.h"
#include "emulator/ora_error.h"
#include "emulator/script_runner.h"
#include "emulator/session.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace vesk::emu;

constexpr const char* usage = R"(usage:
  vesk_instance create NAME [--banner TEXT] [--password-file FILE]
        SYS and SYSTEM passwords: lines 1 and 2 of FILE, or of standard input
  vesk_instance list
  vesk_instance drop NAME
  vesk_instance create-user NAME USER [--grant ROLE,...] [--password-file FILE]
        the new user's password: line 1 of FILE, or of standard input;
        roles default to CONNECT,RESOURCE
  vesk_instance run NAME USER [--sysdba] [--password-file FILE] [SCRIPT]
        the password: line 1 of FILE, or of standard input; the script: SCRIPT,
        or the rest of standard input
)";

struct Arguments
{
    std::vector<std::string> positional;
    std::optional<std::string> passwordFile;
    std::optional<std::string> banner;
    std::optional<std::string> grants;
    bool sysdba = false;
    bool ok = true;
};

Arguments parse(int argc, char* argv[])
{
    Arguments args;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                args.ok = false;
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (a == "--password-file")
            args.passwordFile = value();
        else if (a == "--banner")
            args.banner = value();
        else if (a == "--grant")
            args.grants = value();
        else if (a == "--sysdba")
            args.sysdba = true;
        else if (a.starts_with("--"))
            args.ok = false;
        else
            args.positional.push_back(a);
    }
    return args;
}

std::string stripLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// Reads one line from standard input without echo when it is a terminal.
std::optional<std::string> readStdinLine(const char* prompt)
{
    bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!got)
        return std::nullopt;
    return stripLineEnd(line);
}

// Passwords: `count` lines of the password file, or of standard input.
std::optional<std::vector<std::string>> readPasswords(const Arguments& args,
                                                      const std::vector<const char*>& prompts)
{
    std::vector<std::string> out;
    if (args.passwordFile) {
        std::ifstream file(*args.passwordFile);
        if (!file) {
            std::cerr << "vesk_instance: cannot read " << *args.passwordFile << "\n";
            return std::nullopt;
        }
        std::string line;
        while (out.size() < prompts.size() && std::getline(file, line))
            out.push_back(stripLineEnd(line));
    } else {
        for (const char* prompt : prompts) {
            auto line = readStdinLine(prompt);
            if (!line)
                break;
            out.push_back(*line);
        }
    }
    if (out.size() < prompts.size() ||
        std::any_of(out.begin(), out.end(), [](auto& p) { return p.empty(); })) {
        std::cerr << "vesk_instance: a password is missing\n";
        return std::nullopt;
    }
    return out;
}

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

int createInstance(const Arguments& args)
{
    if (args.positional.size() != 1)
        return 2;
    auto passwords = readPasswords(args, {"SYS password: ", "SYSTEM password: "});
    if (!passwords)
        return 1;
    InstanceOptions options;
    if (args.banner)
        options.banner = *args.banner;
    Instance::create(args.positional[0], (*passwords)[0], (*passwords)[1], options);
    std::cout << "Instance " << Instance::normalizeName(args.positional[0]) << " created.\n";
    return 0;
}

int createUser(const Arguments& args)
{
    if (args.positional.size() != 2)
        return 2;
    auto passwords = readPasswords(args, {"Password: "});
    if (!passwords)
        return 1;
    auto instance = Instance::open(args.positional[0]);
    auto admin = instance->logonLocalSysdba();
    std::string user = upper(args.positional[1]);
    std::vector<std::string> roles;
    std::stringstream list(args.grants.value_or("CONNECT,RESOURCE"));
    for (std::string role; std::getline(list, role, ',');)
        if (!role.empty())
            roles.push_back(upper(role));
    admin->runDdl([&] {
        catalog::NewUser newUser;
        newUser.name = user;
        newUser.password = (*passwords)[0];
        catalog::createUser(admin->connection(), newUser, instance->now());
        for (const auto& role : roles)
            catalog::grantPrivilegeOrRole(admin->connection(), role, user, false);
        admin->catalogChanged();
    });
    std::cout << "User " << user << " created.\n";
    return 0;
}

int runScript(const Arguments& args)
{
    if (args.positional.size() < 2 || args.positional.size() > 3)
        return 2;
    auto passwords = readPasswords(args, {"Password: "});
    if (!passwords)
        return 1;
    std::string script;
    if (args.positional.size() == 3) {
        std::ifstream file(args.positional[2], std::ios::binary);
        if (!file) {
            std::cerr << "vesk_instance: cannot read " << args.positional[2] << "\n";
            return 1;
        }
        script.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } else {
        script.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    auto instance = Instance::open(args.positional[0]);
    auto session = instance->logon(args.positional[1], (*passwords)[0],
                                   args.sysdba ? LogonMode::SysDba : LogonMode::Normal);
    ScriptRunner runner(*session, std::cout);
    bool ok = runner.run(script);
    // SQL*Plus commits what is pending when it exits normally.
    session->commit();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::cerr << usage;
        return 2;
    }
    std::string command = argv[1];
    Arguments args = parse(argc, argv);
    if (!args.ok) {
        std::cerr << usage;
        return 2;
    }
    int rc = 2;
    try {
        if (command == "create")
            rc = createInstance(args);
        else if (command == "list" && args.positional.empty()) {
            for (const auto& name : Instance::list())
                std::cout << name << "\n";
            rc = 0;
        } else if (command == "drop" && args.positional.size() == 1) {
            Instance::drop(args.positional[0]);
            std::cout << "Instance " << Instance::normalizeName(args.positional[0]) << " dropped.\n";
            rc = 0;
        } else if (command == "create-user")
            rc = createUser(args);
        else if (command == "run")
            rc = runScript(args);
    } catch (const OraError& error) {
        std::cerr << error.message() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "vesk_instance: " << error.what() << "\n";
        return 1;
    }
    if (rc == 2)
        std::cerr << usage;
    return rc;
}
