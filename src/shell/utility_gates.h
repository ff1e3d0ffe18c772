#pragma once

#include <QString>

namespace vesk::shell {

// Runs a counting statement on the main session and returns the value of the
// named column of its first row; throws (any std::exception) when it fails.
// The main window's scratch data set answers it once the client layer exists;
// tests answer it with a fake.
class CountQuerySession
{
public:
    virtual ~CountQuerySession() = default;
    virtual int count(const QString& sql, const QString& column) = 0;
};

// Whether a tool window whose tables live in the utility schema may open, and
// the message shown when it may not.
struct GateDecision
{
    bool open = false;
    QString message;
};

inline const QString kMonitorCountSql = QStringLiteral(
    "select count(*) stev from all_tables where owner='VESK_UTIL' and  table_name like 'VMON_%' ");
inline const QString kTableLengthCountSql = QStringLiteral(
    "select count(*) stev from all_tables where owner='VESK_UTIL' and  table_name like 'VESK_DT_%' ");

// The database monitor needs more than one VMON_ table.
GateDecision monitorGate(CountQuerySession& session);
// The table-lengths window needs exactly its three VESK_DT_ tables.
GateDecision tableLengthGate(CountQuerySession& session);

} // namespace vesk::shell
