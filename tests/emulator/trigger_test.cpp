/*
 * Exercises the emulator's table triggers through a Session opened in SetUp against a schema
 * holding ITEMS, the ITEMS_SEQ sequence and a LOG_T message table. Each test installs triggers
 * with create, drives DML with run, and reads results back through scalar and column, which
 * flatten the first selected column into strings. error turns a thrown OraError into its message
 * so whole error stacks can be compared verbatim. Trigger bodies append to LOG_T, so the row order
 * there shows the order in which triggers fired.
 */
#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "emulator/packages/dbms_output.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using emu::BindDirection;
using emu::BindSet;
using emu::OraError;
using emu::SqlValue;

// Mixes gtest with EngineTest, whose logon() supplies the session that every helper below
// dereferences, so SetUp must run before any helper.
class Triggers : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override
    {
        session = logon();
        run("CREATE TABLE ITEMS (ID NUMBER(10) NOT NULL PRIMARY KEY, NAME VARCHAR2(20), PRICE NUMBER(8,2), "
            "FLAG VARCHAR2(5))");
        // The sequence is created anew in every test, so the first NEXTVAL a test sees is 1, which
        // the expected ID strings rely on.
        run("CREATE SEQUENCE ITEMS_SEQ");
        run("CREATE TABLE LOG_T (MSG VARCHAR2(60))");
    }

    void run(const std::string& sql, BindSet* binds = nullptr) { session->execute(sql, binds); }
    // Returns true when the statement compiled with errors, so EXPECT_FALSE(create(...)) asserts a
    // clean compile; several tests ignore the result.
    bool create(const std::string& sql) { return session->execute(sql)->compiledWithErrors(); }
    // Returns an empty string when the statement succeeds, so EXPECT_NE(error(...), "") only
    // checks that it failed; exceptions other than OraError are not caught.
    std::string error(const std::string& sql)
    {
        try {
            session->execute(sql);
        } catch (const OraError& e) {
            return e.message();
        }
        return "";
    }
    std::string scalar(const std::string& sql)
    {
        auto cursor = session->execute(sql);
        if (!cursor->next())
            return "<none>";
        const auto& v = cursor->value(0);
        // Integer values go through std::to_string; any other non-null kind is taken from its
        // text.
        return v.kind == SqlValue::Kind::Integer ? std::to_string(v.integer) : v.isNull() ? "<null>" : v.text;
    }
    std::string column(const std::string& sql)
    {
        auto cursor = session->execute(sql);
        std::string out;
        while (cursor->next()) {
            const auto& v = cursor->value(0);
            // Joins values with commas and writes NULL as "-", e.g. 1, NULL, 3 give "1,-,3".
            out += (out.empty() ? "" : ",") + (v.kind == SqlValue::Kind::Integer ? std::to_string(v.integer)
                                               : v.isNull()                      ? "-"
                                                                                 : v.text);
        }
        return out;
    }
    // Installs ITEMS_BI, which takes a sequence value only when the insert left ID null, so
    // explicit IDs pass through without consuming one.
    void idTrigger()
    {
        EXPECT_FALSE(
            create("CREATE OR REPLACE TRIGGER ITEMS_BI\nBEFORE INSERT ON ITEMS\nFOR EACH ROW\n"
                   "BEGIN\n  IF :NEW.ID IS NULL THEN\n    SELECT ITEMS_SEQ.NEXTVAL INTO :NEW.ID FROM DUAL;\n"
                   "  END IF;\nEND;"));
    }

    std::unique_ptr<emu::Session> session;
};

TEST_F(Triggers, BeforeRowTriggerFillsTheKeyFromSqlAndFromPlsql)
{
    idTrigger();
    run("INSERT INTO ITEMS (NAME) VALUES ('first')");
    // The same row trigger fires for DML issued inside a PL/SQL block, giving this row ID 2.
    run("BEGIN INSERT INTO ITEMS (NAME, PRICE) VALUES ('second', 2.5); END;");
    run("INSERT INTO ITEMS (ID, NAME) VALUES (100, 'given')");
    // The SELECT reads rows 1 and 2 and the trigger fires once per inserted row, giving IDs 3 and
    // 4; the explicit 100 consumed no sequence value.
    run("INSERT INTO ITEMS (NAME) SELECT 'copy ' || NAME FROM ITEMS WHERE ID < 100");
    EXPECT_EQ(column("SELECT ID || ':' || NAME FROM ITEMS ORDER BY ID"),
              "1:first,2:second,3:copy first,4:copy second,100:given");
}

TEST_F(Triggers, InsertedRowKeepsItsRowidWhenItsTriggersInsertElsewhere)
{
    idTrigger();
    EXPECT_FALSE(create("CREATE TRIGGER ITEMS_AI AFTER INSERT ON ITEMS FOR EACH ROW\n"
                        "BEGIN\n  INSERT INTO LOG_T VALUES ('added ' || :NEW.ID);\nEND;"));
    // insertedRowid must name the ITEMS row, not the LOG_T row that ITEMS_AI inserts during the
    // same statement.
    auto cursor = session->execute("INSERT INTO ITEMS (NAME) VALUES ('first')");
    ASSERT_TRUE(cursor->insertedRowid());
    EXPECT_EQ(scalar("SELECT NAME FROM ITEMS WHERE ROWID = '" + *cursor->insertedRowid() + "'"), "first");
    // The after-row trigger sees the ID assigned by the before-row trigger, so the log reads
    // "added 1".
    EXPECT_EQ(scalar("SELECT MSG FROM LOG_T"), "added 1");
}

TEST_F(Triggers, RowAndStatementTriggersFireInOrderAndUpdateOfOnlyForItsColumns)
{
    // Rows are inserted before any trigger exists, so LOG_T starts empty.
    run("INSERT INTO ITEMS (ID, NAME, PRICE) VALUES (1, 'a', 1)");
    run("INSERT INTO ITEMS (ID, NAME, PRICE) VALUES (2, 'b', 2)");
    create("CREATE TRIGGER ITEMS_BS BEFORE UPDATE ON ITEMS BEGIN INSERT INTO LOG_T VALUES ('before stmt'); "
           "END;");
    create(
        "CREATE TRIGGER ITEMS_AS AFTER UPDATE ON ITEMS BEGIN INSERT INTO LOG_T VALUES ('after stmt'); END;");
    // ITEMS_PRICE fires only when PRICE is in the SET list; UPDATING('NAME') inside it tests
    // whether NAME is being set too.
    create("CREATE TRIGGER ITEMS_PRICE AFTER UPDATE OF PRICE ON ITEMS FOR EACH ROW\n"
           "DECLARE\n  also VARCHAR2(10);\nBEGIN\n  IF UPDATING('NAME') THEN\n    also := ' name too';\n  "
           "END IF;\n"
           "  INSERT INTO LOG_T VALUES ('price ' || :OLD.PRICE || '>' || :NEW.PRICE || also);\nEND;");
    // Only NAME is set, so the UPDATE OF PRICE trigger stays quiet and just the two statement
    // triggers log.
    run("UPDATE ITEMS SET NAME = UPPER(NAME)");
    EXPECT_EQ(column("SELECT MSG FROM LOG_T"), "before stmt,after stmt");
    run("DELETE FROM LOG_T");
    // Each matching row logs its old and new price in row order, e.g. 1>10 and 2>20, bracketed by
    // the statement-level entries.
    run("UPDATE ITEMS SET PRICE = PRICE * 10, NAME = 'x' WHERE ID > 0");
    EXPECT_EQ(column("SELECT MSG FROM LOG_T"),
              "before stmt,price 1>10 name too,price 2>20 name too,after stmt");
    run("DELETE FROM LOG_T");
    // No row matches, yet each statement trigger still fires once while the row trigger never
    // runs.
    run("UPDATE ITEMS SET PRICE = 0 WHERE ID < 0");
    EXPECT_EQ(column("SELECT MSG FROM LOG_T"), "before stmt,after stmt");
}

TEST_F(Triggers, WhenClauseAndPredicatesChooseTheRows)
{
    // REFERENCING renames NEW to N; the WHEN condition uses N without a colon while the body uses
    // :N, and the body runs only for rows whose new price exceeds 10.
    create("CREATE TRIGGER ITEMS_BIG BEFORE INSERT OR UPDATE ON ITEMS\n"
           "REFERENCING NEW AS N\nFOR EACH ROW WHEN (N.PRICE > 10)\n"
           "BEGIN\n  :N.FLAG := CASE WHEN INSERTING THEN 'INS' WHEN UPDATING THEN 'UPD' END;\nEND;");
    run("INSERT INTO ITEMS (ID, PRICE) VALUES (1, 5)");
    run("INSERT INTO ITEMS (ID, PRICE) VALUES (2, 50)");
    run("INSERT INTO ITEMS (ID, PRICE) VALUES (3, 8)");
    // FLAG is null for rows 1 and 3, and concatenating it yields "1:" rather than the helper's
    // "-".
    EXPECT_EQ(column("SELECT ID || ':' || FLAG FROM ITEMS ORDER BY ID"), "1:,2:INS,3:");
    // Rows 2 and 3 become 55 and 13, both over 10, so both get 'UPD'; row 1 is not updated and
    // keeps its null flag.
    run("UPDATE ITEMS SET PRICE = PRICE + 5 WHERE ID > 1");
    EXPECT_EQ(column("SELECT ID || ':' || FLAG FROM ITEMS ORDER BY ID"), "1:,2:UPD,3:UPD");
}

TEST_F(Triggers, TriggerErrorUndoesTheWholeStatementWithOraclesStack)
{
    create("CREATE TRIGGER ITEMS_CHECK BEFORE INSERT ON ITEMS FOR EACH ROW\nBEGIN\n"
           "  IF :NEW.NAME = 'bad' THEN\n    RAISE_APPLICATION_ERROR(-20001, 'bad name');\n  END IF;\nEND;");
    run("CREATE TABLE SRC (NAME VARCHAR2(20), N NUMBER)");
    run("INSERT INTO SRC VALUES ('good', 1)");
    run("INSERT INTO SRC VALUES ('bad', 2)");
    // The second source row raises inside the trigger; the message stacks the application error,
    // the trigger's line and ORA-04088, and the good first row is undone as well, leaving the
    // count at 0.
    EXPECT_EQ(error("INSERT INTO ITEMS (ID, NAME) SELECT N, NAME FROM SRC"),
              "ORA-20001: bad name\nORA-06512: at \"TRAL.ITEMS_CHECK\", line 3\n"
              "ORA-04088: error during execution of trigger 'TRAL.ITEMS_CHECK'");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ITEMS"), "0");
    EXPECT_EQ(error("BEGIN\n  INSERT INTO ITEMS (ID, NAME) VALUES (9, 'bad');\nEND;"),
              "ORA-20001: bad name\nORA-06512: at \"TRAL.ITEMS_CHECK\", line 3\n"
              "ORA-04088: error during execution of trigger 'TRAL.ITEMS_CHECK'\nORA-06512: at line 2");
    // The rest of the transaction stays.
    run("INSERT INTO ITEMS (ID, NAME) VALUES (1, 'ok')");
    // Only the failing statement is undone: row 1 inserted just before survives and the
    // transaction stays open.
    EXPECT_NE(error("INSERT INTO ITEMS (ID, NAME) VALUES (2, 'bad')"), "");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ITEMS"), "1");
    EXPECT_TRUE(session->inTransaction());

    // A statement trigger that commits must fail with ORA-04092 followed by further stacked
    // errors, of which only the prefix is compared.
    create("CREATE TRIGGER LOG_COMMIT AFTER INSERT ON LOG_T BEGIN COMMIT; END;");
    EXPECT_EQ(error("INSERT INTO LOG_T VALUES ('x')").substr(0, 42),
              "ORA-04092: cannot COMMIT in a trigger\nORA-");
}

TEST_F(Triggers, DisabledTriggersDoNotFire)
{
    create("CREATE TRIGGER AUDIT_ITEMS AFTER INSERT OR DELETE ON ITEMS FOR EACH ROW\n"
           "BEGIN\n  IF DELETING THEN\n    INSERT INTO LOG_T VALUES ('del ' || :OLD.ID);\n  ELSE\n"
           "    INSERT INTO LOG_T VALUES ('ins ' || :NEW.ID);\n  END IF;\nEND;");
    // Logged as 'ins 1' while the trigger is enabled.
    run("INSERT INTO ITEMS (ID) VALUES (1)");
    run("ALTER TRIGGER AUDIT_ITEMS DISABLE");
    EXPECT_EQ(scalar("SELECT STATUS FROM USER_TRIGGERS WHERE TRIGGER_NAME = 'AUDIT_ITEMS'"), "DISABLED");
    // Row 2 is inserted with no log entry because the trigger is disabled.
    run("INSERT INTO ITEMS (ID) VALUES (2)");
    // A schema-qualified trigger name is accepted as well, and the delete below then logs 'del 2'.
    run("ALTER TRIGGER TRAL.AUDIT_ITEMS ENABLE");
    run("DELETE FROM ITEMS WHERE ID = 2");
    run("ALTER TABLE ITEMS DISABLE ALL TRIGGERS");
    // Disabling at table level switches off the trigger again, so row 3 is not logged; the
    // dictionary then shows one AUDIT_ trigger, in DISABLED state.
    run("INSERT INTO ITEMS (ID) VALUES (3)");
    EXPECT_EQ(
        scalar(
            "SELECT STATUS || COUNT(*) FROM ALL_TRIGGERS WHERE TRIGGER_NAME LIKE 'AUDIT_%' GROUP BY STATUS"),
        "DISABLED1");
    run("ALTER TABLE ITEMS ENABLE ALL TRIGGERS");
    run("INSERT INTO ITEMS (ID) VALUES (4)");
    EXPECT_EQ(column("SELECT MSG FROM LOG_T"), "ins 1,del 2,ins 4");
    EXPECT_EQ(error("ALTER TRIGGER NO_SUCH DISABLE"), "ORA-04080: trigger 'NO_SUCH' does not exist");
}

TEST_F(Triggers, DictionaryDescribesTriggersAsOracleDoes)
{
    idTrigger();
    // Lower-case, schema-qualified source ending with a "/" line; the dictionary below keeps its
    // text in its own case and drops the slash.
    create("create or replace trigger tral.items_upd\nafter insert or update of price, name on items\n"
           "for each row\nwhen (new.price > 0)\ndeclare\n  n number;\nbegin\n  n := :new.price;\nend;\n/");
    create("CREATE TRIGGER ITEMS_DEL BEFORE DELETE ON TRAL.ITEMS BEGIN NULL; END;");
    auto c = session->execute(
        "SELECT TRIGGER_NAME, TRIGGER_TYPE, TRIGGERING_EVENT, TABLE_OWNER, BASE_OBJECT_TYPE, TABLE_NAME, "
        "REFERENCING_NAMES, WHEN_CLAUSE, STATUS, DESCRIPTION, ACTION_TYPE, TRIGGER_BODY FROM ALL_TRIGGERS "
        "WHERE TABLE_OWNER = 'TRAL' AND TABLE_NAME = 'ITEMS' ORDER BY TRIGGER_NAME");
    std::vector<std::vector<std::string>> rows;
    while (c->next()) {
        std::vector<std::string> row;
        // Reads all 12 selected columns as text, writing NULL as "<null>".
        for (size_t i = 0; i < 12; ++i)
            row.push_back(c->value(i).isNull() ? "<null>" : c->value(i).text);
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 3u);
    // Rows come in TRIGGER_NAME order: ITEMS_BI, ITEMS_DEL, ITEMS_UPD. Default referencing names
    // are reported though ITEMS_BI declares none; DESCRIPTION is the header through FOR EACH ROW,
    // and TRIGGER_BODY starts at BEGIN.
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"ITEMS_BI", "BEFORE EACH ROW", "INSERT", "TRAL", "TABLE", "ITEMS",
                                        "REFERENCING NEW AS NEW OLD AS OLD", "<null>", "ENABLED",
                                        "ITEMS_BI\nBEFORE INSERT ON ITEMS\nFOR EACH ROW", "PL/SQL",
                                        "BEGIN\n  IF :NEW.ID IS NULL THEN\n    SELECT ITEMS_SEQ.NEXTVAL "
                                        "INTO :NEW.ID FROM DUAL;\n  END IF;\nEND;"}));
    EXPECT_EQ(rows[1][1], "BEFORE STATEMENT");
    EXPECT_EQ(rows[1][2], "DELETE");
    EXPECT_EQ(rows[2][1], "AFTER EACH ROW");
    EXPECT_EQ(rows[2][2], "INSERT OR UPDATE");
    EXPECT_EQ(rows[2][7], "new.price > 0");
    EXPECT_EQ(rows[2][9], "tral.items_upd\nafter insert or update of price, name on items\nfor each row");
    EXPECT_EQ(rows[2][11], "declare\n  n number;\nbegin\n  n := :new.price;\nend;");
    // Both columns of the UPDATE OF list are listed; PRICE additionally shows NEW IN usage because
    // the body reads :new.price.
    EXPECT_EQ(column("SELECT COLUMN_NAME || ' ' || COLUMN_LIST || ' ' || COLUMN_USAGE FROM USER_TRIGGER_COLS "
                     "WHERE TRIGGER_NAME = 'ITEMS_UPD'"),
              "NAME YES ,PRICE YES NEW IN");
    EXPECT_EQ(column("SELECT OBJECT_TYPE || ' ' || STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'ITEMS_UPD'"),
              "TRIGGER VALID");
    // Dropping one trigger leaves two; dropping the table removes the rest from both USER_TRIGGERS
    // and USER_OBJECTS.
    run("DROP TRIGGER ITEMS_DEL");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM USER_TRIGGERS"), "2");
    run("DROP TABLE ITEMS");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM USER_TRIGGERS"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM USER_OBJECTS WHERE OBJECT_TYPE = 'TRIGGER'"), "0");
}

TEST_F(Triggers, InvalidTriggerIsStoredWithErrorsAndFailsRevalidation)
{
    // The body calls an undeclared procedure and writes a column that does not exist, so the
    // trigger is stored but reported as compiled with errors.
    EXPECT_TRUE(create("CREATE OR REPLACE TRIGGER ITEMS_LOG BEFORE INSERT ON ITEMS FOR EACH ROW\n"
                       "BEGIN\n  WRITE_LOG(:NEW.NAME);\n  :NEW.NOPE := 1;\nEND;"));
    EXPECT_EQ(scalar("SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'ITEMS_LOG'"), "INVALID");
    EXPECT_EQ(column("SELECT TYPE || ' ' || LINE || ',' || POSITION || ' ' || TEXT FROM USER_ERRORS "
                     "WHERE NAME = 'ITEMS_LOG' ORDER BY SEQUENCE"),
              "TRIGGER 2,3 PLS-00201: identifier 'WRITE_LOG' must be declared,"
              "TRIGGER 2,3 PL/SQL: Statement ignored,"
              "TRIGGER 3,3 PLS-00049: bad bind variable 'NEW.NOPE'");
    // An invalid trigger makes every insert on its table fail.
    EXPECT_EQ(error("INSERT INTO ITEMS (ID, NAME) VALUES (1, 'x')"),
              "ORA-04098: trigger 'TRAL.ITEMS_LOG' is invalid and failed re-validation");
    // The replacement still calls the missing WRITE_LOG, so the status stays INVALID.
    create("CREATE OR REPLACE TRIGGER ITEMS_LOG AFTER INSERT ON ITEMS FOR EACH ROW\n"
           "BEGIN\n  WRITE_LOG(:NEW.NAME);\nEND;");
    EXPECT_EQ(scalar("SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'ITEMS_LOG'"), "INVALID");
    create("CREATE PROCEDURE WRITE_LOG(p VARCHAR2) IS BEGIN INSERT INTO LOG_T VALUES (p); END;");
    // Once WRITE_LOG exists, recompiling validates the trigger and the insert below routes NAME
    // into LOG_T.
    EXPECT_FALSE(session->execute("ALTER TRIGGER ITEMS_LOG COMPILE ")->compiledWithErrors());
    EXPECT_EQ(scalar("SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'ITEMS_LOG'"), "VALID");
    run("INSERT INTO ITEMS (ID, NAME) VALUES (1, 'x')");
    EXPECT_EQ(scalar("SELECT MSG FROM LOG_T"), "x");
    // A statement-level trigger using :NEW is refused at creation rather than stored invalid; a
    // trigger on a missing table fails with ORA-00942.
    EXPECT_EQ(
        error("CREATE TRIGGER T_STMT AFTER INSERT ON ITEMS BEGIN INSERT INTO LOG_T VALUES (:NEW.NAME); END;"),
        "ORA-04082: NEW or OLD references not allowed in table level triggers");
    EXPECT_EQ(error("CREATE TRIGGER T_MISSING BEFORE INSERT ON NO_TABLE BEGIN NULL; END;"),
              "ORA-00942: table or view does not exist");
}

TEST_F(Triggers, DmlReturningInto)
{
    idTrigger();
    BindSet binds;
    // The out bind starts null; RETURNING INTO fills it with the ID that ITEMS_BI assigned, which
    // is 1.
    binds.set(":id", SqlValue::null(), BindDirection::Out);
    run("BEGIN INSERT INTO ITEMS (NAME, PRICE) VALUES ('a', 10) RETURNING ID INTO :id; END;", &binds);
    EXPECT_EQ(binds.find("ID")->value.integer, 1);
    run("INSERT INTO ITEMS (NAME, PRICE) VALUES ('b', 20)");
    // Output is enabled before the block runs so its PUT_LINE lines are kept for getLine.
    session->dbmsOutput().enable(std::nullopt);
    run("DECLARE p NUMBER; n VARCHAR2(20);\nBEGIN\n"
        "  UPDATE ITEMS SET PRICE = PRICE + 1 WHERE ID = 2 RETURNING PRICE, NAME INTO p, n;\n"
        "  DBMS_OUTPUT.PUT_LINE(n || '=' || p || ' ' || SQL%ROWCOUNT);\n"
        "  DELETE FROM ITEMS WHERE ID = 1 RETURNING NAME INTO n;\n  DBMS_OUTPUT.PUT_LINE(n);\nEND;");
    // Row 2 ('b', price 20) becomes 21 and SQL%ROWCOUNT is 1; the delete then returns row 1's name
    // 'a'.
    EXPECT_EQ(session->dbmsOutput().getLine(), std::optional<std::string>("b=21 1"));
    EXPECT_EQ(session->dbmsOutput().getLine(), std::optional<std::string>("a"));
    run("INSERT INTO ITEMS (NAME, PRICE) VALUES ('c', 30)");
    // With rows 2 and 3 present, an unfiltered UPDATE returns two rows into a single variable and
    // raises ORA-01422; prices stay 21 and 30, so the failed statement changed nothing.
    std::string message =
        error("DECLARE p NUMBER; BEGIN UPDATE ITEMS SET PRICE = 0 RETURNING PRICE INTO p; END;");
    EXPECT_EQ(message.substr(0, 9), "ORA-01422") << message;
    EXPECT_EQ(column("SELECT PRICE FROM ITEMS ORDER BY ID"), "21,30");
}

} // namespace
} // namespace vesk::test
