#include "emulator/plsql/plsql_value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vesk::emu::plsql {

PlValue PlValue::fromInteger(int64_t v)
{
    PlValue value;
    value.kind = Kind::Number;
    value.isInteger = true;
    value.integer = v;
    return value;
}

PlValue PlValue::fromDouble(double v)
{
    if (std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 9.2e18)
        return fromInteger(int64_t(v));
    PlValue value;
    value.kind = Kind::Number;
    value.isInteger = false;
    // Fifteen significant digits: what a double holds without binary noise.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    value.real = std::strtod(buffer, nullptr);
    return value;
}

PlValue PlValue::fromText(std::string v)
{
    if (v.empty())
        return {};
    PlValue value;
    value.kind = Kind::Text;
    value.text = std::move(v);
    return value;
}

PlValue PlValue::fromDate(std::string canonical)
{
    if (canonical.empty())
        return {};
    PlValue value;
    value.kind = Kind::Date;
    value.text = std::move(canonical);
    return value;
}

PlValue PlValue::fromBoolean(bool v)
{
    PlValue value;
    value.kind = Kind::Boolean;
    value.boolean = v;
    return value;
}

PlValue* RecordValue::field(std::string_view name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return &values[i];
    return nullptr;
}

PlValue copyOf(const PlValue& value)
{
    PlValue copy = value;
    if (value.kind == PlValue::Kind::Record && value.record) {
        copy.record = std::make_shared<RecordValue>(*value.record);
        for (auto& v : copy.record->values)
            v = copyOf(v);
    } else if (value.kind == PlValue::Kind::Table && value.table) {
        copy.table = std::make_shared<TableValue>(*value.table);
        for (auto& [key, v] : copy.table->elements)
            v = copyOf(v);
    }
    return copy;
}

std::string formatNumber(const PlValue& number)
{
    if (number.isInteger)
        return std::to_string(number.integer);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", number.real);
    std::string text = buffer;
    auto ePos = text.find('e');
    if (ePos != std::string::npos) {
        // Oracle writes large and tiny numbers as 1.5E+45.
        std::string mantissa = text.substr(0, ePos);
        int exponent = std::atoi(text.c_str() + ePos + 1);
        if (std::abs(exponent) < 40) {
            std::snprintf(buffer, sizeof buffer, "%.*f", std::max(0, 15 - exponent), number.real);
            text = buffer;
            if (text.find('.') != std::string::npos) {
                while (!text.empty() && text.back() == '0')
                    text.pop_back();
                if (!text.empty() && text.back() == '.')
                    text.pop_back();
            }
        } else {
            char exp[16];
            std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
            text = mantissa + exp;
        }
    }
    if (text.rfind("0.", 0) == 0)
        text.erase(0, 1);
    else if (text.rfind("-0.", 0) == 0)
        text.erase(1, 1);
    return text;
}

std::optional<std::string> toText(const PlValue& value)
{
    switch (value.kind) {
    case PlValue::Kind::Null:
        return std::nullopt;
    case PlValue::Kind::Number:
        return formatNumber(value);
    case PlValue::Kind::Text:
    case PlValue::Kind::Date:
        return value.text;
    case PlValue::Kind::Boolean:
        return value.boolean ? "TRUE" : "FALSE";
    default:
        return std::nullopt;
    }
}

std::optional<PlValue> parseNumber(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    std::string body(text.substr(begin, end - begin));
    if (body.empty())
        return std::nullopt;
    size_t i = 0;
    if (body[i] == '+' || body[i] == '-')
        ++i;
    bool digits = false;
    bool dot = false;
    for (; i < body.size(); ++i) {
        char c = body[i];
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !dot)
            dot = true;
        else
            break;
    }
    if (!digits)
        return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-'))
            ++i;
        bool expDigits = false;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
            expDigits = true;
            ++i;
        }
        if (!expDigits)
            return std::nullopt;
    }
    if (i != body.size())
        return std::nullopt;
    if (!dot && body.find_first_of("eE") == std::string::npos && body.size() < 19)
        return PlValue::fromInteger(std::strtoll(body.c_str(), nullptr, 10));
    return PlValue::fromDouble(std::strtod(body.c_str(), nullptr));
}

int64_t charLength(std::string_view text)
{
    int64_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

size_t byteOffsetOfChar(std::string_view text, int64_t index)
{
    int64_t seen = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++seen;
            if (seen == index)
                return i;
        }
    }
    return text.size();
}

namespace {

int64_t daysFromCivil(int64_t y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int& m, int& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y += m <= 2;
}

} // namespace

bool dateToSeconds(std::string_view canonical, int64_t& seconds)
{
    int y, mo, d, h, mi, s;
    std::string text(canonical);
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
        return false;
    seconds = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    return true;
}

std::string secondsToDate(int64_t seconds)
{
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - days * 86400;
    int64_t y;
    int m, d;
    civilFromDays(days, y, m, d);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", int(y), m, d, int(rest / 3600),
                  int(rest / 60 % 60), int(rest % 60));
    return buffer;
}

} // namespace vesk::emu::plsql
