#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu {

// Text of the instance is UTF-8; Oracle's character functions count characters,
// so they work on code points. Invalid UTF-8 bytes count as one character each.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);
void appendUtf8(std::string& out, char32_t c);
int64_t characterCount(std::string_view text);

// Case mapping for ASCII, Latin-1, Latin Extended-A (č, š, ž, ...), Greek and
// Cyrillic: what Oracle's UPPER/LOWER/INITCAP change in these scripts.
char32_t toUpper(char32_t c);
char32_t toLower(char32_t c);
std::string upperText(std::string_view text);
std::string lowerText(std::string_view text);
// INITCAP: first letter of each word upper, the rest lower; words are runs of
// letters and digits.
std::string initcapText(std::string_view text);
bool isWordCharacter(char32_t c);

} // namespace vesk::emu
