#pragma once

#include "emulator/catalog/dictionary.h"

#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace vesk::emu {
class Session;
struct GrantStatement;
} // namespace vesk::emu

namespace vesk::emu::catalog {

// Directory objects: names for host directories that UTL_FILE may use. As in
// Oracle, SYS owns every directory (OBJ$ TYPE# 23, name space 9) and its path
// is kept in "SYS.DIR$"; the creator receives READ and WRITE with the grant
// option; others need a grant (READ to read files, WRITE to write them).
constexpr int directoryObjectType = 23;
constexpr int directoryNamespace = 9;

void createDirectoryTable(sqlite3* db);
// These run inside the DDL's transaction (DdlExecutor).
// CREATE [OR REPLACE] DIRECTORY: needs CREATE ANY DIRECTORY; ORA-00955 when it exists without OR REPLACE.
void createDirectory(Session& session, const std::string& name, const std::string& path, bool orReplace);
// DROP DIRECTORY: needs DROP ANY DIRECTORY; ORA-04043 when there is none.
void dropDirectory(Session& session, const std::string& name);
// GRANT|REVOKE READ, WRITE, EXECUTE, ALL ON DIRECTORY d TO|FROM grantees.
void grantOnDirectory(Session& session, const GrantStatement& statement);

struct DirectoryEntry
{
    int64_t objectId = 0;
    std::string path;
};
std::optional<DirectoryEntry> findDirectory(sqlite3* db, const std::string& name);

// ALL_DIRECTORIES and DBA_DIRECTORIES.
std::vector<DictionaryView> directoryViews();

} // namespace vesk::emu::catalog
