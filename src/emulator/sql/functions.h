#pragma once

// The Oracle functions and operators of the instance, as SQLite functions.
//
// registerOracleFunctions() puts every function below on one SQLite connection.
// The translator emits only these names (and SQLite's own count/sum/avg/min/max,
// coalesce, ifnull, window functions, CASE, IS, IN) for Oracle's functions and
// for the operators whose SQLite meaning differs from Oracle's.
//
// Values (see DESIGN.md): NUMBER is INTEGER when integral and within 64 bits,
// else REAL; text is TEXT and never '' (every function here returns NULL where
// it would return ''); DATE is TEXT "YYYY-MM-DD HH24:MI:SS" (the canonical date
// text); RAW is BLOB. A function cannot tell a DATE from a VARCHAR2 by its
// value, so the translator picks the typed form (…_date / …_number) whenever it
// knows the static type; the untyped forms treat a TEXT argument that is exactly
// in the canonical date form as a DATE.
//
// Unless stated otherwise a NULL argument gives NULL. Numbers in text form are
// accepted where a number is expected (Oracle's implicit conversion) and raise
// "ORA-01722: invalid number" when they are not numbers. REAL results are
// rounded to 15 significant digits (see values/oracle_number.h) so that binary
// noise never shows (0.1 + 0.2 = .3) and integral results come back as INTEGER.
//
// Errors are raised with sqlite3_result_error and Oracle's full text
// ("ORA-01476: divisor is equal to zero"); parseOraMessage() reads them back.
//
// ---------------------------------------------------------------- operators
// ora_concat(a, b, ...)          a || b || ...: NULL and '' skipped; numbers in
//                                Oracle text form (.5); result NULL when all are
//                                NULL. A DATE operand must be wrapped by the
//                                translator in ora_to_char_date(d) (NLS form).
// ora_add(a, b), ora_sub(a, b)   + and - with Oracle rules: numbers (text
//                                converted, ORA-01722); a canonical date on one
//                                side makes it date arithmetic (date + n,
//                                n + date, date - n, date - date in days).
// ora_mul(a, b)                  *, 15-digit rounded.
// ora_div(a, b)                  / as real division; b = 0 raises
//                                "ORA-01476: divisor is equal to zero".
// ora_neg(a)                     unary minus.
// ora_date_add(d, n)             DATE + n days (n may be fractional; the result is
//                                rounded to the second). d must be a canonical
//                                date (text that is none: through NLS).
// ora_date_sub(d, n)             DATE - n days.
// ora_date_diff(d1, d2)          DATE - DATE in days (fraction; INTEGER when whole).
// ora_like(v, pattern [, esc])   v LIKE pattern [ESCAPE esc]: case-sensitive, % and
//                                _; numbers compared in their text form; 1/0/NULL.
//                                ORA-01425 when esc is not one character,
//                                ORA-01424 when esc is followed by other than
//                                %, _ or esc.
// ora_decode_eq(a, b)            DECODE's comparison: 1 when equal or both NULL,
//                                else 0; compared as numbers when either is a
//                                number (the other converted), else as text.
//                                The translator builds DECODE as
//                                CASE WHEN ora_decode_eq(x, s1) THEN r1 ... ELSE d END
//                                so that only the chosen branch is evaluated.
// ora_decode(x, s1, r1, [s2, r2, ...] [, default])
//                                DECODE in one call (all arguments evaluated);
//                                for constant arguments only.
// ora_cmp(a, b)                  Oracle comparison of two values: -1, 0, 1 or
//                                NULL; when one is a number the other is
//                                converted to a number (ORA-01722); else text.
//
// ---------------------------------------------------------------- conversions
// ora_to_char(v [, fmt [, nls]]) TO_CHAR of a value of unknown type: INTEGER/REAL
//                                as number, canonical date text as DATE, other
//                                text as is (with fmt: converted to a number).
// ora_to_char_number(n [, fmt [, nls]])
//                                TO_CHAR(number [, fmt]): without fmt the shortest
//                                Oracle form; with fmt the number format model
//                                (9 0 , . G D $ S MI PR FM B X V EEEE TM RN and '#'
//                                fill on overflow). ORA-01481 on a bad model.
// ora_to_char_date(d [, fmt [, nls]])
//                                TO_CHAR(date [, fmt]): without fmt through the
//                                session's NLS_DATE_FORMAT. ORA-01821 on a bad
//                                model.
// ora_to_date(v [, fmt [, nls]]) TO_DATE: text through fmt (without fmt through
//                                NLS_DATE_FORMAT); ORA-01843, ORA-01858, ORA-01861,
//                                ORA-01830, ORA-01821, ORA-01847, ORA-01850, ...
// ora_as_date(v)                 a value used where a DATE is expected (implicit
//                                conversion, comparisons of text with a DATE):
//                                a canonical date passes, other text goes through
//                                NLS_DATE_FORMAT; a number raises ORA-00932.
// ora_to_number(v [, fmt [, nls]])
//                                TO_NUMBER, and the implicit conversion of text to
//                                a number (one argument); ORA-01722.
// ora_number_text(n)             the Oracle text of a number (as TO_CHAR(n)).
//
// ---------------------------------------------------------------- column coercions
// The translator wraps every value written into a column (INSERT values, UPDATE
// SET, defaults) in the function for the column's type.
// ora_store_number(v, p, s)      NUMBER(p, s): p and s may be NULL (plain NUMBER,
//                                FLOAT); NUMBER(p) is s = 0; s may be negative.
//                                Rounds to scale; "ORA-01438: value larger than
//                                specified precision allowed for this column";
//                                text that is no number: ORA-01722.
// ora_store_integer(v)           INTEGER (NUMBER(38)): rounded to a whole number.
// ora_store_varchar2(v, maxlen, column)
//                                VARCHAR2(maxlen): numbers to their text form, ''
//                                to NULL; longer than maxlen characters:
//                                "ORA-12899: value too large for column
//                                <column> (actual: 25, maximum: 20)" where column
//                                is the naming text the translator passes, e.g.
//                                '"SCOTT"."EMP"."ENAME"'.
// ora_store_char(v, len, column) CHAR(len): as varchar2, then blank-padded to len.
// ora_store_text(v)              LONG, CLOB: numbers to text, '' to NULL.
// ora_store_date(v)              DATE: canonical date passes; text through
//                                NLS_DATE_FORMAT; a number raises ORA-00932.
// ora_store_raw(v, maxlen, column)
//                                RAW(maxlen) (maxlen NULL for BLOB): BLOB passes,
//                                text is read as hex ("ORA-01465: invalid hex
//                                number"); ORA-12899 when longer.
//
// ---------------------------------------------------------------- NULL and choice
// ora_nvl(a, b)                  NVL: b when a is NULL.
// ora_nvl2(a, b, c)              NVL2: b when a is not NULL, else c.
// ora_coalesce(a, b, ...)        COALESCE: the first argument that is not NULL (nor '').
// ora_nullif(a, b)               NULLIF (Oracle comparison as ora_cmp).
// ora_greatest(a, b, ...), ora_least(a, b, ...)
//                                NULL when any argument is NULL; compared and
//                                returned in the kind of the first argument
//                                (number: others converted, ORA-01722; canonical
//                                date: others converted as by ora_as_date; text:
//                                others as text, binary order).
//
// ---------------------------------------------------------------- text
// Lengths and positions count characters (UTF-8 code points); see DESIGN.md.
// ora_upper(s), ora_lower(s), ora_initcap(s)
// ora_substr(s, pos [, len])     pos 0 acts as 1; negative pos counts from the end;
//                                len < 1 gives NULL.
// ora_instr(s, sub [, pos [, occurrence]])
//                                1-based position or 0; negative pos searches
//                                backwards from that position from the end;
//                                pos 0 gives 0; occurrence < 1 raises
//                                "ORA-01428: argument '0' is out of range".
// ora_length(s)                  characters; numbers by their text form.
// ora_lpad(s, n [, pad]), ora_rpad(s, n [, pad])
//                                pad defaults to one blank; result cut to n
//                                (n at most 32767, PL/SQL's longest VARCHAR2).
// ora_ltrim(s [, set]), ora_rtrim(s [, set])
// ora_trim(s [, mode [, ch]])    TRIM([LEADING|TRAILING|BOTH] [ch FROM] s): mode is
//                                'LEADING', 'TRAILING' or 'BOTH' (default), ch one
//                                character (default blank; ORA-30001 otherwise).
// ora_replace(s, from [, to])    every from replaced by to (NULL to removes).
// ora_translate(s, from, to)     characters of from mapped to to, extra removed.
// ora_chr(n)                     the character of Unicode code point n (CHR(10)
//                                is a line feed; CHR(268) is 'Č').
// ora_ascii(s)                   code point of the first character.
//
// ---------------------------------------------------------------- numbers
// ora_abs(n), ora_ceil(n), ora_floor(n), ora_sign(n)
// ora_mod(a, b)                  a - b * TRUNC(a / b); b = 0 gives a.
// ora_power(a, b)                ORA-01428 for a negative a with a fractional b.
// ora_sqrt(n)                    ORA-01428 for a negative n.
// ora_round(x [, y]), ora_trunc(x [, y])
//                                for a number: to y decimal places (negative y
//                                to the left; round half away from zero); for a
//                                canonical date: ROUND/TRUNC(date [, fmt]).
// ora_round_number(n [, d]), ora_trunc_number(n [, d])
// ora_round_date(d [, fmt]), ora_trunc_date(d [, fmt])
//                                fmt (default 'DD'): CC SCC, SYYYY YYYY YEAR SYEAR
//                                YYY YY Y, IYYY IYY IY I, Q, MONTH MON MM RM, WW,
//                                IW, W, DDD DD J, DAY DY D, HH HH12 HH24, MI.
//
// ---------------------------------------------------------------- dates
// ora_add_months(d, n)           n truncated to whole months; the last day of a
//                                month, or a day the target month lacks, gives
//                                the target's last day; time kept.
// ora_months_between(d1, d2)     whole months when the days of month are equal or
//                                both are last days; else the fraction on a
//                                31-day month, time included.
// ora_last_day(d)                last day of d's month, time kept.
// ora_next_day(d, dayname)       first later date with that weekday ('MON',
//                                'MONDAY', any case), time kept; ORA-01846.
//
// ---------------------------------------------------------------- session
// ora_sysdate()                  SYSDATE from the instance clock (SessionContext::
//                                sysdate(); the session keeps it fixed for one
//                                statement, as Oracle does).
// ora_user(), ora_uid()          USER and UID.
// ora_userenv(param)             USERENV('SCHEMAID' | 'SESSIONID' | 'SID' |
//                                'LANGUAGE' | 'TERMINAL' | ...); unknown:
//                                "ORA-02003: invalid USERENV parameter".
// ora_sys_context(ns, param [, len])
//                                SYS_CONTEXT; USERENV's SESSION_USER,
//                                CURRENT_SCHEMA, CURRENT_USER, CURRENT_SCHEMAID,
//                                SESSION_USERID, SID, NLS_DATE_FORMAT are known
//                                here, the rest is asked of the session.
// ora_nextval(owner, name), ora_currval(owner, name)
//                                sequence values (owner and name resolved by the
//                                translator); ORA-08002 / ORA-02289.
// ora_cancel_point()             1, or "ORA-01013: user requested cancel of current
//                                operation" once the session's call is cancelled
//                                (the WHERE of UPDATE, DELETE, INSERT ... SELECT).
//
// With a null SessionContext (tests): NLS_DATE_FORMAT 'DD-MON-RR', SYSDATE from
// the local clock, USER/UID/SYS_CONTEXT NULL, sequences raise ORA-02289.

#include "emulator/session_context.h"

struct sqlite3;

namespace vesk::emu {

// Registers every ora_* function on db. context must outlive the connection; it
// may be null (pure tests).
void registerOracleFunctions(sqlite3* db, SessionContext* context);

} // namespace vesk::emu
