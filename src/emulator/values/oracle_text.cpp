#include "emulator/values/oracle_text.h"

namespace vesk::emu {

std::u32string decodeUtf8(std::string_view text)
{
    std::u32string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80         ? 1
                     : (lead >> 5) == 6  ? 2
                     : (lead >> 4) == 14 ? 3
                     : (lead >> 3) == 30 ? 4
                                         : 0;
        char32_t c = 0;
        bool valid = length > 0 && i + size_t(length) <= text.size();
        if (valid) {
            c = length == 1 ? lead : lead & (0x7F >> length);
            for (int k = 1; k < length; ++k) {
                unsigned char next = static_cast<unsigned char>(text[i + size_t(k)]);
                if ((next >> 6) != 2) {
                    valid = false;
                    break;
                }
                c = (c << 6) | (next & 0x3F);
            }
        }
        if (!valid) {
            // A stray byte stands for the Latin-1 character of that value.
            result.push_back(lead);
            ++i;
            continue;
        }
        result.push_back(c);
        i += size_t(length);
    }
    return result;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string encodeUtf8(std::u32string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char32_t c : text)
        appendUtf8(result, c);
    return result;
}

int64_t characterCount(std::string_view text)
{
    int64_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

char32_t toUpper(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 32;
    if (c < 0x80)
        return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 32;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c % 2 == 0) ? c - 1 : c;
        if (c == 0x131)
            return 'I';
        if (c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        return (c % 2 == 1) ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return c - 32;
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x430 && c <= 0x44F)
        return c - 32;
    if (c >= 0x450 && c <= 0x45F)
        return c - 80;
    return c;
}

char32_t toLower(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c < 0x80)
        return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x100 && c <= 0x17F) {
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c % 2 == 1) ? c + 1 : c;
        if (c == 0x130)
            return 'i';
        if (c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

bool isWordCharacter(char32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c >= 0xC0 && c != 0xD7 && c != 0xF7 && toUpper(c) != toLower(c);
}

std::string upperText(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char32_t c : decodeUtf8(text))
        appendUtf8(result, toUpper(c));
    return result;
}

std::string lowerText(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char32_t c : decodeUtf8(text))
        appendUtf8(result, toLower(c));
    return result;
}

std::string initcapText(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    bool wordStart = true;
    for (char32_t c : decodeUtf8(text)) {
        bool word = isWordCharacter(c);
        appendUtf8(result, word ? (wordStart ? toUpper(c) : toLower(c)) : c);
        wordStart = !word;
    }
    return result;
}

} // namespace vesk::emu
