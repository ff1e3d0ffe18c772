// The ALL_/USER_/DBA_ views over the catalog tables.
#include "emulator/catalog/dictionary.h"
#include "emulator/catalog/directories.h"

#include <set>

namespace vesk::emu::catalog {
namespace {

// One family of views: DBA_<suffix> shows every row, ALL_<suffix> the rows
// whose "VIS$" object the session may see, USER_<suffix> the rows whose
// "OWNER$" is the current schema, without the columns `userDrops`.
struct Family
{
    // View names are a prefix plus this suffix, e.g. "OBJECTS" gives DBA_OBJECTS, ALL_OBJECTS and
    // USER_OBJECTS, and each name fills both of the first two DictionaryView fields.
    std::string suffix;
    // Comma-separated entries whose first word is the column name. The rest of each entry is
    // carried through without this file reading it.
    std::string columns;
    // Gives the columns (aliased to their Oracle names) then "VIS$" and "OWNER$".
    std::string base;
    // Only entries whose first word matches exactly are dropped. Passing {} keeps every column in
    // the USER_ view.
    std::set<std::string> userDrops = {"OWNER"};
    // No family in this file sets either flag to false, so every family yields all three views.
    bool withAll = true;
    bool withUser = true;
};

// Splits a column spec on commas and keeps the first space-delimited word of each entry. For
// example, "OWNER V128!, NAME V128" gives {"OWNER", "NAME"}. An empty spec gives an empty vector,
// and entries made only of spaces are skipped.
std::vector<std::string> columnNames(const std::string& columns)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start < columns.size()) {
        size_t comma = columns.find(',', start);
        std::string item =
            columns.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Only spaces are skipped, so the specs must separate words with spaces, not tabs or
        // newlines.
        size_t begin = item.find_first_not_of(' ');
        if (begin != std::string::npos) {
            size_t end = item.find(' ', begin);
            names.push_back(item.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        }
        // The break is required here. With no comma left, comma + 1 would wrap npos round to 0 and
        // restart the scan forever.
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return names;
}

// Rebuilds the spec from the entries whose name is not in `drop`, keeping each entry's text as
// written, leading space included. For example, "OWNER V128!, NAME V128" minus {"OWNER"} gives "
// NAME V128", which columnNames still reads as NAME.
std::string withoutColumns(const std::string& columns, const std::set<std::string>& drop)
{
    std::string out;
    size_t start = 0;
    while (start < columns.size()) {
        size_t comma = columns.find(',', start);
        std::string item =
            columns.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The entry holds no comma, so this yields at most one name. An empty entry yields none
        // and is left out.
        auto names = columnNames(item);
        if (!names.empty() && !drop.count(names.front()))
            out += (out.empty() ? "" : ",") + item;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// Turns a spec into double-quoted names joined by ", ", e.g. "\"OWNER\", \"NAME\"". This serves
// both as the CTE's column list and as the outer SELECT list.
std::string selectList(const std::string& columns)
{
    std::string out;
    for (const auto& name : columnNames(columns))
        out += (out.empty() ? "" : ", ") + ("\"" + name + "\"");
    return out;
}

// Appends DBA_, then ALL_ and USER_ when enabled, in that order. Every view wraps the same base in
// a CTE b, so the base must return one column per spec entry, in spec order, followed by VIS$ and
// OWNER$. A count mismatch breaks all three views.
void addFamily(std::vector<DictionaryView>& out, const Family& f)
{
    // The base's columns are named by position: a misspelt name cannot turn
    // into a string literal, as a double-quoted unknown name does in SQLite.
    std::string with =
        "WITH b(" + selectList(f.columns) + R"(, "VIS$", "OWNER$") AS ()" + f.base + ") SELECT ";
    // DBA_ lists every base row with the full column list and no WHERE clause.
    out.push_back(
        {"DBA_" + f.suffix, "DBA_" + f.suffix, f.columns, with + selectList(f.columns) + " FROM b", false});
    // ALL_ keeps a row only when its VIS$ number is among the OBJ# values of SYS.ORA$VISIBLE. VIS$
    // is the object itself in most bases, but the underlying table for indexes, index columns and
    // constraints.
    if (f.withAll)
        out.push_back({"ALL_" + f.suffix, "ALL_" + f.suffix, f.columns,
                       with + selectList(f.columns) +
                           R"( FROM b WHERE "VIS$" IN (SELECT "OBJ#" FROM "SYS.ORA$VISIBLE"))",
                       true});
    if (f.withUser) {
        // The trimmed spec drives both the declared columns and the outer SELECT. Meanwhile b
        // still carries the dropped columns, so the base query is shared unchanged by all three
        // views.
        std::string userColumns = withoutColumns(f.columns, f.userDrops);
        // USER_ compares OWNER$ with the session's schema id. OWNER$ is the index owner for
        // INDEXES and the constraint's own owner for CONSTRAINTS.
        out.push_back({"USER_" + f.suffix, "USER_" + f.suffix, userColumns,
                       with + selectList(userColumns) + R"( FROM b WHERE "OWNER$" = ora_userenv('SCHEMAID'))",
                       true});
    }
}

// A literal, so that the queries using it are joined at compile time.
#define VESK_OBJECT_TYPE_NAME                                                                                \
    "CASE o.\"TYPE#\" WHEN 1 THEN 'INDEX' WHEN 2 THEN 'TABLE' WHEN 4 THEN 'VIEW' WHEN 5 THEN 'SYNONYM' "     \
    "WHEN 6 THEN 'SEQUENCE' WHEN 7 THEN 'PROCEDURE' WHEN 8 THEN 'FUNCTION' WHEN 9 THEN 'PACKAGE' "           \
    "WHEN 11 THEN 'PACKAGE BODY' WHEN 12 THEN 'TRIGGER' WHEN 13 THEN 'TYPE' WHEN 14 THEN 'TYPE BODY' "       \
    "WHEN 23 THEN 'DIRECTORY' WHEN 42 THEN 'MATERIALIZED VIEW' ELSE 'UNDEFINED' END"

// One row per SYS.OBJ$ entry joined to its owner. DATA_OBJECT_ID repeats OBJ# only for type
// numbers 1 and 2 and is NULL otherwise. TIMESTAMP is STIME with every space turned into a colon.
// The escaped underscore in 'SYS\_%' is literal, so "SYSX1" does not count as generated.
// ORACLE_MAINTAINED is 'Y' for owner numbers 0, 1 and 5, and EDITIONABLE is NULL for types outside
// its list.
constexpr const char* objectsBase =
    R"(SELECT u.NAME AS OWNER, o.NAME AS OBJECT_NAME, o.SUBNAME AS SUBOBJECT_NAME,
  o."OBJ#" AS OBJECT_ID, CASE WHEN o."TYPE#" IN (1, 2) THEN o."OBJ#" END AS DATA_OBJECT_ID,
  )" VESK_OBJECT_TYPE_NAME R"( AS OBJECT_TYPE, o.CTIME AS CREATED, o.MTIME AS LAST_DDL_TIME,
  replace(o.STIME, ' ', ':') AS TIMESTAMP,
  CASE o.STATUS WHEN 0 THEN 'N/A' WHEN 1 THEN 'VALID' ELSE 'INVALID' END AS STATUS,
  'N' AS TEMPORARY, CASE WHEN o.NAME LIKE 'SYS\_%' ESCAPE '\' THEN 'Y' ELSE 'N' END AS GENERATED,
  'N' AS SECONDARY, o.NAMESPACE AS NAMESPACE, NULL AS EDITION_NAME, 'NONE' AS SHARING,
  CASE WHEN o."TYPE#" IN (4, 5, 7, 8, 9, 11, 12) THEN 'Y' END AS EDITIONABLE,
  CASE WHEN o."OWNER#" IN (0, 1, 5) THEN 'Y' ELSE 'N' END AS ORACLE_MAINTAINED,
  o."OBJ#" AS "VIS$", o."OWNER#" AS "OWNER$"
FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" ORDER BY o."OBJ#")";

// Must stay in step with objectsBase position by position, since b's column list renames the
// base's columns by position and ignores its AS aliases.
constexpr const char* objectsColumns =
    "OWNER V128!, OBJECT_NAME V128!, SUBOBJECT_NAME V128, OBJECT_ID N!, DATA_OBJECT_ID N, OBJECT_TYPE V23, "
    "CREATED D!, LAST_DDL_TIME D!, TIMESTAMP V19, STATUS V7, TEMPORARY V1, GENERATED V1, SECONDARY V1, "
    "NAMESPACE N!, EDITION_NAME V128, SHARING V18, EDITIONABLE V1, ORACLE_MAINTAINED V1";

// Paired by position with tablesBase. Only OWNER is removed for USER_TABLES.
constexpr const char* tablesColumns =
    "OWNER V128!, TABLE_NAME V128!, TABLESPACE_NAME V30, CLUSTER_NAME V128, IOT_NAME V128, STATUS V8, "
    "PCT_FREE N, PCT_USED N, INI_TRANS N, MAX_TRANS N, INITIAL_EXTENT N, NEXT_EXTENT N, MIN_EXTENTS N, "
    "MAX_EXTENTS N, PCT_INCREASE N, FREELISTS N, FREELIST_GROUPS N, LOGGING V3, BACKED_UP V1, NUM_ROWS N, "
    "BLOCKS N, EMPTY_BLOCKS N, AVG_SPACE N, CHAIN_CNT N, AVG_ROW_LEN N, AVG_SPACE_FREELIST_BLOCKS N, "
    "NUM_FREELIST_BLOCKS N, DEGREE V10, INSTANCES V10, CACHE V5, TABLE_LOCK V8, SAMPLE_SIZE N, LAST_ANALYZED "
    "D, "
    "PARTITIONED V3, IOT_TYPE V12, TEMPORARY V1, SECONDARY V1, NESTED V3, BUFFER_POOL V7, FLASH_CACHE V7, "
    "CELL_FLASH_CACHE V7, ROW_MOVEMENT V8, GLOBAL_STATS V3, USER_STATS V3, DURATION V15, SKIP_CORRUPT V8, "
    "MONITORING V3, CLUSTER_OWNER V128, DEPENDENCIES V8, COMPRESSION V8, COMPRESS_FOR V30, DROPPED V3, "
    "READ_ONLY V3, SEGMENT_CREATED V3, RESULT_CACHE V7";

// Only OWNER, TABLE_NAME and TABLESPACE_NAME come from the catalog. The rest are fixed values that
// take their names from tablesColumns by position. The LEFT JOIN keeps tables with no SYS.TAB$
// row; these, like rows with a NULL TABLESPACE_NAME, show 'USERS'.
constexpr const char* tablesBase = R"(SELECT u.NAME AS OWNER, o.NAME AS TABLE_NAME,
  COALESCE(t.TABLESPACE_NAME, 'USERS') AS TABLESPACE_NAME, NULL, NULL, 'VALID', 10, NULL, 1, 255, 65536, 1048576,
  1, 2147483645, NULL, NULL, NULL, 'YES', 'N', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  '         1', '         1', '    N', 'ENABLED', NULL, NULL, 'NO', NULL, 'N', 'N', 'NO', 'DEFAULT', 'DEFAULT',
  'DEFAULT', 'DISABLED', 'NO', 'NO', NULL, 'DISABLED', 'YES', NULL, 'DISABLED', 'DISABLED', NULL, 'NO', 'NO',
  'YES', 'DEFAULT', o."OBJ#" AS "VIS$", o."OWNER#" AS "OWNER$"
FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" LEFT JOIN "SYS.TAB$" t ON t."OBJ#" = o."OBJ#"
WHERE o."TYPE#" = 2 ORDER BY o."OBJ#")";

// Paired by position with tabColumnsBase, which supplies NULL for the statistics columns.
constexpr const char* tabColumnsColumns =
    "OWNER V128!, TABLE_NAME V128!, COLUMN_NAME V128!, DATA_TYPE V128, DATA_TYPE_MOD V3, DATA_TYPE_OWNER "
    "V128, "
    "DATA_LENGTH N!, DATA_PRECISION N, DATA_SCALE N, NULLABLE V1, COLUMN_ID N, DEFAULT_LENGTH N, "
    "DATA_DEFAULT L, "
    "NUM_DISTINCT N, LOW_VALUE R2000, HIGH_VALUE R2000, DENSITY N, NUM_NULLS N, NUM_BUCKETS N, LAST_ANALYZED "
    "D, "
    "SAMPLE_SIZE N, CHARACTER_SET_NAME V44, CHAR_COL_DECL_LENGTH N, GLOBAL_STATS V3, USER_STATS V3, "
    "AVG_COL_LEN N, CHAR_LENGTH N, CHAR_USED V1";

// One row per column of objects of type 2, 4 or 42, ordered by object, then COL#. A NULL
// DATA_LENGTH reads as 0, and DEFAULT_LENGTH is the length of the stored default text.
// CHAR_COL_DECL_LENGTH and CHAR_USED are filled only for VARCHAR2 and CHAR. CHAR_LENGTH is 0
// rather than NULL for other types.
constexpr const char* tabColumnsBase = R"(SELECT u.NAME AS OWNER, o.NAME AS TABLE_NAME, c.NAME AS COLUMN_NAME,
  c.DATA_TYPE AS DATA_TYPE, NULL, NULL, COALESCE(c.DATA_LENGTH, 0), c.DATA_PRECISION, c.DATA_SCALE, c.NULLABLE,
  c."COL#", length(c.DATA_DEFAULT), c.DATA_DEFAULT, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  CASE WHEN c.DATA_TYPE IN ('VARCHAR2', 'CHAR', 'LONG', 'CLOB') THEN 'CHAR_CS' END,
  CASE WHEN c.DATA_TYPE IN ('VARCHAR2', 'CHAR') THEN c.DATA_LENGTH END, 'NO', 'NO', NULL,
  CASE WHEN c.DATA_TYPE IN ('VARCHAR2', 'CHAR') THEN c.DATA_LENGTH ELSE 0 END,
  CASE WHEN c.DATA_TYPE IN ('VARCHAR2', 'CHAR') THEN 'B' END,
  o."OBJ#" AS "VIS$", o."OWNER#" AS "OWNER$"
FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" JOIN "SYS.COL$" c ON c."OBJ#" = o."OBJ#"
WHERE o."TYPE#" IN (2, 4, 42) ORDER BY o."OBJ#", c."COL#")";

// The table-level comment is the SYS.COM$ row with COL# 0. The LEFT JOIN keeps uncommented tables
// and views with NULL COMMENTS. Type 2 reads as 'TABLE', and the only other type kept, 4, reads as
// 'VIEW'.
constexpr const char* tabCommentsBase = R"(SELECT u.NAME AS OWNER, o.NAME AS TABLE_NAME,
  CASE o."TYPE#" WHEN 2 THEN 'TABLE' ELSE 'VIEW' END AS TABLE_TYPE, m."COMMENT$" AS COMMENTS, NULL,
  o."OBJ#" AS "VIS$", o."OWNER#" AS "OWNER$"
FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
  LEFT JOIN "SYS.COM$" m ON m."OBJ#" = o."OBJ#" AND m."COL#" = 0
WHERE o."TYPE#" IN (2, 4) ORDER BY o."OBJ#")";

// Each column is matched to the comment row carrying its own COL#, so a column without one still
// appears with NULL COMMENTS.
constexpr const char* colCommentsBase =
    R"(SELECT u.NAME AS OWNER, o.NAME AS TABLE_NAME, c.NAME AS COLUMN_NAME,
  m."COMMENT$" AS COMMENTS, NULL, o."OBJ#" AS "VIS$", o."OWNER#" AS "OWNER$"
FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" JOIN "SYS.COL$" c ON c."OBJ#" = o."OBJ#"
  LEFT JOIN "SYS.COM$" m ON m."OBJ#" = o."OBJ#" AND m."COL#" = c."COL#"
WHERE o."TYPE#" IN (2, 4, 42) ORDER BY o."OBJ#", c."COL#")";

// Paired by position with constraintsBase, which fills DEFERRABLE and DEFERRED with constants.
constexpr const char* constraintsColumns =
    "OWNER V128, CONSTRAINT_NAME V128!, CONSTRAINT_TYPE V1, TABLE_NAME V128!, SEARCH_CONDITION L, "
    "SEARCH_CONDITION_VC V4000, R_OWNER V128, R_CONSTRAINT_NAME V128, DELETE_RULE V9, STATUS V8, DEFERRABLE "
    "V14, "
    "DEFERRED V9, VALIDATED V13, GENERATED V14, BAD V3, RELY V4, LAST_CHANGE D, INDEX_OWNER V128, "
    "INDEX_NAME V128, INVALID V7, VIEW_RELATED V14, ORIGIN_CON_ID N";

// OWNER and OWNER$ come from the constraint's own OWNER#, while VIS$ is the table's OBJ#. The
// referenced constraint and its owner come from a LEFT self-join on R_CON#, so non-referential
// rows get NULL R_OWNER and R_CONSTRAINT_NAME. DELETE_RULE is set only for type 'R', where a NULL
// rule shows as 'NO ACTION'. INDEX_OWNER appears only when the INDEX_OBJ# lookup finds an object.
constexpr const char* constraintsBase = R"(SELECT u.NAME AS OWNER, c.NAME AS CONSTRAINT_NAME,
  c.TYPE AS CONSTRAINT_TYPE, o.NAME AS TABLE_NAME, c.SEARCH_CONDITION, substr(c.SEARCH_CONDITION, 1, 4000),
  ru.NAME, r.NAME, CASE WHEN c.TYPE = 'R' THEN COALESCE(c.DELETE_RULE, 'NO ACTION') END, c.STATUS,
  'NOT DEFERRABLE', 'IMMEDIATE', c.VALIDATED, c.GENERATED, NULL, NULL, c.LAST_CHANGE,
  CASE WHEN i.NAME IS NOT NULL THEN iu.NAME END, i.NAME, NULL, NULL, NULL,
  o."OBJ#" AS "VIS$", c."OWNER#" AS "OWNER$"
FROM "SYS.CON$" c JOIN "SYS.OBJ$" o ON o."OBJ#" = c."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = c."OWNER#"
  LEFT JOIN "SYS.CON$" r ON r."CON#" = c."R_CON#" LEFT JOIN "SYS.USER$" ru ON ru."USER#" = r."OWNER#"
  LEFT JOIN "SYS.OBJ$" i ON i."OBJ#" = c."INDEX_OBJ#" LEFT JOIN "SYS.USER$" iu ON iu."USER#" = i."OWNER#"
ORDER BY c."CON#")";

// One row per SYS.CCOL$ entry, with the column name found on the table by OBJ# and COL#. POSITION
// is NULL for type 'C' constraints.
constexpr const char* consColumnsBase =
    R"(SELECT u.NAME AS OWNER, c.NAME AS CONSTRAINT_NAME, o.NAME AS TABLE_NAME,
  col.NAME AS COLUMN_NAME, CASE WHEN c.TYPE = 'C' THEN NULL ELSE cc."POS#" END AS POSITION,
  o."OBJ#" AS "VIS$", c."OWNER#" AS "OWNER$"
FROM "SYS.CON$" c JOIN "SYS.CCOL$" cc ON cc."CON#" = c."CON#" JOIN "SYS.OBJ$" o ON o."OBJ#" = c."OBJ#"
  JOIN "SYS.USER$" u ON u."USER#" = c."OWNER#" JOIN "SYS.COL$" col ON col."OBJ#" = c."OBJ#" AND col."COL#" = cc."COL#"
ORDER BY c."CON#", cc."POS#")";

// Paired by position with indexesBase, where most storage and statistics columns are constants or
// NULL.
constexpr const char* indexesColumns =
    "OWNER V128!, INDEX_NAME V128!, INDEX_TYPE V27, TABLE_OWNER V128!, TABLE_NAME V128!, TABLE_TYPE V11, "
    "UNIQUENESS V9, COMPRESSION V13, PREFIX_LENGTH N, TABLESPACE_NAME V30, INI_TRANS N, MAX_TRANS N, "
    "INITIAL_EXTENT N, NEXT_EXTENT N, MIN_EXTENTS N, MAX_EXTENTS N, PCT_INCREASE N, PCT_THRESHOLD N, "
    "INCLUDE_COLUMN N, FREELISTS N, FREELIST_GROUPS N, PCT_FREE N, LOGGING V3, BLEVEL N, LEAF_BLOCKS N, "
    "DISTINCT_KEYS N, AVG_LEAF_BLOCKS_PER_KEY N, AVG_DATA_BLOCKS_PER_KEY N, CLUSTERING_FACTOR N, STATUS V8, "
    "NUM_ROWS N, SAMPLE_SIZE N, LAST_ANALYZED D, DEGREE V40, INSTANCES V40, PARTITIONED V3, TEMPORARY V1, "
    "GENERATED V1, SECONDARY V1, BUFFER_POOL V7, USER_STATS V3, DURATION V15, PCT_DIRECT_ACCESS N, "
    "ITYP_OWNER V128, ITYP_NAME V128, PARAMETERS V1000, GLOBAL_STATS V3, DOMIDX_STATUS V12, "
    "DOMIDX_OPSTATUS V6, FUNCIDX_STATUS V8, JOIN_INDEX V3, DROPPED V3, VISIBILITY V9, SEGMENT_CREATED V3";

// Index owner and name come from io, and table owner and name from t through BO#. VIS$ is the
// table's OBJ#, so ALL_INDEXES shows an index whenever its table is visible, while USER_INDEXES
// matches on the index owner. A NULL TABLESPACE_NAME reads as 'USERS', and GENERATED uses the same
// literal SYS_ prefix test as objectsBase.
constexpr const char* indexesBase = R"(SELECT iu.NAME AS OWNER, io.NAME AS INDEX_NAME, 'NORMAL',
  tu.NAME AS TABLE_OWNER, t.NAME AS TABLE_NAME, 'TABLE', i.UNIQUENESS, 'DISABLED', NULL,
  COALESCE(i.TABLESPACE_NAME, 'USERS'), 2, 255, 65536, 1048576, 1, 2147483645, NULL, NULL, NULL, NULL, NULL,
  10, 'YES', NULL, NULL, NULL, NULL, NULL, NULL, 'VALID', NULL, NULL, NULL, '1', '1', 'NO', 'N',
  CASE WHEN io.NAME LIKE 'SYS\_%' ESCAPE '\' THEN 'Y' ELSE 'N' END, 'N', 'DEFAULT', 'NO', NULL, NULL, NULL, NULL,
  NULL, 'NO', NULL, NULL, NULL, 'NO', 'NO', 'VISIBLE', 'YES',
  t."OBJ#" AS "VIS$", io."OWNER#" AS "OWNER$"
FROM "SYS.IND$" i JOIN "SYS.OBJ$" io ON io."OBJ#" = i."OBJ#" JOIN "SYS.USER$" iu ON iu."USER#" = io."OWNER#"
  JOIN "SYS.OBJ$" t ON t."OBJ#" = i."BO#" JOIN "SYS.USER$" tu ON tu."USER#" = t."OWNER#"
ORDER BY i."OBJ#")";

// One row per SYS.ICOL$ entry, with the column found on the base table by COL#. COLUMN_LENGTH
// turns a NULL DATA_LENGTH into 0. CHAR_LENGTH is DATA_LENGTH only for VARCHAR2 and CHAR,
// otherwise 0. Visibility and ownership split between table and index as in indexesBase.
constexpr const char* indColumnsBase = R"(SELECT iu.NAME AS INDEX_OWNER, io.NAME AS INDEX_NAME,
  tu.NAME AS TABLE_OWNER, t.NAME AS TABLE_NAME, c.NAME AS COLUMN_NAME, ic."POS#" AS COLUMN_POSITION,
  COALESCE(c.DATA_LENGTH, 0), CASE WHEN c.DATA_TYPE IN ('VARCHAR2', 'CHAR') THEN c.DATA_LENGTH ELSE 0 END,
  ic.DESCEND, NULL, t."OBJ#" AS "VIS$", io."OWNER#" AS "OWNER$"
FROM "SYS.IND$" i JOIN "SYS.ICOL$" ic ON ic."OBJ#" = i."OBJ#" JOIN "SYS.OBJ$" io ON io."OBJ#" = i."OBJ#"
  JOIN "SYS.USER$" iu ON iu."USER#" = io."OWNER#" JOIN "SYS.OBJ$" t ON t."OBJ#" = i."BO#"
  JOIN "SYS.USER$" tu ON tu."USER#" = t."OWNER#" JOIN "SYS.COL$" c ON c."OBJ#" = i."BO#" AND c."COL#" = ic."COL#"
ORDER BY i."OBJ#", ic."POS#")";

// TEXT_LENGTH measures the full text, while TEXT_VC holds only its first 4000 characters. Unlike
// most bases, there is no ORDER BY.
constexpr const char* viewsBase =
    R"(SELECT u.NAME AS OWNER, o.NAME AS VIEW_NAME, length(v.TEXT) AS TEXT_LENGTH,
  v.TEXT AS TEXT, substr(v.TEXT, 1, 4000), NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'N', 'N',
  o."OBJ#" AS "VIS$", o."OWNER#" AS "OWNER$"
FROM "SYS.VIEW$" v JOIN "SYS.OBJ$" o ON o."OBJ#" = v."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#")";

// CYCLE_FLAG and ORDER_FLAG are 'N' for 0 and 'Y' for any other value, and LAST_NUMBER reports
// HIGHWATER. The owner column is named SEQUENCE_OWNER, which is why the family lists it in
// userDrops.
constexpr const char* sequencesBase = R"(SELECT u.NAME AS SEQUENCE_OWNER, o.NAME AS SEQUENCE_NAME,
  s.MINVALUE, s.MAXVALUE, s."INCREMENT$", CASE s."CYCLE#" WHEN 0 THEN 'N' ELSE 'Y' END,
  CASE s."ORDER#" WHEN 0 THEN 'N' ELSE 'Y' END, s.CACHE, s.HIGHWATER, 'N', 'N', 'N', 'N', 'N',
  o."OBJ#" AS "VIS$", o."OWNER#" AS "OWNER$"
FROM "SYS.SEQ$" s JOIN "SYS.OBJ$" o ON o."OBJ#" = s."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#")";

// TABLE_OWNER, TABLE_NAME and DB_LINK are the target as stored in SYS.SYN$; they are not looked up
// in SYS.OBJ$.
constexpr const char* synonymsBase =
    R"(SELECT u.NAME AS OWNER, o.NAME AS SYNONYM_NAME, s.OWNER AS TABLE_OWNER,
  s.NAME AS TABLE_NAME, s.NODE AS DB_LINK, NULL, o."OBJ#" AS "VIS$", o."OWNER#" AS "OWNER$"
FROM "SYS.SYN$" s JOIN "SYS.OBJ$" o ON o."OBJ#" = s."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#")";

// Builds each view by hand rather than through Family, since each has its own filter or column
// order. As in addFamily, the last field is false for the DBA_ views and true for the rest.
std::vector<DictionaryView> privilegeViews()
{
    std::vector<DictionaryView> out;
    const std::string tabPrivsColumns =
        "GRANTEE V128, OWNER V128, TABLE_NAME V128, GRANTOR V128, PRIVILEGE V40, "
        "GRANTABLE V3, HIERARCHY V3, COMMON V3, TYPE V24, INHERITED V3";
// Shared FROM clause: a is the grant, o its object, g the grantee, ow the object's owner and gr
// the grantor. It is undefined again once the three table-privilege views are built.
#define VESK_TAB_PRIVS_FROM                                                                                  \
    " FROM \"SYS.OBJAUTH$\" a JOIN \"SYS.OBJ$\" o ON o.\"OBJ#\" = a.\"OBJ#\""                                \
    " JOIN \"SYS.USER$\" g ON g.\"USER#\" = a.\"GRANTEE#\" JOIN \"SYS.USER$\" ow ON ow.\"USER#\" = "         \
    "o.\"OWNER#\""                                                                                           \
    " JOIN \"SYS.USER$\" gr ON gr.\"USER#\" = a.\"GRANTOR#\""
    // Made wholly of literals and macros, so it can be a constexpr pointer.
    constexpr const char* tabPrivsSelect =
        R"(SELECT g.NAME, ow.NAME, o.NAME, gr.NAME, a.PRIVILEGE, a.GRANTABLE,
  'NO', 'NO', )" VESK_OBJECT_TYPE_NAME ", 'NO'" VESK_TAB_PRIVS_FROM;
    out.push_back({"DBA_TAB_PRIVS", "DBA_TAB_PRIVS", tabPrivsColumns, tabPrivsSelect, false});
    // Keeps the DBA column order and limits rows to grants where the session user, ora_uid(), is
    // the grantee, the grantor or the object's owner.
    out.push_back(
        {"USER_TAB_PRIVS", "USER_TAB_PRIVS", tabPrivsColumns,
         R"(SELECT g.NAME, ow.NAME, o.NAME, gr.NAME, a.PRIVILEGE, a.GRANTABLE, 'NO', 'NO', )" VESK_OBJECT_TYPE_NAME
         ", 'NO'" VESK_TAB_PRIVS_FROM R"( WHERE ora_uid() IN (a."GRANTEE#", a."GRANTOR#", o."OWNER#"))",
         true});
    // Grants the user made, received (also through PUBLIC or a role) or owns.
    out.push_back(
        {"ALL_TAB_PRIVS", "ALL_TAB_PRIVS",
         "GRANTOR V128, GRANTEE V128, TABLE_SCHEMA V128, TABLE_NAME V128, PRIVILEGE V40, GRANTABLE V3, "
         "HIERARCHY V3, COMMON V3, TYPE V24, INHERITED V3",
         R"(SELECT gr.NAME, g.NAME, ow.NAME, o.NAME, a.PRIVILEGE, a.GRANTABLE, 'NO', 'NO', )" VESK_OBJECT_TYPE_NAME
         ", 'NO'" VESK_TAB_PRIVS_FROM
         R"( WHERE ora_uid() IN (a."GRANTOR#", o."OWNER#")
  OR a."GRANTEE#" IN (SELECT "GRANTEE#" FROM "SYS.ORA$GRANTEES"))",
         true});
#undef VESK_TAB_PRIVS_FROM

    // One row per SYS.SYSAUTH$ grant, joined to the grantee's name.
    out.push_back({"DBA_SYS_PRIVS", "DBA_SYS_PRIVS",
                   "GRANTEE V128, PRIVILEGE V40, ADMIN_OPTION V3, COMMON V3, INHERITED V3",
                   R"(SELECT u.NAME, a.PRIVILEGE, a.ADMIN_OPTION, 'NO', 'NO'
FROM "SYS.SYSAUTH$" a JOIN "SYS.USER$" u ON u."USER#" = a."GRANTEE#")",
                   false});
    // Keeps grants whose grantee is the session user or user number 1.
    out.push_back({"USER_SYS_PRIVS", "USER_SYS_PRIVS",
                   "USERNAME V128, PRIVILEGE V40, ADMIN_OPTION V3, COMMON V3, INHERITED V3",
                   R"(SELECT u.NAME, a.PRIVILEGE, a.ADMIN_OPTION, 'NO', 'NO'
FROM "SYS.SYSAUTH$" a JOIN "SYS.USER$" u ON u."USER#" = a."GRANTEE#" WHERE a."GRANTEE#" IN (ora_uid(), 1))",
                   true});
    // u is the grantee and r the granted role, both looked up in SYS.USER$. DEFAULT_ROLE is the
    // constant 'YES'.
    out.push_back({"DBA_ROLE_PRIVS", "DBA_ROLE_PRIVS",
                   "GRANTEE V128, GRANTED_ROLE V128!, ADMIN_OPTION V3, DELEGATE_OPTION V3, DEFAULT_ROLE V3, "
                   "COMMON V3, INHERITED V3",
                   R"(SELECT u.NAME, r.NAME, a.ADMIN_OPTION, 'NO', 'YES', 'NO', 'NO'
FROM "SYS.ROLEAUTH$" a JOIN "SYS.USER$" u ON u."USER#" = a."GRANTEE#" JOIN "SYS.USER$" r ON r."USER#" = a."ROLE#")",
                   false});
    // Same join as DBA_ROLE_PRIVS, limited like USER_SYS_PRIVS to the session user and user number
    // 1, plus an OS_GRANTED column fixed at 'NO'.
    out.push_back({"USER_ROLE_PRIVS", "USER_ROLE_PRIVS",
                   "USERNAME V128, GRANTED_ROLE V128, ADMIN_OPTION V3, DELEGATE_OPTION V3, DEFAULT_ROLE V3, "
                   "OS_GRANTED V3, COMMON V3, INHERITED V3",
                   R"(SELECT u.NAME, r.NAME, a.ADMIN_OPTION, 'NO', 'YES', 'NO', 'NO', 'NO'
FROM "SYS.ROLEAUTH$" a JOIN "SYS.USER$" u ON u."USER#" = a."GRANTEE#" JOIN "SYS.USER$" r ON r."USER#" = a."ROLE#"
WHERE a."GRANTEE#" IN (ora_uid(), 1))",
                   true});
    // Roles are SYS.USER$ rows with TYPE# 0, leaving out user number 1. ORACLE_MAINTAINED is 'Y'
    // for numbers below 100.
    out.push_back(
        {"DBA_ROLES", "DBA_ROLES",
         "ROLE V128!, ROLE_ID N!, PASSWORD_REQUIRED V8, AUTHENTICATION_TYPE V11, COMMON V3, "
         "ORACLE_MAINTAINED V1, INHERITED V3, IMPLICIT V3",
         R"(SELECT NAME, "USER#", 'NO', 'NONE', 'NO', CASE WHEN "USER#" < 100 THEN 'Y' ELSE 'N' END, 'NO', 'NO'
FROM "SYS.USER$" WHERE "TYPE#" = 0 AND "USER#" <> 1)",
         false});
    // Reads the session's privileges straight from SYS.ORA$SESSION_PRIVS with no joins.
    out.push_back({"SESSION_PRIVS", "SESSION_PRIVS", "PRIVILEGE V40!",
                   R"(SELECT PRIVILEGE FROM "SYS.ORA$SESSION_PRIVS")", true});
    // A role is listed when its number appears in SYS.ORA$GRANTEES, the same set ALL_TAB_PRIVS
    // uses for grants received.
    out.push_back({"SESSION_ROLES", "SESSION_ROLES", "ROLE V128!",
                   R"(SELECT u.NAME FROM "SYS.USER$" u WHERE u."TYPE#" = 0 AND u."USER#" <> 1
  AND u."USER#" IN (SELECT "GRANTEE#" FROM "SYS.ORA$GRANTEES"))",
                   true});
    return out;
}

// Users are SYS.USER$ rows with TYPE# 1, as opposed to the TYPE# 0 rows treated as roles in
// privilegeViews.
std::vector<DictionaryView> userViews()
{
    std::vector<DictionaryView> out;
    out.push_back({"ALL_USERS", "ALL_USERS",
                   "USERNAME V128!, USER_ID N!, CREATED D!, COMMON V3, ORACLE_MAINTAINED V1, INHERITED V3, "
                   "DEFAULT_COLLATION V100, IMPLICIT V3, ALL_SHARD V3",
                   R"(SELECT NAME, "USER#", CTIME, 'NO', CASE WHEN "USER#" < 100 THEN 'Y' ELSE 'N' END, 'NO',
  'USING_NLS_COMP', 'NO', 'NO' FROM "SYS.USER$" WHERE "TYPE#" = 1)",
                   true});
    // PASSWORD and EXPIRY_DATE are NULL, TEMPORARY_TABLESPACE fills both TEMPORARY_TABLESPACE and
    // LOCAL_TEMP_TABLESPACE, and CTIME becomes CREATED. The select order must match the DBA_USERS
    // column list below.
    const std::string dbaUsers =
        R"(SELECT NAME, "USER#", NULL, ACCOUNT_STATUS, LOCK_DATE, NULL, DEFAULT_TABLESPACE,
  TEMPORARY_TABLESPACE, TEMPORARY_TABLESPACE, CTIME, 'DEFAULT', NULL, NULL, '11G 12C', 'N', 'PASSWORD', 'N', 'NO',
  NULL, CASE WHEN "USER#" < 100 THEN 'Y' ELSE 'N' END FROM "SYS.USER$" WHERE "TYPE#" = 1)";
    out.push_back(
        {"DBA_USERS", "DBA_USERS",
         "USERNAME V128!, USER_ID N!, PASSWORD V4000, ACCOUNT_STATUS V32!, LOCK_DATE D, EXPIRY_DATE D, "
         "DEFAULT_TABLESPACE V30!, TEMPORARY_TABLESPACE V30!, LOCAL_TEMP_TABLESPACE V30, CREATED D!, "
         "PROFILE V128!, INITIAL_RSRC_CONSUMER_GROUP V128, EXTERNAL_NAME V4000, PASSWORD_VERSIONS V17, "
         "EDITIONS_ENABLED V1, AUTHENTICATION_TYPE V8, PROXY_ONLY_CONNECT V1, COMMON V3, LAST_LOGIN D, "
         "ORACLE_MAINTAINED V1",
         dbaUsers, false});
    // Selects only the row whose USER# equals ora_uid(), without the TYPE# test that ALL_USERS and
    // DBA_USERS apply.
    out.push_back(
        {"USER_USERS", "USER_USERS",
         "USERNAME V128!, USER_ID N!, ACCOUNT_STATUS V32!, LOCK_DATE D, EXPIRY_DATE D, "
         "DEFAULT_TABLESPACE V30!, TEMPORARY_TABLESPACE V30!, LOCAL_TEMP_TABLESPACE V30, CREATED D!, "
         "INITIAL_RSRC_CONSUMER_GROUP V128, EXTERNAL_NAME V4000, PROXY_ONLY_CONNECT V1, COMMON V3, "
         "ORACLE_MAINTAINED V1",
         R"(SELECT NAME, "USER#", ACCOUNT_STATUS, LOCK_DATE, NULL, DEFAULT_TABLESPACE, TEMPORARY_TABLESPACE,
  TEMPORARY_TABLESPACE, CTIME, NULL, NULL, 'N', 'NO', CASE WHEN "USER#" < 100 THEN 'Y' ELSE 'N' END
FROM "SYS.USER$" WHERE "USER#" = ora_uid())",
         true});
    return out;
}

// The USER_ views here reuse the DBA_ selects unchanged, so they too list every tablespace and
// every free-space row.
std::vector<DictionaryView> storageViews()
{
    std::vector<DictionaryView> out;
    const std::string tablespaceColumns =
        "TABLESPACE_NAME V30!, BLOCK_SIZE N!, INITIAL_EXTENT N, NEXT_EXTENT N, MIN_EXTENTS N!, MAX_EXTENTS "
        "N, "
        "MAX_SIZE N, PCT_INCREASE N, MIN_EXTLEN N, STATUS V9, CONTENTS V21, LOGGING V9, FORCE_LOGGING V3, "
        "EXTENT_MANAGEMENT V10, ALLOCATION_TYPE V9, PLUGGED_IN V3, SEGMENT_SPACE_MANAGEMENT V6, "
        "DEF_TAB_COMPRESSION V8, RETENTION V11, BIGFILE V3";
    // CONTENTS drives the derived columns. 'TEMPORARY' gives NOLOGGING and UNIFORM, 'PERMANENT'
    // gives AUTO segment space management and 'UNDO' gives NOGUARANTEE. Any other value falls to
    // the ELSE branches.
    const std::string tablespaceSelect =
        R"(SELECT NAME, BLOCK_SIZE, 65536, NULL, 1, 2147483645, 2147483645, NULL,
  65536, STATUS, CONTENTS, CASE WHEN CONTENTS = 'TEMPORARY' THEN 'NOLOGGING' ELSE 'LOGGING' END, 'NO', 'LOCAL',
  CASE WHEN CONTENTS = 'TEMPORARY' THEN 'UNIFORM' ELSE 'SYSTEM' END, 'NO',
  CASE WHEN CONTENTS = 'PERMANENT' THEN 'AUTO' ELSE 'MANUAL' END, 'DISABLED',
  CASE WHEN CONTENTS = 'UNDO' THEN 'NOGUARANTEE' ELSE 'NOT APPLY' END, 'NO' FROM "SYS.TS$")";
    out.push_back({"DBA_TABLESPACES", "DBA_TABLESPACES", tablespaceColumns, tablespaceSelect, false});
    out.push_back({"USER_TABLESPACES", "USER_TABLESPACES", tablespaceColumns, tablespaceSelect, true});
    // BLOCKS is BYTES / BLOCK_SIZE, and the user figures subtract 1048576 bytes and 128 blocks.
    // For example, a 10485760-byte file with 8192-byte blocks shows 1280 blocks, 9437184 user
    // bytes and 1152 user blocks. FILE# serves as both FILE_ID and RELATIVE_FNO.
    out.push_back(
        {"DBA_DATA_FILES", "DBA_DATA_FILES",
         "FILE_NAME V513, FILE_ID N, TABLESPACE_NAME V30, BYTES N, BLOCKS N, STATUS V9, RELATIVE_FNO N, "
         "AUTOEXTENSIBLE V3, MAXBYTES N, MAXBLOCKS N, INCREMENT_BY N, USER_BYTES N, USER_BLOCKS N, "
         "ONLINE_STATUS V7, LOST_WRITE_PROTECT V7",
         R"(SELECT f.FILE_NAME, f."FILE#", t.NAME, f.BYTES, f.BYTES / t.BLOCK_SIZE, 'AVAILABLE', f."FILE#",
  f.AUTOEXTENSIBLE, f.MAXBYTES, f.MAXBYTES / t.BLOCK_SIZE, 0, f.BYTES - 1048576, f.BYTES / t.BLOCK_SIZE - 128,
  CASE WHEN t.NAME = 'SYSTEM' THEN 'SYSTEM' ELSE 'ONLINE' END, 'OFF'
FROM "SYS.FILE$" f JOIN "SYS.TS$" t ON t."TS#" = f."TS#" ORDER BY f."FILE#")",
         false});
    const std::string freeColumns =
        "TABLESPACE_NAME V30, FILE_ID N, BLOCK_ID N, BYTES N, BLOCKS N, RELATIVE_FNO N";
    // One row per file with FREE_BYTES above 0, so a file with no free bytes has no row. BLOCK_ID
    // is fixed at 128, and BLOCKS is FREE_BYTES / BLOCK_SIZE.
    const std::string freeSelect =
        R"(SELECT t.NAME, f."FILE#", 128, f.FREE_BYTES, f.FREE_BYTES / t.BLOCK_SIZE,
  f."FILE#" FROM "SYS.FILE$" f JOIN "SYS.TS$" t ON t."TS#" = f."TS#" WHERE f.FREE_BYTES > 0 ORDER BY f."FILE#")";
    out.push_back({"DBA_FREE_SPACE", "DBA_FREE_SPACE", freeColumns, freeSelect, false});
    out.push_back({"USER_FREE_SPACE", "USER_FREE_SPACE", freeColumns, freeSelect, true});
    // OWNER is 'SYS' for owner number 0 and 'PUBLIC' for any other. The extent and file figures
    // are fixed values.
    out.push_back(
        {"DBA_ROLLBACK_SEGS", "DBA_ROLLBACK_SEGS",
         "SEGMENT_NAME V30!, OWNER V6, TABLESPACE_NAME V30!, SEGMENT_ID N!, FILE_ID N!, BLOCK_ID N!, "
         "INITIAL_EXTENT N, NEXT_EXTENT N, MIN_EXTENTS N!, MAX_EXTENTS N!, PCT_INCREASE N, STATUS V16, "
         "INSTANCE_NUM V40, RELATIVE_FNO N!",
         R"(SELECT NAME, CASE "OWNER#" WHEN 0 THEN 'SYS' ELSE 'PUBLIC' END, TABLESPACE_NAME, "US#", 1, 128,
  65536, 65536, 2, 32765, NULL, STATUS, NULL, 1 FROM "SYS.UNDO$" ORDER BY "US#")",
         false});
    return out;
}

// The link views are built by hand, while ERRORS goes through addFamily and its three views are
// appended after them.
std::vector<DictionaryView> linkAndErrorViews()
{
    std::vector<DictionaryView> out;
    const std::string linkColumns =
        "OWNER V128!, DB_LINK V128!, USERNAME V128, HOST V2000, CREATED D!, HIDDEN V3, "
        "SHARD_INTERNAL V3, VALID V3, INTRA_CDB V3";
    // Shared by DBA_ and ALL_, where ALL_ only adds a WHERE clause. USER_DB_LINKS has its own
    // select without OWNER.
    const std::string linkSelect =
        R"(SELECT u.NAME, l.NAME, l.USERID, l.HOST, l.CTIME, 'NO', 'NO', 'YES', 'NO'
FROM "SYS.LINK$" l JOIN "SYS.USER$" u ON u."USER#" = l."OWNER#")";
    out.push_back({"DBA_DB_LINKS", "DBA_DB_LINKS", linkColumns, linkSelect, false});
    // Keeps links owned by the session's schema or by user number 1.
    out.push_back({"ALL_DB_LINKS", "ALL_DB_LINKS", linkColumns,
                   linkSelect + R"( WHERE l."OWNER#" IN (ora_userenv('SCHEMAID'), 1))", true});
    // PASSWORD stays NULL as in Oracle since 10g: the stored secret is never shown.
    out.push_back(
        {"USER_DB_LINKS", "USER_DB_LINKS",
         "DB_LINK V128!, USERNAME V128, PASSWORD V128, HOST V2000, CREATED D!, HIDDEN V3, "
         "SHARD_INTERNAL V3, VALID V3, INTRA_CDB V3",
         R"(SELECT l.NAME, l.USERID, NULL, l.HOST, l.CTIME, 'NO', 'NO', 'YES', 'NO' FROM "SYS.LINK$" l
WHERE l."OWNER#" = ora_userenv('SCHEMAID'))",
         true});

    // ATTRIBUTE is 'WARNING' when PROPERTY is 1 and 'ERROR' otherwise, and rows are ordered by
    // object, then SEQUENCE#. The default userDrops removes OWNER from USER_ERRORS.
    Family errors{
        "ERRORS",
        "OWNER V128, NAME V128, TYPE V12, SEQUENCE N, LINE N, POSITION N, TEXT V4000, ATTRIBUTE V9, "
        "MESSAGE_NUMBER N",
        R"(SELECT u.NAME AS OWNER, o.NAME AS NAME, )" VESK_OBJECT_TYPE_NAME
        R"( AS TYPE, e."SEQUENCE#", e.LINE, e."POSITION#", e.TEXT,
  CASE WHEN e.PROPERTY = 1 THEN 'WARNING' ELSE 'ERROR' END, e."ERROR#", o."OBJ#" AS "VIS$", o."OWNER#" AS "OWNER$"
FROM "SYS.ERROR$" e JOIN "SYS.OBJ$" o ON o."OBJ#" = e."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
ORDER BY e."OBJ#", e."SEQUENCE#")"};
    std::vector<DictionaryView> errorViews;
    addFamily(errorViews, errors);
    out.insert(out.end(), errorViews.begin(), errorViews.end());
    return out;
}

// Paired by position with triggersBase. TRIGGER_TYPE is TIMING plus ' EACH ROW' or ' STATEMENT',
// e.g. 'BEFORE EACH ROW'. TRIGGERING_EVENT joins ' OR X' pieces, and substr(..., 5) cuts the
// leading ' OR ', so INSERT$ and DELETE$ set gives 'INSERT OR DELETE'. The four BEFORE_/AFTER_
// flags follow TIMING and ROWLEVEL.
constexpr const char* triggersColumns =
    "OWNER V128!, TRIGGER_NAME V128!, TRIGGER_TYPE V16, TRIGGERING_EVENT V246, TABLE_OWNER V128, "
    "BASE_OBJECT_TYPE V18, TABLE_NAME V128, COLUMN_NAME V4000, REFERENCING_NAMES V422, WHEN_CLAUSE V4000, "
    "STATUS V8, DESCRIPTION V4000, ACTION_TYPE V11, TRIGGER_BODY L, CROSSEDITION V7, BEFORE_STATEMENT V3, "
    "BEFORE_ROW V3, AFTER_ROW V3, AFTER_STATEMENT V3, INSTEAD_OF_ROW V3, FIRE_ONCE V3, APPLY_SERVER_ONLY V3";

// TRIGGERING_EVENT lists the events in Oracle's order, whatever order CREATE named them in.
constexpr const char* triggersBase = R"(SELECT u.NAME AS OWNER, o.NAME AS TRIGGER_NAME,
  t.TIMING || CASE WHEN t.ROWLEVEL = 1 THEN ' EACH ROW' ELSE ' STATEMENT' END,
  substr(CASE WHEN t."INSERT$" = 1 THEN ' OR INSERT' ELSE '' END || CASE WHEN t."UPDATE$" = 1 THEN ' OR UPDATE'
    ELSE '' END || CASE WHEN t."DELETE$" = 1 THEN ' OR DELETE' ELSE '' END, 5),
  bu.NAME, 'TABLE', bo.NAME, NULL, 'REFERENCING NEW AS ' || t.REFNEWNAME || ' OLD AS ' || t.REFOLDNAME,
  t.WHENCLAUSE, CASE WHEN t.ENABLED = 1 THEN 'ENABLED' ELSE 'DISABLED' END, t.DESCRIPTION, 'PL/SQL', t.ACTION,
  'NO', CASE WHEN t.TIMING = 'BEFORE' AND t.ROWLEVEL = 0 THEN 'YES' ELSE 'NO' END,
  CASE WHEN t.TIMING = 'BEFORE' AND t.ROWLEVEL = 1 THEN 'YES' ELSE 'NO' END,
  CASE WHEN t.TIMING = 'AFTER' AND t.ROWLEVEL = 1 THEN 'YES' ELSE 'NO' END,
  CASE WHEN t.TIMING = 'AFTER' AND t.ROWLEVEL = 0 THEN 'YES' ELSE 'NO' END, 'NO', 'YES', 'NO',
  o."OBJ#" AS "VIS$", o."OWNER#" AS "OWNER$"
FROM "SYS.TRIGGER$" t JOIN "SYS.OBJ$" o ON o."OBJ#" = t."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
  JOIN "SYS.OBJ$" bo ON bo."OBJ#" = t.BASEOBJECT JOIN "SYS.USER$" bu ON bu."USER#" = bo."OWNER#"
ORDER BY o."OBJ#")";

// USAGE is read as bit flags. Bit 1 sets COLUMN_LIST, and bits 2 and 4 give 'NEW IN', 'NEW OUT' or
// 'NEW IN OUT'. Bit 8 appends 'OLD IN', after a space when a NEW part exists. For example, USAGE
// 10 gives 'NEW IN OLD IN', while USAGE 1 leaves an empty usage that nullif turns into NULL.
constexpr const char* triggerColsBase = R"(SELECT u.NAME, o.NAME, bu.NAME, bo.NAME, c.COLNAME,
  CASE WHEN (c.USAGE & 1) <> 0 THEN 'YES' ELSE 'NO' END,
  nullif(CASE WHEN (c.USAGE & 6) = 6 THEN 'NEW IN OUT' WHEN (c.USAGE & 4) <> 0 THEN 'NEW OUT'
    WHEN (c.USAGE & 2) <> 0 THEN 'NEW IN' ELSE '' END
    || CASE WHEN (c.USAGE & 8) <> 0 THEN CASE WHEN (c.USAGE & 6) <> 0 THEN ' ' ELSE '' END || 'OLD IN'
       ELSE '' END, ''),
  o."OBJ#" AS "VIS$", o."OWNER#" AS "OWNER$"
FROM "SYS.TRIGGERCOL$" c JOIN "SYS.TRIGGER$" t ON t."OBJ#" = c."OBJ#" JOIN "SYS.OBJ$" o ON o."OBJ#" = t."OBJ#"
  JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" JOIN "SYS.OBJ$" bo ON bo."OBJ#" = t.BASEOBJECT
  JOIN "SYS.USER$" bu ON bu."USER#" = bo."OWNER#"
ORDER BY o."OBJ#", c.COLNAME)";

} // namespace

// Collects every dictionary view in a fixed order: the object families, users, privileges,
// storage, links and errors, triggers, then the directory views. Each addFamily call contributes
// its DBA_, ALL_ and USER_ views in turn.
std::vector<DictionaryView> catalogViews()
{
    std::vector<DictionaryView> out;
    // The three-field form keeps the default userDrops of {"OWNER"}, so USER_OBJECTS has every
    // column except OWNER.
    addFamily(out, {"OBJECTS", objectsColumns, objectsBase});
    addFamily(out, {"TABLES", tablesColumns, tablesBase});
    addFamily(out, {"TAB_COLUMNS", tabColumnsColumns, tabColumnsBase});
    addFamily(out, {"TAB_COMMENTS",
                    "OWNER V128!, TABLE_NAME V128!, TABLE_TYPE V11, COMMENTS V4000, ORIGIN_CON_ID N",
                    tabCommentsBase});
    addFamily(out, {"COL_COMMENTS",
                    "OWNER V128!, TABLE_NAME V128!, COLUMN_NAME V128!, COMMENTS V4000, ORIGIN_CON_ID N",
                    colCommentsBase});
    // The explicit {} empties userDrops, so USER_CONSTRAINTS keeps its OWNER column;
    // USER_CONS_COLUMNS below does the same.
    addFamily(out, {"CONSTRAINTS", constraintsColumns, constraintsBase, {}});
    addFamily(out, {"CONS_COLUMNS",
                    "OWNER V128!, CONSTRAINT_NAME V128!, TABLE_NAME V128!, COLUMN_NAME V4000, POSITION N",
                    consColumnsBase,
                    {}});
    addFamily(out, {"INDEXES", indexesColumns, indexesBase});
    // Both owner columns are dropped from USER_IND_COLUMNS, whose rows are matched on the index
    // owner.
    addFamily(out,
              {"IND_COLUMNS",
               "INDEX_OWNER V128!, INDEX_NAME V128!, TABLE_OWNER V128!, TABLE_NAME V128!, COLUMN_NAME V4000, "
               "COLUMN_POSITION N!, COLUMN_LENGTH N!, CHAR_LENGTH N, DESCEND V4, COLLATED_COLUMN_ID N",
               indColumnsBase,
               {"INDEX_OWNER", "TABLE_OWNER"}});
    addFamily(out,
              {"VIEWS",
               "OWNER V128!, VIEW_NAME V128!, TEXT_LENGTH N, TEXT L, TEXT_VC V4000, TYPE_TEXT_LENGTH N, "
               "TYPE_TEXT V4000, OID_TEXT_LENGTH N, OID_TEXT V4000, VIEW_TYPE_OWNER V128, VIEW_TYPE V128, "
               "SUPERVIEW_NAME V128, EDITIONING_VIEW V1, READ_ONLY V1",
               viewsBase});
    // The base yields no rows, since WHERE 0 is false in SQLite. It still gives a NULL per column
    // plus VIS$ and OWNER$, so b's column list matches and all three MVIEWS views exist and return
    // nothing.
    addFamily(
        out,
        {"MVIEWS",
         "OWNER V128!, MVIEW_NAME V128!, CONTAINER_NAME V128!, QUERY L, QUERY_LEN N, UPDATABLE V1, "
         "UPDATE_LOG V128, MASTER_ROLLBACK_SEG V128, MASTER_LINK V128, REWRITE_ENABLED V1, "
         "REWRITE_CAPABILITY V9, REFRESH_MODE V6, REFRESH_METHOD V8, BUILD_MODE V9, "
         "FAST_REFRESHABLE V18, LAST_REFRESH_TYPE V8, LAST_REFRESH_DATE D, STALENESS V19, COMPILE_STATE V19",
         R"(SELECT NULL AS OWNER, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  NULL, NULL, NULL, NULL, NULL, NULL, NULL AS "VIS$", NULL AS "OWNER$" WHERE 0)"});
    // The owner column is SEQUENCE_OWNER, so the default {"OWNER"} would match nothing. Naming it
    // here drops it from USER_SEQUENCES.
    addFamily(out,
              {"SEQUENCES",
               "SEQUENCE_OWNER V128!, SEQUENCE_NAME V128!, MIN_VALUE N, MAX_VALUE N, INCREMENT_BY N!, "
               "CYCLE_FLAG V1, ORDER_FLAG V1, CACHE_SIZE N!, LAST_NUMBER N!, SCALE_FLAG V1, EXTEND_FLAG V1, "
               "SHARDED_FLAG V1, SESSION_FLAG V1, KEEP_VALUE V1",
               sequencesBase,
               {"SEQUENCE_OWNER"}});
    addFamily(out, {"SYNONYMS",
                    "OWNER V128, SYNONYM_NAME V128, TABLE_OWNER V128, TABLE_NAME V128, DB_LINK V128, "
                    "ORIGIN_CON_ID N",
                    synonymsBase});
    // Hand-built groups go after the families, each keeping its own internal order.
    auto users = userViews();
    out.insert(out.end(), users.begin(), users.end());
    auto privileges = privilegeViews();
    out.insert(out.end(), privileges.begin(), privileges.end());
    auto storage = storageViews();
    out.insert(out.end(), storage.begin(), storage.end());
    auto links = linkAndErrorViews();
    out.insert(out.end(), links.begin(), links.end());
    addFamily(out, {"TRIGGERS", triggersColumns, triggersBase});
    // TRIGGER_OWNER is dropped from USER_TRIGGER_COLS, while TABLE_OWNER stays.
    addFamily(out, {"TRIGGER_COLS",
                    "TRIGGER_OWNER V128!, TRIGGER_NAME V128!, TABLE_OWNER V128!, TABLE_NAME V128!, "
                    "COLUMN_NAME V4000, COLUMN_LIST V3, COLUMN_USAGE V17",
                    triggerColsBase,
                    {"TRIGGER_OWNER"}});
    // The directory views come from directoryViews() and are appended last.
    auto directories = directoryViews();
    out.insert(out.end(), directories.begin(), directories.end());
    return out;
}

} // namespace vesk::emu::catalog
