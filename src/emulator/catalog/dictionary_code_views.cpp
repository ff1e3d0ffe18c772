// The views of stored code: ALL_/USER_/DBA_SOURCE, _DEPENDENCIES, _ARGUMENTS, _PROCEDURES.
#include "emulator/catalog/dictionary.h"

namespace vesk::emu::catalog {
namespace {

#define VESK_CODE_TYPE_NAME(alias)                                                                           \
    "CASE " alias ".\"TYPE#\" WHEN 1 THEN 'INDEX' WHEN 2 THEN 'TABLE' WHEN 4 THEN 'VIEW' "                   \
    "WHEN 5 THEN 'SYNONYM' WHEN 6 THEN 'SEQUENCE' WHEN 7 THEN 'PROCEDURE' WHEN 8 THEN 'FUNCTION' "           \
    "WHEN 9 THEN 'PACKAGE' WHEN 11 THEN 'PACKAGE BODY' WHEN 12 THEN 'TRIGGER' WHEN 13 THEN 'TYPE' "          \
    "WHEN 14 THEN 'TYPE BODY' WHEN 42 THEN 'MATERIALIZED VIEW' ELSE 'UNDEFINED' END"

// Each base gives its columns, then "VIS$" (the object whose visibility
// decides) and "OWNER$" (its owner's number), as the families of
// dictionary_views.cpp expect.
struct CodeFamily
{
    const char* suffix;
    const char* columns;
    const char* base;
    const char* userDrop;
};

std::string names(const std::string& columns, const std::string& drop)
{
    std::string out;
    size_t start = 0;
    while (start < columns.size()) {
        size_t comma = columns.find(',', start);
        std::string item =
            columns.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t begin = item.find_first_not_of(' ');
        size_t end = item.find(' ', begin);
        std::string name = item.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (name != drop)
            out += (out.empty() ? "\"" : ", \"") + name + "\"";
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

std::string columnsWithout(const std::string& columns, const std::string& drop)
{
    std::string out;
    size_t start = 0;
    while (start < columns.size()) {
        size_t comma = columns.find(',', start);
        std::string item =
            columns.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t begin = item.find_first_not_of(' ');
        if (item.compare(begin, drop.size() + 1, drop + " ") != 0)
            out += (out.empty() ? "" : ",") + item;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

void addCodeFamily(std::vector<DictionaryView>& out, const CodeFamily& f)
{
    const std::string all = names(f.columns, "");
    const std::string with = "WITH b(" + all + R"(, "VIS$", "OWNER$") AS ()" + f.base + ") SELECT ";
    const std::string suffix = f.suffix;
    out.push_back({"DBA_" + suffix, "DBA_" + suffix, f.columns, with + all + " FROM b", false});
    out.push_back({"ALL_" + suffix, "ALL_" + suffix, f.columns,
                   with + all + R"( FROM b WHERE "VIS$" IN (SELECT "OBJ#" FROM "SYS.ORA$VISIBLE"))", true});
    out.push_back(
        {"USER_" + suffix, "USER_" + suffix, columnsWithout(f.columns, f.userDrop),
         with + names(f.columns, f.userDrop) + R"( FROM b WHERE "OWNER$" = ora_userenv('SCHEMAID'))", true});
}

constexpr const char* sourceBase =
    R"(SELECT u.NAME, o.NAME, )" VESK_CODE_TYPE_NAME("o") R"(, s.LINE, s.SOURCE,
  NULL, o."OBJ#", o."OWNER#"
FROM "SYS.SOURCE$" s JOIN "SYS.OBJ$" o ON o."OBJ#" = s."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
ORDER BY o."OBJ#", s.LINE)";

constexpr const char* dependenciesBase = R"(SELECT du.NAME, d.NAME, )" VESK_CODE_TYPE_NAME("d") R"(,
  pu.NAME, p.NAME, )" VESK_CODE_TYPE_NAME("p") R"(, NULL, CASE WHEN x.PROPERTY = 2 THEN 'REF' ELSE 'HARD' END,
  d."OBJ#", d."OWNER#"
FROM "SYS.DEPENDENCY$" x JOIN "SYS.OBJ$" d ON d."OBJ#" = x."D_OBJ#" JOIN "SYS.USER$" du ON du."USER#" = d."OWNER#"
  JOIN "SYS.OBJ$" p ON p."OBJ#" = x."P_OBJ#" JOIN "SYS.USER$" pu ON pu."USER#" = p."OWNER#"
ORDER BY x."D_OBJ#", x."ORDER#")";

// Standalone code: OBJECT_NAME is the unit, PACKAGE_NAME NULL; packaged:
// OBJECT_NAME is the subprogram, PACKAGE_NAME the package.
constexpr const char* argumentsBase = R"(SELECT u.NAME,
  CASE WHEN o."TYPE#" = 9 THEN a."PROCEDURE$" ELSE o.NAME END, CASE WHEN o."TYPE#" = 9 THEN o.NAME END,
  o."OBJ#", CAST(a."OVERLOAD#" AS TEXT), a."PROCEDURE#", a.ARGUMENT, a."POSITION#", a."SEQUENCE#", a."LEVEL#",
  a.DATA_TYPE, a.DEFAULTED, a.DEFAULT_VALUE, length(a.DEFAULT_VALUE), a.IN_OUT, a.DATA_LENGTH,
  a.DATA_PRECISION, a.DATA_SCALE, CASE WHEN a.DATA_TYPE = 'NUMBER' THEN 10 END,
  CASE WHEN a.DATA_TYPE IN ('VARCHAR2', 'CHAR', 'CLOB', 'LONG') THEN 'CHAR_CS' END, NULL, NULL, NULL, NULL,
  NULL, a.PLS_TYPE, CASE WHEN a.DATA_TYPE IN ('VARCHAR2', 'CHAR') THEN 0 END,
  CASE WHEN a.DATA_TYPE IN ('VARCHAR2', 'CHAR') THEN 'B' END, NULL, o."OBJ#", o."OWNER#"
FROM "SYS.ARGUMENT$" a JOIN "SYS.OBJ$" o ON o."OBJ#" = a."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
ORDER BY o."OBJ#", a."PROCEDURE#", a."SEQUENCE#")";

constexpr const char* proceduresBase = R"(SELECT u.NAME, o.NAME, p.NAME, o."OBJ#", p.ID,
  CAST(p.OVERLOAD AS TEXT), )" VESK_CODE_TYPE_NAME("o") R"(, 'NO', 'NO', NULL, NULL, 'NO', 'NO', 'NO',
  'DEFINER', 'NO', NULL, 'NO', o."OBJ#", o."OWNER#"
FROM (SELECT "OBJ#" AS OBJ, NULL AS NAME, CASE WHEN "TYPE#" = 9 THEN 0 ELSE 1 END AS ID, NULL AS OVERLOAD
      FROM "SYS.OBJ$" WHERE "TYPE#" IN (7, 8, 9)
      UNION ALL
      SELECT DISTINCT a."OBJ#", a."PROCEDURE$", a."PROCEDURE#", a."OVERLOAD#"
      FROM "SYS.ARGUMENT$" a JOIN "SYS.OBJ$" x ON x."OBJ#" = a."OBJ#" WHERE x."TYPE#" = 9) p
  JOIN "SYS.OBJ$" o ON o."OBJ#" = p.OBJ JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
ORDER BY o."OBJ#", p.ID)";

} // namespace

std::vector<DictionaryView> codeViews()
{
    std::vector<DictionaryView> out;
    addCodeFamily(out, {"SOURCE", "OWNER V128, NAME V128, TYPE V12, LINE N, TEXT V4000, ORIGIN_CON_ID N",
                        sourceBase, "OWNER"});
    addCodeFamily(out, {"DEPENDENCIES",
                        "OWNER V128!, NAME V128!, TYPE V19, REFERENCED_OWNER V128, REFERENCED_NAME V128, "
                        "REFERENCED_TYPE V19, REFERENCED_LINK_NAME V128, DEPENDENCY_TYPE V4",
                        dependenciesBase, "OWNER"});
    addCodeFamily(out, {"ARGUMENTS",
                        "OWNER V128!, OBJECT_NAME V128, PACKAGE_NAME V128, OBJECT_ID N!, OVERLOAD V40, "
                        "SUBPROGRAM_ID N, ARGUMENT_NAME V128, POSITION N!, SEQUENCE N!, DATA_LEVEL N!, "
                        "DATA_TYPE V30, DEFAULTED V1, DEFAULT_VALUE L, DEFAULT_LENGTH N, IN_OUT V9, "
                        "DATA_LENGTH N, DATA_PRECISION N, DATA_SCALE N, RADIX N, CHARACTER_SET_NAME V44, "
                        "TYPE_OWNER V128, TYPE_NAME V128, TYPE_SUBNAME V128, TYPE_LINK V128, "
                        "TYPE_OBJECT_TYPE V7, PLS_TYPE V128, CHAR_LENGTH N, CHAR_USED V1, ORIGIN_CON_ID N",
                        argumentsBase, "OWNER"});
    addCodeFamily(out, {"PROCEDURES",
                        "OWNER V128, OBJECT_NAME V128, PROCEDURE_NAME V128, OBJECT_ID N, SUBPROGRAM_ID N, "
                        "OVERLOAD V40, OBJECT_TYPE V13, AGGREGATE V3, PIPELINED V3, IMPLTYPEOWNER V128, "
                        "IMPLTYPENAME V128, PARALLEL V3, INTERFACE V3, DETERMINISTIC V3, AUTHID V12, "
                        "RESULT_CACHE V3, ORIGIN_CON_ID N, POLYMORPHIC V5",
                        proceduresBase, "OWNER"});
    return out;
}

} // namespace vesk::emu::catalog
