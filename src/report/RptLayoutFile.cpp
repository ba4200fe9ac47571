// The report layout file (.rpf): reading and writing the layout and output
// settings of a TReportGrid, and the column lines of its layout lines.

#include "report/RptGrids.h"
#include "report/RptQuoted.h"

#include "data/Allgemein.h"
#include "data/Credentials.h"
#include "data/PmMLComp.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace rdesk {

namespace {

// LoadLayout and SaveLayout share these section names, and existing layout files depend on them: a
// renamed section would leave the values of every older layout unread.
const QString kGeneral = QStringLiteral("General");
const QString kFiles = QStringLiteral("Files");
const QString kWeb = QStringLiteral("Web");
const QString kEMailText = QStringLiteral("EMailText");
const QString kPrinter = QStringLiteral("Printer");
const QString kHeader = QStringLiteral("Header");

// n counts from 1 like Line(n), so the sections run from Line1 to Line5.
QString lineSection(int n)
{
    return QStringLiteral("Line") + QString::number(n);
}

// An integer as the layout reader takes it: decimal, "0x" or "$" hexadecimal.
bool parseInt(const QString &text, int &value)
{
    // Decimal is tried first; only when it fails do the prefixes count. Both "0x1F" and "$1F" give
    // 31, while an empty text fails.
    const QString t = text.trimmed();
    bool ok = false;
    int v = t.toInt(&ok);
    if (!ok && t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toInt(&ok, 16);
    else if (!ok && t.startsWith(u'$'))
        v = t.mid(1).toInt(&ok, 16);
    // On failure the caller's value stays as it was, which is why FromString can pass its members
    // directly.
    if (ok)
        value = v;
    return ok;
}

// Doubling the inner quotation marks lets takeQuotedField tell them from the closing one: a"b is
// written as "a""b".
QString quoteField(const QString &text)
{
    QString doubled = text;
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

// Needed only for the fallback in takeQuotedField; its first branch resolves doubled marks while
// it walks the text.
QString undouble(QString text)
{
    text.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return text;
}

// Takes the quoted field at the start of `text` and the comma after it.
// A field in quotation marks runs to its closing quotation mark (a doubled
// one inside is a quotation mark of the text), so quotation marks and commas
// inside read back as written. A field that is not in proper quotation marks
// is cut at the first quotation mark followed by a comma that does not stand
// at the very start, as older readers did; without one the field is empty
// and the text stays.
QString takeQuotedField(QString &text)
{
    // The walk leaves i on the closing quotation mark, or at the end of the text when there is
    // none. Nothing is removed from the text until the field has proved well formed, so the
    // fallback below still sees all of it.
    if (text.startsWith(u'"')) {
        QString field;
        qsizetype i = 1;
        while (i < text.size()) {
            if (text[i] == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    i += 2;
                    continue;
                }
                break;
            }
            field += text[i++];
        }
        // A closing mark counts only before a comma or at the end. With "a"b",7 the walk stops at
        // the mark before b, so the fallback takes over: it finds the pair at index 4, leaves 7 in
        // the text and returns a"b.
        if (i < text.size() && (i + 1 == text.size() || text[i + 1] == u',')) {
            text.remove(0, std::min(i + 2, text.size()));
            return field;
        }
    }
    // The search starts at 1 because a quotation mark at index 0 is the opening one, even when the
    // content begins with a comma.
    const qsizetype pair = text.indexOf(QLatin1String("\","), 1);
    if (pair < 0)
        return QString();
    QString field = text.left(pair + 1);
    text.remove(0, pair + 2);
    if (field.startsWith(u'"'))
        field.remove(0, 1);
    if (field.endsWith(u'"'))
        field.chop(1);
    return undouble(field);
}

QString changeExtToRpf(const QString &file)
{
    // A dot counts as the start of an extension only after the last separator of either kind:
    // "a.b/list" becomes "a.b/list.rpf", and "list.txt" becomes "list.rpf".
    const qsizetype slash = std::max(file.lastIndexOf(u'/'), file.lastIndexOf(u'\\'));
    const qsizetype dot = file.lastIndexOf(u'.');
    const QString base = dot > slash ? file.left(dot) : file;
    return base + QStringLiteral(".rpf");
}

// The file's own spelling when one exists whose name differs only in letter
// case (the layouts come from a platform whose names ignore case).
QString resolveCase(const QString &file)
{
    const QFileInfo info(file);
    return paths::findCaseInsensitive(info.path(), info.fileName());
}

// The columns in the order they are written: visible ones first, each group
// by increasing position; columns at the same position keep their order.
QList<int> writeOrder(const TRptLabelListe &line)
{
    // Sorts indices and leaves the line itself alone: the cells of existing rows are matched to
    // columns by index, so moving columns in memory would put values under the wrong titles.
    QList<int> order(line.Count());
    for (int i = 0; i < line.Count(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&line](int a, int b) {
        const TRptLabel &la = line.Label(a);
        const TRptLabel &lb = line.Label(b);
        if (la.Visible != lb.Visible)
            return la.Visible;
        return la.Pos < lb.Pos;
    });
    return order;
}

// Numbers the columns from Column0 in write order. The section must be erased beforehand: after a
// cut from five columns to three, the old Column3 and Column4 would remain and be read back as
// columns.
void writeColumns(IniFile &ini, const QString &section, const TRptLabelListe &line)
{
    int index = 0;
    for (int i : writeOrder(line))
        ini.writeString(section, QStringLiteral("Column") + QString::number(index++),
                        line.Label(i).AsString());
}

// Replaces the columns of the line. The keys are not looked at, so the order of the entries
// decides the order of the columns. A section without entries leaves the line empty and still
// counts as success.
bool readColumns(const IniFile &ini, const QString &section, TRptLabelListe &line)
{
    bool ok = true;
    line.Clear();
    for (const QString &entry : ini.sectionValues(section)) {
        // Cuts at the first equals sign only, so one inside a title stays part of the value.
        const QString value = entry.mid(entry.indexOf(u'=') + 1);
        if (value.isEmpty())
            continue;
        TRptLabel label;
        // An unreadable column is dropped and the remaining ones are still read; the caller learns
        // of it through the result.
        if (!label.FromString(value)) {
            ok = false;
            continue;
        }
        // A text set by the user is shown as it stands; only the default title goes through
        // translation.
        const QString caption = label.Text.isEmpty() ? Translate(label.Title) : label.Text;
        line.Add(caption, label);
    }
    return ok;
}

} // namespace

// Makes the file-local quoting callable from other units, so that they write fields by the same
// rule as the column lines.
QString QuoteLayoutField(const QString &text)
{
    return quoteField(text);
}

// The counterpart for reading; like the local function it shortens the caller's text by the field
// it takes.
QString TakeQuotedField(QString &text)
{
    return takeQuotedField(text);
}

// ---- Column lines ---------------------------------------------------------------

QString TRptLabel::AsString() const
{
    // The order must match FromString. Name goes out unquoted and must hold no comma, since
    // reading ends it at the first one. The font comes last because reading takes the whole
    // remainder for it; without an own font the line ends in a comma, as in
    // Club,"","",7,1,0,250,2, for example.
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9")
        .arg(Name, quoteField(Title), quoteField(Text))
        .arg(FieldId)
        .arg(Visible ? 1 : 0)
        .arg(Pos)
        .arg(Width)
        .arg(int(Align))
        .arg(Font ? FontToText(*Font) : QString());
}

// Works on a copy that each step shortens from the front: first the name, then the two quoted
// fields. The number fields are then split by position.
bool TRptLabel::FromString(const QString &line)
{
    QString text = line;
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0) {
        Name = text.left(comma);
        text.remove(0, comma + 1);
    } else {
        Name.clear();
    }
    Title = takeQuotedField(text);
    Text = takeQuotedField(text);

    // FieldId, visible flag, Pos, Width, Align; the font text after them.
    QStringList parts;
    // The loop yields exactly five parts, padding a short line with empty ones, so the indexing
    // below stays in range and parseInt rejects what is missing. A start beyond the text size
    // marks that the line ended without a font: "7,1,0,250,2" has 11 characters and leaves start
    // at 12.
    qsizetype start = 0;
    for (int i = 0; i < 5; ++i) {
        const qsizetype next = text.indexOf(u',', start);
        parts.append(text.mid(start, next < 0 ? -1 : next - start).trimmed());
        start = next < 0 ? text.size() + 1 : next + 1;
    }
    const QString fontText = start <= text.size() ? text.mid(start).trimmed() : QString();

    int visible = 0;
    int align = 0;
    if (!parseInt(parts[0], FieldId) || !parseInt(parts[1], visible))
        return false;
    // Only 1 means visible; any other number hides the column.
    Visible = visible == 1;
    if (!parseInt(parts[2], Pos) || !parseInt(parts[3], Width) || !parseInt(parts[4], align))
        return false;
    Align = std::uint8_t(align);
    // No font text drops the own font, so the column falls back to the grid's DefaultFont.
    // TextToFont writes into an existing font, hence the default one is put in place first.
    if (fontText.isEmpty()) {
        Font.reset();
    } else {
        if (!Font)
            Font = DefaultRptFont();
        TextToFont(fontText, *Font);
    }
    return true;
}

// ---- Layout file ------------------------------------------------------------------

bool TReportGrid::LoadLayout(const QString &fileName)
{
    QString file = fileName.isEmpty() ? LayoutFile : fileName;
    if (file.isEmpty())
        return false;
    file = changeExtToRpf(file);
    // Set before the file is known to exist, so even a failed load redirects later saves to this
    // name.
    LayoutFile = file;
    const QString path = resolveCase(file);
    // A missing file only makes the result false; the reading below runs all the same and replaces
    // settings and columns.
    bool ok = QFileInfo::exists(path);
    IniFile ini(path);

    Name = ini.readString(kGeneral, QStringLiteral("Name"), ownerClassName());
    Title = ini.readString(kGeneral, QStringLiteral("Title"));
    Ver = ini.readString(kGeneral, QStringLiteral("Ver"), QStringLiteral("V98"));
    const QString font = ini.readString(kGeneral, QStringLiteral("DefaultFont"));
    // An empty entry keeps the current font, unlike the settings around it, which take a fixed
    // default.
    if (!font.isEmpty())
        TextToFont(font, DefaultFont);
    Zoom = ini.readInteger(kGeneral, QStringLiteral("Zoom"), 100);
    const int csvType = ini.readInteger(kFiles, QStringLiteral("CSVType"), 0);
    // The range is checked before narrowing to a byte; otherwise 256 would turn into 0 and 257
    // into a valid-looking 1.
    CSVType = std::uint8_t(csvType < 0 || csvType > 2 ? 0 : csvType);
    AsHTM = ini.readBool(kFiles, QStringLiteral("AsHTM"), true);
    InterfacetoWeb = ini.readBool(kFiles, QStringLiteral("InterfacetoWeb"), false);
    PublishtoWeb = ini.readBool(kFiles, QStringLiteral("PublishtoWeb"), false);

    bool passwordMoved = false;
    // An empty entry leaves the server settings untouched. When a password was taken out of the
    // entry, the entry is rewritten in memory only; the file follows at the end of the load.
    const auto readServer = [&](const QString &key, TWebServer &server) {
        const QString text = ini.readString(kWeb, key);
        if (text.isEmpty())
            return;
        server.FromString(text);
        if (server.TakeStoredPassword()) {
            ini.writeString(kWeb, key, server.AsString());
            passwordMoved = true;
        }
    };
    readServer(QStringLiteral("InterfaceWebserver"), InterfaceWebserver);
    readServer(QStringLiteral("PublishWebserver"), PublishWebserver);
    EMailSubject = ini.readString(kWeb, QStringLiteral("EMailSubject"));
    // Without a Count the current mail text stays, whereas a Count of 0 clears it.
    if (ini.valueExists(kEMailText, QStringLiteral("Count"))) {
        const int count = ini.readInteger(kEMailText, QStringLiteral("Count"), 0);
        EMailText.clear();
        for (int i = 0; i < count; ++i)
            EMailText.append(ini.readString(kEMailText, QStringLiteral("Item") + QString::number(i)));
    }
    HTMSepP = ini.readBool(kFiles, QStringLiteral("HTMSepP"), false);
    HTM = ini.readString(kFiles, QStringLiteral("HTM"));
    TXT = ini.readString(kFiles, QStringLiteral("TXT"));
    SSD = ini.readString(kFiles, QStringLiteral("SSD"));
    CSV = ini.readString(kFiles, QStringLiteral("CSV"));
    XML = ini.readString(kFiles, QStringLiteral("XML"));
    PrinterName = ini.readString(kPrinter, QStringLiteral("Name"));
    Orientation = std::uint8_t(ini.readInteger(kPrinter, QStringLiteral("Orientation"), 0));
    SP = ini.readBool(kPrinter, QStringLiteral("SP"), false);
    LR = ini.readInteger(kPrinter, QStringLiteral("LR"), 0);
    OR = ini.readInteger(kPrinter, QStringLiteral("OR"), 0);
    RR = ini.readInteger(kPrinter, QStringLiteral("RR"), 0);
    UR = ini.readInteger(kPrinter, QStringLiteral("UR"), 0);
    Copies = std::max(1, ini.readInteger(kPrinter, QStringLiteral("Copies"), 1));

    // readColumns stands left of the && so that it runs even after an earlier failure; the other
    // way round, the remaining lines would keep the columns of the previous layout.
    ok = readColumns(ini, kHeader, Header) && ok;
    for (int n = 1; n <= kLayoutLines; ++n)
        ok = readColumns(ini, lineSection(n), Line(n)) && ok;

    // A password of an older layout now lives in the credentials file; the
    // layout is rewritten without it. Should that fail (a read-only factory
    // copy), the next save of the user's layout drops it.
    if (passwordMoved)
        ini.save();
    return ok;
}

bool TReportGrid::LoadDefaultLayout(const QString &fileName)
{
    const QString name = fileName.isEmpty() ? LayoutFile : fileName;
    if (name.isEmpty())
        return false;
    // For "lists/start.rpf" this reads "lists/Default/start.rpf".
    const QFileInfo info(name);
    const QString folder = paths::findCaseInsensitive(info.path(), QStringLiteral("Default"));
    const bool ok = LoadLayout(paths::withSlash(folder) + info.fileName());
    // LoadLayout has pointed LayoutFile at the factory copy; without this reset the next save
    // would overwrite that copy instead of the user's layout.
    LayoutFile = name;
    return ok;
}

bool TReportGrid::SaveLayout(const QString &fileName)
{
    QString file = fileName.isEmpty() ? LayoutFile : fileName;
    if (file.isEmpty())
        return true;
    file = changeExtToRpf(file);
    LayoutFile = file;
    const QString path = resolveCase(file);

    IniFile ini;
    // The present content is loaded first because the Files and Web sections are updated key by
    // key, which keeps entries this code does not know. A failed load stops here, before anything
    // is written.
    if (!ini.load(path)) {
        ShowFileWriteError(path);
        return false;
    }
    // These sections are rebuilt from nothing, so no outdated entry survives in them.
    for (const QString &section : {kGeneral, kPrinter, kHeader})
        ini.eraseSection(section);
    for (int n = 1; n <= kLayoutLines; ++n)
        ini.eraseSection(lineSection(n));
    if (Name.isEmpty())
        Name = ownerClassName();

    ini.writeString(kGeneral, QStringLiteral("Name"), Name);
    ini.writeString(kGeneral, QStringLiteral("Title"), Title);
    ini.writeString(kGeneral, QStringLiteral("Ver"), Ver);
    ini.writeString(kGeneral, QStringLiteral("DefaultFont"), FontToText(DefaultFont));
    ini.writeInteger(kGeneral, QStringLiteral("Zoom"), Zoom);
    ini.writeInteger(kFiles, QStringLiteral("CSVType"), CSVType);
    ini.writeBool(kFiles, QStringLiteral("AsHTM"), AsHTM);
    ini.writeBool(kFiles, QStringLiteral("InterfacetoWeb"), InterfacetoWeb);
    ini.writeBool(kFiles, QStringLiteral("PublishtoWeb"), PublishtoWeb);

    // Each StorePassword call is made whatever the other returned. A failure does not stop the
    // layout from being written; it is reported at the end.
    bool passwordsStored = InterfaceWebserver.StorePassword();
    passwordsStored = PublishWebserver.StorePassword() && passwordsStored;
    ini.writeString(kWeb, QStringLiteral("InterfaceWebserver"), InterfaceWebserver.AsString());
    ini.writeString(kWeb, QStringLiteral("PublishWebserver"), PublishWebserver.AsString());
    ini.writeString(kWeb, QStringLiteral("EMailSubject"), EMailSubject);
    // Erased first so that a shorter mail text leaves no old Item entries behind.
    ini.eraseSection(kEMailText);
    ini.writeInteger(kEMailText, QStringLiteral("Count"), int(EMailText.size()));
    for (int i = 0; i < EMailText.size(); ++i)
        ini.writeString(kEMailText, QStringLiteral("Item") + QString::number(i), EMailText[i]);

    ini.writeBool(kFiles, QStringLiteral("HTMSepP"), HTMSepP);
    ini.writeString(kFiles, QStringLiteral("HTM"), HTM);
    ini.writeString(kFiles, QStringLiteral("TXT"), TXT);
    ini.writeString(kFiles, QStringLiteral("SSD"), SSD);
    ini.writeString(kFiles, QStringLiteral("CSV"), CSV);
    ini.writeString(kFiles, QStringLiteral("XML"), XML);
    ini.writeString(kPrinter, QStringLiteral("Name"), PrinterName);
    ini.writeInteger(kPrinter, QStringLiteral("Orientation"), Orientation);
    ini.writeBool(kPrinter, QStringLiteral("SP"), SP);
    ini.writeInteger(kPrinter, QStringLiteral("LR"), LR);
    ini.writeInteger(kPrinter, QStringLiteral("OR"), OR);
    ini.writeInteger(kPrinter, QStringLiteral("RR"), RR);
    ini.writeInteger(kPrinter, QStringLiteral("UR"), UR);
    ini.writeInteger(kPrinter, QStringLiteral("Copies"), Copies);
    writeColumns(ini, kHeader, Header);
    for (int n = 1; n <= kLayoutLines; ++n)
        writeColumns(ini, lineSection(n), Line(n));

    // The folder of a new layout may not exist yet, and saveAs needs it.
    QDir().mkpath(QFileInfo(path).path());
    if (!ini.saveAs(path)) {
        ShowFileWriteError(path);
        return false;
    }
    ReportUnmappableCharacters(path, ini.lastUnmappableCount());
    // The layout is already on disk at this point; false tells the caller that a password was not
    // stored.
    if (!passwordsStored) {
        ShowFileWriteError(credentials::file());
        return false;
    }
    return true;
}

} // namespace rdesk
