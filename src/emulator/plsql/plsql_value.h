#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu::plsql {

struct RecordValue;
struct TableValue;
struct CursorState;

// A PL/SQL value. Scalars follow the instance's storage model: NUMBER is an
// integer when whole and within 64 bits, else a double; DATE is the canonical
// text "YYYY-MM-DD HH24:MI:SS"; text is never empty ('' is NULL). Records and
// index-by tables are shared while read and copied when assigned (copyOf).
struct PlValue
{
    enum class Kind
    {
        Null,
        Number,
        Text,
        Date,
        Boolean,
        Record,
        Table,
        Cursor,
    };

    Kind kind = Kind::Null;
    bool isInteger = true;
    int64_t integer = 0;
    double real = 0;
    bool boolean = false;
    std::string text;
    std::shared_ptr<RecordValue> record;
    std::shared_ptr<TableValue> table;
    std::shared_ptr<CursorState> cursor;

    static PlValue null() { return {}; }
    static PlValue fromInteger(int64_t v);
    static PlValue fromDouble(double v); // whole values within 64 bits become integers
    static PlValue fromText(std::string v);
    static PlValue fromDate(std::string canonical);
    static PlValue fromBoolean(bool v);

    bool isNull() const { return kind == Kind::Null; }
    double asDouble() const { return isInteger ? double(integer) : real; }
};

struct RecordValue
{
    std::vector<std::string> names;
    std::vector<PlValue> values;

    PlValue* field(std::string_view name);
};

// INDEX BY tables: keys are numbers or texts, kept in key order.
struct TableKey
{
    bool numeric = true;
    double number = 0;
    std::string text;
    bool operator<(const TableKey& other) const
    {
        if (numeric != other.numeric)
            return numeric;
        return numeric ? number < other.number : text < other.text;
    }
};

struct TableValue
{
    std::map<TableKey, PlValue> elements;
};

// Deep copy for assignment: records and tables have value semantics in PL/SQL.
PlValue copyOf(const PlValue& value);

// Oracle's TO_CHAR of a number without a model: ".5", "-1.25", "100".
std::string formatNumber(const PlValue& number);
// The text form used when a value meets text (|| , implicit conversion); NULL stays NULL.
std::optional<std::string> toText(const PlValue& value);
// Text to NUMBER the way Oracle's implicit conversion reads it; nullopt when it is no number.
std::optional<PlValue> parseNumber(std::string_view text);

// UTF-8 helpers: PL/SQL lengths and positions count characters.
int64_t charLength(std::string_view text);
// Byte offset of the character with the 0-based index (text.size() past the end).
size_t byteOffsetOfChar(std::string_view text, int64_t index);

// Dates as seconds since 0001-01-01 00:00:00 (proleptic Gregorian), enough for
// date arithmetic inside PL/SQL.
bool dateToSeconds(std::string_view canonical, int64_t& seconds);
std::string secondsToDate(int64_t seconds);

} // namespace vesk::emu::plsql
