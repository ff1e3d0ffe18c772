#include "platform/inifile.h"

#include "platform/textfile.h"

#include <mutex>
#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <vector>

namespace vesk::platform {

namespace {

enum class LineKind
{
    Section,
    Key,
    Other
};

// One line of the file as it was read; lines the reader does not understand
// are Other and are written back untouched.
struct IniLine
{
    LineKind kind = LineKind::Other;
    QString text;  // the line as it stands in the file
    QString name;  // section or key name, trimmed
    QString value; // the value of a key line
};

bool isComment(const QString& trimmed)
{
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

IniLine parseLine(const QString& text)
{
    IniLine line;
    line.text = text;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || isComment(trimmed))
        return line;
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        if (close > 0) {
            line.kind = LineKind::Section;
            line.name = trimmed.mid(1, close - 1).trimmed();
        }
        return line;
    }
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return line;
    const QString key = text.left(eq).trimmed();
    if (key.isEmpty())
        return line;
    line.kind = LineKind::Key;
    line.name = key;
    // Windows trims blanks around the value and keeps everything else as
    // written: no quoting, no escapes, no list splitting.
    line.value = text.mid(eq + 1).trimmed();
    return line;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// What identifies one version of the file on disk; every write replaces the
// file by rename, so the inode changes with each one.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileStamp stampOf(const QString& path)
{
    FileStamp stamp;
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        stamp.exists = true;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.modified = st.st_mtim;
    }
    return stamp;
}

bool hasLineBreak(const QString& s)
{
    return s.contains(u'\n') || s.contains(u'\r');
}

} // namespace

struct IniFile::Data
{
    QString path;
    mutable std::recursive_mutex mutex;
    mutable std::vector<IniLine> lines;
    mutable FileStamp stamp;
    mutable bool loaded = false;
    mutable QString lastError;

    // False when the file exists but cannot be read; a write then must not
    // replace it with what little we know.
    bool load() const
    {
        lines.clear();
        stamp = stampOf(path);
        loaded = true;
        if (!stamp.exists)
            return true;
        QString error;
        auto text = readTextFile(path, &error);
        if (!text) {
            lastError = error;
            loaded = false;
            return false;
        }
        for (const QString& l : splitLines(*text))
            lines.push_back(parseLine(l));
        return true;
    }

    // Another program (or another IniFile on the same file) may have written
    // since we last looked; reads and writes always see the file as it is.
    void refresh() const
    {
        if (!loaded || !(stampOf(path) == stamp))
            load();
    }

    // Indices of the section header lines with this name, in file order.
    std::vector<size_t> sectionHeaders(const QString& section) const
    {
        std::vector<size_t> result;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == LineKind::Section && sameName(lines[i].name, section))
                result.push_back(i);
        return result;
    }

    // One past the last line belonging to the section that starts at header.
    size_t sectionEnd(size_t header) const
    {
        size_t i = header + 1;
        while (i < lines.size() && lines[i].kind != LineKind::Section)
            ++i;
        return i;
    }

    // The first key line with this name in any occurrence of the section.
    std::optional<size_t> findKey(const QString& section, const QString& key) const
    {
        for (size_t header : sectionHeaders(section))
            for (size_t i = header + 1, end = sectionEnd(header); i < end; ++i)
                if (lines[i].kind == LineKind::Key && sameName(lines[i].name, key))
                    return i;
        return std::nullopt;
    }

    bool save()
    {
        QString text;
        for (const IniLine& line : lines) {
            text.append(line.text);
            text.append(u'\n');
        }
        const QString dir = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(dir)) {
            lastError = QStringLiteral("Cannot create directory %1 for %2.").arg(dir, path);
            loaded = false;
            return false;
        }
        QString error;
        if (!writeFileBytes(path, text.toUtf8(), &error)) {
            lastError = error;
            loaded = false; // the lines in memory no longer match the file
            return false;
        }
        stamp = stampOf(path);
        return true;
    }

    bool checkNames(const QString& section, const QString* key, const QString* value)
    {
        if (section.trimmed().isEmpty() || section.contains(u']') || hasLineBreak(section)) {
            lastError = QStringLiteral("Invalid section name \"%1\" for %2.").arg(section, path);
            return false;
        }
        if (key && (key->trimmed().isEmpty() || key->contains(u'=') || hasLineBreak(*key) ||
                    key->trimmed().startsWith(u'[') || isComment(key->trimmed()))) {
            lastError =
                QStringLiteral("Invalid key name \"%1\" in section [%2] of %3.").arg(*key, section, path);
            return false;
        }
        // A line break inside a value would turn the rest of it into lines of
        // their own (new keys or sections) the next time the file is read.
        if (value && hasLineBreak(*value)) {
            lastError = QStringLiteral("The value of %1 in section [%2] of %3 cannot contain a line break.")
                            .arg(*key, section, path);
            return false;
        }
        return true;
    }
};

IniFile::IniFile(const QString& path) : d(std::make_unique<Data>())
{
    d->path = path;
}

IniFile::~IniFile() = default;

QString IniFile::fileName() const
{
    return d->path;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    std::lock_guard lock(d->mutex);
    d->refresh();
    if (auto i = d->findKey(section, key))
        return d->lines[*i].value;
    return defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const QString text = readString(section, key).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    std::lock_guard lock(d->mutex);
    if (!d->checkNames(section, &key, &value) || !d->load())
        return false;
    const QString name = key.trimmed();
    const QString stored = value.trimmed();
    if (auto i = d->findKey(section, name)) {
        IniLine& line = d->lines[*i];
        if (line.value == stored)
            return true;
        line.value = stored;
        line.text = line.name + u'=' + stored;
        return d->save();
    }
    IniLine line;
    line.kind = LineKind::Key;
    line.name = name;
    line.value = stored;
    line.text = name + u'=' + stored;
    const auto headers = d->sectionHeaders(section);
    if (headers.empty()) {
        if (!d->lines.empty() && !d->lines.back().text.trimmed().isEmpty())
            d->lines.push_back(IniLine{});
        IniLine header;
        header.kind = LineKind::Section;
        header.name = section.trimmed();
        header.text = u'[' + header.name + u']';
        d->lines.push_back(header);
        d->lines.push_back(line);
    } else {
        // After the section's last non-blank line, so that the blank line
        // that separates it from the next section stays where it is.
        const size_t header = headers.front();
        size_t pos = d->sectionEnd(header);
        while (pos > header + 1 && d->lines[pos - 1].text.trimmed().isEmpty())
            --pos;
        d->lines.insert(d->lines.begin() + std::ptrdiff_t(pos), line);
    }
    return d->save();
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    std::lock_guard lock(d->mutex);
    if (!d->load())
        return false;
    bool changed = false;
    while (auto i = d->findKey(section, key)) {
        d->lines.erase(d->lines.begin() + std::ptrdiff_t(*i));
        changed = true;
    }
    return changed ? d->save() : true;
}

bool IniFile::eraseSection(const QString& section)
{
    std::lock_guard lock(d->mutex);
    if (!d->load())
        return false;
    bool changed = false;
    for (auto headers = d->sectionHeaders(section); !headers.empty(); headers = d->sectionHeaders(section)) {
        const size_t first = headers.front();
        const size_t end = d->sectionEnd(first);
        d->lines.erase(d->lines.begin() + std::ptrdiff_t(first), d->lines.begin() + std::ptrdiff_t(end));
        changed = true;
    }
    return changed ? d->save() : true;
}

bool IniFile::sectionExists(const QString& section) const
{
    std::lock_guard lock(d->mutex);
    d->refresh();
    return !d->sectionHeaders(section).empty();
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    std::lock_guard lock(d->mutex);
    d->refresh();
    return d->findKey(section, key).has_value();
}

QStringList IniFile::sections() const
{
    std::lock_guard lock(d->mutex);
    d->refresh();
    QStringList result;
    for (const IniLine& line : d->lines)
        if (line.kind == LineKind::Section && !result.contains(line.name, Qt::CaseInsensitive))
            result.append(line.name);
    return result;
}

QStringList IniFile::keys(const QString& section) const
{
    std::lock_guard lock(d->mutex);
    d->refresh();
    QStringList result;
    for (size_t header : d->sectionHeaders(section))
        for (size_t i = header + 1, end = d->sectionEnd(header); i < end; ++i)
            if (d->lines[i].kind == LineKind::Key && !result.contains(d->lines[i].name, Qt::CaseInsensitive))
                result.append(d->lines[i].name);
    return result;
}

QStringList IniFile::sectionValues(const QString& section) const
{
    std::lock_guard lock(d->mutex);
    d->refresh();
    QStringList result;
    for (size_t header : d->sectionHeaders(section))
        for (size_t i = header + 1, end = d->sectionEnd(header); i < end; ++i)
            if (d->lines[i].kind == LineKind::Key)
                result.append(d->lines[i].name + u'=' + d->lines[i].value);
    return result;
}

void IniFile::reload()
{
    std::lock_guard lock(d->mutex);
    d->load();
}

QString IniFile::lastError() const
{
    std::lock_guard lock(d->mutex);
    return d->lastError;
}

} // namespace vesk::platform
