#pragma once

#include <cstdint>
#include <sqlite3.h>
#include <vector>

namespace vesk::emu::catalog {

// The catalog tables of stored code, beside OBJ$ and ERROR$:
//   "SYS.SOURCE$"     OBJ#, LINE, SOURCE                 ALL_SOURCE, one row per line with its line break
//   "SYS.DEPENDENCY$" D_OBJ#, ORDER#, P_OBJ#, PROPERTY   what a compiled object references (ALL_DEPENDENCIES)
//   "SYS.ARGUMENT$"   OBJ#, subprogram, position, ...    ALL_ARGUMENTS and ALL_PROCEDURES
//   "SYS.CODESTAMP$"  OBJ#, STAMP                        bumped by every compile: sessions holding the state
//                                                        of an older compile of a package discard it
// Created when missing, inside the caller's transaction.
void createCodeTables(sqlite3* db);

// A change of `objectId` (replaced, altered, dropped) makes everything that
// depends on it INVALID, and what depends on those, and so on. The objects
// themselves recompile when next used.
void invalidateDependants(sqlite3* db, int64_t objectId);

// What a freshly compiled object references, in the order found (duplicates and
// the object itself are left out).
void replaceDependencies(sqlite3* db, int64_t objectId, const std::vector<int64_t>& referenced);

// A dropped object neither depends on anything nor is depended on any more.
void forgetDependencies(sqlite3* db, int64_t objectId);

// The compile counter of an object; 0 before its first compile.
int64_t codeStamp(sqlite3* db, int64_t objectId);
int64_t bumpCodeStamp(sqlite3* db, int64_t objectId);

} // namespace vesk::emu::catalog
