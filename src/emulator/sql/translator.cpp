#include "emulator/sql/translator.h"

#include "emulator/ora_error.h"

namespace vesk::emu {

int TranslatedStatement::bindIndex(std::string_view name) const
{
    (void)name;
    return 0;
}

TranslatedStatement Translator::translate(const Statement& statement) const
{
    (void)statement;
    throw oraError(900, "invalid SQL statement");
}

TranslatedStatement Translator::translateQuery(const Select& query) const
{
    (void)query;
    throw oraError(900, "invalid SQL statement");
}

TranslatedStatement Translator::translateInsertQuery(const QualifiedName& table, const Select& query) const
{
    (void)table;
    (void)query;
    throw oraError(900, "invalid SQL statement");
}

std::string Translator::translateCondition(const Expr& condition, const CatalogObject& table) const
{
    (void)condition;
    (void)table;
    throw oraError(900, "invalid SQL statement");
}

} // namespace vesk::emu
