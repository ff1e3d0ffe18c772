#pragma once

#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu::catalog {

// The data dictionary: SQLite views over the catalog tables with Oracle's view
// and column names and value spellings. Each view is a SYS object of its own
// (OBJ$ row, COL$ rows with Oracle types, so that describe and `select *` work
// through the ordinary name binding) reached through a public synonym, as in
// Oracle: ALL_OBJECTS is the public synonym of SYS.ALL_OBJECTS, V$SESSION the
// one of SYS.V_$SESSION.
//
// Access follows Oracle: ALL_ and USER_ views are granted SELECT to PUBLIC;
// DBA_, V_$, GV_$ views and the SYS base tables have no grant and so need
// SELECT ANY DICTIONARY (DBA, SYSDBA) -- without it their names stay
// invisible and the query fails with ORA-00942.
//
// ALL_ views show what the session's user owns (current schema), what is
// granted to the user, PUBLIC or one of the user's roles, and what an ANY
// privilege opens; USER_ views show the current schema's objects.

// One dictionary view. `columns` lists "NAME CODE" pairs separated by commas,
// CODE being V<n> VARCHAR2(n), C<n> CHAR(n), N NUMBER, D DATE, L LONG, R<n>
// RAW(n), with a trailing '!' for NOT NULL. `body` is the SQLite query giving
// exactly those columns in that order.
struct DictionaryView
{
    std::string name;    // SYS object name, e.g. ALL_OBJECTS, V_$SESSION
    std::string synonym; // public synonym, usually the same name; empty: none
    std::string columns;
    std::string body;
    bool publicRead = false; // SELECT granted to PUBLIC
};

// Object numbers of the dictionary's own objects: below the first number the
// engine gives to user objects.
constexpr int64_t firstDictionaryObjectId = 100;
constexpr int64_t lastDictionaryObjectId = 999;

// Bumped when the view set changes; kept as PROPS$ DICTIONARY_VERSION.
constexpr int dictionaryVersion = 6;

// Creates the dictionary's own catalog tables (tablespaces, data files,
// rollback segments, database links, compile errors) with their initial rows,
// and every dictionary view with its OBJ$/COL$ rows, grants and public
// synonyms. Runs inside the caller's transaction, right after createCatalog.
void installDictionary(sqlite3* db, std::string_view now);

// Installs the dictionary into an instance file made before it existed, or
// replaces an older version of it; nothing when it is current.
void ensureDictionary(sqlite3* db, std::string_view now);

// The views of the catalog families (dictionary_views.cpp) and the dynamic
// views (dynamic_views.cpp), in installation order.
std::vector<DictionaryView> catalogViews();
std::vector<DictionaryView> dynamicViews();
// The views of stored code (dictionary_code_views.cpp).
std::vector<DictionaryView> codeViews();

// The SQLite tables the dictionary adds to the catalog, with their first rows.
void createDictionaryTables(sqlite3* db, std::string_view now);

} // namespace vesk::emu::catalog
