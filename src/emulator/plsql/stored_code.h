#pragma once

#include "emulator/plsql/plsql_host.h"

#include <optional>
#include <string>

namespace vesk::emu::plsql {

// Compiles the source of `unit` (owner, name, type and source set) the way
// Oracle does when stored code is created or recompiled: parses it, resolves
// its names (stored code it calls, the tables, views, sequences and synonyms
// its SQL names, %TYPE/%ROWTYPE tables), and fills `valid`, `errors` (with the
// "Statement ignored" entries Oracle lists), `references` and `arguments`.
// Stored code it uses that is invalid is recompiled first.
void compileUnit(PlsqlHost& host, StoredUnitRecord& unit);

// Stored code about to be used (called, instantiated, referenced by a unit
// being compiled): an INVALID unit is compiled again from its stored source
// first, without committing anything of the caller's. nullopt when there is
// no such unit; otherwise the record as it stands after that (still invalid
// when errors remain).
std::optional<StoredUnitRecord> loadUnitForUse(PlsqlHost& host, const std::string& owner,
                                               const std::string& name, const std::string& type,
                                               bool withSource = true);

// ALTER PROCEDURE|FUNCTION|PACKAGE [schema.]name COMPILE [BODY], or the declarations alone:
// compiles the stored source again (a package: its spec, then its body unless
// `specOnly`; `bodyOnly`: the body alone). ORA-04043 when the unit does not
// exist. Returns true when errors remain: the statement still succeeds, with
// the ORA-24344 warning.
bool alterCompile(PlsqlHost& host, const std::string& owner, const std::string& name, const std::string& type,
                  bool bodyOnly, bool specOnly);

} // namespace vesk::emu::plsql
