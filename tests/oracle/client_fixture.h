#pragma once

#include "oracle/oracle_session.h"
#include "sqlite_test_backend.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <memory>

namespace vesk::test {

// A temporary program directory with one database "TESTDB" holding table T
// (ID, NAME, D, AMOUNT, NOTE) and its detail table T_ITEM, and a session on it.
class ClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QStringList sql{
            "create table T (ID NUMBER, NAME VARCHAR2(30), D DATE, AMOUNT NUMBER, NOTE "
            "VARCHAR2(40))",
            "create table T_ITEM (ID INTEGER, LINE INTEGER, TXT VARCHAR2(20))"};
        QString rows = "insert into T values ";
        for (int i = 1; i <= rowCount; ++i) {
            rows += QStringLiteral("(%1,'name %1','2026-01-%2 10:00:00',%1.5,'note   ')%3")
                        .arg(i)
                        .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                        .arg(i == rowCount ? "" : ",");
        }
        sql << rows << "insert into T_ITEM values (1,1,'a'),(1,2,'b'),(2,1,'c')";
        SqliteTestBackend::createDatabase("TESTDB", sql);
        session = std::make_unique<oracle::TOracleSession>();
        session->setObjectName("osOracle");
        session->LogOn("tral", "tral", "testdb");
    }

    std::unique_ptr<oracle::TOracleSession> secondSession()
    {
        auto s = std::make_unique<oracle::TOracleSession>();
        s->CopyLogonFrom(*session);
        s->LogOn();
        return s;
    }

    int rowCount = 120;
    TempProgramDir dir;
    SqliteTestBackend backend;
    std::unique_ptr<oracle::TOracleSession> session;
};

} // namespace vesk::test
