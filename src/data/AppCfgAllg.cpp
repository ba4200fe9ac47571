/*
 * Keeps the program's settings in memory and moves them to and from the settings file, on three
 * class levels that each add their own keys. Constructing an object reads the file once per level,
 * while Load and Save go through the virtual ReadSettings and WriteSettings, whose overrides call
 * their base first. Passwords take another path, through the credentials file, looked up by kind,
 * server and user. PublishAppCfg makes one object reachable through three global pointers. The
 * report name and CSV helpers that take no settings object use it, and fall back to fixed defaults
 * while none is published.
 */
#include "data/AppCfgAllg.h"

#include "data/Allgemein.h"
#include "data/Credentials.h"
#include "data/NetworkFolder.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace rdesk {

// Three views of one settings object, typed by level. They are null until PublishAppCfg runs, so
// code that can run earlier must test them, as the helpers at the end do.
TUrAppCfg *UrAppCfg = nullptr;
TNavAppCfg *NavAppCfg = nullptr;
TRlyAppCfg *RlyAppCfg = nullptr;

// Stores the address only; nothing is copied or deleted here. The object must outlive every use of
// the pointers, or nullptr has to be published before it goes.
void PublishAppCfg(TRlyAppCfg *cfg)
{
    UrAppCfg = cfg;
    NavAppCfg = cfg;
    RlyAppCfg = cfg;
}

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kRemote = QStringLiteral("Remote");
const QString kFiles = QStringLiteral("Files");
const QString kWeb = QStringLiteral("Web");
const QString kPrinter = QStringLiteral("Printer");

std::uint8_t readByte(const IniFile &ini, const QString &section, const QString &key, int def)
{
    return static_cast<std::uint8_t>(ini.readInteger(section, key, def));
}

// Accepts a stored number only from MMMSS to SSMMSSZ, so the cast cannot produce a value outside
// that range; any other number gives `def`. The check relies on these two being the first and last
// formats in the enum's order.
TWKZeitTyp readTimeFormat(const IniFile &ini, const QString &key, TWKZeitTyp def)
{
    const int v = ini.readInteger(kGeneral, key, def);
    return v >= MMMSS && v <= SSMMSSZ ? static_cast<TWKZeitTyp>(v) : def;
}

// "[Left,Top,Width,Height]"; anything else gives the default.
TWindowRect parseRect(const QString &text, const TWindowRect &def)
{
    QString t = text.trimmed();
    // The brackets go only as a pair: "[10,20,800,600]" becomes "10,20,800,600", while a text with
    // just one of them keeps it and fails in the number conversion below.
    if (t.startsWith(u'[') && t.endsWith(u']'))
        t = t.mid(1, t.size() - 2);
    const QStringList parts = t.split(u',');
    // An absent key arrives here as an empty text, which splits into one part and so gives the
    // default.
    if (parts.size() != 4)
        return def;
    std::int32_t v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // One bad number rejects the whole rectangle, so a window never gets a mixture of stored
        // and default values.
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return def;
    }
    return {v[0], v[1], v[2], v[3]};
}

// Writes the form parseRect reads, so a saved rectangle comes back unchanged: {10, 20, 800, 600}
// gives "[10,20,800,600]".
QString rectText(const TWindowRect &r)
{
    return QStringLiteral("[%1,%2,%3,%4]").arg(r.Left).arg(r.Top).arg(r.Width).arg(r.Height);
}

// The Boolean keys of the family level with their defaults, in write order.
struct BoolKey
{
    const char *key;
    // A pointer to member, so one table serves every object: reading and writing apply it with
    // this->*field.
    bool TNavAppCfg::*field;
    bool def;
};

// The field's name is also its key in the file (#name). Renaming a field in the class therefore
// renames the key, and the value stored under the old name is no longer found.
#define RDESK_BOOL_KEY(name, def) BoolKey{#name, &TNavAppCfg::name, def}
// Read and written by the two loops in TNavAppCfg, so a new Boolean of this level needs one line
// here and no other code. The default counts only when the file gives no value.
const BoolKey kNavBoolKeys[] = {
    RDESK_BOOL_KEY(NA, true), RDESK_BOOL_KEY(JA, true), RDESK_BOOL_KEY(StnoA, true),
    RDESK_BOOL_KEY(ShowAK, true), RDESK_BOOL_KEY(ShowVacants, true),
    RDESK_BOOL_KEY(ShowBlock, true), RDESK_BOOL_KEY(ShowSex, true),
    RDESK_BOOL_KEY(QuickEnterMode, true), RDESK_BOOL_KEY(ArchiveCopyCat, true),
    RDESK_BOOL_KEY(ShowTel, true), RDESK_BOOL_KEY(ShowFax, true), RDESK_BOOL_KEY(ShowEMail, true),
    RDESK_BOOL_KEY(ShowSF2, true), RDESK_BOOL_KEY(ShowCattype1, true),
    RDESK_BOOL_KEY(SISC6QuickRead, true), RDESK_BOOL_KEY(EvImportClubNew, true),
    RDESK_BOOL_KEY(EvImportKatNew, true), RDESK_BOOL_KEY(EvImportSITeilnNew, true),
    RDESK_BOOL_KEY(CoursesImportControlsNew, true), RDESK_BOOL_KEY(ClubShowAddress, true),
    RDESK_BOOL_KEY(OA, false), RDESK_BOOL_KEY(SIA, false), RDESK_BOOL_KEY(Archive, false),
    RDESK_BOOL_KEY(IndAddress, false), RDESK_BOOL_KEY(AddressL2, false),
    RDESK_BOOL_KEY(ShowStno, false), RDESK_BOOL_KEY(ShowStart, false),
    RDESK_BOOL_KEY(ShowDBId, false), RDESK_BOOL_KEY(ShowSICardno, false),
    RDESK_BOOL_KEY(ShowT1, false), RDESK_BOOL_KEY(ShowT2, false), RDESK_BOOL_KEY(ShowT3, false),
    RDESK_BOOL_KEY(ShowN1, false), RDESK_BOOL_KEY(ShowN2, false), RDESK_BOOL_KEY(ShowN3, false),
    RDESK_BOOL_KEY(ShowClubTIdnr, false), RDESK_BOOL_KEY(ShowCat, false),
    RDESK_BOOL_KEY(FilterInsertEntries, false), RDESK_BOOL_KEY(ArchiveCopyClubno, false),
    RDESK_BOOL_KEY(ArchiveSetRented, false), RDESK_BOOL_KEY(ShowRentedSICard, false),
    RDESK_BOOL_KEY(ShowPaid, false), RDESK_BOOL_KEY(ShowActualStartfee, false),
    RDESK_BOOL_KEY(ShowCattype2, false), RDESK_BOOL_KEY(ShowStartplace, false),
    RDESK_BOOL_KEY(UseKatTx, false), RDESK_BOOL_KEY(ClubShowT1, false),
    RDESK_BOOL_KEY(ClubShowT2, false), RDESK_BOOL_KEY(ClubShowN1, false),
    RDESK_BOOL_KEY(ClubShowN2, false), RDESK_BOOL_KEY(ClubShowAddress2, false),
    RDESK_BOOL_KEY(ClubShowAddress3, false),
};
#undef RDESK_BOOL_KEY

// Writes the settings file. A file that cannot be written is reported; the
// program goes on (the settings are saved again at the next occasion).
// A failed write of the whole settings throws (the caller's action depends
// on them, see Save).
void saveOrThrow(const IniFile &ini)
{
    // The exception leaves Save at once, so the notice about substituted characters follows only a
    // file that was really written.
    if (!ini.save())
        throw EUserError(FileWriteErrorText(ini.fileName()));
    ReportUnmappableCharacters(ini.fileName(), ini.lastUnmappableCount());
}

// The single remembered values (last event, read-out device) are reported
// and the action goes on.
void saveAndReport(const IniFile &ini)
{
    if (!ini.save())
        ShowFileWriteError(ini.fileName());
    else
        ReportUnmappableCharacters(ini.fileName(), ini.lastUnmappableCount());
}

// The minus sign counts towards the width: -5 with width 3 gives "-05". A number longer than the
// width is not cut, so 1234567 with width 6 keeps its seven digits.
QString zeroPadded(int n, int width)
{
    // Widened to 64 bits before qAbs, because the smallest int has no positive counterpart in 32
    // bits.
    const QString digits = QString::number(qAbs(qint64(n))).rightJustified(width - (n < 0 ? 1 : 0), u'0');
    return n < 0 ? u'-' + digits : digits;
}

} // namespace

// ---- Base level -------------------------------------------------------------

TUrAppCfg::TUrAppCfg()
{
    LayoutDir = ProgramFolder() + QStringLiteral("Layout");
    ReportDir = ProgramFolder() + QStringLiteral("Report");
    // Must be set before any reading: this constructor opens the file by it, and so do the
    // constructors of the two levels above, which run afterwards.
    FileName = SettingsFileName();
    // Only this level's keys can be read here: the levels above read theirs
    // in their own constructors.
    IniFile ini(FileName);
    readOwn(ini);
}

// Reads the file again into an object that already exists. The call is virtual, so on a complete
// object it reaches the topmost level, which then works down through its bases.
void TUrAppCfg::Load()
{
    IniFile ini(FileName);
    ReadSettings(ini);
}

void TUrAppCfg::ReadSettings(IniFile &ini)
{
    readOwn(ini);
}

// Not virtual, and private to this level's keys, so the constructor and ReadSettings can share it
// without reading anything twice.
void TUrAppCfg::readOwn(IniFile &ini)
{
    Window = parseRect(ini.readString(kGeneral, QStringLiteral("Window")), TWindowRect{});
    const int winSt = ini.readInteger(kGeneral, QStringLiteral("WinSt"), 0);
    // Only 0, 1 and 2 are accepted; a stored 3 or -1 becomes 0 instead of being squeezed into the
    // byte.
    WinSt = winSt >= 0 && winSt < 3 ? std::uint8_t(winSt) : 0;
    Language = ini.readInteger(kGeneral, QStringLiteral("Language"), 3);
    WKI = static_cast<std::uint16_t>(ini.readInteger(kGeneral, QStringLiteral("WKI"), 0));
    DBLanguageId = ini.readInteger(kGeneral, QStringLiteral("DBLanguageId"), 0);
    ResultType = ini.readInteger(kGeneral, QStringLiteral("ResultType"), 0);
    ResultNum = ini.readInteger(kGeneral, QStringLiteral("ResultNum"), 0);
    // These two are fixed and not taken from the file; WriteSettings writes the same 100 under
    // "Ver".
    Ver = 100;
    ProductKind = 0;

    IsRemote = ini.readBool(kRemote, QStringLiteral("IsRemote"), false);
    Dir = ini.readString(kRemote, QStringLiteral("Dir"));
    IsClientServer = ini.readBool(kRemote, QStringLiteral("IsClientServer"), false);
    Servername = ini.readString(kRemote, QStringLiteral("Servername"));

    ExcelFormat = ini.readBool(kFiles, QStringLiteral("ExcelFormat"), false);
    CSVDelim = readByte(ini, kFiles, QStringLiteral("CSVDelim"), 1);
    const QString delimChar = ini.readString(kFiles, QStringLiteral("CSVDelimChar"), QStringLiteral("\\"));
    // Only the first character counts. The test for an empty text is needed because a key that is
    // present but empty may yield one, and at(0) requires at least one character.
    CSVDelimChar = delimChar.isEmpty() ? QChar(u'\\') : delimChar.at(0);
    CSVStringDelim = readByte(ini, kFiles, QStringLiteral("CSVStringDelim"), 0);
    SaveDir = ini.readString(kFiles, QStringLiteral("Save"));
    Import = ini.readString(kFiles, QStringLiteral("Import"));
    RPFSave = ini.readString(kFiles, QStringLiteral("RPFSave"));

    LastURL = ini.readString(kWeb, QStringLiteral("LastURL"));
    LastHostDir = ini.readString(kWeb, QStringLiteral("LastHostDir"));
    LastUser = ini.readString(kWeb, QStringLiteral("LastUser"));
    LastConnection = ini.readString(kWeb, QStringLiteral("LastConnection"));
    UseDUN = ini.readBool(kWeb, QStringLiteral("UseDUN"), false);
    SMTPHost = ini.readString(kWeb, QStringLiteral("SMTPHost"));
    SMTPPort = ini.readInteger(kWeb, QStringLiteral("SMTPPort"), 25);
    SMTPFrom = ini.readString(kWeb, QStringLiteral("SMTPFrom"));
    SMTPUser = ini.readString(kWeb, QStringLiteral("SMTPUser"));
    // Has to follow the server and user names above, since they are the keys under which the
    // passwords are looked up.
    readPasswords(ini);

    EmitReadDevice = readByte(ini, kGeneral, QStringLiteral("EmitReadDevice"), 0);
}

// The passwords come from the credentials file. A password left in the
// settings file by an older version is moved there; the settings key is
// removed at the next save.
void TUrAppCfg::readPasswords(IniFile &ini)
{
    struct Account
    {
        const char *kind;
        const char *key;
        // References to the members, so the loop below handles both accounts alike and its
        // assignment to `password` lands directly in the object.
        const QString &server;
        const QString &user;
        QString &password;
    };
    const Account accounts[] = {
        {FtpCredentialKind, "LastPassword", LastURL, LastUser, LastPassword},
        {SmtpCredentialKind, "SMTPPassword", SMTPHost, SMTPUser, SMTPPassword},
    };
    for (const Account &a : accounts) {
        const QString kind = QString::fromLatin1(a.kind);
        const QString key = QString::fromLatin1(a.key);
        const QString old = ini.readString(kWeb, key);
        // A password still in the settings file takes precedence over the credentials file. If
        // storing it there fails, nothing is lost: the object holds it, the old key is still in
        // the file, and writePasswords tries again at the next save.
        if (!old.isEmpty()) {
            a.password = old;
            credentials::setPassword(kind, a.server, a.user, old);
        } else {
            a.password = credentials::password(kind, a.server, a.user);
        }
    }
}

// The passwords go to the credentials file. The keys of an older settings
// file are removed once the credentials file holds the passwords (never lost
// when that file cannot be written).
void TUrAppCfg::writePasswords(IniFile &ini) const
{
    struct Account
    {
        const char *kind;
        const char *key;
        const QString &server;
        const QString &user;
        const QString &password;
    };
    const Account accounts[] = {
        {FtpCredentialKind, "LastPassword", LastURL, LastUser, LastPassword},
        {SmtpCredentialKind, "SMTPPassword", SMTPHost, SMTPUser, SMTPPassword},
    };
    for (const Account &a : accounts) {
        const QString kind = QString::fromLatin1(a.kind);
        // The comparison comes first so that an unchanged password does not cause another write;
        // setPassword runs only when the stored one differs. Either way, `stored` means that the
        // credentials file has the password for this server and user.
        const bool stored = a.password == credentials::password(kind, a.server, a.user)
                            || credentials::setPassword(kind, a.server, a.user, a.password);
        // The key is deleted only in `ini`; the file itself changes when the caller saves it.
        if (stored)
            ini.deleteKey(kWeb, QString::fromLatin1(a.key));
        else
            // the password is kept nowhere else: the user must know
            ShowFileWriteError(credentials::file());
    }
}

// The credentials file is updated inside WriteSettings, before the settings file is written. If
// that write then fails and throws, the passwords are already stored while the other settings are
// not.
void TUrAppCfg::Save()
{
    IniFile ini(FileName);
    WriteSettings(ini);
    // WKI and the read-out device are written here and not in WriteSettings, because each also has
    // a method that saves it alone.
    WriteWKI(ini);
    ini.writeInteger(kGeneral, QStringLiteral("EmitReadDevice"), EmitReadDevice);
    saveOrThrow(ini);
}

// Fills `ini` only; the caller writes the file. Overrides call this first and then add their own
// keys.
void TUrAppCfg::WriteSettings(IniFile &ini)
{
    ini.writeString(kGeneral, QStringLiteral("Window"), rectText(Window));
    ini.writeInteger(kGeneral, QStringLiteral("WinSt"), WinSt);
    ini.writeInteger(kGeneral, QStringLiteral("Language"), Language);
    ini.writeInteger(kGeneral, QStringLiteral("Ver"), 100);
    ini.writeInteger(kGeneral, QStringLiteral("DBLanguageId"), DBLanguageId);
    ini.writeInteger(kGeneral, QStringLiteral("ResultType"), ResultType);
    ini.writeInteger(kGeneral, QStringLiteral("ResultNum"), ResultNum);

    // a network folder refused for this run only stays the saved choice
    ini.writeBool(kRemote, QStringLiteral("IsRemote"), IsRemote || RemoteSuspended);
    ini.writeString(kRemote, QStringLiteral("Dir"), Dir);
    ini.writeBool(kRemote, QStringLiteral("IsClientServer"), IsClientServer);
    ini.writeString(kRemote, QStringLiteral("Servername"), Servername);

    ini.writeBool(kFiles, QStringLiteral("ExcelFormat"), ExcelFormat);
    ini.writeInteger(kFiles, QStringLiteral("CSVDelim"), CSVDelim);
    ini.writeString(kFiles, QStringLiteral("CSVDelimChar"), QString(CSVDelimChar));
    ini.writeInteger(kFiles, QStringLiteral("CSVStringDelim"), CSVStringDelim);
    ini.writeString(kFiles, QStringLiteral("Save"), SaveDir);
    ini.writeString(kFiles, QStringLiteral("Import"), Import);
    ini.writeString(kFiles, QStringLiteral("RPFSave"), RPFSave);

    ini.writeString(kWeb, QStringLiteral("LastURL"), LastURL);
    ini.writeString(kWeb, QStringLiteral("LastHostDir"), LastHostDir);
    ini.writeString(kWeb, QStringLiteral("LastUser"), LastUser);
    ini.writeString(kWeb, QStringLiteral("LastConnection"), LastConnection);
    ini.writeBool(kWeb, QStringLiteral("UseDUN"), UseDUN);
    ini.writeString(kWeb, QStringLiteral("SMTPHost"), SMTPHost);
    ini.writeInteger(kWeb, QStringLiteral("SMTPPort"), SMTPPort);
    ini.writeString(kWeb, QStringLiteral("SMTPFrom"), SMTPFrom);
    ini.writeString(kWeb, QStringLiteral("SMTPUser"), SMTPUser);
    writePasswords(ini);
}

// While the network folder is suspended, WKI belongs to the local run, so the number kept from
// before the suspension goes to the file. Both Save and SaveWKI pass through here and keep to this
// rule.
void TUrAppCfg::WriteWKI(IniFile &ini)
{
    ini.writeInteger(kGeneral, QStringLiteral("WKI"), RemoteSuspended ? SuspendedWKI : WKI);
}

// Turns network operation off for this run without losing the saved choice. If WKI is 7 here and
// SetWKI(2) follows, the object works with 2 while the file still gets 7, and IsRemote is still
// written as true.
void TUrAppCfg::SuspendRemote(const QString &lockProblem)
{
    // Also makes a second call harmless: IsRemote is false by then, so SuspendedWKI is not
    // overwritten with the local number.
    if (!IsRemote)
        return;
    // Kept for ShowNetworkFallbackNotice, which shows it later.
    RemoteRefusal = lockProblem;
    RemoteSuspended = true;
    SuspendedWKI = WKI;
    IsRemote = false;
}

// The number is stored at once; a failed write is reported and the new number stays in force in
// memory.
void TUrAppCfg::SetWKI(std::uint16_t number)
{
    WKI = number;
    SaveWKI();
}

// Opens the file afresh and sets this one key, so unsaved changes to other fields of the object do
// not reach the file.
void TUrAppCfg::SaveWKI()
{
    IniFile ini(FileName);
    WriteWKI(ini);
    saveAndReport(ini);
}

void TUrAppCfg::SaveEmitReadDevice()
{
    IniFile ini(FileName);
    ini.writeInteger(kGeneral, QStringLiteral("EmitReadDevice"), EmitReadDevice);
    saveAndReport(ini);
}

// The help file of the language: the help file H is replaced by its language
// variant L, which has `Language` - 1 inserted before the extension (X.hlp
// with language 3 gives X2.hlp); the contents file goes along and the help
// system's index cache is deleted. Without any help file there is nothing to
// swap.
void TUrAppCfg::InstallLanguageHelp()
{
    const QString h = HelpFileName();
    const QFileInfo hInfo(h);
    // Includes the dot, or is empty for a name without a suffix; the insert position and withExt
    // both build on that.
    const QString ext = hInfo.suffix().isEmpty() ? QString() : u'.' + hInfo.suffix();
    QString l = h;
    const qsizetype at = ext.isEmpty() ? h.size() : h.indexOf(ext);
    l.insert(at, QString::number(Language - 1));
    // The variant alone is enough to go on: the help file is then created from it. With only the
    // help file present, the copy below fails and the user is told.
    if (!QFileInfo::exists(h) && !QFileInfo::exists(l))
        return;
    // Cuts as many characters as `ext` has from the end, so it fits only paths with the same
    // extension as the help file: X.hlp gives X.cnt, X2.hlp gives X2.cnt.
    const auto withExt = [&ext](const QString &path, const QString &newExt) {
        return path.left(path.size() - ext.size()) + newExt;
    };
    // The variant is copied beside H first: H is replaced only once the copy
    // exists, so a missing or unreadable variant leaves the help file in use.
    const QString copied = h + QStringLiteral(".new");
    // QFile::copy does not overwrite, so a leftover from an interrupted run would make the copy
    // fail.
    QFile::remove(copied);
    // The order matters: each step runs only if the one before succeeded, so a failed copy never
    // touches the help file. That file has to be removed before the rename, because QFile::rename
    // does not replace an existing one.
    if (!QFile::copy(l, copied) || (QFile::exists(h) && !QFile::remove(h))
        || !QFile::rename(copied, h)) {
        QFile::remove(copied);
        ShowError(Translate(QStringLiteral("Sprachspezifische Hilfedatei nicht gefunden:")) + u' '
                  + MessageArg(QDir::toNativeSeparators(l)));
        return;
    }
    // The contents file goes along when the variant has one; otherwise the
    // one in place stays.
    const QString cnt = QStringLiteral(".cnt");
    if (QFile::exists(withExt(l, cnt))) {
        // Removed first for the same reason: the copy would fail on an existing contents file.
        QFile::remove(withExt(h, cnt));
        QFile::copy(withExt(l, cnt), withExt(h, cnt));
    }
    QFile::remove(withExt(h, QStringLiteral(".gid")));
}

// Both notices can appear in one call, the refused folder first. Each is cleared once shown, so a
// later call stays silent until the state is set again.
void TUrAppCfg::ShowNetworkFallbackNotice()
{
    if (!RemoteRefusal.isEmpty()) {
        // Emptied before the dialog opens, so a call made while it is showing does not bring up
        // the same message again.
        const QString problem = std::exchange(RemoteRefusal, QString());
        ShowError(NoFileLocksMessage(problem));
    }
    if (!NetworkFallback)
        return;
    ShowError(QStringLiteral("Der zuletzt benutzte Netzwerk-Ordner wurde nicht gefunden.\\\\n"
                             "Es wird auf den lokalen Betrieb zurueckgesetzt."));
    NetworkFallback = false;
}

// ---- Family level -----------------------------------------------------------

TNavAppCfg::TNavAppCfg()
{
    IniFile ini(FileName);
    readOwn(ini);
}

// Base first, then own keys; readOwn is called directly and not through a virtual call, so each
// level is read once.
void TNavAppCfg::ReadSettings(IniFile &ini)
{
    TUrAppCfg::ReadSettings(ini);
    readOwn(ini);
}

void TNavAppCfg::readOwn(IniFile &ini)
{
    NameLayout = ini.readInteger(kGeneral, QStringLiteral("NameLayout"), 0);
    StZFormat = readTimeFormat(ini, QStringLiteral("StZFormat"), SSMMSS);
    RptZFormat = readTimeFormat(ini, QStringLiteral("RptZFormat"), SSMMSS);
    InpZFormat = readTimeFormat(ini, QStringLiteral("InpZFormat"), SSMMSS);
    StZAbs = ini.readBool(kGeneral, QStringLiteral("StZAbs"), true);
    // `field` is a pointer to member, so each pass sets the Boolean of this object that the table
    // line names.
    for (const BoolKey &k : kNavBoolKeys)
        this->*k.field = ini.readBool(kGeneral, QString::fromLatin1(k.key), k.def);
    CDescType = readByte(ini, kGeneral, QStringLiteral("CDescType"), 0);
    SheetMode = readByte(ini, kGeneral, QStringLiteral("SheetMode"), 1);
    ViewMode = readByte(ini, kGeneral, QStringLiteral("ViewMode"), 0);
    EvImportTeilnAction = ini.readInteger(kGeneral, QStringLiteral("EvImportTeilnAction"), 0);
    EvImportCourseAction = ini.readInteger(kGeneral, QStringLiteral("EvImportCourseAction"), 0);
    EvImportCourseFormat = ini.readInteger(kGeneral, QStringLiteral("EvImportCourseFormat"), 0);
    EvImportTeilnIdentField = ini.readString(kGeneral, QStringLiteral("EvImportTeilnIdentField"),
                                             QStringLiteral("StartNr"));
    AutoResultIntSec = ini.readInteger(kGeneral, QStringLiteral("AutoResultIntSec"), 18000);
    SILostImportFile = ini.readString(kFiles, QStringLiteral("SILostImportFile"));
}

// Completes the base level's keys in the same `ini`, so one save by the caller stores all levels
// together.
void TNavAppCfg::WriteSettings(IniFile &ini)
{
    TUrAppCfg::WriteSettings(ini);
    ini.writeInteger(kGeneral, QStringLiteral("NameLayout"), NameLayout);
    ini.writeInteger(kGeneral, QStringLiteral("StZFormat"), StZFormat);
    ini.writeInteger(kGeneral, QStringLiteral("RptZFormat"), RptZFormat);
    ini.writeInteger(kGeneral, QStringLiteral("InpZFormat"), InpZFormat);
    ini.writeBool(kGeneral, QStringLiteral("StZAbs"), StZAbs);
    for (const BoolKey &k : kNavBoolKeys)
        ini.writeBool(kGeneral, QString::fromLatin1(k.key), this->*k.field);
    ini.writeInteger(kGeneral, QStringLiteral("CDescType"), CDescType);
    ini.writeInteger(kGeneral, QStringLiteral("SheetMode"), SheetMode);
    ini.writeInteger(kGeneral, QStringLiteral("ViewMode"), ViewMode);
    ini.writeInteger(kGeneral, QStringLiteral("EvImportTeilnAction"), EvImportTeilnAction);
    ini.writeInteger(kGeneral, QStringLiteral("EvImportCourseAction"), EvImportCourseAction);
    ini.writeInteger(kGeneral, QStringLiteral("EvImportCourseFormat"), EvImportCourseFormat);
    ini.writeString(kGeneral, QStringLiteral("EvImportTeilnIdentField"), EvImportTeilnIdentField);
    ini.writeInteger(kGeneral, QStringLiteral("AutoResultIntSec"), AutoResultIntSec);
    ini.writeString(kFiles, QStringLiteral("SILostImportFile"), SILostImportFile);
}

// ---- Relay level ------------------------------------------------------------

TRlyAppCfg::TRlyAppCfg()
{
    IniFile ini(FileName);
    readOwn(ini);
}

// The topmost override: Load enters here for a relay object, and the fields are filled from the
// base level upwards.
void TRlyAppCfg::ReadSettings(IniFile &ini)
{
    TNavAppCfg::ReadSettings(ini);
    readOwn(ini);
}

void TRlyAppCfg::readOwn(IniFile &ini)
{
    ShowLegs = ini.readBool(kGeneral, QStringLiteral("ShowLegs"), false);
    LatestartEnd = ini.readBool(kGeneral, QStringLiteral("LatestartEnd"), false);
    PrintNames = ini.readBool(kPrinter, QStringLiteral("PrintNames"), false);
    SelLeg = readByte(ini, kPrinter, QStringLiteral("SelLeg"), 0);
    PrintParts = ini.readBool(kPrinter, QStringLiteral("PrintParts"), true);
    PrintAllComb = ini.readBool(kPrinter, QStringLiteral("PrintAllComb"), false);
    PrintCat = ini.readBool(kPrinter, QStringLiteral("PrintCat"), false);
}

void TRlyAppCfg::WriteSettings(IniFile &ini)
{
    TNavAppCfg::WriteSettings(ini);
    ini.writeBool(kGeneral, QStringLiteral("ShowLegs"), ShowLegs);
    ini.writeBool(kGeneral, QStringLiteral("LatestartEnd"), LatestartEnd);
    ini.writeBool(kPrinter, QStringLiteral("PrintNames"), PrintNames);
    ini.writeInteger(kPrinter, QStringLiteral("SelLeg"), SelLeg);
    ini.writeBool(kPrinter, QStringLiteral("PrintParts"), PrintParts);
    ini.writeBool(kPrinter, QStringLiteral("PrintAllComb"), PrintAllComb);
}

// ---- Global operations --------------------------------------------------------

QString ProgramFolder()
{
    return paths::withSlash(paths::programFolder());
}

QString SettingsFileName()
{
    return paths::settingsFile();
}

// Lies in the program folder and carries the program's name. InstallLanguageHelp replaces this
// very file, so that folder must be writable for a language change to succeed.
QString HelpFileName()
{
    return ProgramFolder() + paths::programName() + QStringLiteral(".hlp");
}


// `n` takes six places and `m` three, without a separator: 12 and 3 give "000012003.rpf". Larger
// numbers lengthen the name instead of being cut.
QString ReportFileName(const TUrAppCfg &cfg, int n, int m)
{
    return paths::withSlash(cfg.ReportDir) + zeroPadded(n, 6) + zeroPadded(m, 3) + QStringLiteral(".rpf");
}

// Usable before any settings are published; it then takes the same "Report" folder that the
// constructor sets as the default.
QString ReportFileName(int n, int m)
{
    const QString dir = UrAppCfg ? UrAppCfg->ReportDir : ProgramFolder() + QStringLiteral("Report");
    return paths::withSlash(dir) + zeroPadded(n, 6) + zeroPadded(m, 3) + QStringLiteral(".rpf");
}

QFont DefaultReportFont()
{
    QFont font(QStringLiteral("ARIAL"));
    font.setPointSize(11);
    font.setFixedPitch(false);
    // Guides Qt to another font without serifs when Arial is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

QChar CsvDelimChar(const TUrAppCfg &cfg)
{
    static constexpr char16_t kDelims[] = {u'\t', u';', u',', u' '};
    // CSVDelim 0 to 3 picks tab, semicolon, comma or blank; from 4 on, the character the user set
    // counts. The default 1 gives the semicolon, and the test also keeps the index inside the
    // array.
    return cfg.CSVDelim < 4 ? QChar(kDelims[cfg.CSVDelim]) : cfg.CSVDelimChar;
}

QChar CsvDelimChar()
{
    // The same semicolon that the default setting gives, so exports look alike with and without
    // published settings.
    return UrAppCfg ? CsvDelimChar(*UrAppCfg) : QChar(u';');
}

// Returns a text and not a character because there may be none: 0 gives the double quote, 1 the
// single quote, and any other value an empty text. Callers must not take the first character
// unchecked.
QString CsvStringDelimChar(const TUrAppCfg &cfg)
{
    switch (cfg.CSVStringDelim) {
    case 0: return QStringLiteral("\"");
    case 1: return QStringLiteral("'");
    default: return {};
    }
}

// Without published settings the double quote applies, as with the default value 0.
QString CsvStringDelimChar()
{
    return UrAppCfg ? CsvStringDelimChar(*UrAppCfg) : QStringLiteral("\"");
}

bool ShowSystemSettingsNotice(bool /*show*/)
{
    return false;
}

} // namespace rdesk
