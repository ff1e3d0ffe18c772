#pragma once

// A raw SQLite connection in memory with the ora_* functions on it, and a
// session stand-in whose answers tests choose.

#include "emulator/ora_error.h"
#include "emulator/session_context.h"
#include "emulator/sql/functions.h"

#include <cstdio>
#include <map>
#include <sqlite3.h>
#include <string>

namespace vesk::emu::testing {

class FakeSession : public SessionContext
{
public:
    std::string nls = "DD.MM.YYYY";
    std::string clock = "2026-03-05 14:07:09";

    std::string nlsDateFormat() const override { return nls; }
    std::string sysdate() const override { return clock; }
    std::string sessionUser() const override { return "SCOTT"; }
    int64_t sessionUserId() const override { return 42; }
    std::string currentSchema() const override { return "HR"; }
    int64_t currentSchemaId() const override { return 43; }
    int64_t sid() const override { return 17; }
    std::optional<std::string> sysContext(const std::string& ns, const std::string& parameter) const override
    {
        if (ns == "USERENV" && parameter == "TERMINAL")
            return std::string("term1");
        return std::nullopt;
    }
    int64_t sequenceNextval(const std::string& owner, const std::string& name) override
    {
        if (owner != "HR" || name != "S")
            throw oraError(2289, "sequence does not exist");
        return current_[owner + "." + name] += 1;
    }
    int64_t sequenceCurrval(const std::string& owner, const std::string& name) override
    {
        auto it = current_.find(owner + "." + name);
        if (it == current_.end())
            throw oraError(8002, "sequence " + name + ".CURRVAL is not yet defined in this session");
        return it->second;
    }

private:
    std::map<std::string, int64_t> current_;
};

// Runs "SELECT <expression>" and shows the value with its kind: 'text',
// 123 (INTEGER), 1.5 (REAL, shown with %.15g), NULL, X'0A' (BLOB), or the error.
class FunctionConnection
{
public:
    explicit FunctionConnection(SessionContext* session = nullptr)
    {
        sqlite3_open(":memory:", &db_);
        registerOracleFunctions(db_, session);
    }
    ~FunctionConnection() { sqlite3_close(db_); }
    FunctionConnection(const FunctionConnection&) = delete;
    FunctionConnection& operator=(const FunctionConnection&) = delete;

    sqlite3* db() const { return db_; }

    std::string eval(const std::string& expression) const
    {
        sqlite3_stmt* statement = nullptr;
        std::string sql = "SELECT " + expression;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return std::string("prepare: ") + sqlite3_errmsg(db_);
        std::string result;
        if (sqlite3_step(statement) != SQLITE_ROW) {
            result = sqlite3_errmsg(db_);
        } else {
            switch (sqlite3_column_type(statement, 0)) {
            case SQLITE_NULL:
                result = "NULL";
                break;
            case SQLITE_INTEGER:
                result = std::to_string(sqlite3_column_int64(statement, 0));
                break;
            case SQLITE_FLOAT: {
                char buffer[64];
                std::snprintf(buffer, sizeof buffer, "%.15g", sqlite3_column_double(statement, 0));
                result = buffer;
                break;
            }
            case SQLITE_BLOB: {
                const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 0));
                result = "X'";
                for (int i = 0; i < sqlite3_column_bytes(statement, 0); ++i) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
                    result += hex;
                }
                result += "'";
                break;
            }
            default:
                result = "'" +
                         std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                     size_t(sqlite3_column_bytes(statement, 0))) +
                         "'";
            }
        }
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* db_ = nullptr;
};

struct EvalCase
{
    const char* expression;
    const char* expected;
};

} // namespace vesk::emu::testing
