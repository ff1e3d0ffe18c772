#include "emulator/sql/rowid.h"

#include <sqlite3.h>

namespace vesk::emu {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendDigits(std::string& out, uint64_t value, int digits)
{
    for (int i = digits - 1; i >= 0; --i)
        out += alphabet[(i * 6 < 64 ? (value >> (i * 6)) : 0) & 63];
}

bool readDigits(std::string_view text, uint64_t& value)
{
    value = 0;
    for (char c : text) {
        const size_t d = alphabet.find(c);
        if (d == std::string_view::npos)
            return false;
        value = (value << 6) | d;
    }
    return true;
}

void rowidFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string text = encodeRowid(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]));
    sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void rownoFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const char* raw = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    int64_t objectId = 0;
    int64_t rowid = 0;
    if (!raw || !decodeRowid(raw, objectId, rowid)) {
        sqlite3_result_error(ctx, "ORA-01410: invalid ROWID", -1);
        return;
    }
    if (objectId != sqlite3_value_int64(argv[0]))
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int64(ctx, rowid);
}

// The state of ora_single_row: the first value, kept until the end.
struct SingleRow
{
    sqlite3_value* value;
    bool seen;
    bool failed;
};

void singleRowStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* state = static_cast<SingleRow*>(sqlite3_aggregate_context(ctx, sizeof(SingleRow)));
    if (!state || state->failed)
        return;
    if (state->seen) {
        state->failed = true;
        sqlite3_result_error(ctx, "ORA-01427: single-row subquery returns more than one row", -1);
        return;
    }
    state->seen = true;
    state->value = sqlite3_value_dup(argv[0]);
}

void singleRowFinal(sqlite3_context* ctx)
{
    auto* state = static_cast<SingleRow*>(sqlite3_aggregate_context(ctx, 0));
    if (!state) {
        sqlite3_result_null(ctx);
        return;
    }
    if (state->failed)
        sqlite3_result_error(ctx, "ORA-01427: single-row subquery returns more than one row", -1);
    else if (state->value)
        sqlite3_result_value(ctx, state->value);
    else
        sqlite3_result_null(ctx);
    sqlite3_value_free(state->value);
}

void connectByLoop(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_error(ctx, "ORA-01436: CONNECT BY loop in user data", -1);
}

} // namespace

std::string encodeRowid(int64_t objectId, int64_t rowid)
{
    std::string out;
    out.reserve(18);
    appendDigits(out, static_cast<uint64_t>(objectId) & ((uint64_t(1) << 36) - 1), 6);
    appendDigits(out, static_cast<uint64_t>(rowid), 12);
    return out;
}

bool decodeRowid(std::string_view text, int64_t& objectId, int64_t& rowid)
{
    if (text.size() != 18)
        return false;
    uint64_t object = 0;
    uint64_t row = 0;
    if (!readDigits(text.substr(0, 6), object) || !readDigits(text.substr(6), row))
        return false;
    // 12 digits hold 72 bits; a 64-bit rowid leaves the first digit 'A' and the
    // second below 16.
    if (text[6] != 'A' || alphabet.find(text[7]) >= 16)
        return false;
    objectId = static_cast<int64_t>(object);
    rowid = static_cast<int64_t>(row);
    return true;
}

void registerRowidFunctions(sqlite3* db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "ora_rowid", 2, flags, nullptr, rowidFunction, nullptr, nullptr);
    sqlite3_create_function(db, "ora_rowid_rowno", 2, flags, nullptr, rownoFunction, nullptr, nullptr);
    sqlite3_create_function(db, "ora_connect_by_loop", 0, SQLITE_UTF8, nullptr, connectByLoop, nullptr,
                            nullptr);
    sqlite3_create_function(db, "ora_single_row", 1, SQLITE_UTF8, nullptr, nullptr, singleRowStep,
                            singleRowFinal);
    registerQueryFunctions(db);
}

} // namespace vesk::emu
