#pragma once
// Application settings: everything the program remembers between runs outside
// the event tables, kept in the settings file beside the program
// (<program>.ini). Three levels: the base level `TUrAppCfg` with the general,
// network, file and web keys, the family level `TNavAppCfg` with the window
// and import choices, the relay level `TRlyAppCfg` with the report options.
// Each level reads and writes its own keys after the level below.
//
// The program creates one `TRlyAppCfg` at start-up and publishes it under the
// three global references `UrAppCfg`, `NavAppCfg` and `RlyAppCfg`; code written
// against any level reaches the same object. Fields are public: the windows
// read and write them directly.
//
// The FTP and SMTP passwords are not kept in the settings file: they go to the
// per-user credentials file (data/Credentials.h). A password still found in an
// old settings file is moved there when the file is read and removed from the
// settings file at the next save.

#include "data/WKZeit.h"

#include <QFont>
#include <QString>

#include <cstdint>

namespace rdesk {

class IniFile;
class TUrWKCfg;

// Placement of the main window, stored as "[Left,Top,Width,Height]".
struct TWindowRect
{
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 10;
    std::int32_t Height = 10;
    bool operator==(const TWindowRect &) const = default;
};

class TUrAppCfg
{
public:
    // Sets the file names and folders and reads the settings file (a missing
    // file gives the defaults).
    TUrAppCfg();
    virtual ~TUrAppCfg() = default;
    TUrAppCfg(const TUrAppCfg &) = delete;
    TUrAppCfg &operator=(const TUrAppCfg &) = delete;

    // Reads the keys of this level (and, overridden, of the levels above).
    virtual void ReadSettings(IniFile &ini);
    // Writes every key of this level except WKI and EmitReadDevice.
    virtual void WriteSettings(IniFile &ini);
    virtual void WriteWKI(IniFile &ini);
    // Makes the help file match `Language` (see AppCfgAllg.cpp).
    virtual void InstallLanguageHelp();
    // Sets `WKI` and writes General/WKI at once.
    virtual void SetWKI(std::uint16_t number);

    // The writers report a settings file that cannot be written (a message;
    // the program goes on).
    void Load();                // opens the settings file and reads it
    // Writes all keys, WKI and EmitReadDevice; a failed write throws
    // EUserError (as TUrWKCfg::Save does). SaveWKI and SaveEmitReadDevice
    // remember one value: a failed write is shown and the caller goes on.
    void Save();
    void SaveWKI();             // writes General/WKI only
    void SaveEmitReadDevice();  // writes General/EmitReadDevice only

    // Shows the notices of the start once the program's language is set:
    // that the network folder was missing and local operation was restored,
    // when `NetworkFallback` is set, and why network mode was refused for
    // this run (`RemoteRefusal`); clears both.
    void ShowNetworkFallbackNotice();
    // Network mode is refused for this run only (its folder failed a check
    // that the next start makes again): the run is local, while the settings
    // file keeps network mode with its folder and event (`RemoteSuspended`;
    // `WKI` is then the local event). Choosing the mode in the network dialog
    // ends it. `lockProblem`: what failed in the folder's lock probe
    // (`RemoteRefusal`).
    void SuspendRemote(const QString &lockProblem = {});

    // Names of the credential kinds under which the passwords are stored.
    static constexpr const char *FtpCredentialKind = "FTP";
    static constexpr const char *SmtpCredentialKind = "SMTP";

    // Fields, in this order. Names are the keys where a key exists.
    QString FileName;                 // full name of the settings file
    QString LayoutDir;                // folder of label and layout files
    QString ReportDir;                // folder of report layout files (.rpf)
    bool NetworkFallback = false;     // network folder missing, local mode restored
    bool RemoteSuspended = false;     // network mode saved, this run local (SuspendRemote)
    QString RemoteRefusal;            // why, until the main window has said it
    std::uint16_t SuspendedWKI = 0;   // the saved event of network mode while suspended
    std::int32_t DBLanguageId = 0;    // collation of the event tables
    TWindowRect Window;               // main window placement
    std::uint8_t WinSt = 0;           // 0 normal, 1 minimised, 2 maximised
    std::uint16_t Ver = 100;          // settings version, always 100
    std::int32_t Language = 3;        // user-interface language (translator column)
    std::uint16_t WKI = 0;            // number of the last opened event, 0 none
    std::uint8_t ProductKind = 0;     // 1 while this program runs
    bool IsRemote = false;            // data folder in the network folder `Dir`
    QString Dir;                      // network data folder
    bool IsClientServer = false;
    QString Servername;
    std::uint8_t CSVDelim = 1;        // 0 TAB, 1 ";", 2 ",", 3 blank, 4+ CSVDelimChar
    QChar CSVDelimChar = u'\\';
    std::uint8_t CSVStringDelim = 0;  // 0 double quote, 1 single quote, 2+ none
    bool ExcelFormat = false;
    // Key Files/Save: last folder of event backups. Named SaveDir because the
    // class already has the operation Save.
    QString SaveDir;
    QString Import;                   // last import folder
    QString RPFSave;                  // last folder of report layout sets
    QString LastURL;                  // last FTP upload target
    QString LastHostDir;
    QString LastUser;
    QString LastPassword;             // kept in the credentials file
    QString LastConnection;           // dial-up connection name
    bool UseDUN = false;
    QString SMTPHost;
    std::int32_t SMTPPort = 25;
    QString SMTPFrom;
    QString SMTPUser;
    QString SMTPPassword;             // kept in the credentials file
    std::uint8_t EmitReadDevice = 0;  // 0 "250 Reader", 1 "MTR", 2 "ETR", 3 "RTR"
    std::int32_t ResultType = 0;
    std::int32_t ResultNum = 0;

private:
    void readOwn(IniFile &ini);
    void readPasswords(IniFile &ini);
    void writePasswords(IniFile &ini) const;
};

class TNavAppCfg : public TUrAppCfg
{
public:
    TNavAppCfg();
    void ReadSettings(IniFile &ini) override;
    void WriteSettings(IniFile &ini) override;

    std::int32_t NameLayout = 0;
    // Time formats of start lists, reports and interface files, time input.
    TWKZeitTyp StZFormat = SSMMSS;
    TWKZeitTyp RptZFormat = SSMMSS;
    TWKZeitTyp InpZFormat = SSMMSS;
    bool StZAbs = true;

    bool NA = true, JA = true, StnoA = true, ShowAK = true, ShowVacants = true, ShowBlock = true,
         ShowSex = true, QuickEnterMode = true, ArchiveCopyCat = true, ShowTel = true,
         ShowFax = true, ShowEMail = true, ShowSF2 = true, ShowCattype1 = true,
         SISC6QuickRead = true, EvImportClubNew = true, EvImportKatNew = true,
         EvImportSITeilnNew = true, CoursesImportControlsNew = true, ClubShowAddress = true;

    bool OA = false, SIA = false, Archive = false, IndAddress = false, AddressL2 = false,
         ShowStno = false, ShowStart = false, ShowDBId = false, ShowSICardno = false,
         ShowT1 = false, ShowT2 = false, ShowT3 = false, ShowN1 = false, ShowN2 = false,
         ShowN3 = false, ShowClubTIdnr = false, ShowCat = false, FilterInsertEntries = false,
         ArchiveCopyClubno = false, ArchiveSetRented = false, ShowRentedSICard = false,
         ShowPaid = false, ShowActualStartfee = false, ShowCattype2 = false,
         ShowStartplace = false, UseKatTx = false, ClubShowT1 = false, ClubShowT2 = false,
         ClubShowN1 = false, ClubShowN2 = false, ClubShowAddress2 = false,
         ClubShowAddress3 = false;

    std::uint8_t CDescType = 0;
    std::uint8_t SheetMode = 1;
    std::uint8_t ViewMode = 0;
    std::int32_t EvImportTeilnAction = 0;
    std::int32_t EvImportCourseAction = 0;
    std::int32_t EvImportCourseFormat = 0;
    QString EvImportTeilnIdentField = QStringLiteral("StartNr");
    std::int32_t AutoResultIntSec = 18000;  // tenths of a second (30 minutes)
    QString SILostImportFile;               // key Files/SILostImportFile

private:
    void readOwn(IniFile &ini);
};

class TRlyAppCfg : public TNavAppCfg
{
public:
    TRlyAppCfg();
    void ReadSettings(IniFile &ini) override;
    // Writes every relay key except Printer/PrintCat, which is only read.
    void WriteSettings(IniFile &ini) override;

    bool ShowLegs = false;
    bool LatestartEnd = false;   // emergency-start teams placed at the end
    bool PrintNames = false;     // Printer/PrintNames
    std::uint8_t SelLeg = 0;     // Printer/SelLeg: 0 all runners, else the leg
    bool PrintParts = true;      // Printer/PrintParts
    bool PrintAllComb = false;   // Printer/PrintAllComb
    bool PrintCat = false;       // Printer/PrintCat (read only)

private:
    void readOwn(IniFile &ini);
};

// The one settings object, under one reference per level (null until the
// start-up publishes it).
extern TUrAppCfg *UrAppCfg;
extern TNavAppCfg *NavAppCfg;
extern TRlyAppCfg *RlyAppCfg;
// Sets all three references (null clears them).
void PublishAppCfg(TRlyAppCfg *cfg);

// Folder of the program with a trailing separator.
QString ProgramFolder();
// The settings file: <program>.ini in the program folder, in the spelling of an
// existing file whose name differs only in letter case.
QString SettingsFileName();
// <program>.hlp in the program folder.
QString HelpFileName();

// ReportDir + "/" + n padded with zeros to at least 6 digits + m padded to at
// least 3 digits + ".rpf"; longer numbers are never cut. ReportDir is that of
// the given settings, or of the global settings object.
QString ReportFileName(int n, int m);
QString ReportFileName(const TUrAppCfg &cfg, int n, int m);

// The report font of new layouts: "ARIAL", 11 points, variable pitch, plain.
QFont DefaultReportFont();

// Field separator by CSVDelim: TAB, ";", ",", blank, else CSVDelimChar.
QChar CsvDelimChar(const TUrAppCfg &cfg);
QChar CsvDelimChar();
// Text delimiter by CSVStringDelim: "\"", "'", else empty.
QString CsvStringDelimChar(const TUrAppCfg &cfg);
QString CsvStringDelimChar();

// The system-check reminder. Its tool leaves no record on this platform, so
// the reminder never shows; returns false.
bool ShowSystemSettingsNotice(bool show);

} // namespace rdesk
