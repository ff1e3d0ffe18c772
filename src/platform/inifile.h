#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace vesk::platform {

// An INI file with Windows rules: section and key names compare without case,
// values are raw text (no quoting; '/', ',', ';', '=' and '"' are ordinary), every
// write reaches the file at once, and lines the reader does not understand are
// kept as they are. A missing file reads as empty.
class IniFile
{
public:
    explicit IniFile(const QString& path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    QString fileName() const;

    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // The key's default when the value is missing or not a whole number.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Each returns false (and lastError() says why) when the file cannot be written.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);
    bool deleteKey(const QString& section, const QString& key);
    bool eraseSection(const QString& section);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    // "key=value" lines of a section, in file order.
    QStringList sectionValues(const QString& section) const;

    // Re-reads the file from disk (another program may have changed it).
    void reload();
    QString lastError() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace vesk::platform
