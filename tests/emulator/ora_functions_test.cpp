#include "ora_function_harness.h"

#include <gtest/gtest.h>

using namespace vesk::emu;
using vesk::emu::testing::EvalCase;
using vesk::emu::testing::FakeSession;
using vesk::emu::testing::FunctionConnection;

namespace {

void expectAll(const FunctionConnection& connection, std::initializer_list<EvalCase> cases)
{
    for (const EvalCase& c : cases)
        EXPECT_EQ(connection.eval(c.expression), c.expected) << c.expression;
}

TEST(OraFuncOperators, ConcatSkipsNullAndPrintsNumbersTheOracleWay)
{
    FunctionConnection db;
    expectAll(db, {
                      {"ora_concat('a', NULL, 'b')", "'ab'"},
                      {"ora_concat(NULL, '')", "NULL"},
                      {"ora_concat('x', 0.5)", "'x.5'"},
                      {"ora_concat('n', 10, -0.25)", "'n10-.25'"},
                      {"ora_concat(1, 2)", "'12'"},
                      {"ora_concat(char(13), char(10))", "'\r\n'"},
                      {"ora_concat(x'0AFF', 'h')", "'0AFFh'"},
                  });
}

TEST(OraFuncOperators, ArithmeticWithOracleRules)
{
    FunctionConnection db;
    expectAll(db, {
                      {"ora_div(7, 2)", "3.5"},
                      {"ora_div(6, 3)", "2"},
                      {"ora_div(1, 3)", "0.333333333333333"},
                      {"ora_div(1, 0)", "ORA-01476: divisor is equal to zero"},
                      {"ora_div(1.5, 0.0)", "ORA-01476: divisor is equal to zero"},
                      {"ora_div(NULL, 0)", "NULL"},
                      {"ora_div('9', '3')", "3"},
                      {"ora_div('x', 3)", "ORA-01722: invalid number"},
                      {"ora_add(0.1, 0.2)", "0.3"},
                      {"ora_add(0.1, 0.2) = 0.3", "1"},
                      {"ora_add(9223372036854775807, 1)", "9.22337203685478e+18"},
                      {"ora_add('12', 1)", "13"},
                      {"ora_add('1x', 1)", "ORA-01722: invalid number"},
                      {"ora_sub(5, 7.5)", "-2.5"},
                      {"ora_mul(1.1, 3)", "3.3"},
                      {"ora_mul(ora_div(1, 24), 24)", "1"},
                      {"ora_neg(-4)", "4"},
                      {"ora_neg('')", "NULL"},
                  });
}

TEST(OraFuncOperators, DateArithmetic)
{
    FunctionConnection db;
    expectAll(
        db,
        {
            {"ora_add('2000-01-01 00:00:00', 1)", "'2000-01-02 00:00:00'"},
            {"ora_add(1, '2000-01-01 00:00:00')", "'2000-01-02 00:00:00'"},
            {"ora_add('2000-01-01 00:00:00', ora_div(1, 24))", "'2000-01-01 01:00:00'"},
            {"ora_add('2000-01-01 00:00:00', ora_div(1, 24*12))", "'2000-01-01 00:05:00'"},
            {"ora_sub('2000-03-01 00:00:00', 1)", "'2000-02-29 00:00:00'"},
            {"ora_sub('2000-01-02 12:00:00', '2000-01-01 00:00:00')", "1.5"},
            {"ora_sub('2000-01-01 00:00:00', '2000-01-02 00:00:00')", "-1"},
            {"ora_add('2000-01-01 00:00:00', '2000-01-01 00:00:00')", "ORA-00975: date + date not allowed"},
            {"ora_sub(1, '2000-01-01 00:00:00')",
             "ORA-00932: inconsistent datatypes: expected NUMBER got DATE"},
            {"ora_mul(ora_date_diff('2000-01-01 01:00:00', '2000-01-01 00:00:00'), 24*60*60)", "3600"},
            {"ora_date_add('2000-01-31 23:00:00', 0.5)", "'2000-02-01 11:00:00'"},
            {"ora_date_sub('2000-01-01 00:00:00', 1)", "'1999-12-31 00:00:00'"},
            {"ora_date_add('9999-12-31 00:00:00', 1)",
             "ORA-01841: (full) year must be between -4713 and +9999, and not be 0"},
            {"ora_date_add('01-JAN-00', 1)", "'2000-01-02 00:00:00'"}, // text through NLS
            {"ora_date_add(NULL, 1)", "NULL"},
        });
}

TEST(OraFuncOperators, LikeIsCaseSensitiveWithEscape)
{
    FunctionConnection db;
    expectAll(db, {
                      {"ora_like('ABC', 'A%')", "1"},
                      {"ora_like('abc', 'A%')", "0"},
                      {"ora_like('A_C', 'A\\_C', '\\')", "1"},
                      {"ora_like('ABC', 'A\\_C', '\\')", "0"},
                      {"ora_like('50%', '50\\%', '\\')", "1"},
                      {"ora_like('a\\b', 'a\\\\b', '\\')", "1"},
                      {"ora_like('aXbXc', 'a%c')", "1"},
                      {"ora_like('aXbXcd', 'a%c')", "0"},
                      {"ora_like('ab', 'a_c')", "0"},
                      {"ora_like('abc', '%%')", "1"},
                      {"ora_like('čšž', 'č_ž')", "1"},
                      {"ora_like(123, '1%')", "1"},
                      {"ora_like(NULL, '%')", "NULL"},
                      {"ora_like('', '%')", "NULL"},
                      {"ora_like('abc', NULL)", "NULL"},
                      {"ora_like('abc', 'a\\b', '\\')",
                       "ORA-01424: missing or illegal character following the escape character"},
                      {"ora_like('abc', 'a%\\', '\\')",
                       "ORA-01424: missing or illegal character following the escape character"},
                      {"ora_like('abc', 'a%', 'xy')",
                       "ORA-01425: escape character must be character string of length 1"},
                  });
}

TEST(OraFuncChoice, NullMatchingAndComparison)
{
    FunctionConnection db;
    expectAll(db, {
                      {"ora_decode_eq(NULL, NULL)", "1"},
                      {"ora_decode_eq('', NULL)", "1"},
                      {"ora_decode_eq(1, '1.0')", "1"},
                      {"ora_decode_eq('a', NULL)", "0"},
                      {"ora_decode_eq('a', 'A')", "0"},
                      {"ora_decode(NULL, 1, 'one', NULL, 'null', 'other')", "'null'"},
                      {"ora_decode(2, 1, 'a', 2, 'b', 'z')", "'b'"},
                      {"ora_decode(3, 1, 'a', 'z')", "'z'"},
                      {"ora_decode(3, 1, 'a')", "NULL"},
                      {"ora_cmp(10, '9')", "1"},
                      {"ora_cmp('10', '9')", "-1"},
                      {"ora_cmp('a', NULL)", "NULL"},
                      {"ora_nvl(NULL, 5)", "5"},
                      {"ora_nvl('', 'x')", "'x'"},
                      {"ora_nvl('a', 'x')", "'a'"},
                      {"ora_nvl(NULL, '')", "NULL"},
                      {"ora_nvl2(NULL, 'a', 'b')", "'b'"},
                      {"ora_nvl2(0, 'a', 'b')", "'a'"},
                      {"ora_coalesce(NULL, '', 'b', 'c')", "'b'"},
                      {"ora_coalesce(NULL, '')", "NULL"},
                      {"ora_nullif(1, 1)", "NULL"},
                      {"ora_nullif(1, 2)", "1"},
                      {"ora_greatest(1, '2', 3)", "3"},
                      {"ora_greatest(10, '9')", "10"},
                      {"ora_greatest('10', 9)", "'9'"},
                      {"ora_greatest('a', 'b', NULL)", "NULL"},
                      {"ora_least('b', 'a', 'c')", "'a'"},
                      {"ora_least(2.5, 1, 7)", "1"},
                      {"ora_greatest('2000-01-01 00:00:00', '1999-12-31 23:59:59')", "'2000-01-01 00:00:00'"},
                      {"ora_greatest(1, 'x')", "ORA-01722: invalid number"},
                      {"ora_greatest('1999-12-31 00:00:00', '01-JAN-00')", "'2000-01-01 00:00:00'"},
                      {"ora_least('1999-12-31 00:00:00', 'x')",
                       "ORA-01858: a non-numeric character was found where a numeric was expected"},
                  });
}

TEST(OraFuncText, CharacterFunctions)
{
    FunctionConnection db;
    expectAll(db, {
                      {"ora_upper('čevapčiči žar')", "'ČEVAPČIČI ŽAR'"},
                      {"ora_lower('ŠOLA Ab')", "'šola ab'"},
                      {"ora_initcap('hello wORLD-foo o''neil')", "'Hello World-Foo O'Neil'"},
                      {"ora_upper('')", "NULL"},
                      {"ora_upper(1.5)", "'1.5'"},
                      {"ora_substr('ABCDEFG', 3, 4)", "'CDEF'"},
                      {"ora_substr('ABCDEFG', -3, 2)", "'EF'"},
                      {"ora_substr('ABCDEFG', -3)", "'EFG'"},
                      {"ora_substr('ABC', 0, 2)", "'AB'"},
                      {"ora_substr('ABC', 5)", "NULL"},
                      {"ora_substr('ABC', 2, 0)", "NULL"},
                      {"ora_substr('ABC', -5)", "NULL"},
                      {"ora_substr('ABC', 2, NULL)", "NULL"},
                      {"ora_substr('ABC', 1.9)", "'ABC'"},
                      {"ora_substr('čšž', 2, 1)", "'š'"},
                      {"ora_substr(12345, 2, 3)", "'234'"},
                      {"ora_instr('CORPORATE FLOOR', 'OR', 3, 2)", "14"},
                      {"ora_instr('CORPORATE FLOOR', 'OR', -3, 2)", "2"},
                      {"ora_instr('CORPORATE FLOOR', 'OR')", "2"},
                      {"ora_instr('CORPORATE FLOOR', 'OR', -1)", "14"},
                      {"ora_instr('ABC', 'D')", "0"},
                      {"ora_instr('ABC', 'B', 0)", "0"},
                      {"ora_instr('ABC', '')", "NULL"},
                      {"ora_instr(NULL, 'A')", "NULL"},
                      {"ora_instr('AAA', 'AA', 1, 2)", "2"},
                      {"ora_instr('ABC', 'B', 1, 0)", "ORA-01428: argument '0' is out of range"},
                      {"ora_instr('čšž', 'ž')", "3"},
                      {"ora_instr('line' || char(10), char(10))", "5"},
                      {"ora_length('čšž')", "3"},
                      {"ora_length('')", "NULL"},
                      {"ora_length(12.5)", "4"},
                      {"ora_lpad('Page 1', 15, '*.')", "'*.*.*.*.*Page 1'"},
                      {"ora_lpad('abcdef', 3)", "'abc'"},
                      {"ora_lpad('7', 3, '0')", "'007'"},
                      {"ora_rpad('abc', 5)", "'abc  '"},
                      {"ora_lpad('abc', 0)", "NULL"},
                      {"length(ora_rpad('a', 1e12, 'b'))", "32767"},
                      {"ora_rpad('abc', 5, NULL)", "NULL"},
                      {"ora_ltrim('xxabcxx', 'x')", "'abcxx'"},
                      {"ora_rtrim('abc   ')", "'abc'"},
                      {"ora_rtrim('xxx', 'x')", "NULL"},
                      {"ora_ltrim('<=>BROWNING<=>', '<>=')", "'BROWNING<=>'"},
                      {"ora_trim('  a b  ')", "'a b'"},
                      {"ora_trim('xxaxx', 'LEADING', 'x')", "'axx'"},
                      {"ora_trim('xxaxx', 'TRAILING', 'x')", "'xxa'"},
                      {"ora_trim('xxaxx', 'BOTH', 'x')", "'a'"},
                      {"ora_trim('a', 'BOTH', 'xy')", "ORA-30001: trim set should have only one character"},
                      {"ora_replace('JACK and JUE', 'J', 'BL')", "'BLACK and BLUE'"},
                      {"ora_replace('abc', 'b')", "'ac'"},
                      {"ora_replace('abc', NULL, 'x')", "'abc'"},
                      {"ora_replace('b', 'b')", "NULL"},
                      {"ora_translate('SQL*Plus User''s Guide', ' */''', '___')", "'SQL_Plus_Users_Guide'"},
                      {"ora_translate('abc', 'abc', '')", "NULL"},
                      {"length(ora_chr(10))", "1"},
                      {"ora_chr(65)", "'A'"},
                      {"ora_chr(268)", "'Č'"},
                      {"ora_ascii('A')", "65"},
                      {"ora_ascii('Čas')", "268"},
                  });
}

TEST(OraFuncNumbers, NumericFunctions)
{
    FunctionConnection db;
    expectAll(db, {
                      {"ora_mod(11, 4)", "3"},
                      {"ora_mod(-11, 4)", "-3"},
                      {"ora_mod(11, -4)", "3"},
                      {"ora_mod(11, 0)", "11"},
                      {"ora_mod(11.5, 4)", "3.5"},
                      {"ora_round(15.193, 1)", "15.2"},
                      {"ora_round(15.193, -1)", "20"},
                      {"ora_round(2.675, 2)", "2.68"},
                      {"ora_round(-2.5)", "-3"},
                      {"ora_round(1234)", "1234"},
                      {"ora_round(1.5, NULL)", "NULL"},
                      {"ora_trunc(15.79, 1)", "15.7"},
                      {"ora_trunc(15.79, -1)", "10"},
                      {"ora_trunc(-15.79)", "-15"},
                      {"ora_round_number('2.5')", "3"},
                      {"ora_ceil(15.7)", "16"},
                      {"ora_ceil(-15.7)", "-15"},
                      {"ora_floor(-15.7)", "-16"},
                      {"ora_floor(7)", "7"},
                      {"ora_sign(-3)", "-1"},
                      {"ora_sign(0)", "0"},
                      {"ora_abs(-5)", "5"},
                      {"ora_abs(-5.5)", "5.5"},
                      {"ora_sqrt(16)", "4"},
                      {"ora_sqrt(2)", "1.4142135623731"},
                      {"ora_sqrt(-1)", "ORA-01428: argument '-1' is out of range"},
                      {"ora_power(2, 10)", "1024"},
                      {"ora_power(2, -1)", "0.5"},
                      {"ora_power(1, 1000000000000)", "1"},
                      {"ora_power(-1, 3)", "-1"},
                      {"ora_power(0, 0)", "1"},
                      {"ora_power(10, 20)", "1e+20"},
                      {"ora_power(9, 0.5)", "3"},
                      {"ora_power(-8, ora_div(1, 3))", "ORA-01428: argument '-8' is out of range"},
                  });
}

TEST(OraFuncDates, DateFunctions)
{
    FunctionConnection db;
    expectAll(db,
              {
                  {"ora_add_months('2000-01-31 10:00:00', 1)", "'2000-02-29 10:00:00'"},
                  {"ora_add_months('2000-02-29 00:00:00', 1)", "'2000-03-31 00:00:00'"},
                  {"ora_add_months('2000-03-15 00:00:00', -1)", "'2000-02-15 00:00:00'"},
                  {"ora_add_months('2000-03-15 00:00:00', 1.9)", "'2000-04-15 00:00:00'"},
                  {"ora_add_months('2000-03-15 00:00:00', NULL)", "NULL"},
                  {"ora_months_between('1995-02-02 00:00:00', '1995-01-01 00:00:00')", "1.03225806451613"},
                  {"ora_months_between('2000-03-31 00:00:00', '2000-02-29 00:00:00')", "1"},
                  {"ora_months_between('2000-01-01 00:00:00', '2000-03-01 00:00:00')", "-2"},
                  {"ora_last_day('2000-02-10 08:00:00')", "'2000-02-29 08:00:00'"},
                  {"ora_next_day('2026-03-05 10:00:00', 'MONDAY')", "'2026-03-09 10:00:00'"},
                  {"ora_next_day('2026-03-05 10:00:00', 'thu')", "'2026-03-12 10:00:00'"},
                  {"ora_next_day('2026-03-05 10:00:00', 'xyz')", "ORA-01846: not a valid day of the week"},
                  {"ora_trunc('2026-03-05 14:07:09')", "'2026-03-05 00:00:00'"},
                  {"ora_trunc('2026-03-05 14:07:09', 'MM')", "'2026-03-01 00:00:00'"},
                  {"ora_trunc('2026-03-05 14:07:09', 'HH24')", "'2026-03-05 14:00:00'"},
                  {"ora_trunc('2026-03-05 14:07:09', 'XX')", "ORA-01821: date format not recognized"},
                  {"ora_round('2026-03-05 14:07:09')", "'2026-03-06 00:00:00'"},
                  {"ora_round('2026-07-01 00:00:00', 'YYYY')", "'2027-01-01 00:00:00'"},
                  {"ora_trunc_date(ora_add('2026-03-05 14:07:09', 1))", "'2026-03-06 00:00:00'"},
                  {"ora_round_date('2026-03-05 14:37:09', 'HH')", "'2026-03-05 15:00:00'"},
                  {"ora_last_day(5)", "ORA-00932: inconsistent datatypes: expected DATE got NUMBER"},
              });
}

TEST(OraFuncConversions, ToCharToDateToNumber)
{
    FunctionConnection db;
    expectAll(
        db,
        {
            {"ora_to_char(0.5)", "'.5'"},
            {"ora_to_char(-0.5)", "'-.5'"},
            {"ora_to_char(1e-7)", "'.0000001'"},
            {"ora_to_char(100)", "'100'"},
            {"ora_to_char(1234567, '999,999,999')", "'   1,234,567'"},
            {"ora_to_char(12.5, '999,999.99')", "'      12.50'"},
            {"ora_to_char(123456789.5, '999,999.99')", "'###########'"},
            {"ora_to_char('12.5', '999.99')", "'  12.50'"},
            {"ora_to_char('abc', '999')", "ORA-01722: invalid number"},
            {"ora_to_char(1, '9.9.9')", "ORA-01481: invalid number format model"},
            {"ora_to_char(12, NULL)", "NULL"},
            {"ora_to_char('text')", "'text'"},
            {"ora_to_char('2026-03-05 14:07:09', 'DD.MM.YYYY HH24:MI')", "'05.03.2026 14:07'"},
            {"ora_to_char('2026-03-05 14:07:09')", "'05-MAR-26'"},
            {"ora_to_char_date('2026-03-05 14:07:09', 'fmDay, DD Month YYYY')", "'Thursday, 5 March 2026'"},
            {"ora_to_char_date('2026-03-05 14:07:09', 'DD.XX')", "ORA-01821: date format not recognized"},
            {"ora_to_char_number(12, 'FM999.99')", "'12.'"},
            {"ora_to_char_number(NULL, '999')", "NULL"},
            {"ora_to_date('1.1.2000', 'DD.MM.YYYY')", "'2000-01-01 00:00:00'"},
            {"ora_to_date('05.03.2026 14:07', 'DD.MM.YYYY HH24:MI')", "'2026-03-05 14:07:00'"},
            {"ora_to_date('01-JAN-99')", "'1999-01-01 00:00:00'"},
            {"ora_to_date('2000-01-01', 'DD-MON-RR')", "ORA-01861: literal does not match format string"},
            {"ora_to_date('xx.01.2000', 'DD.MM.YYYY')",
             "ORA-01858: a non-numeric character was found where a numeric was expected"},
            {"ora_to_date('01.13.2000', 'DD.MM.YYYY')", "ORA-01843: not a valid month"},
            {"ora_to_date('01.01.2000 10', 'DD.MM.YYYY')",
             "ORA-01830: date format picture ends before converting entire input string"},
            {"ora_to_date('', 'DD.MM.YYYY')", "NULL"},
            {"ora_to_date(20000102, 'YYYYMMDD')", "'2000-01-02 00:00:00'"},
            {"ora_to_number('  12 ')", "12"},
            {"ora_to_number('1e3')", "1000"},
            {"ora_to_number('-.5')", "-0.5"},
            {"ora_to_number('1,234.50', '9,999.99')", "1234.5"},
            {"ora_to_number('abc')", "ORA-01722: invalid number"},
            {"ora_to_number('12345', '999')", "ORA-01722: invalid number"},
            {"ora_to_number(7.25)", "7.25"},
            {"ora_to_number('')", "NULL"},
            {"ora_number_text(0.5)", "'.5'"},
            {"ora_as_date('2000-01-01 00:00:00')", "'2000-01-01 00:00:00'"},
            {"ora_as_date('01-FEB-00')", "'2000-02-01 00:00:00'"},
            {"ora_as_date(5)", "ORA-00932: inconsistent datatypes: expected DATE got NUMBER"},
        });
}

TEST(OraFuncStore, ColumnCoercions)
{
    FunctionConnection db;
    expectAll(db, {
                      // The table of NUMBER(p, s) examples in Oracle's SQL reference.
                      {"ora_store_number(7456123.89, NULL, NULL)", "7456123.89"},
                      {"ora_store_number(7456123.89, NULL, 1)", "7456123.9"},
                      {"ora_store_number(7456123.89, 9, NULL)", "7456124"},
                      {"ora_store_number(7456123.89, 9, 2)", "7456123.89"},
                      {"ora_store_number(7456123.89, 9, 1)", "7456123.9"},
                      {"ora_store_number(7456123.89, 6, NULL)",
                       "ORA-01438: value larger than specified precision allowed for this column"},
                      {"ora_store_number(7456123.89, 7, -2)", "7456100"},
                      {"ora_store_number(123.456, 5, 2)", "123.46"},
                      {"ora_store_number(999.995, 5, 2)",
                       "ORA-01438: value larger than specified precision allowed for this column"},
                      {"ora_store_number(0.00012, 2, 5)", "0.00012"},
                      {"ora_store_number(0.0012, 2, 5)",
                       "ORA-01438: value larger than specified precision allowed for this column"},
                      {"ora_store_number(2.0, NULL, NULL)", "2"},
                      {"ora_store_number(12345, 5, 0)", "12345"},
                      {"ora_store_number(-99999, 5, NULL)", "-99999"},
                      {"ora_store_number(123456, 5, 0)",
                       "ORA-01438: value larger than specified precision allowed for this column"},
                      {"ora_store_number(100, 2, NULL)",
                       "ORA-01438: value larger than specified precision allowed for this column"},
                      {"ora_store_number(0, 2, 2)", "0"},
                      {"ora_store_number(1, 2, 2)",
                       "ORA-01438: value larger than specified precision allowed for this column"},
                      {"ora_store_number(0.99, 2, 2)", "0.99"},
                      {"ora_store_number(9223372036854775807, NULL, NULL)", "9223372036854775807"},
                      {"ora_store_number(12345, 3, -2)", "12300"},
                      {"ora_store_number('  42 ', 5, 0)", "42"},
                      {"ora_store_number('12a', NULL, NULL)", "ORA-01722: invalid number"},
                      {"ora_store_number('', 5, 0)", "NULL"},
                      {"ora_store_integer(2.5)", "3"},
                      {"ora_store_integer('-7.4')", "-7"},
                      {"ora_store_varchar2('abcdef', 5, '\"SCOTT\".\"T\".\"C\"')",
                       "ORA-12899: value too large for column \"SCOTT\".\"T\".\"C\" (actual: 6, maximum: 5)"},
                      {"ora_store_varchar2('čšž', 3, '\"SCOTT\".\"T\".\"C\"')", "'čšž'"},
                      {"ora_store_varchar2(12.5, 10, 'C')", "'12.5'"},
                      {"ora_store_varchar2('', 10, 'C')", "NULL"},
                      {"ora_store_char('ab', 4, 'C')", "'ab  '"},
                      {"ora_store_char('abcde', 4, '\"A\".\"B\".\"C\"')",
                       "ORA-12899: value too large for column \"A\".\"B\".\"C\" (actual: 5, maximum: 4)"},
                      {"ora_store_text(5)", "'5'"},
                      {"ora_store_text('')", "NULL"},
                      {"ora_store_date('2000-01-01 00:00:00')", "'2000-01-01 00:00:00'"},
                      {"ora_store_date('01-JAN-00')", "'2000-01-01 00:00:00'"},
                      {"ora_store_date('garbage')",
                       "ORA-01858: a non-numeric character was found where a numeric was expected"},
                      {"ora_store_date(5)", "ORA-00932: inconsistent datatypes: expected DATE got NUMBER"},
                      {"ora_store_raw('0A1', 10, 'C')", "X'00A1'"},
                      {"ora_store_raw('XY', 10, 'C')", "ORA-01465: invalid hex number"},
                      {"ora_store_raw(x'', 10, 'C')", "NULL"},
                      {"ora_store_raw(x'010203', 2, 'C')",
                       "ORA-12899: value too large for column C (actual: 3, maximum: 2)"},
                  });
}

TEST(OraFuncSession, DefaultsWithoutASession)
{
    FunctionConnection db;
    expectAll(db, {
                      {"ora_user()", "NULL"},
                      {"ora_uid()", "NULL"},
                      {"ora_sys_context('USERENV', 'NLS_DATE_FORMAT')", "'DD-MON-RR'"},
                      {"ora_nextval('HR', 'S')", "ORA-02289: sequence does not exist"},
                      {"length(ora_sysdate())", "19"},
                  });
}

TEST(OraFuncSession, AsksTheSession)
{
    FakeSession session;
    FunctionConnection db(&session);
    expectAll(db, {
                      {"ora_sysdate()", "'2026-03-05 14:07:09'"},
                      {"ora_user()", "'SCOTT'"},
                      {"ora_uid()", "42"},
                      {"ora_userenv('SCHEMAID')", "43"},
                      {"ora_userenv('schemaid')", "43"},
                      {"ora_userenv('SESSIONID')", "17"},
                      {"ora_userenv('TERMINAL')", "'term1'"},
                      {"ora_userenv('BOGUS')", "ORA-02003: invalid USERENV parameter"},
                      {"ora_sys_context('USERENV', 'SID')", "'17'"},
                      {"ora_sys_context('userenv', 'current_schema')", "'HR'"},
                      {"ora_sys_context('USERENV', 'SESSION_USER')", "'SCOTT'"},
                      {"ora_sys_context('USERENV', 'NLS_DATE_FORMAT')", "'DD.MM.YYYY'"},
                      {"ora_sys_context('USERENV', 'UNSET_THING')", "NULL"},
                      {"ora_sys_context('USERENV', 'CURRENT_SCHEMA', 1)", "'H'"},
                      {"ora_to_char_date(ora_sysdate())", "'05.03.2026'"},
                      {"ora_concat('d=', ora_to_char_date(ora_sysdate()))", "'d=05.03.2026'"},
                      {"ora_to_date('1.1.2000')", "'2000-01-01 00:00:00'"},
                      {"ora_to_date('2026-03-05 14:07:09')", "'2026-03-05 00:00:00'"}, // through NLS text
                      {"ora_to_date('10:30', 'HH24:MI')", "'2026-03-01 10:30:00'"},
                      {"ora_as_date('5.3.2026') <= ora_sysdate()", "1"},
                      {"ora_as_date('01-JAN-00')", // MM takes JAN, then year 0
                       "ORA-01841: (full) year must be between -4713 and +9999, and not be 0"},
                      {"ora_store_date('1.1.2000')", "'2000-01-01 00:00:00'"},
                      {"ora_currval('HR', 'S')",
                       "ORA-08002: sequence S.CURRVAL is not yet defined in this session"},
                      {"ora_nextval('HR', 'S')", "1"},
                      {"ora_nextval('HR', 'S')", "2"},
                      {"ora_currval('HR', 'S')", "2"},
                      {"ora_nextval('HR', 'NONE')", "ORA-02289: sequence does not exist"},
                  });
    session.nls = "DD.XX";
    EXPECT_EQ(db.eval("ora_to_char_date(ora_sysdate())"), "ORA-01821: date format not recognized");
    session.nls = "YYYY/MM/DD";
    EXPECT_EQ(db.eval("ora_to_char_date(ora_sysdate())"), "'2026/03/05'");
}

TEST(OraFuncErrors, MessagesReadBackAsOracleErrors)
{
    FunctionConnection db;
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.db(), "SELECT ora_div(1, 0)", -1, &statement, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ERROR);
    sqlite3_finalize(statement);
    int code = 0;
    ASSERT_TRUE(parseOraMessage(sqlite3_errmsg(db.db()), code));
    EXPECT_EQ(code, 1476);
}

TEST(OraFuncErrors, ModelsCachedPerStatementStayCorrect)
{
    FunctionConnection db;
    sqlite3_exec(
        db.db(),
        "CREATE TABLE t(d TEXT, m TEXT); INSERT INTO t VALUES ('2026-03-05 14:07:09', 'DD.MM.YYYY'), "
        "('2026-03-06 00:00:00', 'DD.MM.YYYY'), ('2026-03-07 00:00:00', 'YYYY')",
        nullptr, nullptr, nullptr);
    EXPECT_EQ(db.eval("group_concat(ora_to_char_date(d, m), '|') FROM t"), "'05.03.2026|06.03.2026|2026'");
    EXPECT_EQ(db.eval("group_concat(ora_to_char_date(d, 'fmDD'), '|') FROM t"), "'5|6|7'");
    EXPECT_EQ(db.eval("group_concat(ora_like(d, '%-0_ 00%'), '') FROM t"), "'011'");
    EXPECT_EQ(db.eval("group_concat(ora_like(m, substr(m, 1, 2) || '%'), '') FROM t"), "'111'");
    EXPECT_EQ(
        db.eval("group_concat(ora_like(m, '%M%', CASE WHEN m = 'YYYY' THEN '#' ELSE '$' END), '') FROM t"),
        "'110'");
}

} // namespace
