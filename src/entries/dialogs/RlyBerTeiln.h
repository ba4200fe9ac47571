#pragma once
// The range dialog of team reports: teams by categories, by clubs or one by
// one, the order of the teams inside each category or club, and whether the
// runners are listed.

#include "entries/dialogs/BerDialog.h"

#include <memory>

namespace Ui {
class TBereichRlyTeilnForm;
}

namespace rdesk {

class TBerAuswFrame;
class TPmFieldEXInteger;

class TBereichRlyTeilnForm : public TBereichDialog
{
    Q_OBJECT

public:
    // Works on the event's tables. The club table leaves out club 0 while
    // its filtering is switched on.
    explicit TBereichRlyTeilnForm(QWidget *owner);
    ~TBereichRlyTeilnForm() override;

    // The report types; callers may call them to preset the type.
    void rb_TypKatClick();
    void rb_TypClubClick();
    void rb_TypTeilnClick();
    bool ByCategory() const;
    bool ByClub() const;
    bool SingleTeams() const;
    TBerAuswFrame *VisibleFrame() const;
    // The order of the teams inside a category or club (an index of Teiln).
    QString SubIndexName() const;
    bool MitNamen() const;

    db::Table KatDB;
    db::Table ClubDB;
    db::Table TeilnDB;
    db::Table SubTeilnDB;
    std::unique_ptr<Ui::TBereichRlyTeilnForm> ui;

private:
    // Cursors of their own for the texts of the team grid.
    db::Table m_katLookup;
    db::Table m_clubLookup;
    TPmFieldEXInteger *m_startNr = nullptr;
};

} // namespace rdesk
