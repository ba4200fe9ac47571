/*
 * Keeps a grid of pickable records, its sort-order combo and a picked/total counter in step over
 * one dataset, and lets range dialogs read their data before they appear. The select-all button
 * and a change of sort order re-pick the rows and end in UpdateCounter. In TRangeDialog, exec()
 * reads first and sets a flag that tells showEvent the reading is done; a plain show() leaves the
 * reading to showEvent.
 */
#include "frame/BerAusw.h"

#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "frame/GridReads.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "platform/db/DbError.h"
#include "platform/db/LockWait.h"

#include "ui_BerAusw.h"

#include <QShowEvent>

namespace rdesk {

TBerAuswFrame::TBerAuswFrame(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TBerAuswFrame>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    // Translated here; the window that holds the frame must not look the
    // German texts up again.
    for (QWidget *w : findChildren<QWidget *>())
        w->setProperty("noTranslation", true);
    connect(ui->btn_Alles, &QPushButton::clicked, this, [this] { runGuarded([this] { btn_AllesClick(); }); });
    connect(ui->fld_Ausw, &TPmDBAuswahlGrid::selectionChangedByUser, this,
            [this] { runGuarded([this] { UpdateCounter(false); }); });
    connect(ui->fld_AuswIndex, &TPmDBIndexCombobox::indexChanged, this,
            [this] { runGuarded([this] { IndexChanged(); }); });
}

TBerAuswFrame::~TBerAuswFrame() = default;

TPmDBAuswahlGrid *TBerAuswFrame::Grid() const
{
    return ui->fld_Ausw;
}

TPmDBIndexCombobox *TBerAuswFrame::IndexCombo() const
{
    return ui->fld_AuswIndex;
}

void TBerAuswFrame::SetDataSet(db::DataSet *dataSet)
{
    ui->fld_Ausw->SetDataSet(dataSet);
    ui->fld_AuswIndex->SetDataSet(dataSet);
}

void TBerAuswFrame::UpdateCounter(bool refresh)
{
    db::DataSet *ds = ui->fld_Ausw->DataSet();
    if (!ds || !ds->Active()) {
        ui->fld_Anz->clear();
        return;
    }
    if (refresh)
        ui->fld_Ausw->SelectAll();
    ui->fld_Anz->setText(QStringLiteral("%1/%2").arg(ui->fld_Ausw->SelectedCount()).arg(ds->RecordCount()));
}

QString TBerAuswFrame::CounterText() const
{
    return ui->fld_Anz->text();
}

void TBerAuswFrame::btn_AllesClick()
{
    db::DataSet *ds = ui->fld_Ausw->DataSet();
    const int records = ds && ds->Active() ? ds->RecordCount() : 0;
    // A partial selection counts as not all: with 7 of 10 rows picked a click picks all 10, and
    // the next click clears them. A closed dataset counts as 0 records.
    if (ui->fld_Ausw->SelectedCount() != records) {
        ui->fld_Ausw->SelectAllRows();
        ui->fld_Ausw->AllSelected = true;
    } else {
        ui->fld_Ausw->ClearSelection();
        ui->fld_Ausw->AllSelected = false;
    }
    HasSelection = ui->fld_Ausw->SelectedCount() > 0;
    UpdateCounter(false);
}

void TBerAuswFrame::IndexChanged()
{
    db::DataSet *ds = ui->fld_Ausw->DataSet();
    if (!ds || !ds->Active())
        return;
    ui->fld_Ausw->MarkSortColumns();
    ui->fld_Ausw->ClearSelection();
    ui->fld_Ausw->SelectAllRows();
    ui->fld_Ausw->AllSelected = true;
    HasSelection = ui->fld_Ausw->SelectedCount() > 0;
    UpdateCounter(false);
}

// ---- Range dialogs ------------------------------------------------------------------------

int TRangeDialog::exec()
{
    {
        // Comparing the count of give-ups before and after finds a lock failure even if no
        // exception reached this point. The inner block also ends the brief lock wait before the
        // dialog starts its event loop.
        const quint64 giveUps = db::LockGiveUps();
        const TBriefRead briefly; // a table opened meanwhile raises the lock too
        ReadForShow();
        if (db::LockGiveUps() != giveUps) {
            TLockWatch::Instance().Watch();
            throw db::EDBEngineError(db::ErrLocked, objectName(), QStringLiteral("database is locked"));
        }
    }
    m_readBeforeShow = true;
    // Clears the flag however exec() is left, also by an exception; a flag left set would make a
    // later show() skip its read.
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_readBeforeShow};
    return QDialog::exec();
}

void TRangeDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimizing, and
    // must not read again.
    if (event->spontaneous())
        return;
    // The flag covers one show only, so a dialog hidden and shown again reads afresh.
    if (m_readBeforeShow)
        m_readBeforeShow = false;
    else
        runGuarded([this] { ReadForShow(); });
}

} // namespace rdesk
