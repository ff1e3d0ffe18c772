#include "emulator/sql_value.h"

namespace vesk::emu {

std::string BindSet::normalize(std::string_view name)
{
    if (!name.empty() && name.front() == ':')
        name.remove_prefix(1);
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void BindSet::set(std::string_view name, SqlValue value, BindDirection direction)
{
    auto it = variables_.find(name);
    if (it == variables_.end())
        it = variables_.try_emplace(normalize(name)).first;
    auto& variable = it->second;
    variable.value = std::move(value);
    variable.direction = direction;
}

void BindSet::setCursor(std::string_view name)
{
    auto it = variables_.find(name);
    if (it == variables_.end())
        it = variables_.try_emplace(normalize(name)).first;
    auto& variable = it->second;
    variable.value = SqlValue::null();
    variable.direction = BindDirection::Out;
    variable.isCursor = true;
    variable.cursor.reset();
}

const BindSet::Variable* BindSet::find(std::string_view name) const
{
    auto it = variables_.find(normalize(name));
    return it == variables_.end() ? nullptr : &it->second;
}

BindSet::Variable* BindSet::find(std::string_view name)
{
    auto it = variables_.find(normalize(name));
    return it == variables_.end() ? nullptr : &it->second;
}

} // namespace vesk::emu
