#include "platform/inifile.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <QFile>

using vesk::platform::IniFile;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(IniFile, MissingFileReadsEmptyAndIsNotCreatedByReads)
{
    vesk::test::TempProgramDir dir;
    IniFile ini(dir.filePath("none.ini"));
    EXPECT_EQ(ini.readString("A", "b", "dflt"), "dflt");
    EXPECT_TRUE(ini.sections().isEmpty());
    EXPECT_FALSE(ini.sectionExists("A"));
    EXPECT_TRUE(ini.deleteKey("A", "b"));
    EXPECT_TRUE(ini.eraseSection("A"));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.ini")));
}

TEST(IniFile, RawValuesRoundTripThroughTheFile)
{
    vesk::test::TempProgramDir dir;
    const QString path = dir.filePath("raw.ini");
    const QString values[] = {
        "a,b,c",         "x;y",          "key=value=more", "\"quoted\"", R"(c:\prenos\x.sql)",
        "\\\\server\\s", "PL/SQL; -- x", "šč ž Ä",         "",
    };
    IniFile writer(path);
    for (int i = 0; i < int(std::size(values)); ++i)
        ASSERT_TRUE(writer.writeString("PL/SQL", QString("k%1").arg(i), values[i]))
            << writer.lastError().toStdString();
    IniFile reader(path);
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(reader.readString("pl/sql", QString("K%1").arg(i), "missing"), values[i]) << i;
    EXPECT_TRUE(fileBytes(path).startsWith("[PL/SQL]\nk0=a,b,c\n"));
}

TEST(IniFile, SectionAndKeyNamesIgnoreCase)
{
    vesk::test::TempProgramDir dir;
    const QString path = dir.writeFile("c.ini", "[Colors]\r\nBackGround=12\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger("COLORS", "background", 0), 12);
    ASSERT_TRUE(ini.writeInteger("colors", "BACKGROUND", 13));
    EXPECT_EQ(fileBytes(path), "[Colors]\nBackGround=13\n");
    EXPECT_EQ(ini.keys("colors"), QStringList{"BackGround"});
    EXPECT_TRUE(ini.valueExists("cOlOrS", "bAcKgRoUnD"));
}

TEST(IniFile, EveryWriteIsOnDiskAtOnce)
{
    vesk::test::TempProgramDir dir;
    const QString path = dir.filePath("sub/now.ini");
    IniFile first(path);
    IniFile second(path);
    EXPECT_EQ(second.readString("S", "k"), "");
    ASSERT_TRUE(first.writeString("S", "k", "1"));
    EXPECT_EQ(second.readString("S", "k"), "1");
    // The second writer must not lose what the first wrote meanwhile.
    ASSERT_TRUE(second.writeString("S", "other", "2"));
    ASSERT_TRUE(first.writeString("T", "k", "3"));
    IniFile third(path);
    EXPECT_EQ(third.sectionValues("s"), (QStringList{"k=1", "other=2"}));
    EXPECT_EQ(third.readString("t", "K"), "3");
}

TEST(IniFile, UnknownLinesCommentsAndOrderAreKept)
{
    vesk::test::TempProgramDir dir;
    const QString path = dir.writeFile("keep.ini", "junk before sections\n"
                                                   "; a comment\n"
                                                   "[First]\n"
                                                   "a=1\n"
                                                   "line without equals\n"
                                                   "\n"
                                                   "[Second]\n"
                                                   "b=2\n");
    IniFile ini(path);
    EXPECT_EQ(ini.keys("First"), QStringList{"a"});
    ASSERT_TRUE(ini.writeString("first", "new", "x"));
    ASSERT_TRUE(ini.writeString("Second", "b", "3"));
    ASSERT_TRUE(ini.writeString("Third", "c", "4"));
    EXPECT_EQ(fileBytes(path), "junk before sections\n"
                               "; a comment\n"
                               "[First]\n"
                               "a=1\n"
                               "line without equals\n"
                               "new=x\n"
                               "\n"
                               "[Second]\n"
                               "b=3\n"
                               "\n"
                               "[Third]\n"
                               "c=4\n");
    ASSERT_TRUE(ini.deleteKey("FIRST", "A"));
    ASSERT_TRUE(ini.eraseSection("second"));
    EXPECT_EQ(fileBytes(path), "junk before sections\n"
                               "; a comment\n"
                               "[First]\n"
                               "line without equals\n"
                               "new=x\n"
                               "\n"
                               "[Third]\n"
                               "c=4\n");
    EXPECT_EQ(ini.sections(), (QStringList{"First", "Third"}));
}

TEST(IniFile, NumbersAndBooleansFollowWindows)
{
    vesk::test::TempProgramDir dir;
    const QString path = dir.writeFile("n.ini", "[N]\nabc=abc\nneg=-7\nspaced= 42 \nhalf=1.5\n"
                                                "big=99999999999\nzero=0\ntwo=2\nempty=\n");
    IniFile ini(path);
    struct Case
    {
        const char* key;
        int integer;
        bool boolean;
    } const cases[] = {
        {"abc", 5, true},   {"neg", -7, true}, {"spaced", 42, true}, {"half", 5, true},    {"big", 5, true},
        {"zero", 0, false}, {"two", 2, true},  {"empty", 5, true},   {"missing", 5, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.readInteger("N", c.key, 5), c.integer) << c.key;
        EXPECT_EQ(ini.readBool("N", c.key, true), c.boolean) << c.key;
    }
    ASSERT_TRUE(ini.writeBool("N", "flag", true));
    EXPECT_EQ(ini.readString("N", "flag"), "1");
    EXPECT_FALSE(ini.readBool("N", "zero", true));
}

TEST(IniFile, Windows1250FileIsReadAndRewrittenAsUtf8)
{
    vesk::test::TempProgramDir dir;
    const QString path = dir.writeFile("cp.ini", "[Besedila]\r\nnaslov=\x8A"
                                                 "kofja Lo\x9Aka\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("besedila", "naslov"), QString::fromUtf8("Škofja Loška"));
    ASSERT_TRUE(ini.writeString("Besedila", "drugo", "č"));
    EXPECT_EQ(fileBytes(path), QString::fromUtf8("[Besedila]\nnaslov=Škofja Loška\ndrugo=č\n").toUtf8());
}

TEST(IniFile, RefusesWritesThatWouldCorruptTheFile)
{
    vesk::test::TempProgramDir dir;
    IniFile ini(dir.filePath("bad.ini"));
    EXPECT_FALSE(ini.writeString("S", "k", "one\n[Other]\nx=1"));
    EXPECT_FALSE(ini.lastError().isEmpty());
    EXPECT_FALSE(ini.writeString("S", "a=b", "1"));
    EXPECT_FALSE(ini.writeString("S]", "a", "1"));
    EXPECT_FALSE(QFile::exists(dir.filePath("bad.ini")));
}

TEST(IniFile, UnwritableLocationIsReportedNotThrown)
{
    vesk::test::TempProgramDir dir;
    dir.writeFile("blocker", "a file, not a directory");
    IniFile ini(dir.filePath("blocker/x.ini"));
    EXPECT_FALSE(ini.writeString("S", "k", "v"));
    EXPECT_TRUE(ini.lastError().contains("blocker")) << ini.lastError().toStdString();
}
