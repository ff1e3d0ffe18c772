// The V$ views kept in the instance file (version, parameters, rollback
// segments). Views over the live state of the running instance (sessions and
// their statistics) come from dynamic_state.cpp.
#include "emulator/catalog/dictionary.h"

namespace vesk::emu::catalog {

std::vector<DictionaryView> dynamicViews()
{
    std::vector<DictionaryView> out;
    out.push_back(
        {"V_$VERSION", "V$VERSION", "BANNER V80, BANNER_FULL V160, BANNER_LEGACY V80, CON_ID N",
         R"(SELECT b.VALUE$, b.VALUE$ || char(10) || 'Version ' || COALESCE(v.VALUE$, '19.0.0.0.0'), b.VALUE$, 0
FROM "SYS.PROPS$" b LEFT JOIN "SYS.PROPS$" v ON v.NAME = 'VERSION' WHERE b.NAME = 'BANNER')",
         false});
    out.push_back(
        {"V_$DATABASE", "V$DATABASE",
         "DBID N, NAME V9, CREATED D, RESETLOGS_CHANGE# N, LOG_MODE V12, CHECKPOINT_CHANGE# N, "
         "CONTROLFILE_TYPE V7, OPEN_MODE V20, PROTECTION_MODE V20, DATABASE_ROLE V16, PLATFORM_NAME V101, "
         "DB_UNIQUE_NAME V30, CON_ID N",
         R"(SELECT 1000000 + length(n.VALUE$) * 7919, substr(upper(n.VALUE$), 1, 9), c.VALUE$, 1, 'NOARCHIVELOG',
  1, 'CURRENT', 'READ WRITE', 'MAXIMUM PERFORMANCE', 'PRIMARY', 'Microsoft Windows x86 64-bit', upper(n.VALUE$), 0
FROM "SYS.PROPS$" n LEFT JOIN "SYS.PROPS$" c ON c.NAME = 'CREATED' WHERE n.NAME = 'INSTANCE_NAME')",
         false});
    out.push_back(
        {"V_$PARAMETER", "V$PARAMETER",
         "NUM N, NAME V80, TYPE N, VALUE V4000, DISPLAY_VALUE V4000, DEFAULT_VALUE V255, ISDEFAULT V9, "
         "ISSES_MODIFIABLE V5, ISSYS_MODIFIABLE V9, ISPDB_MODIFIABLE V5, ISINSTANCE_MODIFIABLE V5, "
         "ISMODIFIED V10, ISADJUSTED V5, ISDEPRECATED V5, ISBASIC V5, DESCRIPTION V255, "
         "UPDATE_COMMENT V255, HASH N, CON_ID N",
         R"(SELECT rowid, NAME, CASE WHEN VALUE IN ('TRUE', 'FALSE') THEN 1
  WHEN VALUE GLOB '[0-9]*' AND VALUE NOT GLOB '*[^0-9]*' THEN 3 ELSE 2 END, VALUE, VALUE, NULL, 'FALSE',
  CASE WHEN NAME LIKE 'nls%' THEN 'TRUE' ELSE 'FALSE' END, 'IMMEDIATE', 'TRUE', 'TRUE', 'FALSE', 'FALSE', 'FALSE',
  'FALSE', NULL, NULL, 0, 0 FROM "SYS.PARAMETER$" ORDER BY NAME)",
         false});
    // Oracle lists only the segments that are online in both views.
    out.push_back({"V_$ROLLNAME", "V$ROLLNAME", "USN N, NAME V30!, CON_ID N",
                   R"(SELECT "US#", NAME, 0 FROM "SYS.UNDO$" WHERE STATUS = 'ONLINE' ORDER BY "US#")",
                   false});
    out.push_back(
        {"V_$ROLLSTAT", "V$ROLLSTAT",
         "USN N, LATCH N, EXTENTS N, RSSIZE N, WRITES N, XACTS N, GETS N, WAITS N, OPTSIZE N, HWMSIZE N, "
         "SHRINKS N, WRAPS N, EXTENDS N, AVESHRINK N, AVEACTIVE N, STATUS V15, CUREXT N, CURBLK N, CON_ID N",
         R"(SELECT "US#", 0, RSSIZE / 65536, RSSIZE, 0, 0, 0, 0, NULL, RSSIZE, 0, 0, 0, 0, 0, STATUS, 0, 1, 0
FROM "SYS.UNDO$" WHERE STATUS = 'ONLINE' ORDER BY "US#")",
         false});
    return out;
}

} // namespace vesk::emu::catalog
