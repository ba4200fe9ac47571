#pragma once
// Relay level of the event database object: teams, runners and courses.
// The one instance of the program is of this class.

#include "data/NavWKDaten.h"

#include <QHash>
#include <QPointer>

#include <memory>
#include <optional>

namespace rdesk {

namespace db {
class Database;
}

class TRlyWKDaten final : public TNavWKDaten
{
public:
    // Runs Create (see TUrWKDaten::Create); throws EWKDatenStartup.
    // `services`: see data/EventServices.h.
    explicit TRlyWKDaten(TEventServices services = {});
    ~TRlyWKDaten() override;

    // ---- Overrides -------------------------------------------------------
    void FillTableList() override;
    void ConvertTableData(db::Table &table) override;
    void AfterOpenEvent() override;
    // The card check of the event's services (nothing without one).
    void CheckEventData() override;
    void SetKatDefaults(db::DataSet &table) override;
    void SetTeilnDefaults(db::DataSet &table) override;
    void CreateReserveKat(db::Table &kat) override;

    // ---- Virtual operations of this level, in slot order -----------------
    // 37-39: conversions of older data.
    virtual void ConvertKat(db::Table &table);
    virtual void ConvertTeilnSt(db::Table &table);
    virtual void ConvertTeiln(db::Table &table);
    // 40-42: new-record defaults.
    virtual void SetTeilnStDefaults(db::DataSet &table);
    virtual void SetBahnenDefaults(db::DataSet &table);
    virtual void SetBahnTeilDefaults(db::DataSet &table);
    // 43-46: interface lines of teams and runners. `bahnTeil` may be null.
    virtual QString WriteTeilnRecord(const TInterfaceOptions &options, TWKZeitTyp format, db::DataSet &teiln,
                                     db::DataSet &teilnSt, db::DataSet &club, db::DataSet &kat,
                                     db::DataSet *bahnTeil);
    virtual QString WriteTeilnHeader(const TInterfaceOptions &options);
    virtual QString WriteTeilnStRecord(const TInterfaceOptions &options, TWKZeitTyp format, db::DataSet &teiln,
                                       db::DataSet &teilnSt, db::DataSet &club, db::DataSet &kat,
                                       db::DataSet &adress);
    virtual QString WriteTeilnStHeader(const TInterfaceOptions &options);
    // 47-49: label fields of courses, teams and runners.
    virtual void FillBahnLabel(ILabelJob &job, db::DataSet &bahnen, int k);
    virtual void FillTeilnLabel(ILabelJob &job, db::DataSet &teiln, db::DataSet &club);
    virtual void FillTeilnStLabel(ILabelJob &job, db::DataSet &teilnSt, int nameLayout, bool perLeg);
    // 50: makes the runner rows of the current team match `legs` legs.
    virtual void SyncTeilnSt(db::DataSet &teiln, db::Table &teilnSt, int legs);
    // Deletes the runner row `teilnSt` stands on with its address and its
    // card read-out (both keyed by the runner), inside the caller's
    // transaction; a chip number he was found by goes back to the runner
    // registered with it (data/RunnerChips.h). `teilnSt` reads again when
    // another runner's row was written.
    static void DeleteRunnerRow(db::Table &teilnSt);
    // 51-54: team times, leg results and placings.
    virtual WKZeit ComputeTeamResult(int legs, db::DataSet &teiln, db::DataSet &kat, bool &emergencyStart,
                                     int &status);
    virtual WKZeit LegResult(int leg, db::DataSet &teiln, db::DataSet &kat, int &status);
    virtual WKZeit LegStartTime(int leg, db::DataSet &teiln, db::DataSet &kat);
    virtual void ComputePlacings(db::Table &kat, db::Table &teiln, bool emergencyLast);

    // ---- Record rules of courses and reserve runners (RlyWKDatenRules.cpp) --
    // base to the power of exponent, capped at 9999; 1 for an exponent <= 0.
    static int PowerCapped(int exponent, int base);
    // Variant combinations of the current course (AnzVar ^ AnzTb), 0..9999.
    int KombiCount(db::DataSet &bahnen);
    // Makes the course-part rows of the current course match `parts` x `variants`.
    void UpdateBahnTeile(db::DataSet &bahnen, db::Table &bahnTeil, int parts, int variants);
    // Length, climb and control count of course `bahnNr` run with the variant
    // letters `letters` (one per course part).
    void BahnTeilData(int bahnNr, db::DataSet &bahnTeil, const QString &letters, double &km, int &hm,
                      int &controls);
    // Appends a reserve team with its one runner; the runner's IdNr.
    int AddReserveRunner(db::Table &teiln, db::Table &teilnSt);

private:
    // The variant string a new runner of leg `leg` of category `katNr` gets
    // (see SingleVariantString). Asked once per category and leg within one
    // transaction (an import makes the runners of thousands of teams), again
    // after categories or courses were written.
    QString legVariant(db::Database &dbase, int katNr, int leg);

    struct LegVariants
    {
        const db::Database *database = nullptr;
        quint64 transaction = 0, katWrites = 0, bahnenWrites = 0;
        int schema = 0;
        QHash<int, QString> byLeg; // by katNr * 16 + leg
    };
    LegVariants m_legVariants;

    // What the last placing run stored: its places hold for the teams of its
    // cursors until this desk or another writes the teams or the categories
    // (this process's writes and rollbacks of the tables, any row this
    // connection changed outside the cursors, other connections' commits
    // through the file's data version). ComputePlacings reads again only
    // then.
    struct PlacingRun
    {
        std::weak_ptr<db::Database> database;
        QPointer<QObject> kat, teiln;
        QString katFilter, teilnFilter;
        bool katFiltered = false, teilnFiltered = false;
        bool emergencyLast = false;
        int schema = 0;
        qint64 dataVersion = 0;
        qint64 changes = 0;
        quint64 katWrites = 0, teilnWrites = 0;
    };
    std::optional<PlacingRun> m_placingRun;
    bool placesHold(db::Table &kat, db::Table &teiln, bool emergencyLast);
};

// The one event database object at the relay level.
extern TRlyWKDaten *RlyWKDaten;
// Sets all three references (null clears them).
void PublishWKDaten(TRlyWKDaten *daten);

} // namespace rdesk
