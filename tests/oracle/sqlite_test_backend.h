#pragma once

// A stand-in instance for the client layer's own tests: plain SQLite under the
// temporary instance root, with just enough of Oracle's conventions (named
// binds, ROWID, NOWAIT locks, cancel, ORA codes) to exercise sessions,
// queries and data sets without the emulated instance's SQL.

#include "oracle/backend.h"

#include <QString>

namespace vesk::test {

// Installs the stand-in for every logon while it lives; a database "NAME"
// is the file <instance root>/NAME.testdb.
class SqliteTestBackend
{
public:
    SqliteTestBackend();
    ~SqliteTestBackend();
    // Creates the database and runs the statements (plain SQLite SQL).
    static void createDatabase(const QString& name, const QStringList& statements);
};

} // namespace vesk::test
