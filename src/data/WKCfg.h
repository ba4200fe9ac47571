#pragma once
// Event configuration: the settings of one event, kept in the file "WK.CFG"
// of its event folder. Three levels: the base level `TUrWKCfg` (name, zero
// time, chip-system options), the family level `TNavWKCfg` (entry fees,
// vacancies, start numbers, insert codes) and the relay level `TRlyWKCfg`
// (no keys of its own). Each level reads and writes its keys after the level
// below.
//
// The program creates one `TRlyWKCfg` at start-up and publishes it under the
// three global references `UrWKCfg`, `NavWKCfg` and `RlyWKCfg`. Fields are
// public: the windows read and write them directly.
//
// Money amounts and the zero-time date are read with "," or "." as the
// decimal separator (a value that is no number keeps its default) and written
// with ".".

#include "data/WKZeit.h"

#include <QString>

#include <array>
#include <cstdint>

namespace rdesk {

class IniFile;

// The data-format tag of the event tables that this program writes; new
// events store it as Event/DBVersion.
extern const QString CurrentDBVersion;

// N values indexed 1..N.
template <class T, int N>
struct TOneBasedArray
{
    std::array<T, N> items{};
    T &operator[](int i) { return items.at(std::size_t(i - 1)); }
    const T &operator[](int i) const { return items.at(std::size_t(i - 1)); }
    static constexpr int Low = 1;
    static constexpr int High = N;
    bool operator==(const TOneBasedArray &) const = default;
};

class TUrWKCfg
{
public:
    // Defaults only; nothing is read.
    TUrWKCfg();
    virtual ~TUrWKCfg() = default;
    TUrWKCfg(const TUrWKCfg &) = delete;
    TUrWKCfg &operator=(const TUrWKCfg &) = delete;

    virtual void ReadSettings(IniFile &ini);
    virtual void WriteSettings(IniFile &ini);
    virtual void SetDefaults();
    // Copies every field except FileName.
    virtual void Assign(const TUrWKCfg &source);
    TUrWKCfg *Instance() { return this; }

    // FileName := folder + "/WK.CFG" (an existing file is found whatever the
    // letter case of its name).
    void SetFolder(const QString &folder);
    // No file name or no file: the defaults. Else reads the file.
    void Load();
    // Writes every key when a file name is set; nothing otherwise. A file
    // that cannot be written raises EUserError.
    void Save();
    // Zero times of the older data format: 3600000 and more move up by
    // 32400000, so that the former no-time marker 3600001 becomes 36000001.
    void ConvertOldZeroTime();

    std::uint16_t WKNr = 0;      // number of the event the file belongs to
    QString FileName;            // full name of WK.CFG; empty until SetFolder
    QString DBVersion;           // data-format tag of the event tables
    // The identity of the event, given once when it is created and never
    // changed (Event/EventId; an event created before it was kept has none
    // until it is first opened, TUrWKDaten::GiveEventIdentity): what tells
    // an event from a deleted one of the same number.
    QString EventId;
    QString Name;                // event name
    double ZTDate = 0;           // date of the zero time (days since 30.12.1899), 0 not set
    WKZeit ZT = NoTime;          // zero time of the event
    bool UseStart = false;
    bool SC6UseWeekday = false;  // event lasts more than 24 hours
    bool SC5Use12H = false;      // event lasts 12 to 24 hours
    bool UseStno = false;
    bool UseFinish = true;
    std::uint8_t FinishType = 0; // 0 "Zeitnahme", 1 "Einlauf-Reihenfolge", 2 "Staffel-Modus"
    bool RelayMode = true;
    bool SIOptionsOK = false;
    std::int32_t ChipSystem = 1; // 0 Emit, 1 SPORTident
    std::int32_t EmitFinishCode = -1;
    bool EmitSelectedClasses = false;

private:
    void setOwnDefaults();
};

class TNavWKCfg : public TUrWKCfg
{
public:
    static constexpr int EFNameMaxLength = 24;

    TNavWKCfg();
    void ReadSettings(IniFile &ini) override;
    void WriteSettings(IniFile &ini) override;
    void SetDefaults() override;
    void Assign(const TUrWKCfg &source) override;

    // Read or write only Event/LastInsertCode and Event/InsertCodeList;
    // nothing without a file name or an existing file. Writing raises
    // EUserError when the file cannot be written.
    void ReadInsertCodes();
    void WriteInsertCodes();

    TOneBasedArray<QString, 5> EFName;   // names of the five entry fees
    TOneBasedArray<double, 5> EFAmount;  // the five entry fees
    double RentSIPrice = 0;              // fee for a rented chip
    std::int32_t DefVakant = 10;
    std::int32_t DefVakantUnit = 0;
    std::int32_t StartNo1 = 0;
    std::uint8_t DrawVacant = 0;         // 0 in front, 1 drawn, 2 at the back
    bool StartNoCat = true;
    QString InsertCodeList;
    std::int32_t LastInsertCode = -1;

private:
    void setOwnDefaults();
};

class TRlyWKCfg : public TNavWKCfg
{
public:
    TRlyWKCfg() = default;
    void ReadSettings(IniFile &ini) override;
    void WriteSettings(IniFile &ini) override;
    void SetDefaults() override;
    void Assign(const TUrWKCfg &source) override;
};

// A new event identity (for Event/EventId).
QString NewEventId();

// Event/ZTDate of a WK.CFG: days since 30.12.1899, written as a number or as
// a date text; 0 when it is neither.
double ReadEventDate(const IniFile &ini);
// Event/ZT of a WK.CFG: a time of 0 to MaxTime, or NoTime (also for a value
// outside that range).
WKZeit ReadZeroTime(const IniFile &ini);

// The one event configuration, under one reference per level (null until the
// start-up publishes it).
extern TUrWKCfg *UrWKCfg;
extern TNavWKCfg *NavWKCfg;
extern TRlyWKCfg *RlyWKCfg;
// Sets all three references (null clears them).
void PublishWKCfg(TRlyWKCfg *cfg);

} // namespace rdesk
