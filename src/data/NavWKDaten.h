#pragma once
// Family level of the event database object: the archive, clubs, addresses,
// categories, chip read-outs, station punches, controls and lost chips.

#include "data/WKDatenAllg.h"

#include <functional>

namespace rdesk {

class ILabelJob;
struct TInterfaceOptions;

class TNavWKDaten : public TUrWKDaten
{
public:
    explicit TNavWKDaten(TEventServices services = {});
    ~TNavWKDaten() override;

    // ---- Overrides of the base -------------------------------------------
    void FillKatTypKeys() override;
    void FillArchiveTableList() override;
    void ConvertTableData(db::Table &table) override;
    void ConvertArchiveTableData(db::Table &table, IProgressBox *progress) override;

    // ---- Virtual operations of this level, in slot order -----------------
    // 18: chip read-outs of older data.
    virtual void ConvertSITeiln(db::Table &table);
    // 19-27: new-record defaults (the table stands on a record in insert
    // state); their bodies, and those of the relay level, are in WKDefaults.cpp.
    virtual void SetClubDefaults(db::DataSet &table);
    virtual void SetAdressDefaults(db::DataSet &table);
    virtual void SetKatDefaults(db::DataSet &table);
    virtual void SetTeilnDefaults(db::DataSet &table);
    virtual void SetPosBesDefaults(db::DataSet &table);
    virtual void SetPosReservDefaults(db::DataSet &table);
    virtual void SetSILostDefaults(db::DataSet &table);
    virtual void SetSIStationDefaults(db::DataSet &table);
    virtual void SetSIPunchDefaults(db::DataSet &table);
    // 28-31: interface lines of addresses, lost chips and clubs, written as
    // the options say (the window that writes the file makes them).
    virtual QString WriteAdressRecord(const TInterfaceOptions &options, db::DataSet &adress);
    virtual QString WriteSILostHeader(const TInterfaceOptions &options);
    virtual QString WriteClubHeader(const TInterfaceOptions &options);
    virtual QString WriteClubRecord(const TInterfaceOptions &options, db::DataSet &club, db::DataSet &adress);
    // 32-34: label fields of categories, clubs and addresses.
    virtual void FillKatLabel(ILabelJob &job, db::DataSet &kat, bool withFees);
    virtual void FillClubLabel(ILabelJob &job, db::DataSet &club, bool withNumbers);
    virtual void FillAdressLabel(ILabelJob &job, db::DataSet &adress, bool withName);
    // 35: copies an archive club with its addresses into the event; the
    // event's club number, or -10.
    virtual int CopyClubFromArchive(int n, db::Table &club, db::Table &adress, db::Table &arClub,
                                    db::Table &arAdress);
    // 36: appends the reserve category when missing.
    virtual void CreateReserveKat(db::Table &kat);

    // ---- Further conversions of this level ---------------------------------
    void ConvertSIPunch(db::Table &table);
    void ConvertPosBes(db::Table &table);
    void ConvertArTeiln(db::Table &table);
};

// The one event database object at the family level.
extern TNavWKDaten *NavWKDaten;

} // namespace rdesk
