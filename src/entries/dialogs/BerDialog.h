#pragma once
// What the report range dialogs share: a selection frame (frame/BerAusw.h)
// per table, filled and opened when the dialog is built; the frames' tables
// refreshed and their counters updated before it is shown (TRangeDialog);
// OK refused while a visible frame has no marked row.
//
// A range dialog is created once per window, kept, and shown again for each
// report. After OK the caller reads the marked rows of the visible frame:
// MarkedCount, then GotoMarked(frame, i) for i from 0, after which the
// frame's table stands on that record.

#include "frame/BerAusw.h"
#include "platform/db/Table.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class QPushButton;

namespace rdesk {

class TBerAuswFrame;

// A grid column of a selection frame: field and translated title.
struct TBerColumn
{
    QString Field;
    QString Title;
};

class TBereichDialog : public TRangeDialog
{
    Q_OBJECT

public:
    static constexpr int RangeHelpContext = 10110;

    explicit TBereichDialog(QWidget *owner);
    ~TBereichDialog() override;

    static int MarkedCount(const TBerAuswFrame *frame);
    // Moves the frame's table to its i-th marked row (0-based, in table order
    // when all rows were marked together).
    static void GotoMarked(TBerAuswFrame *frame, int i);

    // OK: modal result 0; the first visible frame without a marked row shows
    // its message and aborts silently (the dialog stays open); otherwise the
    // result is 1.
    void OkClicked();
    // Showing: the frames' tables refreshed (unless the dialog skips it) and
    // the counter of every frame, visible or hidden, updated.
    virtual void FormShow();

protected:
    // Sort orders (captions translated), the table opened, `firstKey`
    // selected, the sort columns in bold, all rows marked. The message is
    // the one OK shows when the frame is visible and nothing is marked.
    void SetupFrame(TBerAuswFrame *frame, db::Table &table, const QStringList &captions, const QStringList &keys,
                    const QList<TBerColumn> &columns, const QString &firstKey, const QString &emptyMessage);
    // Marks every row of the frame again and updates its counter.
    static void MarkAll(TBerAuswFrame *frame);
    void WireButtons(QPushButton *ok, QPushButton *cancel, QPushButton *help);
    // Translates the dialog's texts; the selection frames have translated
    // theirs already when they were built.
    void TranslateDialog();
    // Closes the frames' tables (destructors of the dialogs call it).
    void CloseFrameTables();

    bool RefreshOnShow = true;

    void ReadForShow() override { FormShow(); }

private:
    struct FrameEntry
    {
        TBerAuswFrame *frame;
        db::Table *table;
        QString message;
    };
    QList<FrameEntry> m_frames;
};

// Points `table` at the archive (`archive`) or the open event and names it.
void AttachDialogTable(db::Table &table, const QString &name, bool archive);

// A record filter that leaves out the vacant club 0; it acts when the
// caller switches the table's filtering on.
void SetClubFilterWithoutVacant(db::Table &club);

// The club frame as the club range dialogs set it up: orders "Club-Nr."
// (primary) and "Ort" (OrtAbk), columns Nr, Abk, Ort, Nat.
QStringList ClubOrderCaptions();
QStringList ClubOrderKeys();
QList<TBerColumn> ClubColumns();
// The category frame: orders "Nr" (primary) and "Kurz" (KatKurz), columns
// Nr, Kurz, Lang.
QStringList KatOrderCaptions();
QStringList KatOrderKeys();
QList<TBerColumn> KatColumns();

} // namespace rdesk
