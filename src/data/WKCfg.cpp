/*
 * Holds the settings of one event in memory and moves them between the public fields and the
 * sections "Event" and "SPORTident" of its WK.CFG. The usual path is SetFolder, which only notes
 * the file name, then Load, then changes to the fields, then Save. Load and Save belong to the
 * base level and call the virtual ReadSettings and WriteSettings, so each derived level handles
 * the keys of the level below and then its own. Defaults and Assign are chained the same way. Free
 * readers for the date and the zero time turn damaged values into "not set", and the event lists
 * use them too.
 */
#include "data/WKCfg.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUuid>

#include <cmath>

namespace rdesk {

const QString CurrentDBVersion = QStringLiteral("V102A");

TUrWKCfg *UrWKCfg = nullptr;
TNavWKCfg *NavWKCfg = nullptr;
TRlyWKCfg *RlyWKCfg = nullptr;

// Stores one object under all three references and takes no ownership: the object published before
// is not deleted, and whoever destroys the current one has to publish null first, or the
// references dangle.
void PublishWKCfg(TRlyWKCfg *cfg)
{
    UrWKCfg = cfg;
    NavWKCfg = cfg;
    RlyWKCfg = cfg;
}

namespace {

const QString kEvent = QStringLiteral("Event");
const QString kSPORTident = QStringLiteral("SPORTident");

// A number with "," or "." as the decimal separator; `def` when the text is
// no number (an old file may hold either form).
double readAmount(const IniFile &ini, const QString &key, double def)
{
    return ini.readFloat(kEvent, key, def);
}

// The zero-time date: days since 30.12.1899 as a number; a date written as
// text ("dd.mm.yyyy", optionally with a time) is accepted too. `def` when it
// is neither.
// Day numbers of 1 January 100 and of the day after 31 December 9999.
constexpr double kFirstDay = -657434;
// An exclusive bound, so that 31 December 9999 still counts with a time of day: 2958465.75 passes,
// 2958466 does not.
constexpr double kPastLastDay = 2958466;

// Tries the text as a number first and as a date only when that fails. "45284,5" becomes 45284.5,
// noon of 24.12.2023; "24.12.2023" has two points, is no number and goes on to the date forms,
// which give 45284. A number outside the calendar yields `def` at once, without trying the forms.
double readDate(const IniFile &ini, const QString &key, double def)
{
    const QString text = ini.readString(kEvent, key).trimmed();
    if (text.isEmpty())
        return def;
    QString number = text;
    number.replace(u',', u'.');
    bool ok = false;
    const double days = number.toDouble(&ok);
    // "nan", "inf" and numbers outside the calendar (1e300) are no date: the
    // event list and the date fields never see them
    if (ok)
        return std::isfinite(days) && days >= kFirstDay && days < kPastLastDay ? days : def;
    // A form has to match the whole text, so a date with a time cannot be taken by a form without
    // one and lose its time.
    static const char *const kForms[] = {"d.M.yyyy H:mm:ss", "d.M.yyyy H:mm", "d.M.yyyy",
                                         "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"};
    for (const char *form : kForms) {
        // Counted by calendar day and time of day, so that the offset of the
        // local time zone (summer time) cannot shift the date.
        const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(form));
        if (dt.isValid())
            return DateTimeToDays(dt);
    }
    return def;
}

} // namespace

QString NewEventId()
{
    // A random UUID, so desks can make identities independently without a common list of those
    // already given.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

double ReadEventDate(const IniFile &ini)
{
    return readDate(ini, QStringLiteral("ZTDate"), 0);
}

WKZeit ReadZeroTime(const IniFile &ini)
{
    // a value outside the time range (a damaged or edited file) is no zero
    // time: the arithmetic on times never sees it
    const qint64 zt = ini.readInteger(kEvent, QStringLiteral("ZT"), NoTime);
    // The range is checked on the 64-bit value, before it becomes a WKZeit. NoTime itself is
    // inside the range because a missing key yields it.
    return zt >= 0 && zt <= NoTime ? WKZeit(zt) : NoTime;
}

namespace {

// Writes the file; a file that cannot be written stops the action with a
// message, so that no caller takes the settings for stored.
void saveOrThrow(const IniFile &ini)
{
    if (!ini.save())
        throw EUserError(FileWriteErrorText(ini.fileName()));
    // Reached only when the file has been written: characters its encoding cannot hold are
    // reported but do not undo the save.
    ReportUnmappableCharacters(ini.fileName(), ini.lastUnmappableCount());
}

// The blank is added after the translation, so both forms share one translated text: "Gebuehr Nr.
// 1" for fresh defaults, "Gebuehr Nr.1" for a name missing in a file.
QString feeName(int index, bool withBlank)
{
    return Translate(QStringLiteral("Gebuehr Nr.")) + (withBlank ? QStringLiteral(" ") : QString())
           + QString::number(index);
}

} // namespace

// ---- Base level -------------------------------------------------------------

TUrWKCfg::TUrWKCfg()
{
    // Calls the private, non-virtual method: during construction a virtual SetDefaults would not
    // reach the derived levels anyway, so each constructor sets the fields of its own level.
    setOwnDefaults();
}

// Leaves WKNr and FileName alone, so a reset object still belongs to its event and file. A new
// stored field needs an entry here and in ReadSettings, WriteSettings and Assign.
void TUrWKCfg::setOwnDefaults()
{
    DBVersion = CurrentDBVersion;
    EventId.clear();
    Name = Translate(QStringLiteral("Neuer Wettkampf"));
    ZTDate = 0;
    ZT = NoTime;
    UseStart = false;
    SC6UseWeekday = false;
    SC5Use12H = false;
    UseStno = false;
    UseFinish = true;
    FinishType = 0;
    RelayMode = true;
    SIOptionsOK = false;
    ChipSystem = 1;
    EmitFinishCode = -1;
    EmitSelectedClasses = false;
}

void TUrWKCfg::SetDefaults()
{
    setOwnDefaults();
}

// The fields keep their values until Load; a Save directly after this call writes the settings of
// the former event to the new folder.
void TUrWKCfg::SetFolder(const QString &folder)
{
    FileName = paths::findCaseInsensitive(folder, QStringLiteral("WK.CFG"));
}

void TUrWKCfg::Load()
{
    if (FileName.isEmpty() || !QFileInfo::exists(FileName)) {
        // Virtual, so the derived levels are reset too and nothing of the event loaded before
        // remains.
        SetDefaults();
        return;
    }
    IniFile ini(FileName);
    ReadSettings(ini);
}

void TUrWKCfg::Save()
{
    if (FileName.isEmpty())
        return;
    // Opened on the existing file, so keys that WriteSettings does not write stay as they are.
    IniFile ini(FileName);
    WriteSettings(ini);
    saveOrThrow(ini);
}

// Every field gets a value, from the file or from the fallback given here. These fallbacks repeat
// those of setOwnDefaults and have to change together with them, or a missing key and a missing
// file would give different settings.
void TUrWKCfg::ReadSettings(IniFile &ini)
{
    Name = ini.readString(kEvent, QStringLiteral("Name"), Translate(QStringLiteral("Neuer Wettkampf")));
    // A file without the tag counts as the current format here, whereas
    // TUrWKDaten::ReadEventVersion returns an empty text for it.
    DBVersion = ini.readString(kEvent, QStringLiteral("DBVersion"), CurrentDBVersion);
    EventId = ini.readString(kEvent, QStringLiteral("EventId"));
    ZTDate = ReadEventDate(ini);
    ZT = ReadZeroTime(ini);
    FinishType = static_cast<std::uint8_t>(ini.readInteger(kSPORTident, QStringLiteral("FinishType"), 0));
    UseFinish = ini.readBool(kSPORTident, QStringLiteral("UseFinish"), true);
    UseStart = ini.readBool(kSPORTident, QStringLiteral("UseStart"), false);
    UseStno = ini.readBool(kSPORTident, QStringLiteral("UseStno"), false);
    SC6UseWeekday = ini.readBool(kSPORTident, QStringLiteral("SC6UseWeekday"), false);
    SC5Use12H = ini.readBool(kSPORTident, QStringLiteral("SC5Use12H"), false);
    RelayMode = ini.readBool(kSPORTident, QStringLiteral("RelayMode"), true);
    SIOptionsOK = ini.readBool(kSPORTident, QStringLiteral("SIOptionsOK"), false);
    ChipSystem = ini.readInteger(kEvent, QStringLiteral("ChipSystem"), 1);
    EmitFinishCode = ini.readInteger(kEvent, QStringLiteral("EmitFinishCode"), -1);
    EmitSelectedClasses = ini.readBool(kEvent, QStringLiteral("EmitSelectedClasses"), false);
}

void TUrWKCfg::WriteSettings(IniFile &ini)
{
    ini.writeString(kEvent, QStringLiteral("Name"), Name);
    // Writes the tag as loaded, not CurrentDBVersion: saving the settings alone does not mark
    // older tables as converted.
    ini.writeString(kEvent, QStringLiteral("DBVersion"), DBVersion);
    if (!EventId.isEmpty()) // none read: the one another desk gave since stays
        ini.writeString(kEvent, QStringLiteral("EventId"), EventId);
    // A date that was read as text is stored as a number from now on.
    ini.writeFloat(kEvent, QStringLiteral("ZTDate"), ZTDate);
    ini.writeInteger(kEvent, QStringLiteral("ZT"), ZT);
    ini.writeBool(kSPORTident, QStringLiteral("UseFinish"), UseFinish);
    ini.writeInteger(kSPORTident, QStringLiteral("FinishType"), FinishType);
    ini.writeBool(kSPORTident, QStringLiteral("UseStart"), UseStart);
    ini.writeBool(kSPORTident, QStringLiteral("UseStno"), UseStno);
    ini.writeBool(kSPORTident, QStringLiteral("SC6UseWeekday"), SC6UseWeekday);
    ini.writeBool(kSPORTident, QStringLiteral("SC5Use12H"), SC5Use12H);
    ini.writeBool(kSPORTident, QStringLiteral("RelayMode"), RelayMode);
    ini.writeBool(kSPORTident, QStringLiteral("SIOptionsOK"), SIOptionsOK);
    ini.writeInteger(kEvent, QStringLiteral("ChipSystem"), ChipSystem);
    ini.writeInteger(kEvent, QStringLiteral("EmitFinishCode"), EmitFinishCode);
    ini.writeBool(kEvent, QStringLiteral("EmitSelectedClasses"), EmitSelectedClasses);
}

// The target keeps its FileName but takes over WKNr and EventId, so a later Save puts the identity
// of the source, unless empty, into the target's own file.
void TUrWKCfg::Assign(const TUrWKCfg &source)
{
    WKNr = source.WKNr;
    DBVersion = source.DBVersion;
    EventId = source.EventId;
    Name = source.Name;
    ZTDate = source.ZTDate;
    ZT = source.ZT;
    UseStart = source.UseStart;
    SC6UseWeekday = source.SC6UseWeekday;
    SC5Use12H = source.SC5Use12H;
    UseStno = source.UseStno;
    UseFinish = source.UseFinish;
    FinishType = source.FinishType;
    RelayMode = source.RelayMode;
    SIOptionsOK = source.SIOptionsOK;
    ChipSystem = source.ChipSystem;
    EmitFinishCode = source.EmitFinishCode;
    EmitSelectedClasses = source.EmitSelectedClasses;
}

// To be called once, and only on a value of the older format: 3600000 becomes 36000000, and a
// second call would move that again, to 68400000.
void TUrWKCfg::ConvertOldZeroTime()
{
    if (ZT >= 3600000)
        ZT = ZT - 3600000 + 36000000;
}

// ---- Family level -----------------------------------------------------------

TNavWKCfg::TNavWKCfg()
{
    setOwnDefaults();
}

void TNavWKCfg::setOwnDefaults()
{
    for (int i = 1; i <= 5; ++i) {
        EFName[i] = feeName(i, true);
        EFAmount[i] = 0;
    }
    RentSIPrice = 0;
    DefVakant = 10;
    DefVakantUnit = 0;
    StartNo1 = 0;
    DrawVacant = 0;
    StartNoCat = true;
    InsertCodeList.clear();
    LastInsertCode = -1;
}

void TNavWKCfg::SetDefaults()
{
    TUrWKCfg::SetDefaults();
    setOwnDefaults();
}

// The five fee names and amounts are stored under numbered keys, EFName1 to EFName5 and EFAmount1
// to EFAmount5, matching the one-based arrays.
void TNavWKCfg::ReadSettings(IniFile &ini)
{
    TUrWKCfg::ReadSettings(ini);
    for (int i = 1; i <= 5; ++i)
        EFName[i] = ini.readString(kEvent, QStringLiteral("EFName%1").arg(i), feeName(i, false))
                        .left(EFNameMaxLength);
    for (int i = 1; i <= 5; ++i)
        EFAmount[i] = readAmount(ini, QStringLiteral("EFAmount%1").arg(i), 0);
    RentSIPrice = readAmount(ini, QStringLiteral("RentSIPrice"), 0);
    DefVakant = ini.readInteger(kEvent, QStringLiteral("DefVakant"), 10);
    DefVakantUnit = ini.readInteger(kEvent, QStringLiteral("DefVakantUnit"), 0);
    StartNo1 = ini.readInteger(kEvent, QStringLiteral("StartNo1"), 0);
    DrawVacant = static_cast<std::uint8_t>(ini.readInteger(kEvent, QStringLiteral("DrawVacant"), 0));
    StartNoCat = ini.readBool(kEvent, QStringLiteral("StartNoCat"), true);
    LastInsertCode = ini.readInteger(kEvent, QStringLiteral("LastInsertCode"), -1);
    InsertCodeList = ini.readString(kEvent, QStringLiteral("InsertCodeList"));
}

void TNavWKCfg::WriteSettings(IniFile &ini)
{
    TUrWKCfg::WriteSettings(ini);
    // Cut again on writing, because the windows set the public field directly and may leave a
    // longer name in it.
    for (int i = 1; i <= 5; ++i)
        ini.writeString(kEvent, QStringLiteral("EFName%1").arg(i), EFName[i].left(EFNameMaxLength));
    for (int i = 1; i <= 5; ++i)
        ini.writeFloat(kEvent, QStringLiteral("EFAmount%1").arg(i), EFAmount[i]);
    ini.writeFloat(kEvent, QStringLiteral("RentSIPrice"), RentSIPrice);
    ini.writeInteger(kEvent, QStringLiteral("DefVakant"), DefVakant);
    ini.writeInteger(kEvent, QStringLiteral("DefVakantUnit"), DefVakantUnit);
    ini.writeInteger(kEvent, QStringLiteral("StartNo1"), StartNo1);
    ini.writeInteger(kEvent, QStringLiteral("DrawVacant"), DrawVacant);
    ini.writeBool(kEvent, QStringLiteral("StartNoCat"), StartNoCat);
    ini.writeInteger(kEvent, QStringLiteral("LastInsertCode"), LastInsertCode);
    ini.writeString(kEvent, QStringLiteral("InsertCodeList"), InsertCodeList);
}

void TNavWKCfg::Assign(const TUrWKCfg &source)
{
    TUrWKCfg::Assign(source);
    const auto *nav = dynamic_cast<const TNavWKCfg *>(&source);
    // A source of the base level alone has no family fields; those of the target then keep their
    // values.
    if (!nav)
        return;
    EFName = nav->EFName;
    EFAmount = nav->EFAmount;
    RentSIPrice = nav->RentSIPrice;
    DefVakant = nav->DefVakant;
    DefVakantUnit = nav->DefVakantUnit;
    StartNo1 = nav->StartNo1;
    DrawVacant = nav->DrawVacant;
    StartNoCat = nav->StartNoCat;
    InsertCodeList = nav->InsertCodeList;
    LastInsertCode = nav->LastInsertCode;
}

// Refreshes the two insert-code fields from the file without touching other fields, which may hold
// unsaved changes. Unlike Load, a missing file leaves the values in memory and sets no defaults.
void TNavWKCfg::ReadInsertCodes()
{
    if (FileName.isEmpty() || !QFileInfo::exists(FileName))
        return;
    const IniFile ini(FileName);
    LastInsertCode = ini.readInteger(kEvent, QStringLiteral("LastInsertCode"), -1);
    InsertCodeList = ini.readString(kEvent, QStringLiteral("InsertCodeList"));
}

void TNavWKCfg::WriteInsertCodes()
{
    // Unlike Save, this also requires the file to exist: a WK.CFG that is gone is not begun anew
    // with just these two keys.
    if (FileName.isEmpty() || !QFileInfo::exists(FileName))
        return;
    IniFile ini(FileName);
    ini.writeInteger(kEvent, QStringLiteral("LastInsertCode"), LastInsertCode);
    ini.writeString(kEvent, QStringLiteral("InsertCodeList"), InsertCodeList);
    saveOrThrow(ini);
}

// ---- Relay level ------------------------------------------------------------

void TRlyWKCfg::ReadSettings(IniFile &ini)
{
    TNavWKCfg::ReadSettings(ini);
}

void TRlyWKCfg::WriteSettings(IniFile &ini)
{
    TNavWKCfg::WriteSettings(ini);
}

// Passes on only, like the other methods of this level. A field added here would also need its
// default at construction, since the defaulted constructor does not call this method.
void TRlyWKCfg::SetDefaults()
{
    TNavWKCfg::SetDefaults();
}

void TRlyWKCfg::Assign(const TUrWKCfg &source)
{
    TNavWKCfg::Assign(source);
}

} // namespace rdesk
