/*
 * Lets the user choose teams by category, by club or singly, and how they are sorted and printed.
 * Three frames share the space, and the radio button handlers show one of them and hide the
 * others. Two further cursors, m_katLookup and m_clubLookup, turn the numbers in the team grid
 * into names without moving the tables behind the frames. SubTeilnDB serves only to hold the sort
 * order picked for the teams within a category or club. The destructor has to undo the text
 * handlers before the tables close.
 */
#include "entries/dialogs/RlyBerTeiln.h"

#include "ui_RlyBerTeiln.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "frame/BerAusw.h"
#include "frame/PmDBFields.h"
#include "platform/Errors.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>

namespace rdesk {

namespace {

QStringList teamOrderCaptions()
{
    return {QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."), QStringLiteral("Verein"),
            QStringLiteral("Kategorie")};
}

// Pairs by position with teamOrderCaptions: "Verein" sorts by ClubNrKat and "Kategorie" by KatNr.
// The team frame and the suborder list both use these two lists.
QStringList teamOrderKeys()
{
    return {QString(), QStringLiteral("StartNr"), QStringLiteral("ClubNrKat"), QStringLiteral("KatNr")};
}

} // namespace

TBereichRlyTeilnForm::TBereichRlyTeilnForm(QWidget *owner)
    : TBereichDialog(owner)
    , ui(std::make_unique<Ui::TBereichRlyTeilnForm>())
{
    ui->setupUi(this);
    TranslateDialog();
    CenterOnActiveForm(this);
    WireButtons(ui->btn_OK, ui->btn_Cancel, ui->btn_Hilfe);
    AttachDialogTable(KatDB, QStringLiteral("Kat"), false);
    AttachDialogTable(ClubDB, QStringLiteral("Club"), false);
    AttachDialogTable(TeilnDB, QStringLiteral("Teiln"), false);
    // A second table on Teiln, so that choosing the suborder does not re-sort the rows of the team
    // frame.
    AttachDialogTable(SubTeilnDB, QStringLiteral("Teiln"), false);
    AttachDialogTable(m_katLookup, QStringLiteral("Kat"), false);
    AttachDialogTable(m_clubLookup, QStringLiteral("Club"), false);
    // The lookups are opened before the team frame is set up, because the grid's texts are read
    // from them.
    OpenTable(m_katLookup);
    OpenTable(m_clubLookup);
    SetClubFilterWithoutVacant(ClubDB);

    SetupFrame(ui->fr_Kat, KatDB, KatOrderCaptions(), KatOrderKeys(), KatColumns(), QString(),
               QStringLiteral("Keine Kategorie ausgewaehlt"));
    SetupFrame(ui->fr_Club, ClubDB, ClubOrderCaptions(), ClubOrderKeys(), ClubColumns(), QString(),
               QStringLiteral("Kein Verein ausgewaehlt"));
    SetupFrame(ui->fr_Teiln, TeilnDB, teamOrderCaptions(), teamOrderKeys(),
               {{QStringLiteral("StartNr"), Translate(QStringLiteral("Stnr"))},
                {QStringLiteral("KatNr"), Translate(QStringLiteral("Kategorie"))},
                {QStringLiteral("ClubNr"), Translate(QStringLiteral("Verein"))},
                {QStringLiteral("StBez"), Translate(QStringLiteral("Bez"))}},
               QStringLiteral("StartNr"), QStringLiteral("Keine Staffel ausgewaehlt"));
    // The field settings follow SetupFrame because that call opens TeilnDB and the fields are
    // fetched from it.
    m_startNr = new TPmFieldEXInteger(this);
    m_startNr->ValidLength = 5;
    m_startNr->ShowNull = false;
    m_startNr->SetNegativErlaubt(false);
    m_startNr->SetField(TeilnDB, QStringLiteral("StartNr"));
    // The grid shows the category's short name while the field keeps its number, so sorting and
    // reading the field still work with KatNr.
    TeilnDB.FieldByName(QStringLiteral("KatNr")).OnGetText = [this](db::Field &f, QString &text, bool) {
        text = KatKurzById(FieldAsIntDef(f), m_katLookup);
    };
    TeilnDB.FieldByName(QStringLiteral("ClubNr")).OnGetText = [this](db::Field &f, QString &text, bool) {
        text = ClubNameById(FieldAsIntDef(f), m_clubLookup);
    };

    // The list is tied to SubTeilnDB, whose index name SubIndexName returns later. The table is
    // not opened here, as only its order is wanted.
    ui->fld_RptSubIndex->SetDataSet(&SubTeilnDB);
    ui->fld_RptSubIndex->FillIndexList(teamOrderCaptions(), teamOrderKeys());
    ui->fld_RptSubIndex->SelectIndex(QStringLiteral("StartNr"));
    // Only the starting state comes from the settings; a change in the dialog is not written back
    // here.
    ui->fld_MitNamen->setChecked(RlyAppCfg->PrintNames);

    connectGuarded(ui->rb_TypKat, &QRadioButton::clicked, this, &TBereichRlyTeilnForm::rb_TypKatClick);
    connectGuarded(ui->rb_TypClub, &QRadioButton::clicked, this, &TBereichRlyTeilnForm::rb_TypClubClick);
    connectGuarded(ui->rb_TypTeiln, &QRadioButton::clicked, this, &TBereichRlyTeilnForm::rb_TypTeilnClick);
    // Starts with categories, whichever button the form has preset, and hides the other two
    // frames.
    rb_TypKatClick();
}

TBereichRlyTeilnForm::~TBereichRlyTeilnForm()
{
    // The handlers capture this dialog and read the lookup tables, so they are removed before
    // anything closes. FindField is used because a field may be absent, in which case there is
    // nothing to reset.
    for (const char *name : {"KatNr", "ClubNr"}) {
        if (db::Field *f = TeilnDB.FindField(QLatin1String(name)))
            f->OnGetText = nullptr;
    }
    CloseFrameTables();
    // The lookups are not in the base class's list, since they have no frame, and need closing on
    // their own.
    CloseTable(m_katLookup);
    CloseTable(m_clubLookup);
}

void TBereichRlyTeilnForm::rb_TypKatClick()
{
    ui->rb_TypKat->setChecked(true);
    ui->fr_Club->hide();
    ui->fr_Teiln->hide();
    ui->fr_Kat->show();
    // The suborder only has a meaning when teams are grouped, so this box is shown for categories
    // and clubs and hidden for single teams.
    ui->gb_UTeiln->show();
}

void TBereichRlyTeilnForm::rb_TypClubClick()
{
    ui->rb_TypClub->setChecked(true);
    ui->fr_Kat->hide();
    ui->fr_Teiln->hide();
    ui->fr_Club->show();
    ui->gb_UTeiln->show();
}

void TBereichRlyTeilnForm::rb_TypTeilnClick()
{
    ui->rb_TypTeiln->setChecked(true);
    ui->fr_Kat->hide();
    ui->fr_Club->hide();
    ui->gb_UTeiln->hide();
    ui->fr_Teiln->show();
}

bool TBereichRlyTeilnForm::ByCategory() const
{
    return ui->rb_TypKat->isChecked();
}

bool TBereichRlyTeilnForm::ByClub() const
{
    return ui->rb_TypClub->isChecked();
}

bool TBereichRlyTeilnForm::SingleTeams() const
{
    return ui->rb_TypTeiln->isChecked();
}

TBerAuswFrame *TBereichRlyTeilnForm::VisibleFrame() const
{
    // Single teams are the remaining case, taken when neither of the other two buttons is checked.
    return ByCategory() ? ui->fr_Kat : ByClub() ? ui->fr_Club : ui->fr_Teiln;
}

QString TBereichRlyTeilnForm::SubIndexName() const
{
    return SubTeilnDB.IndexName();
}

bool TBereichRlyTeilnForm::MitNamen() const
{
    return ui->fld_MitNamen->isChecked();
}

} // namespace rdesk
