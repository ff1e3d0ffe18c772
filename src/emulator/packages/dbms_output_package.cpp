// DBMS_OUTPUT over the session's buffer (dbms_output.h).
#include "emulator/packages/dbms_output.h"
#include "emulator/packages/native_package.h"

namespace vesk::emu::plsql {

void registerDbmsOutput(NativePackageRegistry& registry)
{
    using B = NativeBase;
    NativePackage& p = registry.add("DBMS_OUTPUT");

    auto chararr = std::make_shared<TypeInfo>();
    chararr->base = B::Table;
    auto line = std::make_shared<TypeInfo>();
    line->base = B::Varchar2;
    line->length = 32767;
    chararr->element = line;
    p.type("CHARARR", chararr);

    auto buffer = [](NativeCall& call) -> DbmsOutputBuffer& { return call.context().host().dbmsOutput(); };
    p.procedure("ENABLE", {inDefault("BUFFER_SIZE", B::Integer, PlValue::fromInteger(20000))},
                [buffer](NativeCall& call) {
                    auto size = call.integer(0);
                    buffer(call).enable(size ? std::optional<int64_t>(*size) : std::nullopt);
                    return PlValue();
                });
    p.procedure("DISABLE", {}, [buffer](NativeCall& call) {
        buffer(call).disable();
        return PlValue();
    });
    p.procedure("PUT", {in("A", B::Varchar2)}, [buffer](NativeCall& call) {
        buffer(call).put(call.text(0));
        return PlValue();
    });
    p.procedure("PUT_LINE", {in("A", B::Varchar2)}, [buffer](NativeCall& call) {
        buffer(call).putLine(call.text(0));
        return PlValue();
    });
    p.procedure("NEW_LINE", {}, [buffer](NativeCall& call) {
        buffer(call).newLine();
        return PlValue();
    });
    p.procedure("GET_LINE", {out("LINE", B::Varchar2), out("STATUS", B::Integer)},
                [buffer](NativeCall& call) {
                    auto text = buffer(call).getLine();
                    call.setOut(0, text ? PlValue::fromText(*text) : PlValue());
                    call.setOut(1, PlValue::fromInteger(text ? 0 : 1));
                    return PlValue();
                });
    p.procedure("GET_LINES", {out("LINES", B::Table), inOut("NUMLINES", B::Integer)},
                [buffer](NativeCall& call) {
                    auto lines = buffer(call).getLines(call.integer(1).value_or(0));
                    PlValue table;
                    table.kind = PlValue::Kind::Table;
                    table.table = std::make_shared<TableValue>();
                    for (size_t i = 0; i < lines.size(); ++i) {
                        TableKey key;
                        key.number = double(i + 1);
                        table.table->elements[key] = PlValue::fromText(lines[i]);
                    }
                    call.setOut(0, table);
                    call.setOut(1, PlValue::fromInteger(int64_t(lines.size())));
                    return PlValue();
                });
}

} // namespace vesk::emu::plsql
