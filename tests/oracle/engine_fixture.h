#pragma once

// A temporary embedded instance ENGDB (copied from one made once per test
// program) with table ITEMS (ID, NAME, NOTE) of 30 rows, and a session on it
// as SYSTEM.

#include "emulator/instance.h"
#include "oracle/oracle_query.h"
#include "oracle/oracle_session.h"
#include "support/temp_program_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <QTemporaryDir>

namespace vesk::test {

using oracle::otInteger;
using oracle::otString;
using oracle::TOracleQuery;
using oracle::TOracleSession;

inline constexpr const char* systemPassword = "System_Test1";

// Creating an instance hashes passwords and builds the catalog; copy one made once.
inline std::filesystem::path templateInstance()
{
    static QTemporaryDir dir;
    static std::once_flag once;
    std::call_once(once, [] {
        const QByteArray saved = qgetenv("VESK_INSTANCES");
        qputenv("VESK_INSTANCES", dir.path().toUtf8());
        vesk::emu::Instance::create("TEMPLATE", "Sys_Test1", systemPassword);
        qputenv("VESK_INSTANCES", saved);
    });
    return std::filesystem::path(dir.path().toStdString()) / "TEMPLATE.db";
}

class EngineClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto target = vesk::emu::Instance::fileOf("ENGDB");
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(templateInstance(), target,
                                   std::filesystem::copy_options::overwrite_existing);
        session.LogOn("system", systemPassword, "engdb");
        run("create table ITEMS (ID NUMBER, NAME VARCHAR2(20), NOTE CHAR(10))");
        TOracleQuery q;
        q.setSession(&session);
        q.SQL() << "insert into ITEMS (ID, NAME, NOTE) values (:id, :name, 'x')";
        q.DeclareVariable("id", otInteger);
        q.DeclareVariable("name", otString);
        for (int i = 1; i <= 30; ++i) {
            q.SetVariable("id", i);
            q.SetVariable("name", QStringLiteral("item %1").arg(i));
            q.Execute();
        }
        session.Commit();
    }

    void run(const QString& sql, TOracleSession* on = nullptr)
    {
        TOracleQuery q;
        q.setSession(on ? on : &session);
        q.SQL() << sql;
        q.Execute();
    }

    qint64 count(TOracleSession& s, const QString& where)
    {
        TOracleQuery q;
        q.setSession(&s);
        q.SQL() << "select count(*) N from ITEMS where " + where;
        q.Execute();
        return q.FieldAsInteger("N");
    }

    vesk::test::TempProgramDir dir;
    TOracleSession session;
};

} // namespace vesk::test
