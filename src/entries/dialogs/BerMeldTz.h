#pragma once
// The range dialog of the entry-count report: categories or clubs.

#include "entries/dialogs/BerDialog.h"

#include <memory>

namespace Ui {
class TBereichMeldungTzForm;
}

namespace rdesk {

class TBerAuswFrame;

class TBereichMeldungTzForm : public TBereichDialog
{
    Q_OBJECT

public:
    // `archive`: ArKat and ArClub, else the event's Kat and Club.
    TBereichMeldungTzForm(QWidget *owner, bool archive);
    ~TBereichMeldungTzForm() override;

    // The two report types swap the frames.
    void rb_TypKatClick();
    void rb_TypClubClick();
    bool ByCategory() const;
    // The frame of the checked report type.
    TBerAuswFrame *VisibleFrame() const;

    db::Table KatDB;
    db::Table ClubDB;
    std::unique_ptr<Ui::TBereichMeldungTzForm> ui;
};

} // namespace rdesk
