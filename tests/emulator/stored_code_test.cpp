// Stored code in a real instance: compile status and errors, dependencies and
// invalidation, recompile on use, ALTER ... COMPILE, DROP, package state and
// the views that show it all.
#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "emulator/packages/dbms_output.h"
#include "engine_fixture.h"
#include "support/wait_until.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace vesk::test {
namespace {

using emu::OraError;
using emu::SqlValue;

class StoredCode : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override { session = logon(); }

    std::string error(const std::string& sql, emu::Session* on = nullptr)
    {
        try {
            auto cursor = (on ? on : session.get())->execute(sql);
            while (cursor->next()) {
            }
        } catch (const OraError& e) {
            return e.message();
        }
        return "";
    }
    // Creates stored code; true when it compiled with errors.
    bool create(const std::string& sql) { return session->execute(sql)->compiledWithErrors(); }
    // The rows of a query, each as its values joined by '|' (NULL as "~").
    std::vector<std::string> rows(const std::string& sql, emu::Session* on = nullptr)
    {
        auto cursor = (on ? on : session.get())->execute(sql);
        std::vector<std::string> out;
        while (cursor->next()) {
            std::string row;
            for (size_t i = 0; i < cursor->columns().size(); ++i) {
                const SqlValue& v = cursor->value(i);
                row += (i ? "|" : "") + (v.isNull()                          ? std::string("~")
                                         : v.kind == SqlValue::Kind::Integer ? std::to_string(v.integer)
                                                                             : v.text);
            }
            out.push_back(row);
        }
        return out;
    }
    std::string status(const std::string& name, const std::string& type)
    {
        auto r = rows("SELECT status FROM user_objects WHERE object_name = '" + name +
                      "' AND object_type = '" + type + "'");
        return r.empty() ? "<none>" : r[0];
    }

    std::unique_ptr<emu::Session> session;
};

TEST_F(StoredCode, PackageBodyWithAnErrorIsFixedByCompilingTheBodyAgain)
{
    EXPECT_FALSE(create("CREATE OR REPLACE PACKAGE stock IS\n"
                        "  FUNCTION total RETURN NUMBER;\n"
                        "END stock;"));
    EXPECT_TRUE(create("CREATE OR REPLACE PACKAGE BODY stock IS\n"
                       "  FUNCTION total RETURN NUMBER IS\n"
                       "    n NUMBER;\n"
                       "  BEGIN\n"
                       "    SELECT SUM(qty) INTO n FROM stock_items;\n"
                       "    RETURN n;\n"
                       "  END;\n"
                       "END stock;"));
    EXPECT_EQ(status("STOCK", "PACKAGE"), "VALID");
    EXPECT_EQ(status("STOCK", "PACKAGE BODY"), "INVALID");
    EXPECT_EQ(rows("SELECT type, sequence, line, position, text, attribute, message_number FROM all_errors "
                   "WHERE owner = 'TRAL' AND name = 'STOCK' ORDER BY sequence"),
              (std::vector<std::string>{
                  "PACKAGE BODY|1|5|33|PL/SQL: ORA-00942: table or view does not exist|ERROR|942",
                  "PACKAGE BODY|2|5|5|PL/SQL: SQL Statement ignored|ERROR|0"}));
    EXPECT_EQ(error("BEGIN DBMS_OUTPUT.PUT_LINE(stock.total); END;"),
              "ORA-04063: package body \"TRAL.STOCK\" has errors\n"
              "ORA-06508: PL/SQL: could not find program unit being called: \"TRAL.STOCK\"\n"
              "ORA-06512: at line 1");

    session->execute("CREATE TABLE stock_items (qty NUMBER)");
    session->execute("INSERT INTO stock_items VALUES (4)");
    session->execute("COMMIT");
    auto altered = session->execute("ALTER PACKAGE tral.stock COMPILE BODY");
    EXPECT_FALSE(altered->compiledWithErrors());
    EXPECT_EQ(status("STOCK", "PACKAGE BODY"), "VALID");
    EXPECT_TRUE(rows("SELECT * FROM user_errors WHERE name = 'STOCK'").empty());
    EXPECT_EQ(rows("SELECT stock.total FROM dual"), std::vector<std::string>{"4"});

    // A compile that leaves errors still succeeds, with the warning.
    session->execute("DROP TABLE stock_items");
    EXPECT_EQ(status("STOCK", "PACKAGE BODY"), "INVALID");
    EXPECT_TRUE(session->execute("ALTER PACKAGE stock COMPILE BODY REUSE SETTINGS")->compiledWithErrors());
    EXPECT_FALSE(session->execute("ALTER PACKAGE stock COMPILE SPEC")->compiledWithErrors());
    // COMPILE PACKAGE compiles the spec and then the body.
    EXPECT_TRUE(session->execute("ALTER PACKAGE stock COMPILE PACKAGE")->compiledWithErrors());
    EXPECT_EQ(status("STOCK", "PACKAGE"), "VALID");
    EXPECT_EQ(status("STOCK", "PACKAGE BODY"), "INVALID");
    EXPECT_EQ(error("ALTER PROCEDURE nothing_here COMPILE"), "ORA-04043: object NOTHING_HERE does not exist");
}

TEST_F(StoredCode, ChangeInvalidatesTheChainWhichRecompilesOnUse)
{
    instance->logonLocalSysdba()->execute("GRANT CREATE VIEW TO tral");
    session->execute("CREATE TABLE orders (id NUMBER, amount NUMBER)");
    session->execute("INSERT INTO orders VALUES (1, 10)");
    session->execute("INSERT INTO orders VALUES (2, 32)");
    session->execute("COMMIT");
    session->execute("CREATE VIEW big_orders AS SELECT id, amount FROM orders WHERE amount > 5");
    EXPECT_FALSE(create("CREATE FUNCTION order_total RETURN NUMBER IS n NUMBER;\n"
                        "BEGIN SELECT SUM(amount) INTO n FROM big_orders; RETURN n; END;"));
    EXPECT_FALSE(create("CREATE PROCEDURE show_total IS\n"
                        "BEGIN DBMS_OUTPUT.PUT_LINE('total ' || order_total); END;"));
    EXPECT_EQ(rows("SELECT name, type, referenced_owner, referenced_name, referenced_type, "
                   "referenced_link_name, dependency_type FROM user_dependencies "
                   "WHERE name IN ('BIG_ORDERS', 'ORDER_TOTAL', 'SHOW_TOTAL') ORDER BY name"),
              (std::vector<std::string>{"BIG_ORDERS|VIEW|TRAL|ORDERS|TABLE|~|HARD",
                                        "ORDER_TOTAL|FUNCTION|TRAL|BIG_ORDERS|VIEW|~|HARD",
                                        "SHOW_TOTAL|PROCEDURE|TRAL|ORDER_TOTAL|FUNCTION|~|HARD"}));

    session->execute("ALTER TABLE orders ADD (note VARCHAR2(10))");
    for (const auto& [name, type] : {std::pair{"BIG_ORDERS", "VIEW"}, std::pair{"ORDER_TOTAL", "FUNCTION"},
                                     std::pair{"SHOW_TOTAL", "PROCEDURE"}})
        EXPECT_EQ(status(name, type), "INVALID") << name;
    session->dbmsOutput().enable(std::nullopt);
    session->execute("BEGIN show_total; END;");
    EXPECT_EQ(session->dbmsOutput().getLine(), std::optional<std::string>("total 42"));
    for (const auto& [name, type] : {std::pair{"BIG_ORDERS", "VIEW"}, std::pair{"ORDER_TOTAL", "FUNCTION"},
                                     std::pair{"SHOW_TOTAL", "PROCEDURE"}})
        EXPECT_EQ(status(name, type), "VALID") << name;

    // Without its table the view cannot compile; neither can what uses it.
    session->execute("DROP TABLE orders");
    EXPECT_EQ(error("SELECT * FROM big_orders"), "ORA-04063: view \"TRAL.BIG_ORDERS\" has errors");
    EXPECT_EQ(error("BEGIN show_total; END;"),
              "ORA-06550: line 1, column 7:\nPLS-00905: object TRAL.SHOW_TOTAL is invalid\n"
              "ORA-06550: line 1, column 7:\nPL/SQL: Statement ignored");
    EXPECT_EQ(error("SELECT order_total FROM dual"),
              "ORA-06575: Package or function ORDER_TOTAL is in an invalid state");
    EXPECT_EQ(rows("SELECT name, line, text FROM user_errors WHERE name IN ('SHOW_TOTAL', 'BIG_ORDERS') "
                   "ORDER BY name, sequence"),
              (std::vector<std::string>{"BIG_ORDERS|0|ORA-00942: table or view does not exist",
                                        "SHOW_TOTAL|2|PLS-00905: object TRAL.ORDER_TOTAL is invalid",
                                        "SHOW_TOTAL|2|PL/SQL: Statement ignored"}));

    // The table back: ALTER VIEW ... COMPILE, and the rest on use.
    session->execute("CREATE TABLE orders (id NUMBER, amount NUMBER)");
    EXPECT_FALSE(session->execute("ALTER VIEW big_orders COMPILE ")->compiledWithErrors());
    EXPECT_EQ(status("BIG_ORDERS", "VIEW"), "VALID");
    EXPECT_EQ(rows("SELECT NVL(order_total, -1) FROM dual"), std::vector<std::string>{"-1"});
}

TEST_F(StoredCode, ArgumentsAndProceduresDescribeTheRoutines)
{
    create("CREATE PACKAGE pricing IS\n"
           "  FUNCTION price(p_item NUMBER, p_currency VARCHAR2 DEFAULT 'EUR') RETURN NUMBER;\n"
           "  PROCEDURE reset;\n"
           "END;");
    create("CREATE PROCEDURE tidy IS BEGIN NULL; END;");
    const std::string select = "SELECT object_name, package_name, subprogram_id, NVL(argument_name, '~'), "
                               "position, sequence, data_level, NVL(data_type, '~'), defaulted, "
                               "NVL(default_value, '~'), in_out FROM all_arguments WHERE owner = 'TRAL' AND ";
    EXPECT_EQ(rows(select + "package_name = 'PRICING' ORDER BY subprogram_id, position"),
              (std::vector<std::string>{"PRICE|PRICING|1|~|0|1|0|NUMBER|N|~|OUT",
                                        "PRICE|PRICING|1|P_ITEM|1|2|0|NUMBER|N|~|IN",
                                        "PRICE|PRICING|1|P_CURRENCY|2|3|0|VARCHAR2|Y|'EUR'|IN",
                                        "RESET|PRICING|2|~|1|0|0|~|N|~|IN"}));
    EXPECT_EQ(rows(select + "object_name = 'TIDY'"), std::vector<std::string>{"TIDY|~|1|~|1|0|0|~|N|~|IN"});
    EXPECT_EQ(rows("SELECT object_name, NVL(procedure_name, '~'), subprogram_id, object_type FROM "
                   "user_procedures WHERE object_name IN ('PRICING', 'TIDY') ORDER BY object_name, "
                   "subprogram_id"),
              (std::vector<std::string>{"PRICING|~|0|PACKAGE", "PRICING|PRICE|1|PACKAGE",
                                        "PRICING|RESET|2|PACKAGE", "TIDY|~|1|PROCEDURE"}));
}

TEST_F(StoredCode, SourceKeepsEveryLineWithItsBreak)
{
    create("CREATE OR REPLACE PROCEDURE hello(p_name VARCHAR2) IS\r\n"
           "BEGIN\r\n"
           "  DBMS_OUTPUT.PUT_LINE('Hello ' || p_name);\r\n"
           "END hello;\r\n/\r\n");
    EXPECT_EQ(rows("SELECT type, line, text FROM all_source WHERE owner = 'TRAL' AND name = 'HELLO' "
                   "ORDER BY line"),
              (std::vector<std::string>{
                  "PROCEDURE|1|PROCEDURE hello(p_name VARCHAR2) IS\n", "PROCEDURE|2|BEGIN\n",
                  "PROCEDURE|3|  DBMS_OUTPUT.PUT_LINE('Hello ' || p_name);\n", "PROCEDURE|4|END hello;\n"}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM user_source WHERE name = 'HELLO'"), std::vector<std::string>{"4"});
}

TEST_F(StoredCode, DropRemovesEachKind)
{
    create("CREATE PROCEDURE p1 IS BEGIN NULL; END;");
    create("CREATE FUNCTION f1 RETURN NUMBER IS BEGIN RETURN 1; END;");
    create("CREATE PACKAGE k1 IS x NUMBER; END;");
    create("CREATE PACKAGE BODY k1 IS BEGIN x := 1; END;");
    create("CREATE PACKAGE k2 IS y NUMBER; END;");
    create("CREATE PACKAGE BODY k2 IS BEGIN y := 2; END;");
    struct Case
    {
        const char* drop;
        std::vector<std::string> left; // TRAL's stored code after it
    };
    const Case cases[] = {
        {"DROP PROCEDURE p1",
         {"F1|FUNCTION", "K1|PACKAGE", "K1|PACKAGE BODY", "K2|PACKAGE", "K2|PACKAGE BODY"}},
        {"DROP FUNCTION tral.f1", {"K1|PACKAGE", "K1|PACKAGE BODY", "K2|PACKAGE", "K2|PACKAGE BODY"}},
        {"DROP PACKAGE BODY k1", {"K1|PACKAGE", "K2|PACKAGE", "K2|PACKAGE BODY"}},
        {"drop package tral.k2", {"K1|PACKAGE"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error(c.drop), "") << c.drop;
        EXPECT_EQ(rows("SELECT object_name, object_type FROM user_objects WHERE object_type IN "
                       "('PROCEDURE', 'FUNCTION', 'PACKAGE', 'PACKAGE BODY') ORDER BY 1, 2"),
                  c.left)
            << c.drop;
    }
    EXPECT_TRUE(rows("SELECT * FROM user_source WHERE name IN ('P1', 'F1', 'K2')").empty());
    EXPECT_EQ(error("DROP PROCEDURE p1"), "ORA-04043: object P1 does not exist");
    EXPECT_EQ(error("DROP PACKAGE BODY k2"), "ORA-04043: object K2 does not exist");
}

TEST_F(StoredCode, RecompiledPackageDiscardsTheStateOfOtherSessions)
{
    create("CREATE PACKAGE counter IS n NUMBER := 0; FUNCTION bump RETURN NUMBER; END;");
    create("CREATE PACKAGE BODY counter IS\n"
           "  FUNCTION bump RETURN NUMBER IS BEGIN n := n + 1; RETURN n; END;\n"
           "END;");
    auto other = logon();
    EXPECT_EQ(rows("SELECT counter.bump() FROM dual", other.get()), std::vector<std::string>{"1"});
    EXPECT_EQ(rows("SELECT counter.bump FROM dual", other.get()), std::vector<std::string>{"2"});

    session->execute("ALTER PACKAGE counter COMPILE");
    EXPECT_EQ(error("BEGIN\n  DBMS_OUTPUT.PUT_LINE(counter.bump);\nEND;", other.get()),
              "ORA-04068: existing state of packages has been discarded\n"
              "ORA-04061: existing state of package \"TRAL.COUNTER\" has been invalidated\n"
              "ORA-04065: not executed, altered or dropped package \"TRAL.COUNTER\"\n"
              "ORA-06508: PL/SQL: could not find program unit being called: \"TRAL.COUNTER\"\n"
              "ORA-06512: at line 2");
    EXPECT_EQ(rows("SELECT counter.bump FROM dual", other.get()), std::vector<std::string>{"1"});

    // A new spec makes the body invalid; the next call compiles it again.
    create("CREATE OR REPLACE PACKAGE counter IS n NUMBER := 10; FUNCTION bump RETURN NUMBER; END;");
    EXPECT_EQ(status("COUNTER", "PACKAGE BODY"), "INVALID");
    EXPECT_EQ(rows("SELECT counter.bump FROM dual"), std::vector<std::string>{"11"});
    EXPECT_EQ(status("COUNTER", "PACKAGE BODY"), "VALID");
    EXPECT_NE(error("SELECT counter.bump FROM dual", other.get()).find("ORA-04068"), std::string::npos);
    EXPECT_EQ(rows("SELECT counter.bump FROM dual", other.get()), std::vector<std::string>{"11"});

    session->execute("ALTER PACKAGE counter COMPILE BODY");
    EXPECT_NE(error("BEGIN DBMS_OUTPUT.PUT_LINE(counter.bump); END;", other.get())
                  .find("ORA-04061: existing state of package body \"TRAL.COUNTER\" has been invalidated"),
              std::string::npos);
    EXPECT_EQ(error("BEGIN DBMS_OUTPUT.PUT_LINE(counter.bump); END;", other.get()), "");
}

TEST_F(StoredCode, CancelEndsALoopInsideNestedCalls)
{
    create("CREATE PROCEDURE spin IS n NUMBER := 0;\n"
           "BEGIN LOOP SELECT n + 1 INTO n FROM dual; END LOOP; END;");
    create("CREATE PROCEDURE outer_spin IS BEGIN spin; END;");
    std::string failure;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        failure = error("BEGIN outer_spin; END;");
        finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return session->status() == emu::SessionStatus::Active || finished; }));
    session->cancel();
    bool endedByOneCancel = waitUntil([&] { return finished.load(); });
    EXPECT_TRUE(endedByOneCancel);
    // Whatever happened, the worker must not outlive the test.
    waitUntil(
        [&] {
            session->cancel();
            return finished.load();
        },
        60000);
    worker.join();
    EXPECT_EQ(failure.find("ORA-01013: user requested cancel of current operation"), 0u) << failure;
    EXPECT_EQ(error("BEGIN NULL; END;"), "");
}

} // namespace
} // namespace vesk::test
