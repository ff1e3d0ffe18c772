#include "shell/utility_gates.h"

#include <exception>

namespace vesk::shell {

namespace {

// A failing count refuses too and shows the database's reason instead.
template <typename Accept>
GateDecision decide(CountQuerySession& session, const QString& sql, const QString& refusal, Accept accept)
{
    try {
        const int n = session.count(sql, QStringLiteral("stev"));
        return accept(n) ? GateDecision{true, {}} : GateDecision{false, refusal};
    } catch (const std::exception& e) {
        return GateDecision{false, QString::fromUtf8(e.what())};
    }
}

} // namespace

GateDecision monitorGate(CountQuerySession& session)
{
    return decide(session, kMonitorCountSql, QStringLiteral("Potrebna je nastavitev"),
                  [](int n) { return n > 1; });
}

GateDecision tableLengthGate(CountQuerySession& session)
{
    return decide(session, kTableLengthCountSql, QStringLiteral("INIT NEEDED"), [](int n) { return n == 3; });
}

} // namespace vesk::shell
