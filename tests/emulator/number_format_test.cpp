#include "emulator/ora_error.h"
#include "emulator/values/number_format.h"

#include <gtest/gtest.h>

using namespace vesk::emu;

namespace {

std::string toChar(const char* number, const char* model)
{
    return formatNumberModel(*parseDecimal(number), model);
}

TEST(OraNumberFormat, FormatsLikeOracle)
{
    struct Case
    {
        const char* number;
        const char* model;
        const char* text;
    } cases[] = {
        {"1234567", "999,999,999", "   1,234,567"},
        {"12.5", "999,999.99", "      12.50"},
        {"-1234567", "999,999,999", "  -1,234,567"},
        {"12", "9,999", "    12"},
        {"12345", "999", "####"},
        {"-12345", "999", "####"},
        {"1.5", ".99", "####"},
        {"999.996", "999.99", "#######"},
        {"0.5", "9.99", "  .50"},
        {"-0.5", "9.99", " -.50"},
        {"0", "999", "   0"},
        {"0.4", "999", "   0"},
        {"0.5", "999", "   1"},
        {"0", "99.99", "  0.00"},
        {"0.001", "99.99", "   .00"},
        {"0", "FM999.99", "0."},
        {"0.5", "0.99", " 0.50"},
        {"5", "0009", " 0005"},
        {"1234.567", "9999.99", " 1234.57"},
        {"12", "FM999.99", "12."},
        {"12.5", "FM999.99", "12.5"},
        {"12", "FM999.00", "12.00"},
        {"-12", "FM999", "-12"},
        {"12", "S999", " +12"},
        {"-12", "S999", " -12"},
        {"12", "999S", " 12+"},
        {"-12", "999MI", " 12-"},
        {"12", "999MI", " 12 "},
        {"12", "FM999MI", "12"},
        {"-12", "999PR", " <12>"},
        {"12", "999PR", "  12 "},
        {"12", "$999", "  $12"},
        {"-12", "$999", " -$12"},
        {"1234.5", "99G999D99", "  1,234.50"},
        {"0", "B999", "    "},
        {"0.5", "B0.99", "  .50"},
        {"0", "B90.99", "   .00"},
        {"12", "B999", "  12"},
        {"12.34", "99V99", " 1234"},
        {"1234", "9.99EEEE", " 1.23E+03"},
        {"-0.000123", "9.9EEEE", "-1.2E-04"},
        {"1", "99.9EEEE", "  1.0E+00"},
        {"-1234.5", "99.99EEEE", " -1.23E+03"},
        {"255", "XX", " FF"},
        {"255", "FMxx", "ff"},
        {"10", "0XXX", " 000A"},
        {"256", "XX", "###"},
        {"2026", "RN", "         MMXXVI"},
        {"2026", "FMrn", "mmxxvi"},
        {"0.5", "TM9", ".5"},
        {"1234.5", "TME", "1.2345E+03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toChar(c.number, c.model), c.text) << c.number << " / " << c.model;
}

TEST(OraNumberFormat, RejectsBadModels)
{
    const char* models[] = {"9.9.9", ",999", "999.99,9", "9S9",  "MI999",
                            "99PR9", "abc",  "9EEEE9",   "XX.9", "DD"};
    for (const char* model : models) {
        try {
            NumberFormat::compile(model);
            ADD_FAILURE() << model;
        } catch (const OraError& error) {
            EXPECT_EQ(error.code(), 1481) << model;
        }
    }
}

TEST(OraNumberFormat, ParsesWithModel)
{
    struct Case
    {
        const char* text;
        const char* model;
        const char* number; // nullptr: ORA-01722
    } cases[] = {
        {"1,234.50", "9,999.99", "1234.5"},
        {"1234.5", "9,999.99", "1234.5"},
        {" -12 ", "999", "-12"},
        {"12-", "99MI", "-12"},
        {"<12>", "99PR", "-12"},
        {"+12", "S99", "12"},
        {"$12", "$99", "12"},
        {"FF", "XX", "255"},
        {"ff", "XXX", "255"},
        {"1.2E+03", "9.9EEEE", "1200"},
        {"12345", "999", nullptr},
        {"1.234", "9.99", nullptr},
        {"12a", "999", nullptr},
        {"1,2", "999", nullptr},
        {"G1", "XX", nullptr},
        {"", "99", nullptr},
    };
    for (const Case& c : cases) {
        try {
            Decimal value = parseNumberModel(c.text, c.model);
            if (!c.number)
                ADD_FAILURE() << c.text << " / " << c.model << " gave " << formatDecimal(value);
            else
                EXPECT_EQ(formatDecimal(value), c.number) << c.text << " / " << c.model;
        } catch (const OraError& error) {
            EXPECT_EQ(c.number, nullptr) << c.text << " / " << c.model << ": " << error.message();
            EXPECT_EQ(error.code(), 1722);
        }
    }
}

} // namespace
