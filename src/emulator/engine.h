#pragma once

// The public face of the embedded instance, for the client layer:
//
//   auto instance = Instance::open("ORCL");                 // ORA-12154 when unknown
//   auto session = instance->logon("TRAL", password);       // ORA-01017, ORA-28000, ORA-01045
//   BindSet binds;
//   binds.set(":id", SqlValue::fromInteger(7));
//   auto cursor = session->execute("select name from t where id = :id", &binds);
//   for (const auto& column : cursor->columns()) ...        // describe: name, Oracle type, nullable
//   while (cursor->next()) use(cursor->value(0));
//   session->commit();                                      // or rollback(), savepoint(), ...
//   session->cancel();                                      // from any thread: ORA-01013
//   session->inTransaction();                               // from any thread, never waits
//
// Everything that fails throws OraError with Oracle's code, text and, for
// errors in the statement text, the line and column.

#include "emulator/cursor.h"
#include "emulator/instance.h"
#include "emulator/ora_error.h"
#include "emulator/session.h"
#include "emulator/sql_value.h"
