#pragma once
// "Bericht auswaehlen" of the card reports: every runner of every team with
// start number, leg, name, chip, finish time, category and team club, sorted
// six ways; the user marks the runners a report covers (all, by hand, or
// every runner of one leg). The window that owns it sets the display
// settings, shows it modally and, after OK, walks the list in its order and
// takes the marked rows (`MarkedRunnerIds`).
//
// The list is filled when the dialog is made and on "Aktualisieren"; every
// showing brings finish times and chips up to date and marks every row
// again. A dialog whose tables cannot be opened is never handed out:
// `Create` shows the database error and returns null.

#include "data/WKZeit.h"
#include "platform/db/MemTable.h"
#include "platform/db/Table.h"

#include "frame/BerAusw.h"

#include <QDialog>
#include <QList>

#include <memory>

namespace Ui {
class TBereichRlyZielProtForm;
}

namespace rdesk {

class TBerAuswFrame;

class TBereichRlyZielProtForm : public TRangeDialog
{
    Q_OBJECT

public:
    // The dialog of `owner`, filled; null after the message when its tables
    // cannot be opened.
    static TBereichRlyZielProtForm *Create(QWidget *owner);
    ~TBereichRlyZielProtForm() override;

    // Display settings, set by the owner before each showing.
    int NameLayout = 0;
    int TimeFormat = 0;
    bool AbsTimes = false;
    WKZeit ZeroTime = 0;

    // ---- Handlers (public so that tests call them as a click does) ---------
    void FillTeilnSt();
    void btn_RefreshClick();
    // What every showing does: times and chips brought up to date, the order
    // applied again, every row marked.
    void PrepareShow();
    void btn_SelectLNrClick();
    void btn_OKClick();

    // The ids of the marked runners, in the list's order.
    QList<int> MarkedRunnerIds() const;
    TBerAuswFrame *Frame() const;

    db::MemTable TeilnStMemDB;
    db::Table TeilnDB, TeilnStDB, ClubDB, KatDB;
    std::unique_ptr<Ui::TBereichRlyZielProtForm> ui;

protected:
    explicit TBereichRlyZielProtForm(QWidget *owner);
    void ReadForShow() override;

private:
    void setTexts();
};

} // namespace rdesk
