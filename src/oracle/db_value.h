#pragma once

// Values as they cross between the client layer and the instance. Private to
// src/oracle: no public header includes this file.

#include <cstdint>
#include <optional>
#include <QDateTime>
#include <QVariant>
#include <string>
#include <string_view>

namespace vesk::oracle::detail {

struct DbValue
{
    enum class Kind : uint8_t
    {
        Null,
        Integer,
        Real,
        Text,
        Date, // text 'YYYY-MM-DD HH24:MI:SS'
        Blob
    };
    Kind kind = Kind::Null;
    int64_t integer = 0;
    double real = 0;
    std::string text;

    bool isNull() const { return kind == Kind::Null; }
    static DbValue null() { return {}; }
    static DbValue fromInteger(int64_t v) { return {Kind::Integer, v, 0, {}}; }
    static DbValue fromReal(double v) { return {Kind::Real, 0, v, {}}; }
    static DbValue fromText(std::string v)
    {
        if (v.empty())
            return {};
        return {Kind::Text, 0, 0, std::move(v)};
    }
    static DbValue fromDate(std::string v)
    {
        if (v.empty())
            return {};
        return {Kind::Date, 0, 0, std::move(v)};
    }
    static DbValue fromBlob(std::string v) { return {Kind::Blob, 0, 0, std::move(v)}; }
};

// One value of a fetched row without a copy: the bytes of a text, date text
// or blob stay valid only while the row is being handed over.
struct CellView
{
    DbValue::Kind kind = DbValue::Kind::Null;
    int64_t integer = 0;
    double real = 0;
    std::string_view bytes;
    bool isNull() const { return kind == DbValue::Kind::Null; }
};

// Seconds since 0001-01-01 00:00:00 of an instance date text; nullopt when the
// text is not of the form 'YYYY-MM-DD[ HH24:MI:SS]'.
std::optional<int64_t> dateTextToSeconds(std::string_view text);
std::string secondsToDateText(int64_t seconds);
QDateTime secondsToDateTime(int64_t seconds);
int64_t dateTimeToSeconds(const QDateTime& dt);

// A client value (QVariant) as a bind value; empty text is NULL.
DbValue toDbValue(const QVariant& value);
QVariant toVariant(const DbValue& value);

} // namespace vesk::oracle::detail
