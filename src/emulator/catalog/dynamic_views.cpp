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
         // Every user may read the version, as in Oracle: the tools ask it right after logon.
         true});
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
    // Live state: the eponymous tables of dynamic_views_live.cpp.
    const std::string sessionColumns =
        "SADDR R8, SID N, SERIAL# N, AUDSID N, PADDR R8, USER# N, USERNAME V128, COMMAND N, OWNERID N, TADDR "
        "V16, "
        "LOCKWAIT V16, STATUS V8, SERVER V9, SCHEMA# N, SCHEMANAME V128, OSUSER V128, PROCESS V24, MACHINE "
        "V64, "
        "PORT N, TERMINAL V30, PROGRAM V84, TYPE V10, SQL_ADDRESS R8, SQL_HASH_VALUE N, SQL_ID V13, "
        "PREV_SQL_ID V13, MODULE V64, ACTION V64, CLIENT_INFO V64, LOGON_TIME D, LAST_CALL_ET N, "
        "BLOCKING_SESSION_STATUS V11, EVENT V64, WAIT_CLASS V64, STATE V19, SERVICE_NAME V64, CON_ID N";
    const std::string sessionSelect = R"(SID, SERIAL, SID, printf('%016X', SID), USER_ID, USERNAME, 0,
  2147483644, NULL, NULL, STATUS, 'DEDICATED', SCHEMA_ID, SCHEMANAME, OSUSER, '1234', MACHINE, 0, TERMINAL, PROGRAM,
  TYPE, NULL, 0, NULL, NULL, MODULE, ACTION, CLIENT_INFO, LOGON_TIME, LAST_CALL_ET, 'NO HOLDER',
  'SQL*Net message from client', 'Idle', 'WAITING', 'SYS$USERS', 0 FROM "ora$v_session")";
    out.push_back(
        {"V_$SESSION", "V$SESSION", sessionColumns, "SELECT printf('%016X', SID), " + sessionSelect, false});
    out.push_back({"GV_$SESSION", "GV$SESSION", "INST_ID N, " + sessionColumns,
                   "SELECT 1, printf('%016X', SID), " + sessionSelect, false});
    // DBMS_PIPE's pipes (packages/dbms_pipe.h): OWNERID only for private ones.
    out.push_back({"V_$DB_PIPES", "V$DB_PIPES", "OWNERID N, NAME V1000, TYPE V7, PIPE_SIZE N, CON_ID N",
                   R"(SELECT OWNERID, NAME, TYPE, PIPE_SIZE, 0 FROM "ora$v_db_pipes")", false});
    out.push_back(
        {"V_$SESS_IO", "V$SESS_IO",
         "SID N, BLOCK_GETS N, CONSISTENT_GETS N, PHYSICAL_READS N, BLOCK_CHANGES N, CONSISTENT_CHANGES N, "
         "OPTIMIZED_PHYSICAL_READS N, CON_ID N",
         R"(SELECT SID, max(CASE STATISTIC WHEN 2 THEN VALUE END), max(CASE STATISTIC WHEN 3 THEN VALUE END),
  max(CASE STATISTIC WHEN 4 THEN VALUE END), max(CASE STATISTIC WHEN 5 THEN VALUE END), 0, 0, 0
FROM "ora$v_sesstat" GROUP BY SID ORDER BY SID)",
         false});
    out.push_back({"V_$STATNAME", "V$STATNAME",
                   "STATISTIC# N, NAME V64, CLASS N, STAT_ID N, DISPLAY_NAME V64, CON_ID N",
                   R"(SELECT column1, column2, column3, column1, column2, 0 FROM (VALUES
  (1, 'session logical reads', 1), (2, 'db block gets', 8), (3, 'consistent gets', 8), (4, 'physical reads', 8),
  (5, 'db block changes', 8), (6, 'user commits', 1), (7, 'execute count', 64)))",
                   false});
    out.push_back({"V_$SESSTAT", "V$SESSTAT", "SID N, STATISTIC# N, VALUE N, CON_ID N",
                   R"(SELECT SID, STATISTIC, VALUE, 0 FROM "ora$v_sesstat")", false});
    out.push_back({"V_$MYSTAT", "V$MYSTAT", "SID N, STATISTIC# N, VALUE N, CON_ID N",
                   R"(SELECT s.SID, s.STATISTIC, s.VALUE, 0 FROM "ora$v_sesstat" s
  WHERE s.SID = (SELECT OWN_SID FROM "ora$v_instance"))",
                   false});
    out.push_back(
        {"V_$INSTANCE", "V$INSTANCE",
         "INSTANCE_NUMBER N, INSTANCE_NAME V16, HOST_NAME V64, VERSION V17, VERSION_LEGACY V17, "
         "VERSION_FULL V17, STARTUP_TIME D, STATUS V12, PARALLEL V3, THREAD# N, ARCHIVER V7, "
         "LOG_SWITCH_WAIT V15, LOGINS V10, SHUTDOWN_PENDING V3, DATABASE_STATUS V17, INSTANCE_ROLE V18, "
         "ACTIVE_STATE V9, BLOCKED V3, CON_ID N, INSTANCE_MODE V11, EDITION V7, FAMILY V80, "
         "DATABASE_TYPE V15",
         R"(SELECT 1, lower(n.VALUE$), i.HOST_NAME, COALESCE(v.VALUE$, '19.0.0.0.0'), COALESCE(v.VALUE$, '19.0.0.0.0'),
  COALESCE(v.VALUE$, '19.0.0.0.0'), i.STARTUP_TIME, 'OPEN', 'NO', 1, 'STOPPED', NULL, i.LOGINS, 'NO', 'ACTIVE',
  'PRIMARY_INSTANCE', 'NORMAL', 'NO', 0, 'REGULAR', 'EE', NULL, 'SINGLE'
FROM "ora$v_instance" i LEFT JOIN "SYS.PROPS$" n ON n.NAME = 'INSTANCE_NAME'
  LEFT JOIN "SYS.PROPS$" v ON v.NAME = 'VERSION')",
         false});
    return out;
}

} // namespace vesk::emu::catalog
