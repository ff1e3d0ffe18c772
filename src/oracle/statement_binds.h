#pragma once

// Private to src/oracle: variables to binds and back.

#include "oracle/backend.h"
#include "oracle/oracle_variables.h"

namespace vesk::oracle::detail {

// The binds of `sql` from the declared variables; ORA-01008 when the text
// names a variable that is not declared.
std::vector<Bind> buildBinds(const QString& sql, const OracleVariables& variables);
// Out values go back into the variables; opened cursors to their queries.
void readBackBinds(std::vector<Bind>& binds, OracleVariables& variables);

} // namespace vesk::oracle::detail
