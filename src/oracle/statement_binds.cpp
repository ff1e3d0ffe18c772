#include "oracle/statement_binds.h"

#include "oracle/oracle_error.h"
#include "oracle/oracle_query.h"
#include "oracle/sql_text.h"

namespace vesk::oracle::detail {

struct QueryAccess
{
    static void attach(TOracleQuery* q, std::shared_ptr<BackendCursor> c) { q->attachCursor(std::move(c)); }
};

std::vector<Bind> buildBinds(const QString& sql, const OracleVariables& variables)
{
    std::vector<Bind> binds;
    for (const QString& name : bindNamesOf(sql)) {
        const OracleVariables::Variable* v = variables.find(name);
        if (!v)
            throw EOracleError::make(ora::NotAllVariablesBound, QStringLiteral("not all variables bound"));
        Bind b;
        b.name = name.toStdString();
        b.isCursor = v->type == otCursor;
        if (!b.isCursor)
            b.value = toDbValue(v->value);
        binds.push_back(std::move(b));
    }
    return binds;
}

void readBackBinds(std::vector<Bind>& binds, OracleVariables& variables)
{
    for (Bind& b : binds) {
        OracleVariables::Variable* v = variables.find(QString::fromStdString(b.name));
        if (!v)
            continue;
        if (b.isCursor) {
            if (b.cursor && v->cursorTarget)
                QueryAccess::attach(v->cursorTarget, std::move(b.cursor));
            continue;
        }
        v->value = OracleVariables::coerce(toVariant(b.value), v->type);
    }
}

} // namespace vesk::oracle::detail
