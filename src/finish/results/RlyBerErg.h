#pragma once
// "Bericht auswaehlen" of the results window: the kind of list, the
// categories, clubs, nations, courses or teams it covers, how many teams per
// category or course, the standing after a given runner and the layout
// options. The results window keeps one instance for its whole life, shows it
// on the page of each list (1 provisional, 2 official, 3 split times,
// 4 winners, 5 automatic) and the list builders read its choices directly.
// OK stores ResultType, ResultNum and SelLeg in the application settings.

#include "platform/db/MemTable.h"
#include "platform/db/Table.h"

#include "frame/BerAusw.h"

#include <QDialog>

#include <memory>
#include <vector>

namespace Ui {
class TBereichRlyErgebnisForm;
}

class QRadioButton;

namespace rdesk {

class TBerAuswFrame;
class TPmIntegerEdit;

class TBereichRlyErgebnisForm : public TRangeDialog
{
    Q_OBJECT

public:
    explicit TBereichRlyErgebnisForm(QWidget *owner);
    ~TBereichRlyErgebnisForm() override;

    // Choices from the settings, the category types, the orders, every list
    // fully selected, the nation list.
    virtual void InitDialog();
    // Refuses an incomplete choice: message, focus, silent abort.
    virtual void CheckInput();
    // Shows the list kinds of `page`; nothing when it is the current page.
    virtual void SetPage(int page);
    int Page() const { return m_page; }

    // ---- Handlers (public so that tests call them as a click does) ---------
    void TypClick();            // a "Berichts-Typ" radio button
    void AnzTypKatClick();      // "Wieviele Staffeln?" of the categories
    void AnzTypBahnClick();     // "Wieviele Staffeln?" of the courses
    void EinzelKatLNrOKClick(); // "nur Laeufer Nr."
    void RlyLNrClick();         // "Welcher Zwischenstand?" of the categories
    void RlyLNrBahnClick();     // "Welcher Zwischenstand?" of the courses
    void KatTypClick();         // "Cat_Type1" / "Cat_Type2" and their choosers
    void btn_OKClick();

    // ---- What the results window and the list builders read ----------------
    // The keys of the marked rows, in the list's order.
    std::vector<int> SelectedKatNr() const;
    std::vector<int> SelectedClubNr() const;
    std::vector<int> SelectedBahnNr() const;
    std::vector<int> SelectedTeams() const;   // IdNr
    QStringList SelectedNations() const;
    // The team order of the club lists (index name of Teiln).
    QString SubIndex() const;
    // True when the panel is shown (the choice applies).
    bool KatPanelShown() const;
    bool BahnPanelShown() const;

    std::unique_ptr<Ui::TBereichRlyErgebnisForm> ui;
    db::Table ClubDB, RefClubDB, KatDB, TeilnDB, SubTeilnDB, BahnenDB;
    db::MemTable MemNatDB;

protected:
    void ReadForShow() override;

private:
    void fillNations();
    void showPanels();
    void applyLayoutRule();
    void selectAll(TBerAuswFrame *frame);
    void updateAllButtons();
    QList<QRadioButton *> typeButtons() const;
    std::vector<int> selectedKeys(TBerAuswFrame *frame, const char *field) const;
    // "unvollstaendige Eingabe" / "Maximal 10 Laeufer pro Staffel erlaubt" for a leg edit.
    void checkLeg(TPmIntegerEdit *edit);
    void refuse(const QString &message, QWidget *focus = nullptr);

    int m_page = 0;
    bool m_constructing = true;
};

} // namespace rdesk
