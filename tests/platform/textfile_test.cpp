#include "platform/textfile.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

using namespace vesk::platform;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

unsigned modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

} // namespace

TEST(Text, EncodingIsDetected)
{
    const QString sample = QString::fromUtf8("Šč ž €");
    QByteArray le("\xFF\xFE", 2);
    QByteArray be("\xFE\xFF", 2);
    for (QChar c : sample) {
        const char16_t u = c.unicode();
        le.append(char(u & 0xFF)).append(char(u >> 8));
        be.append(char(u >> 8)).append(char(u & 0xFF));
    }
    struct Case
    {
        QByteArray bytes;
        TextEncoding encoding;
        QString text;
    } const cases[] = {
        {"\xEF\xBB\xBF" + sample.toUtf8(), TextEncoding::Utf8WithBom, sample},
        {sample.toUtf8(), TextEncoding::Utf8, sample},
        {le, TextEncoding::Utf16LE, sample},
        {be, TextEncoding::Utf16BE, sample},
        {"\x8A\xE8 \x9E \x80", TextEncoding::Windows1250, sample},
        {"plain ascii", TextEncoding::Utf8, "plain ascii"},
        {"", TextEncoding::Utf8, ""},
    };
    for (const Case& c : cases) {
        TextEncoding found{};
        EXPECT_EQ(decodeText(c.bytes, &found), c.text) << c.bytes.toHex().toStdString();
        EXPECT_EQ(found, c.encoding) << c.bytes.toHex().toStdString();
    }
}

TEST(Text, InvalidUtf8FallsBackToWindows1250)
{
    EXPECT_EQ(decodeText("\x9A"), QString(QChar(0x0161)));                  // š
    EXPECT_EQ(decodeText("\xE8"), QString(QChar(0x010D)));                  // č
    EXPECT_EQ(decodeText("ok \xC3"), QString::fromUtf8("ok Ă"));            // cut-off UTF-8 sequence
    EXPECT_EQ(decodeText("\x81\x98"), QString::fromUtf16(u"\u0081\u0098")); // undefined bytes survive
    EXPECT_EQ(encodeWindows1250(QString::fromUtf8("Šč€ ∑")), QByteArray("\x8A\xE8\x80 ?"));
}

TEST(Text, LinesSplitAtEveryLineEnd)
{
    struct Case
    {
        const char* text;
        QStringList lines;
    } const cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\nb\r\rc", {"a", "", "b", "", "c"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
}

TEST(Text, WritesUtf8WithLfOrExactBytes)
{
    vesk::test::TempProgramDir dir;
    const QString path = dir.filePath("out.txt");
    ASSERT_TRUE(writeTextFile(path, QString::fromUtf8("č\r\nx\ry\n")));
    EXPECT_EQ(fileBytes(path), QString::fromUtf8("č\nx\ny\n").toUtf8());
    ASSERT_TRUE(writeTextLines(path, {"a", "b"}, nullptr, LineEnding::CrLf));
    EXPECT_EQ(fileBytes(path), "a\r\nb\r\n");
    ASSERT_TRUE(writeFileBytes(path, QByteArray("\x00\xFF\r", 3)));
    EXPECT_EQ(fileBytes(path), QByteArray("\x00\xFF\r", 3));
    auto lines = readTextLines(path);
    ASSERT_TRUE(lines.has_value());
}

TEST(Text, RewriteKeepsPermissionsAndNewFileModeApplies)
{
    vesk::test::TempProgramDir dir;
    const QString path = dir.filePath("private.txt");
    ASSERT_TRUE(writeFileBytes(path, "one", nullptr, 0600));
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_TRUE(writeTextFile(path, "two"));
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_TRUE(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    ASSERT_TRUE(writeTextFile(path, "two"));
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(fileBytes(path), "two");
}

TEST(Text, ErrorsAreReportedWithTheFileName)
{
    vesk::test::TempProgramDir dir;
    QString error;
    EXPECT_FALSE(readTextFile(dir.filePath("missing.txt"), &error).has_value());
    EXPECT_TRUE(error.contains("missing.txt")) << error.toStdString();
    error.clear();
    EXPECT_FALSE(writeTextFile(dir.filePath("no/such/dir/x.txt"), "x", &error));
    EXPECT_TRUE(error.contains("x.txt")) << error.toStdString();
    error.clear();
    EXPECT_FALSE(readTextFile(dir.path(), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}
