#pragma once

#include "oracle/oracle_types.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace vesk::oracle {

class TOracleQuery;

// The named variables of a statement. Names compare without case and without
// a leading colon; a value set to an empty text is NULL, as Oracle has it.
class OracleVariables
{
public:
    struct Variable
    {
        QString name; // as declared, without the colon
        TOracleVariableType type = otString;
        QVariant value;
        TOracleQuery* cursorTarget = nullptr; // otCursor: the query that receives it
    };

    // Declaring a name again changes its type and keeps its value.
    void declare(const QString& name, TOracleVariableType type);
    // EOracleError (ORA-01008 style) when the name is not declared.
    void set(const QString& name, const QVariant& value);
    QVariant get(const QString& name) const;
    void setCursorTarget(const QString& name, TOracleQuery* target);
    void remove(const QString& name);
    void clear() { variables_.clear(); }

    int count() const { return static_cast<int>(variables_.size()); }
    const Variable& at(int index) const { return variables_[static_cast<size_t>(index)]; }
    Variable& at(int index) { return variables_[static_cast<size_t>(index)]; }
    // -1 when not declared.
    int indexOf(const QString& name) const;
    const Variable* find(const QString& name) const;
    Variable* find(const QString& name);

    static QString normalize(const QString& name);
    // The value a variable of this type holds: text to numbers or dates and
    // back as the type asks; empty text is NULL.
    static QVariant coerce(const QVariant& value, TOracleVariableType type);

private:
    std::vector<Variable> variables_;
};

} // namespace vesk::oracle
