// Triggers on the PL/SQL side: the header of CREATE TRIGGER, the compile of a
// trigger's block with :NEW and :OLD, and running it for one firing.

#include "emulator/plsql/trigger_body.h"

#include "emulator/plsql/plsql_interpreter.h"
#include "emulator/plsql/plsql_parser.h"
#include "emulator/plsql/plsql_runner.h"

#include <algorithm>

namespace vesk::emu::plsql {

namespace {

std::string trimmedRight(std::string text)
{
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

std::string trimmed(std::string text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    return start == std::string::npos ? std::string() : trimmedRight(text.substr(start));
}

[[noreturn]] void refuse(int code, const std::string& text, const Tok& at)
{
    throw oraError(code, text, at.line, at.column);
}

// The block and the WHEN condition name the pseudo-records through the
// REFERENCING names; inside the code they become the records kNewRecord and
// kOldRecord, which no declared name can clash with.
struct PseudoRecordScan
{
    const TriggerHeader& header;
    const std::set<std::string>& columns;
    TriggerCompilation& out;
    bool inCondition = false; // WHEN: names without the colon

    void operator()(std::vector<Tok>& t)
    {
        for (size_t i = 0; i < t.size(); ++i) {
            const bool candidate = inCondition ? t[i].kind == TokKind::Word : t[i].kind == TokKind::Bind;
            if (!candidate)
                continue;
            const bool isNew = t[i].text == header.newName;
            const bool isOld = t[i].text == header.oldName;
            const bool field = i + 2 < t.size() && t[i + 1].sym(".") && t[i + 2].isName();
            if ((isNew || isOld) && field) {
                if (!header.rowLevel)
                    refuse(4082, "NEW or OLD references not allowed in table level triggers", t[i]);
                const std::string& column = t[i + 2].text;
                const bool written = i + 3 < t.size() && t[i + 3].sym(":=");
                if (written && isOld)
                    refuse(4085, "cannot change the value of an OLD reference variable", t[i]);
                if (written && !header.before)
                    refuse(4084, "cannot change NEW values for this trigger type", t[i]);
                if (!columns.count(column)) {
                    out.errors.push_back(
                        CompileError{t[i].line, t[i].column,
                                     "PLS-00049: bad bind variable '" + t[i].text + "." + column + "'"});
                } else if (isOld) {
                    out.oldRead.insert(column);
                } else if (written) {
                    out.newWritten.insert(column);
                } else {
                    out.newRead.insert(column);
                }
                t[i].kind = TokKind::Quoted;
                t[i].text = isNew ? kNewRecord : kOldRecord;
                continue;
            }
            if (!inCondition)
                out.errors.push_back(
                    CompileError{t[i].line, t[i].column, "PLS-00049: bad bind variable '" + t[i].text + "'"});
        }
    }
};

// The host bind through which the WHEN condition hands back its value.
class ConditionResult : public HostBinds
{
public:
    std::optional<PlValue> get(const std::string&) const override { return std::nullopt; }
    bool set(const std::string&, const PlValue& v) override
    {
        value = v;
        return true;
    }
    PlValue value;
};

[[noreturn]] void triggerFailure(const Unit& unit, const PlException& e)
{
    std::string tail =
        "\n" + oraMessage(4088, "error during execution of trigger '" + unit.displayName + "'");
    if (e.user && e.code == 0) {
        PlException unhandled = e;
        unhandled.message = oraMessage(6510, "PL/SQL: unhandled user-defined exception");
        throw OraError(6510, unhandled.fullText() + tail);
    }
    throw OraError(e.code, e.fullText() + tail);
}

void runFor(PlsqlHost& host, const Unit& unit, TriggerCall& call, HostBinds* binds)
{
    Interpreter interpreter(host, unit, binds);
    try {
        interpreter.runTrigger(call);
    } catch (const CompileError& error) {
        PlException e = fromOraError(compileFailure({error}));
        triggerFailure(unit, e);
    } catch (const PlException& e) {
        triggerFailure(unit, e);
    } catch (const OraError& error) {
        triggerFailure(unit, fromOraError(error));
    }
}

} // namespace

TriggerHeader parseTriggerHeader(std::string_view statementText)
{
    std::vector<Tok> t;
    try {
        t = tokenizePlsql(statementText);
    } catch (const CompileError& error) {
        throw oraError(1756, "quoted string not properly terminated", error.line, error.column);
    }
    TriggerHeader h;
    size_t i = 0;
    auto at = [&](size_t k) -> const Tok& { return t[std::min(k, t.size() - 1)]; };
    auto accept = [&](std::string_view word) {
        if (!at(i).is(word))
            return false;
        ++i;
        return true;
    };
    accept("CREATE");
    if (at(i).is("OR") && at(i + 1).is("REPLACE")) {
        h.orReplace = true;
        i += 2;
    }
    while (accept("EDITIONABLE") || accept("NONEDITIONABLE")) {
    }
    const size_t keyword = i;
    if (!accept("TRIGGER"))
        refuse(900, "invalid SQL statement", at(i));
    const size_t nameAt = i;
    if (!at(i).isName())
        refuse(4070, "invalid trigger name", at(i));
    h.name = t[i++].text;
    if (at(i).sym(".") && at(i + 1).isName()) {
        h.owner = h.name;
        h.name = t[i + 1].text;
        i += 2;
    }
    if (accept("BEFORE")) {
        h.before = true;
    } else if (accept("AFTER")) {
        h.before = false;
    } else if (at(i).is("INSTEAD") || at(i).is("FOR")) {
        refuse(3001, "unimplemented feature", at(i));
    } else {
        refuse(4071, "missing BEFORE, AFTER or INSTEAD OF keyword", at(i));
    }
    do {
        if (accept("INSERT")) {
            h.onInsert = true;
        } else if (accept("DELETE")) {
            h.onDelete = true;
        } else if (accept("UPDATE")) {
            h.onUpdate = true;
            if (accept("OF")) {
                do {
                    if (!at(i).isName())
                        refuse(904, "invalid identifier", at(i));
                    h.updateColumns.push_back({t[i].text, t[i].line, t[i].column});
                    ++i;
                } while (at(i).sym(",") && ++i);
            }
        } else {
            refuse(4072, "invalid trigger type", at(i));
        }
    } while (accept("OR"));
    if (!accept("ON"))
        refuse(969, "missing ON keyword", at(i));
    if (!at(i).isName())
        refuse(903, "invalid table name", at(i));
    h.tablePosLine = at(i).line;
    h.tablePosColumn = at(i).column;
    h.tableName = t[i++].text;
    if (at(i).sym(".") && at(i + 1).isName()) {
        h.tableOwner = h.tableName;
        h.tableName = t[i + 1].text;
        i += 2;
    }
    size_t whenAt = 0;
    for (;;) {
        if (accept("REFERENCING")) {
            bool any = false;
            while (at(i).is("NEW") || at(i).is("OLD") || at(i).is("PARENT")) {
                const std::string which = t[i++].text;
                accept("AS");
                if (!at(i).isName())
                    refuse(4079, "invalid trigger definition", at(i));
                if (which == "NEW")
                    h.newName = t[i].text;
                else if (which == "OLD")
                    h.oldName = t[i].text;
                ++i;
                any = true;
            }
            if (!any)
                refuse(4079, "invalid trigger definition", at(i));
        } else if (at(i).is("FOR") && at(i + 1).is("EACH") && at(i + 2).is("ROW")) {
            h.rowLevel = true;
            i += 3;
        } else if (accept("FOLLOWS") || accept("PRECEDES")) {
            // Firing order among triggers of one kind: creation order here.
            do {
                if (at(i).isName())
                    ++i;
                if (at(i).sym(".") && at(i + 1).isName())
                    i += 2;
            } while (at(i).sym(",") && ++i);
        } else if (accept("ENABLE")) {
            h.enabled = true;
        } else if (accept("DISABLE")) {
            h.enabled = false;
        } else if (at(i).is("WHEN")) {
            whenAt = i++;
            if (!at(i).sym("("))
                refuse(906, "missing left parenthesis", at(i));
            const size_t open = i;
            int depth = 0;
            do {
                if (at(i).sym("("))
                    ++depth;
                else if (at(i).sym(")"))
                    --depth;
                if (at(i).kind == TokKind::End)
                    refuse(907, "missing right parenthesis", at(i));
                ++i;
            } while (depth > 0);
            const size_t from = t[open].offset + 1;
            h.whenClause = trimmed(std::string(statementText.substr(from, t[i - 1].offset - from)));
            if (!h.rowLevel)
                refuse(4077, "WHEN clause cannot be used with table level triggers", t[whenAt]);
        } else {
            break;
        }
    }
    if (!at(i).is("DECLARE") && !at(i).is("BEGIN") && !at(i).sym("<"))
        refuse(at(i).is("CALL") || at(i).is("COMPOUND") ? 3001 : 4079,
               at(i).is("CALL") || at(i).is("COMPOUND") ? "unimplemented feature"
                                                        : "invalid trigger definition",
               at(i));
    const size_t bodyAt = i;
    const size_t descriptionEnd = whenAt ? t[whenAt].offset : t[bodyAt].offset;
    h.description =
        trimmedRight(std::string(statementText.substr(t[nameAt].offset, descriptionEnd - t[nameAt].offset)));
    h.body = withoutStatementEnd(std::string(statementText.substr(t[bodyAt].offset)));
    h.source = withoutStatementEnd(std::string(statementText.substr(t[keyword].offset)));
    return h;
}

TriggerCompilation compileTrigger(PlsqlHost& host, const TriggerHeader& header,
                                  const std::string& displayName, const std::vector<HostColumn>& tableColumns)
{
    TriggerCompilation out;
    std::set<std::string> columns;
    for (const auto& c : tableColumns)
        columns.insert(c.name);
    PseudoRecordScan scan{header, columns, out};
    // Names in the trigger resolve in its owner's schema ("OWNER.NAME").
    const std::string owner = displayName.substr(0, displayName.find('.'));
    auto rights = host.runAsOwner(owner);
    try {
        out.code.body = parseAnonymousBlock(header.body, std::ref(scan));
        out.code.body->displayName = displayName;
        out.code.body->owner = owner;
        auto unknown = checkNames(host, *out.code.body->block,
                                  {kNewRecord, kOldRecord, "INSERTING", "UPDATING", "DELETING"});
        out.errors.insert(out.errors.end(), unknown.begin(), unknown.end());
    } catch (const CompileError& error) {
        out.errors.push_back(error);
        out.code.body.reset();
    }
    if (!header.whenClause.empty()) {
        PseudoRecordScan conditionScan{header, columns, out, true};
        try {
            out.code.when = parseAnonymousBlock("BEGIN :\"ORA$WHEN\" := CASE WHEN (" + header.whenClause +
                                                    ") THEN 1 ELSE 0 END; END;",
                                                std::ref(conditionScan));
            out.code.when->displayName = displayName;
        } catch (const CompileError& error) {
            out.errors.push_back(CompileError{1, 1, error.text});
        }
    }
    std::stable_sort(out.errors.begin(), out.errors.end(), [](const CompileError& a, const CompileError& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    out.errors = listCompileErrors(out.errors);
    if (!out.errors.empty())
        out.code = TriggerCode{};
    return out;
}

bool triggerEventIs(const TriggerCall& call, std::string_view predicate)
{
    switch (call.event) {
    case TriggerCall::Event::Insert:
        return predicate == "INSERTING";
    case TriggerCall::Event::Update:
        return predicate == "UPDATING";
    case TriggerCall::Event::Delete:
        return predicate == "DELETING";
    }
    return false;
}

bool updatedColumnIs(const TriggerCall& call, const std::string& column)
{
    return call.event == TriggerCall::Event::Update && call.updatedColumns &&
           call.updatedColumns->count(column);
}

void runTriggerBody(PlsqlHost& host, const TriggerCode& code, TriggerCall& call)
{
    runFor(host, *code.body, call, nullptr);
}

bool triggerConditionHolds(PlsqlHost& host, const TriggerCode& code, TriggerCall& call)
{
    if (!code.when)
        return true;
    ConditionResult result;
    TriggerCall reading = call;
    reading.newWritable = false;
    runFor(host, *code.when, reading, &result);
    return result.value.kind == PlValue::Kind::Number && result.value.asDouble() == 1;
}

// ---------------------------------------------------------------- interpreter

void Interpreter::runTrigger(TriggerCall& call)
{
    trigger_ = &call;
    auto recordType = std::make_shared<TypeInfo>();
    recordType->base = TypeInfo::Base::Record;
    for (const auto& column : *call.columns) {
        TypeRef scalar;
        scalar.name = column.type;
        scalar.length = column.length;
        scalar.precision = column.precision;
        scalar.scale = column.scale;
        recordType->fields.emplace_back(column.name, resolveType(scalar, globalScope_));
    }
    auto record = [&](const std::vector<PlValue>* values, bool constant) {
        auto var = std::make_unique<Variable>();
        var->type = recordType;
        var->constant = constant;
        var->value = initialValue(recordType);
        if (values)
            for (size_t i = 0; i < values->size() && i < var->value.record->values.size(); ++i)
                var->value.record->values[i] = (*values)[i];
        return var;
    };
    globalScope_.vars[kNewRecord] = record(call.newValues, !call.newWritable);
    globalScope_.vars[kOldRecord] = record(call.oldValues, true);
    // A trigger's body runs as the trigger's owner.
    auto rights = ownerRightsOf(unit_);
    try {
        runBlock(*unit_.block, &globalScope_);
    } catch (const ReturnSignal&) {
    } catch (const ExitSignal&) {
        throw CompileError{unit_.block->line, unit_.block->column,
                           "PLS-00376: illegal EXIT/CONTINUE statement; it must appear inside a loop"};
    }
    if (call.newValues && call.newWritable) {
        const auto& values = globalScope_.vars[kNewRecord]->value.record->values;
        for (size_t i = 0; i < values.size() && i < call.newValues->size(); ++i)
            (*call.newValues)[i] = values[i];
    }
}

} // namespace vesk::emu::plsql
