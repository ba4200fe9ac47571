#pragma once
// Initialisation files with the semantics of the Windows profile functions:
// sections and keys match without regard to case, values are the raw text to
// the end of the line (";" and "," are data, nothing is escaped), comments and
// the order of lines are kept. Files are Windows-1252 with CR LF; UTF-8 with a
// byte-order mark is read and written back as such. A file read and saved
// without a change is written back byte for byte.

#include "platform/Codec.h"

#include <QString>
#include <QStringList>

namespace rdesk {

class IniFile
{
public:
    IniFile() = default;
    // Binds to a path and reads it when it exists (a missing file is empty).
    explicit IniFile(const QString &path);

    bool load(const QString &path);   // false when the file exists but cannot be read
    // Reads the text of a file from memory; bound to no path.
    void loadBytes(const QByteArray &bytes);
    bool save() const;                // writes to the bound path
    QByteArray toBytes() const;       // the bytes save would write
    bool saveAs(const QString &path) const;
    QString fileName() const { return m_path; }
    bool isModified() const { return m_modified; }
    // Lines whose characters Windows-1252 cannot hold (written as "?").
    qsizetype lastUnmappableCount() const { return m_unmappable; }

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;
    // "key=value" lines of a section, as TStrings of the Windows class library.
    QStringList sectionValues(const QString &section) const;

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def = 0) const;
    // "0" is false, any other integer true; a value that is no integer gives def.
    bool readBool(const QString &section, const QString &key, bool def = false) const;
    // Accepts "," and "." as the decimal separator; def when not a number.
    double readFloat(const QString &section, const QString &key, double def = 0.0) const;

    // A line break in the section, key or value is written as one blank: a
    // value never spans lines.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);   // "1" / "0"
    void writeFloat(const QString &section, const QString &key, double value); // "." separator

    void deleteKey(const QString &section, const QString &key);
    void eraseSection(const QString &section);
    void clear();

private:
    struct Line
    {
        QString text;
        QString eol; // the line's own terminator; "" for a last line without one
    };
    void parse(const QByteArray &bytes);
    int findSection(const QString &section) const;           // index of the header line
    int sectionEnd(int header) const;                        // index of the next header or size
    int findKey(int header, const QString &key) const;       // index of the key line or -1
    static bool parseHeader(const QString &line, QString *name);
    static bool parseKey(const QString &line, QString *key, QString *value);

    QString m_path;
    QList<Line> m_lines;
    TextEncoding m_encoding = TextEncoding::Windows1252;
    QByteArray m_original;  // bytes as read, written back while unmodified
    bool m_modified = false;
    mutable qsizetype m_unmappable = 0;
};

} // namespace rdesk
