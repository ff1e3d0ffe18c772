#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace vesk::emu {

class Cursor;

// A value crossing the engine's public boundary: a bind going in, a bind or a
// column coming out. Dates travel as 'YYYY-MM-DD HH24:MI:SS' text, the form
// the instance stores; blobs as raw bytes in `text`.
struct SqlValue
{
    enum class Kind
    {
        Null,
        Integer,
        Real,
        Text,
        Date,
        Blob
    };

    Kind kind = Kind::Null;
    int64_t integer = 0;
    double real = 0;
    std::string text;

    static SqlValue null() { return {}; }
    static SqlValue fromInteger(int64_t v) { return {Kind::Integer, v, 0, {}}; }
    static SqlValue fromReal(double v) { return {Kind::Real, 0, v, {}}; }
    // Oracle has no empty string: '' is NULL, for binds as for literals.
    static SqlValue fromText(std::string v)
    {
        if (v.empty())
            return {};
        return {Kind::Text, 0, 0, std::move(v)};
    }
    static SqlValue fromDate(std::string v)
    {
        if (v.empty())
            return {};
        return {Kind::Date, 0, 0, std::move(v)};
    }
    static SqlValue fromBlob(std::string bytes) { return {Kind::Blob, 0, 0, std::move(bytes)}; }

    bool isNull() const { return kind == Kind::Null; }
    bool operator==(const SqlValue& other) const = default;
};

enum class BindDirection
{
    In,
    Out,
    InOut
};

// Named binds of one execution. Names compare without case and without the
// leading colon (":tip" and "TIP" are one variable), as the client sends them.
class BindSet
{
public:
    struct Variable
    {
        SqlValue value;
        BindDirection direction = BindDirection::In;
        // A cursor variable (":c" of "OPEN :c FOR ..."): after the call it holds
        // the query the block opened, for the client to fetch; null until then.
        bool isCursor = false;
        std::shared_ptr<Cursor> cursor;
    };

    static std::string normalize(std::string_view name);

    void set(std::string_view name, SqlValue value, BindDirection direction = BindDirection::In);
    // Declares a cursor variable (an out bind of the block).
    void setCursor(std::string_view name);
    // nullptr when the name was never declared.
    const Variable* find(std::string_view name) const;
    Variable* find(std::string_view name);
    // For names already in normal form (upper case, no colon), as the
    // translator gives them: no copy on the way.
    const Variable* findNormalized(std::string_view name) const
    {
        auto it = variables_.find(name);
        return it == variables_.end() ? find(name) : &it->second;
    }
    const std::map<std::string, Variable, std::less<>>& variables() const { return variables_; }
    bool empty() const { return variables_.empty(); }

private:
    std::map<std::string, Variable, std::less<>> variables_;
};

} // namespace vesk::emu
