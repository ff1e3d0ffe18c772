#pragma once

#include "emulator/plsql/trigger_body.h"
#include "emulator/sql/ast.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu {

class Session;

// Triggers in the catalog: the object (OBJ$ TYPE# 12, name space 3) with its
// source and errors kept like other stored code, and its definition in
//   "SYS.TRIGGER$"     OBJ#, BASEOBJECT (the table's OBJ#), TIMING ('BEFORE'/'AFTER'), ROWLEVEL,
//                      INSERT$, UPDATE$, DELETE$, REFNEWNAME, REFOLDNAME, WHENCLAUSE, DESCRIPTION,
//                      ACTION (the PL/SQL block), ENABLED
//   "SYS.TRIGGERCOL$"  OBJ#, COLNAME, USAGE (bits: 1 UPDATE OF list, 2 :NEW read, 4 :NEW written,
//                      8 :OLD read)
namespace triggers {

// Creates the two catalog tables (inside the caller's transaction).
void createTables(sqlite3* db);

// CREATE [OR REPLACE] TRIGGER: compiles and stores the trigger; true when it
// was stored with compile errors (INVALID, ORA-24344 as a warning).
bool create(Session& session, std::string_view statementText);
// ALTER TRIGGER name COMPILE: true when errors remain (the statement still succeeds).
bool compile(Session& session, const QualifiedName& name);
// ALTER TRIGGER name ENABLE|DISABLE.
void setEnabled(Session& session, const QualifiedName& name, bool enabled);
// DROP TRIGGER name.
void drop(Session& session, const QualifiedName& name);
// ALTER TABLE t ENABLE|DISABLE ALL TRIGGERS, inside the DDL's transaction.
void setAllEnabled(sqlite3* db, int64_t tableObjectId, bool enabled);
// DROP TABLE takes its triggers along, inside the DDL's transaction.
void dropForTable(sqlite3* db, int64_t tableObjectId);

// One enabled trigger of a table as the DML pipeline fires it.
struct Trigger
{
    int64_t objectId = 0;
    std::string owner;
    std::string name;
    plsql::TriggerHeader header; // enough of it to compile the block again
    std::set<std::string> updateColumns;
    bool valid = true;
    // Compiled on first use in the session.
    bool compiled = false;
    plsql::TriggerCode code;

    bool firesOn(StatementKind kind, const std::set<std::string>& setColumns) const;
};

struct TableTriggers
{
    std::vector<std::shared_ptr<Trigger>> triggers; // creation order
    std::vector<plsql::HostColumn> columns;

    bool firesOn(StatementKind kind, const std::set<std::string>& setColumns) const;
};

// The enabled triggers of each table, as one session last read them; emptied
// whenever the catalog's DDL generation moves.
class Registry
{
public:
    // Null when the table has no enabled trigger.
    std::shared_ptr<TableTriggers> forTable(sqlite3* db, int64_t tableObjectId, int64_t generation);

private:
    int64_t generation_ = -1;
    std::map<int64_t, std::shared_ptr<TableTriggers>> tables_;
};

// Makes a trigger ready to fire: compiles it once; an INVALID trigger that
// compiles now becomes VALID. ORA-04098 when it does not compile.
void prepare(Session& session, Trigger& trigger, const std::vector<plsql::HostColumn>& columns);

} // namespace triggers
} // namespace vesk::emu
