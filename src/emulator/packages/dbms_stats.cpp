// DBMS_STATS: the instance has no optimizer to feed, so gathering statistics
// checks what it is asked to gather and keeps nothing.
#include "emulator/packages/native_package.h"
#include "emulator/values/oracle_text.h"

namespace vesk::emu::plsql {

namespace {

// The shared optional parameters are appended after the routine's own, so positional calls bind
// OWNNAME, TABNAME and the rest first. Each option has a default, and the bodies read none of
// them.
std::vector<NativeParam> withOptions(std::vector<NativeParam> params)
{
    using B = NativeBase;
    for (const char* name : {"ESTIMATE_PERCENT", "DEGREE"})
        params.push_back(inDefault(name, B::Number, PlValue()));
    params.push_back(inDefault("BLOCK_SAMPLE", B::Boolean, PlValue::fromBoolean(false)));
    for (const char* name : {"METHOD_OPT", "GRANULARITY", "OPTIONS", "STATTAB", "STATID", "STATOWN"})
        params.push_back(inDefault(name, B::Varchar2, PlValue()));
    for (const char* name : {"CASCADE", "NO_INVALIDATE", "FORCE", "GATHER_TEMP"})
        params.push_back(inDefault(name, B::Boolean, PlValue()));
    return params;
}

bool userExists(PlsqlHost& host, const std::string& name)
{
    // True when ALL_USERS returns at least one row for the name.
    auto rows = host.query("SELECT 1 FROM ALL_USERS WHERE USERNAME = :N", {{"N", PlValue::fromText(name)}});
    std::vector<PlValue> row;
    return rows->next(row);
}

} // namespace

void registerDbmsStats(NativePackageRegistry& registry)
{
    using B = NativeBase;
    NativePackage& p = registry.add("DBMS_STATS");
    p.procedure("GATHER_SCHEMA_STATS", withOptions({in("OWNNAME", B::Varchar2)}), [](NativeCall& call) {
        // The owner is upper-cased before the lookup. An empty or NULL owner fails without
        // querying.
        std::string owner = upperText(call.text(0).value_or(""));
        if (owner.empty() || !userExists(call.context().host(), owner))
            raiseOra(20000, "Schema \"" + owner + "\" does not exist or insufficient privileges");
        return PlValue();
    });
    p.procedure("GATHER_TABLE_STATS",
                withOptions({in("OWNNAME", B::Varchar2), in("TABNAME", B::Varchar2),
                             inDefault("PARTNAME", B::Varchar2, PlValue())}),
                [](NativeCall& call) {
                    std::string owner = upperText(call.text(0).value_or(""));
                    std::string table = upperText(call.text(1).value_or(""));
                    // The table must be describable as OWNER.TABLE. Both parts are upper-cased, so
                    // quoted mixed-case names are looked up in upper case.
                    if (!call.context().host().describeTable(owner + "." + table))
                        raiseOra(20000, "Unable to analyze TABLE \"" + owner + "\".\"" + table +
                                            "\", insufficient privileges or does not exist");
                    return PlValue();
                });
}

} // namespace vesk::emu::plsql
