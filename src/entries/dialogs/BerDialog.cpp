/*
 * Runs the selection frames that the range dialogs have in common. A derived constructor wires the
 * buttons, attaches its tables and calls SetupFrame for each frame, which records the frame, its
 * table and its message in m_frames. FormShow, OkClicked and CloseFrameTables then walk that list.
 * The tables belong to the derived dialogs, so their destructors must call CloseFrameTables while
 * those members still exist. The free functions supply the captions, keys and columns with which
 * several dialogs fill the same kinds of frame.
 */
#include "entries/dialogs/BerDialog.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/WKDatenAllg.h"
#include "frame/BerAusw.h"
#include "data/Help.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"

#include <QPushButton>

namespace rdesk {

TBereichDialog::TBereichDialog(QWidget *owner)
    : TRangeDialog(owner)
{
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
                   & ~Qt::WindowContextHelpButtonHint);
}

TBereichDialog::~TBereichDialog() = default;

int TBereichDialog::MarkedCount(const TBerAuswFrame *frame)
{
    return frame->Grid()->SelectedCount();
}

// With three marks, i may be 0 to 2; any other index returns without moving the table, which then
// still stands on its former record.
void TBereichDialog::GotoMarked(TBerAuswFrame *frame, int i)
{
    const QList<db::Bookmark> marks = frame->Grid()->SelectedBookmarks();
    if (i < 0 || i >= marks.size())
        return;
    frame->Grid()->DataSet()->GotoBookmark(marks.at(i));
}

void TBereichDialog::OkClicked()
{
    // Clears the result of an earlier showing, since the dialog is kept and used again; a refused
    // OK must not leave an old mrOk behind.
    setResult(mrNone);
    for (const FrameEntry &entry : m_frames) {
        // isHidden tells whether the frame itself was hidden, as the report type handlers do, so a
        // frame the user has switched away from cannot block OK.
        if (entry.frame->isHidden() || MarkedCount(entry.frame) > 0)
            continue;
        ShowError(entry.message);
        silentAbort();
    }
    done(mrOk);
}

void TBereichDialog::FormShow()
{
    for (const FrameEntry &entry : m_frames) {
        // Tables that are closed, or dialogs that cleared RefreshOnShow, skip the reread, but the
        // counter is updated either way.
        if (RefreshOnShow && entry.table->Active())
            entry.table->Refresh();
        entry.frame->UpdateCounter(true);
    }
}

void TBereichDialog::SetupFrame(TBerAuswFrame *frame, db::Table &table, const QStringList &captions,
                                const QStringList &keys, const QList<TBerColumn> &columns,
                                const QString &firstKey, const QString &emptyMessage)
{
    // Each frame's button gets a letter of its own (a dialog shows up to three).
    static const char *const allCaptions[] = {"Alles &markieren/loeschen", "Alles markie&ren/loeschen",
                                              "Alles markieren/loes&chen"};
    // The letter depends on the frames already recorded, so this must come before the append
    // below: the first frame gets index 0 (m), the second 1 (r), the third and any later one 2
    // (c).
    if (auto *all = frame->findChild<QPushButton *>(QStringLiteral("btn_Alles")))
        all->setText(TranslateCaption(QLatin1String(allCaptions[qMin(int(m_frames.size()), 2)])));
    // The entry keeps the table's address, not a copy, so the table must stay in place until
    // CloseFrameTables.
    m_frames.append({frame, &table, emptyMessage});
    frame->SetDataSet(&table);
    frame->IndexCombo()->FillIndexList(captions, keys);
    OpenTable(table);
    QList<TPmDBColumn> gridColumns;
    for (const TBerColumn &c : columns) {
        TPmDBColumn column;
        column.FieldName = c.Field;
        column.Title = c.Title;
        gridColumns << column;
    }
    frame->Grid()->Model()->SetColumns(gridColumns);
    // The order is chosen only after the table is open and the grid has its columns; IndexChanged
    // then lets the frame act on the selection.
    frame->IndexCombo()->SelectIndex(firstKey);
    frame->IndexChanged();
}

void TBereichDialog::MarkAll(TBerAuswFrame *frame)
{
    // Old marks are dropped first so that the selection is rebuilt from the rows the table holds
    // now. An empty table ends with HasSelection false, and OK then refuses the frame if it is
    // visible.
    frame->Grid()->ClearSelection();
    frame->Grid()->SelectAllRows();
    frame->Grid()->AllSelected = true;
    frame->HasSelection = frame->Grid()->SelectedCount() > 0;
    frame->UpdateCounter(false);
}

void TBereichDialog::WireButtons(QPushButton *ok, QPushButton *cancel, QPushButton *help)
{
    connectGuarded(ok, &QPushButton::clicked, this, &TBereichDialog::OkClicked);
    connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connectGuarded(help, &QPushButton::clicked, this, [] { ShowHelpContext(RangeHelpContext); });
}

void TBereichDialog::TranslateDialog()
{
    // The marks must be set on each frame and all its parts before TranslateComponent walks the
    // dialog, or texts already translated would be looked up a second time.
    for (TBerAuswFrame *frame : findChildren<TBerAuswFrame *>()) {
        frame->setProperty("noTranslation", true);
        for (QObject *part : frame->findChildren<QObject *>())
            part->setProperty("noTranslation", true);
    }
    TranslateComponent(this);
}

void TBereichDialog::CloseFrameTables()
{
    for (const FrameEntry &entry : m_frames) {
        // The frame is detached before its table closes, so that it no longer refers to a table
        // about to be destroyed.
        entry.frame->SetDataSet(nullptr);
        CloseTable(*entry.table);
    }
    m_frames.clear();
}

QStringList ClubOrderCaptions()
{
    return {QStringLiteral("Club-Nr."), QStringLiteral("Ort")};
}

// Keys pair with ClubOrderCaptions by position: the second caption, "Ort", sorts by the index
// OrtAbk. Both lists must change together.
QStringList ClubOrderKeys()
{
    return {QString(), QStringLiteral("OrtAbk")};
}

QList<TBerColumn> ClubColumns()
{
    return {{QStringLiteral("ClubNr"), Translate(QStringLiteral("Nr"))},
            {QStringLiteral("Abk"), Translate(QStringLiteral("Abk"))},
            {QStringLiteral("Ort"), Translate(QStringLiteral("Ort"))},
            {QStringLiteral("Nat"), Translate(QStringLiteral("Nat"))}};
}

QStringList KatOrderCaptions()
{
    return {QStringLiteral("Nr"), QStringLiteral("Kurz")};
}

// Pairs by position with KatOrderCaptions, so "Kurz" sorts by KatKurz.
QStringList KatOrderKeys()
{
    return {QString(), QStringLiteral("KatKurz")};
}

QList<TBerColumn> KatColumns()
{
    return {{QStringLiteral("KatNr"), Translate(QStringLiteral("Nr"))},
            {QStringLiteral("KatKurz"), Translate(QStringLiteral("Kurz"))},
            {QStringLiteral("KatLang"), Translate(QStringLiteral("Lang"))}};
}

void AttachDialogTable(db::Table &table, const QString &name, bool archive)
{
    // The database is chosen before the name is set, and the table stays closed; SetupFrame or the
    // caller opens it.
    if (archive)
        UrWKDaten->AttachArchiveTable(table);
    else
        UrWKDaten->AttachTable(table);
    table.SetTableName(name);
}

void SetClubFilterWithoutVacant(db::Table &club)
{
    club.SetOnFilterRecord(
        [](db::DataSet &row) { return row.FieldByName(QStringLiteral("ClubNr")).AsInteger() > 0; });
}

} // namespace rdesk
