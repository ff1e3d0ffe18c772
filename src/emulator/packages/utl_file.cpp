// UTL_FILE: text files on the database server, in directories the instance
// allows: a directory object (CREATE DIRECTORY, with READ or WRITE granted)
// or a path listed in the utl_file_dir parameter. File names are plain names
// inside that directory.
#include "emulator/catalog/catalog_schema.h"
#include "emulator/packages/native_package.h"
#include "emulator/session.h"
#include "emulator/sqlite_util.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::emu::plsql {

namespace {

constexpr int kInvalidPath = 29280;
constexpr int kInvalidMode = 29281;
constexpr int kInvalidFileHandle = 29282;
constexpr int kInvalidOperation = 29283;
constexpr int kReadError = 29284;
constexpr int kWriteError = 29285;
constexpr int kInvalidMaxLineSize = 29287;
constexpr int kInvalidFileName = 29288;
constexpr int kAccessDenied = 29289;

struct OpenFile
{
    std::FILE* file = nullptr;
    bool writing = false;
    int64_t maxLineSize = 1024;
    int64_t lineLength = 0; // bytes written since the last line end
};

// The session's open files; closed when the session ends.
struct OpenFiles
{
    OpenFiles() = default;
    OpenFiles(const OpenFiles&) = delete;
    OpenFiles& operator=(const OpenFiles&) = delete;
    ~OpenFiles() { closeAll(); }
    void closeAll()
    {
        for (auto& [id, f] : files)
            std::fclose(f.file);
        files.clear();
    }
    int64_t next = 1;
    std::map<int64_t, OpenFile> files;
};

// Windows-1250 bytes 0x80..0xFF as Unicode: what a file that is not UTF-8 holds.
constexpr char16_t kWindows1250[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

bool isUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
        if (extra == 9 || (extra && i + extra >= text.size()))
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// Lines are text in the instance's character set (UTF-8); a line that is not
// UTF-8 comes from a Windows-1250 file and is converted.
std::string asUtf8(const std::string& line)
{
    if (isUtf8(line))
        return line;
    std::string out;
    for (char ch : line) {
        unsigned char c = static_cast<unsigned char>(ch);
        char32_t u = c < 0x80 ? c : kWindows1250[c - 0x80];
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::string trimmed(std::string text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\'' || c == '"'; };
    while (!text.empty() && blank(text.front()))
        text.erase(0, 1);
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    return text;
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The host directory a location names, or ORA-29280 / ORA-29289.
std::string directoryOf(NativeCall& call, const std::string& location, bool writing)
{
    Session* session = call.context().session();
    if (!session)
        raiseOra(kInvalidPath, "invalid directory path");
    sqlite3* db = session->connection();
    execSql(db,
            R"(CREATE TABLE IF NOT EXISTS "SYS.DIR$" ("OBJ#" INTEGER PRIMARY KEY, OS_PATH TEXT NOT NULL))");
    SqliteStatement directory(db, R"(SELECT o."OBJ#", d.OS_PATH FROM "SYS.OBJ$" o JOIN "SYS.DIR$" d
                                     ON d."OBJ#" = o."OBJ#" WHERE o."OWNER#" = 0 AND o."TYPE#" = 23 AND o.NAME = ?1)");
    directory.bind(1, location);
    if (directory.step()) {
        int64_t id = directory.integer(0);
        std::string path = directory.text(1);
        if (session->userId() != catalog::sysUserId) {
            SqliteStatement granted(db, R"(SELECT 1 FROM "SYS.OBJAUTH$" WHERE "OBJ#" = ?1 AND PRIVILEGE = ?2
                                           AND "GRANTEE#" IN (SELECT "GRANTEE#" FROM "SYS.ORA$GRANTEES"))");
            granted.bind(1, id).bind(2, std::string(writing ? "WRITE" : "READ"));
            if (!granted.step())
                raiseOra(kAccessDenied, "directory access denied");
        }
        return path;
    }
    // A path listed in utl_file_dir, exactly as listed.
    SqliteStatement parameter(db, R"(SELECT VALUE FROM "SYS.PARAMETER$" WHERE NAME = 'utl_file_dir')");
    if (parameter.step() && !location.empty()) {
        std::string list = parameter.optionalText(0).value_or("");
        size_t start = 0;
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            std::string entry =
                trimmed(list.substr(start, comma == std::string::npos ? comma : comma - start));
            // "*" would open every directory of the host: never honoured.
            if (!entry.empty() && entry != "*" && entry[0] == '/' &&
                withoutTrailingSlash(entry) == withoutTrailingSlash(location))
                return entry;
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    raiseOra(kInvalidPath, "invalid directory path");
}

void checkFileName(const std::optional<std::string>& name)
{
    if (!name || name->find('/') != std::string::npos || name->find('\\') != std::string::npos ||
        name->find("..") != std::string::npos || name->find('\0') != std::string::npos)
        raiseOra(kInvalidFileName, "invalid file name");
}

PlValue handle(int64_t id)
{
    PlValue record;
    record.kind = PlValue::Kind::Record;
    record.record = std::make_shared<RecordValue>();
    record.record->names = {"ID", "DATATYPE", "BYTE_MODE"};
    record.record->values = {PlValue::fromInteger(id), PlValue::fromInteger(1), PlValue::fromBoolean(false)};
    return record;
}

std::optional<int64_t> handleId(const PlValue& file)
{
    if (file.kind != PlValue::Kind::Record || !file.record)
        return std::nullopt;
    PlValue* id = file.record->field("ID");
    if (!id || id->isNull() || id->kind != PlValue::Kind::Number)
        return std::nullopt;
    return id->isInteger ? id->integer : int64_t(id->real);
}

OpenFile* findFile(NativeCall& call, size_t i)
{
    auto id = handleId(call.value(i));
    if (!id)
        return nullptr;
    auto& files = call.context().sessionState<OpenFiles>().files;
    auto it = files.find(*id);
    return it == files.end() ? nullptr : &it->second;
}

OpenFile& openFile(NativeCall& call, size_t i)
{
    OpenFile* f = findFile(call, i);
    if (!f)
        raiseOra(kInvalidFileHandle, "invalid file ID");
    return *f;
}

OpenFile& writable(NativeCall& call, size_t i)
{
    OpenFile& f = openFile(call, i);
    if (!f.writing)
        raiseOra(kInvalidOperation, "invalid file operation");
    return f;
}

void write(OpenFile& f, const std::string& text)
{
    size_t newline = text.rfind('\n');
    int64_t tail = int64_t(newline == std::string::npos ? text.size() : text.size() - newline - 1);
    int64_t longest = newline == std::string::npos ? f.lineLength + tail : tail;
    if (longest > f.maxLineSize)
        raiseOra(kWriteError, "file write error");
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f.file) != text.size())
        raiseOra(kWriteError, "file write error");
    f.lineLength = newline == std::string::npos ? f.lineLength + tail : tail;
}

void flush(OpenFile& f)
{
    if (std::fflush(f.file) != 0)
        raiseOra(kWriteError, "file write error");
}

} // namespace

void registerUtlFile(NativePackageRegistry& registry)
{
    using B = NativeBase;
    NativePackage& p = registry.add("UTL_FILE");

    auto fileType = std::make_shared<TypeInfo>();
    fileType->base = B::Record;
    auto integer = std::make_shared<TypeInfo>();
    integer->base = B::Integer;
    auto boolean = std::make_shared<TypeInfo>();
    boolean->base = B::Boolean;
    fileType->fields = {{"ID", integer}, {"DATATYPE", integer}, {"BYTE_MODE", boolean}};
    p.type("FILE_TYPE", fileType);

    p.exception("INVALID_PATH", kInvalidPath, "invalid directory path");
    p.exception("INVALID_MODE", kInvalidMode, "invalid mode");
    p.exception("INVALID_FILEHANDLE", kInvalidFileHandle, "invalid file ID");
    p.exception("INVALID_OPERATION", kInvalidOperation, "invalid file operation");
    p.exception("READ_ERROR", kReadError, "file read error");
    p.exception("WRITE_ERROR", kWriteError, "file write error");
    p.exception("INTERNAL_ERROR", 29286, "internal error");
    p.exception("INVALID_MAXLINESIZE", kInvalidMaxLineSize, "invalid maximum line size");
    p.exception("INVALID_FILENAME", kInvalidFileName, "invalid file name");
    p.exception("ACCESS_DENIED", kAccessDenied, "directory access denied");

    p.function("FOPEN",
               {in("LOCATION", B::Varchar2), in("FILENAME", B::Varchar2), in("OPEN_MODE", B::Varchar2),
                inDefault("MAX_LINESIZE", B::Integer, PlValue::fromInteger(1024))},
               B::Record, [](NativeCall& call) {
                   std::string mode = call.text(2).value_or("");
                   for (char& c : mode)
                       c = char(std::tolower(static_cast<unsigned char>(c)));
                   if (mode.size() == 2 && mode[1] == 'b')
                       mode.pop_back();
                   if (mode != "r" && mode != "w" && mode != "a")
                       raiseOra(kInvalidMode, "invalid mode");
                   int64_t maxLine = call.integer(3).value_or(1024);
                   if (maxLine < 1 || maxLine > 32767)
                       raiseOra(kInvalidMaxLineSize, "invalid maximum line size");
                   auto location = call.text(0);
                   bool writing = mode != "r";
                   std::string directory = directoryOf(call, location.value_or(""), writing);
                   auto name = call.text(1);
                   checkFileName(name);
                   std::string path = withoutTrailingSlash(directory) + "/" + *name;
                   // Never through a symbolic link: the file must be what the directory holds.
                   int flags =
                       O_CLOEXEC | O_NOFOLLOW |
                       (mode == "r" ? O_RDONLY : O_WRONLY | O_CREAT | (mode == "w" ? O_TRUNC : O_APPEND));
                   int fd = ::open(path.c_str(), flags, 0640);
                   struct stat info;
                   if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
                       ::close(fd);
                       fd = -1;
                   }
                   if (fd < 0)
                       raiseOra(kInvalidOperation, "invalid file operation");
                   std::FILE* file = ::fdopen(fd, mode == "r" ? "r" : mode == "w" ? "w" : "a");
                   if (!file) {
                       ::close(fd);
                       raiseOra(kInvalidOperation, "invalid file operation");
                   }
                   OpenFiles& files = call.context().sessionState<OpenFiles>();
                   int64_t id = files.next++;
                   files.files[id] = OpenFile{file, writing, maxLine, 0};
                   return handle(id);
               });
    p.function("IS_OPEN", {in("FILE", B::Record)}, B::Boolean,
               [](NativeCall& call) { return PlValue::fromBoolean(findFile(call, 0) != nullptr); });
    p.procedure("FCLOSE", {inOut("FILE", B::Record)}, [](NativeCall& call) {
        OpenFile& f = openFile(call, 0);
        int rc = std::fclose(f.file);
        call.context().sessionState<OpenFiles>().files.erase(*handleId(call.value(0)));
        PlValue closed = handle(0);
        closed.record->values[0] = PlValue();
        call.setOut(0, closed);
        if (rc != 0)
            raiseOra(kWriteError, "file write error");
        return PlValue();
    });
    p.procedure("FCLOSE_ALL", {}, [](NativeCall& call) {
        call.context().sessionState<OpenFiles>().closeAll();
        return PlValue();
    });
    p.procedure("GET_LINE",
                {in("FILE", B::Record), out("BUFFER", B::Varchar2), inDefault("LEN", B::Integer, PlValue())},
                [](NativeCall& call) {
                    OpenFile& f = openFile(call, 0);
                    if (f.writing)
                        raiseOra(kInvalidOperation, "invalid file operation");
                    int64_t limit = call.integer(2).value_or(f.maxLineSize);
                    if (limit > f.maxLineSize)
                        limit = f.maxLineSize;
                    std::string line;
                    bool any = false;
                    int c;
                    while ((c = std::getc(f.file)) != EOF) {
                        any = true;
                        if (c == '\n')
                            break;
                        line.push_back(char(c));
                        if (int64_t(line.size()) >= limit) {
                            // The rest of a long line is read by the next call; a line end here ends this
                            // one.
                            int next = std::getc(f.file);
                            if (next == '\r') {
                                int after = std::getc(f.file);
                                if (after != '\n' && after != EOF)
                                    std::ungetc(after, f.file);
                                if (after != '\n')
                                    std::ungetc(next, f.file);
                            } else if (next != '\n' && next != EOF) {
                                std::ungetc(next, f.file);
                            }
                            break;
                        }
                    }
                    if (std::ferror(f.file))
                        raiseOra(kReadError, "file read error");
                    if (!any)
                        raiseOra(1403, "no data found");
                    if (!line.empty() && line.back() == '\r')
                        line.pop_back();
                    line = asUtf8(line);
                    call.setOut(1, line.empty() ? PlValue() : PlValue::fromText(line));
                    return PlValue();
                });
    p.procedure("PUT", {in("FILE", B::Record), in("BUFFER", B::Varchar2)}, [](NativeCall& call) {
        write(writable(call, 0), call.text(1).value_or(""));
        return PlValue();
    });
    p.procedure("PUT_LINE",
                {in("FILE", B::Record), in("BUFFER", B::Varchar2),
                 inDefault("AUTOFLUSH", B::Boolean, PlValue::fromBoolean(false))},
                [](NativeCall& call) {
                    OpenFile& f = writable(call, 0);
                    write(f, call.text(1).value_or("") + "\n");
                    if (call.boolean(2).value_or(false))
                        flush(f);
                    return PlValue();
                });
    p.procedure("NEW_LINE", {in("FILE", B::Record), inDefault("LINES", B::Integer, PlValue::fromInteger(1))},
                [](NativeCall& call) {
                    OpenFile& f = writable(call, 0);
                    write(f, std::string(size_t(std::max<int64_t>(0, call.integer(1).value_or(1))), '\n'));
                    return PlValue();
                });
    p.procedure("PUTF",
                {in("FILE", B::Record), in("FORMAT", B::Varchar2), inDefault("ARG1", B::Varchar2, PlValue()),
                 inDefault("ARG2", B::Varchar2, PlValue()), inDefault("ARG3", B::Varchar2, PlValue()),
                 inDefault("ARG4", B::Varchar2, PlValue()), inDefault("ARG5", B::Varchar2, PlValue())},
                [](NativeCall& call) {
                    OpenFile& f = writable(call, 0);
                    std::string format = call.text(1).value_or("");
                    std::string out;
                    size_t arg = 2;
                    for (size_t i = 0; i < format.size(); ++i) {
                        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
                            out += arg < 7 ? call.text(arg++).value_or("") : std::string();
                            ++i;
                        } else if (format[i] == '\\' && i + 1 < format.size() && format[i + 1] == 'n') {
                            out += '\n';
                            ++i;
                        } else {
                            out += format[i];
                        }
                    }
                    write(f, out);
                    return PlValue();
                });
    p.procedure("FFLUSH", {in("FILE", B::Record)}, [](NativeCall& call) {
        flush(writable(call, 0));
        return PlValue();
    });
}

} // namespace vesk::emu::plsql
