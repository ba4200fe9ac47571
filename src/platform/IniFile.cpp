/*
 * Holds an INI file as its list of lines, each with its own line end, so that comments, blank
 * lines and order survive a change. parse fills the list, and each lookup scans it afresh through
 * parseHeader and parseKey; there is no index to keep in step. Writers change single lines and set
 * m_modified, which decides whether toBytes returns the original bytes or encodes the lines again.
 * Nothing reaches the disk until save or saveAs is called.
 */
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace rdesk {

IniFile::IniFile(const QString &path)
{
    load(path);
}

bool IniFile::load(const QString &path)
{
    // The path is kept even when the file is missing, so a later save() can create it. A missing
    // file counts as an empty one; false means that it exists but could not be opened, and the
    // object is then empty too.
    m_path = path;
    m_lines.clear();
    m_original.clear();
    m_modified = false;
    m_encoding = TextEncoding::Windows1252;
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    parse(f.readAll());
    return true;
}

void IniFile::loadBytes(const QByteArray &bytes)
{
    m_path.clear();
    m_lines.clear();
    m_modified = false;
    m_encoding = TextEncoding::Windows1252;
    parse(bytes);
}

void IniFile::parse(const QByteArray &bytes)
{
    // The raw bytes are kept so that an unchanged file is written back byte for byte.
    m_original = bytes;
    const QString text = decodeText(m_original, &m_encoding);
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        const bool crlf = c == u'\r' && i + 1 < n && text[i + 1] == u'\n';
        // Each line stores the end it had (CR LF, CR or LF), so a file with mixed line ends keeps
        // them when it is encoded again.
        m_lines.append({text.mid(start, i - start), crlf ? QStringLiteral("\r\n") : QString(c)});
        if (crlf)
            ++i;
        start = i + 1;
    }
    // A last line without a line end gets an empty eol; writeString must fill it in before it puts
    // a line after it.
    if (start < n)
        m_lines.append({text.mid(start), QString()});
}

bool IniFile::save() const
{
    return saveAs(m_path);
}

bool IniFile::saveAs(const QString &path) const
{
    // Writes through a temporary file that replaces the target on commit, so a failed write leaves
    // the old file as it was. m_path and m_modified stay unchanged.
    const QByteArray bytes = toBytes();
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    return f.commit();
}

QByteArray IniFile::toBytes() const
{
    QByteArray bytes;
    m_unmappable = 0;
    // After a change all lines are encoded in the encoding found on load. m_unmappable counts the
    // characters lost in this call and is 0 when the original bytes are returned.
    if (!m_modified && !m_original.isEmpty()) {
        bytes = m_original;
    } else {
        QString text;
        for (const Line &l : m_lines)
            text += l.text + l.eol;
        QList<qsizetype> bad;
        bytes = encodeText(text, m_encoding, &bad);
        m_unmappable = bad.size();
    }
    return bytes;
}

bool IniFile::parseHeader(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return false;
    // Text after the first "]" is ignored: "[ Main ] ; note" gives "Main".
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return false;
    *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool IniFile::parseKey(const QString &line, QString *key, QString *value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'['))
        return false;
    // The first "=" splits the line, so "a=b=c" has the key "a" and the value "b=c". A line
    // without "=" or with nothing before it is no key.
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    *key = line.left(eq).trimmed();
    if (value)
        *value = line.mid(eq + 1).trimmed();
    return !key->isEmpty();
}

int IniFile::findSection(const QString &section) const
{
    // Case does not matter, and the first match wins: keys under a second header of the same name
    // are not found, although sections() lists both.
    QString name;
    for (int i = 0; i < m_lines.size(); ++i)
        if (parseHeader(m_lines[i].text, &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Returns the index of the next header, or the line count for the last section, so the range is
// half open and includes trailing blank and comment lines.
int IniFile::sectionEnd(int header) const
{
    QString name;
    for (int i = header + 1; i < m_lines.size(); ++i)
        if (parseHeader(m_lines[i].text, &name))
            return i;
    return int(m_lines.size());
}

int IniFile::findKey(int header, const QString &key) const
{
    // Accepts the -1 of findSection, so callers can chain the two without a check of their own.
    if (header < 0)
        return -1;
    const int end = sectionEnd(header);
    QString k;
    for (int i = header + 1; i < end; ++i)
        if (parseKey(m_lines[i].text, &k, nullptr) && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) >= 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findKey(findSection(section), key) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList out;
    QString name;
    for (const Line &l : m_lines)
        if (parseHeader(l.text, &name))
            out.append(name);
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const int h = findSection(section);
    if (h < 0)
        return out;
    QString k;
    for (int i = h + 1, end = sectionEnd(h); i < end; ++i)
        if (parseKey(m_lines[i].text, &k, nullptr))
            out.append(k);
    return out;
}

QStringList IniFile::sectionValues(const QString &section) const
{
    QStringList out;
    const int h = findSection(section);
    if (h < 0)
        return out;
    QString k, v;
    // Entries are rebuilt without the blanks around the key and value: "a = 1" is returned as
    // "a=1".
    for (int i = h + 1, end = sectionEnd(h); i < end; ++i)
        if (parseKey(m_lines[i].text, &k, &v))
            out.append(k + u'=' + v);
    return out;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    // The default stands in for a missing key only; a key that is present with nothing after "="
    // gives an empty string.
    const int i = findKey(findSection(section), key);
    if (i < 0)
        return def;
    QString k, v;
    parseKey(m_lines[i].text, &k, &v);
    return v;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const QString s = readString(section, key);
    bool ok = false;
    int v = s.toInt(&ok);
    // Decimal is tried first, then hexadecimal after "0x": "0x1F" is 31. A missing key, an empty
    // value or other text gives the default.
    if (!ok && s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = s.mid(2).toInt(&ok, 16);
    return ok ? v : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    bool ok = false;
    // Any number other than 0 is true; words such as "true" are not numbers and give the default.
    const int v = readString(section, key).toInt(&ok);
    return ok ? v != 0 : def;
}

double IniFile::readFloat(const QString &section, const QString &key, double def) const
{
    QString s = readString(section, key);
    // A comma is taken as a decimal point, so "1,5" is 1.5. "1.234,5" becomes "1.234.5", which is
    // no number, and gives the default.
    s.replace(u',', u'.');
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok ? v : def;
}

namespace {

// One line of the file: a line break inside a section, key or value would
// start a line of its own (a pasted "Name" + CR LF + "ZT=0" setting another
// key). Each run of line breaks becomes one blank.
QString oneLine(const QString &text)
{
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString out;
    out.reserve(text.size());
    bool inBreak = false;
    for (QChar c : text) {
        const bool lineBreak = c == u'\r' || c == u'\n';
        if (!lineBreak)
            out += c;
        else if (!inBreak)
            out += u' ';
        inBreak = lineBreak;
    }
    return out;
}

} // namespace

void IniFile::writeString(const QString &sectionName, const QString &keyName, const QString &valueText)
{
    // Cleaned before the lookup, so that the names searched for are the names that would be
    // written.
    const QString section = oneLine(sectionName);
    const QString key = oneLine(keyName);
    const QString value = oneLine(valueText);
    m_modified = true;
    int h = findSection(section);
    if (h < 0) {
        // Without this the new header would be glued to the end of the last line and not be
        // recognised as a header.
        if (!m_lines.isEmpty() && m_lines.last().eol.isEmpty())
            m_lines.last().eol = QStringLiteral("\r\n");
        m_lines.append({u'[' + section + u']', QStringLiteral("\r\n")});
        m_lines.append({key + u'=' + value, QStringLiteral("\r\n")});
        return;
    }
    const int i = findKey(h, key);
    if (i >= 0) {
        // The key keeps the spelling it has in the file, and the line its place and line end;
        // blanks around "=" are dropped.
        QString k;
        parseKey(m_lines[i].text, &k, nullptr);
        m_lines[i].text = k + u'=' + value;
        return;
    }
    // After the section's last non-blank line, so blank separator lines stay
    // between sections.
    int at = sectionEnd(h);
    // Stops right after the header at the latest, so in a section of blank lines the key goes
    // directly below the header.
    while (at - 1 > h && m_lines[at - 1].text.trimmed().isEmpty())
        --at;
    if (m_lines[at - 1].eol.isEmpty())
        m_lines[at - 1].eol = QStringLiteral("\r\n");
    m_lines.insert(at, {key + u'=' + value, QStringLiteral("\r\n")});
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeFloat(const QString &section, const QString &key, double value)
{
    // Always uses a decimal point, whatever the locale, with up to 15 significant digits: 0.1 is
    // written as "0.1".
    writeString(section, key, QString::number(value, 'g', 15));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    const int i = findKey(findSection(section), key);
    if (i >= 0) {
        // Removes the first match; a later duplicate of the key in the section then becomes the
        // one that is read.
        m_lines.removeAt(i);
        m_modified = true;
    }
}

void IniFile::eraseSection(const QString &section)
{
    const int h = findSection(section);
    if (h < 0)
        return;
    // Takes the header and everything up to the next one, including the section's comments and
    // blank lines.
    m_lines.remove(h, sectionEnd(h) - h);
    m_modified = true;
}

void IniFile::clear()
{
    m_lines.clear();
    // Without the flag, toBytes would still return the bytes that were loaded.
    m_modified = true;
}

} // namespace rdesk
