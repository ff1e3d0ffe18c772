#include "emulator/catalog/view_compiler.h"

#include "emulator/catalog/code_dependencies.h"
#include "emulator/catalog/recording_catalog.h"
#include "emulator/ora_error.h"
#include "emulator/session.h"
#include "emulator/sql/parser.h"
#include "emulator/sql/translator.h"
#include "emulator/sqlite_util.h"

namespace vesk::emu::catalog {

namespace {

void writeColumns(sqlite3* db, int64_t viewId, const std::vector<std::string>& names,
                  const std::vector<ResultColumn>& columns)
{
    SqliteStatement del(db, R"(DELETE FROM "SYS.COL$" WHERE "OBJ#" = ?1)");
    del.bind(1, viewId);
    del.run();
    SqliteStatement insert(db, R"(INSERT INTO "SYS.COL$" ("OBJ#", "COL#", NAME, DATA_TYPE, DATA_LENGTH,
                                  DATA_PRECISION, DATA_SCALE, NULLABLE) VALUES (?,?,?,?,?,?,?,?))");
    for (size_t i = 0; i < columns.size(); ++i) {
        const DataType& type = columns[i].type;
        insert.reset();
        insert.bind(1, viewId).bind(2, int64_t(i + 1)).bind(3, names[i]).bind(4, type.name());
        insert.bind(5, int64_t(type.dataLength()));
        if (type.precision)
            insert.bind(6, int64_t(*type.precision));
        else
            insert.bindNull(6);
        if (type.scale)
            insert.bind(7, int64_t(*type.scale));
        else
            insert.bindNull(7);
        insert.bind(8, std::string_view(columns[i].nullable ? "Y" : "N"));
        insert.run();
    }
}

void writeError(sqlite3* db, int64_t viewId, const std::string& text)
{
    SqliteStatement del(db, R"(DELETE FROM "SYS.ERROR$" WHERE "OBJ#" = ?1)");
    del.bind(1, viewId);
    del.run();
    if (text.empty())
        return;
    SqliteStatement insert(db,
                           R"(INSERT INTO "SYS.ERROR$" ("OBJ#", "SEQUENCE#", LINE, "POSITION#", TEXTLENGTH,
                                  TEXT, PROPERTY, "ERROR#") VALUES (?1, 1, 0, 0, ?2, ?3, 0, ?4))");
    int code = text.rfind("ORA-", 0) == 0 ? std::atoi(text.c_str() + 4) : 0;
    insert.bind(1, viewId).bind(2, int64_t(text.size())).bind(3, text).bind(4, int64_t(code));
    insert.run();
}

} // namespace

void viewHasErrors(const ObjectEntry& view)
{
    throw oraError(4063, "view \"" + view.owner + "." + view.name + "\" has errors");
}

bool recompileView(Session& session, const ObjectEntry& view)
{
    sqlite3* db = session.connection();
    SqliteStatement read(db, R"(SELECT TEXT FROM "SYS.VIEW$" WHERE "OBJ#" = ?1)");
    read.bind(1, view.objectId);
    if (!read.step())
        return false;
    std::string text = read.optionalText(0).value_or("");
    RecordingCatalog recorder(session);
    TranslatedStatement query;
    std::string failure;
    try {
        SelectPtr parsed = parseQuery(text);
        query = Translator(recorder).translateQuery(*parsed);
    } catch (const OraError& error) {
        failure = error.message().substr(0, error.message().find('\n'));
    }
    auto write = [&]() {
        if (!failure.empty()) {
            writeError(db, view.objectId, failure);
            return;
        }
        // The names it had (a column list given at CREATE) while the count still fits.
        std::vector<std::string> names;
        SqliteStatement old(db, R"(SELECT NAME FROM "SYS.COL$" WHERE "OBJ#" = ?1 ORDER BY "COL#")");
        old.bind(1, view.objectId);
        while (old.step())
            names.push_back(old.text(0));
        if (names.size() != query.columns.size()) {
            names.clear();
            for (const auto& column : query.columns)
                names.push_back(column.name);
        }
        std::string sqliteView = sqliteTableName(view.owner, view.name);
        execSql(db, "DROP VIEW IF EXISTS " + sqliteView);
        std::string columnList;
        for (size_t i = 0; i < names.size(); ++i)
            columnList += (i ? ", " : "") + quoteIdentifier(names[i]);
        execSql(db, "CREATE VIEW " + sqliteView + " (" + columnList + ") AS " + query.sql);
        writeColumns(db, view.objectId, names, query.columns);
        SqliteStatement update(db, R"(UPDATE "SYS.VIEW$" SET SQLITE_TEXT = ?2 WHERE "OBJ#" = ?1)");
        update.bind(1, view.objectId).bind(2, query.sql);
        update.run();
        SqliteStatement status(db, R"(UPDATE "SYS.OBJ$" SET STATUS = 1 WHERE "OBJ#" = ?1)");
        status.bind(1, view.objectId);
        status.run();
        writeError(db, view.objectId, "");
        std::vector<int64_t> referenced;
        for (const auto& entry : recorder.resolved())
            referenced.push_back(entry.objectId);
        replaceDependencies(db, view.objectId, referenced);
        session.catalogChanged();
    };
    if (session.inTransaction()) {
        write();
    } else {
        session.beginWriteTransaction();
        try {
            write();
        } catch (...) {
            session.rollback();
            throw;
        }
        session.commit();
    }
    return failure.empty();
}

} // namespace vesk::emu::catalog
