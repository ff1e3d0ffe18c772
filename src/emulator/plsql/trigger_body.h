#pragma once

#include "emulator/plsql/plsql_ast.h"
#include "emulator/plsql/plsql_errors.h"
#include "emulator/plsql/plsql_host.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu::plsql {

// What CREATE [OR REPLACE] TRIGGER says before its PL/SQL block, as written.
struct TriggerHeader
{
    bool orReplace = false;
    std::string owner; // empty: the current schema
    std::string name;
    std::string tableOwner; // empty: the trigger's schema
    std::string tableName;
    int tablePosLine = 0;
    int tablePosColumn = 0;
    bool before = true;
    bool rowLevel = false;
    bool onInsert = false;
    bool onUpdate = false;
    bool onDelete = false;
    struct Column
    {
        std::string name;
        int line = 0;
        int column = 0;
    };
    std::vector<Column> updateColumns; // UPDATE OF a, b
    std::string newName = "NEW";       // REFERENCING NEW AS n
    std::string oldName = "OLD";
    bool enabled = true;     // CREATE TRIGGER ... DISABLE
    std::string whenClause;  // the condition inside WHEN ( ... )
    std::string description; // from the trigger's name to WHEN or the block, as ALL_TRIGGERS shows it
    std::string body;        // the PL/SQL block: [DECLARE ...] BEGIN ... END;
    std::string source;      // from TRIGGER on (ALL_SOURCE)
};

// Reads the header of CREATE TRIGGER. Throws OraError for a header Oracle
// refuses outright (ORA-04077 WHEN without FOR EACH ROW, a missing keyword,
// INSTEAD OF).
TriggerHeader parseTriggerHeader(std::string_view statementText);

// The pseudo-records inside a trigger's code, whatever REFERENCING names them.
inline constexpr const char* kNewRecord = ":NEW";
inline constexpr const char* kOldRecord = ":OLD";

// A trigger's code made ready to run: the block with :NEW/:OLD as records,
// and the WHEN condition (null when none).
struct TriggerCode
{
    std::shared_ptr<Unit> body;
    std::shared_ptr<Unit> when;
};

// One compile of a trigger's block against its table's columns: the code when
// it compiles, else the errors (lines count from the block's first line, as
// ALL_ERRORS shows them for triggers). Throws OraError for what Oracle refuses
// at CREATE: ORA-04082 (:NEW/:OLD in a statement trigger), ORA-04084 (:NEW
// assigned in an AFTER trigger), ORA-04085 (:OLD assigned).
struct TriggerCompilation
{
    TriggerCode code;
    std::vector<CompileError> errors;
    // ALL_TRIGGER_COLS: the columns the code reads or writes through :NEW/:OLD.
    std::set<std::string> newRead, newWritten, oldRead;
};
TriggerCompilation compileTrigger(PlsqlHost& host, const TriggerHeader& header,
                                  const std::string& displayName,
                                  const std::vector<HostColumn>& tableColumns);

// One firing of a row or statement trigger.
struct TriggerCall
{
    enum class Event
    {
        Insert,
        Update,
        Delete
    } event = Event::Insert;
    const std::set<std::string>* updatedColumns = nullptr; // UPDATING('COL')
    const std::vector<HostColumn>* columns = nullptr;      // the table's columns
    std::vector<PlValue>* newValues = nullptr;             // row triggers
    std::vector<PlValue>* oldValues = nullptr;
    bool newWritable = false; // BEFORE ROW
};

// INSERTING, UPDATING, DELETING of a firing; UPDATING('COL') for a column.
bool triggerEventIs(const TriggerCall& call, std::string_view predicate);
bool updatedColumnIs(const TriggerCall& call, const std::string& column);

// Runs a trigger's block; :NEW changes go back into call.newValues. Throws
// OraError with Oracle's stack: the error, "ORA-06512: at "OWNER.TRIG", line n"
// and "ORA-04088: error during execution of trigger 'OWNER.TRIG'".
void runTriggerBody(PlsqlHost& host, const TriggerCode& code, TriggerCall& call);
// The WHEN condition for one row (true when the trigger has none).
bool triggerConditionHolds(PlsqlHost& host, const TriggerCode& code, TriggerCall& call);

} // namespace vesk::emu::plsql
