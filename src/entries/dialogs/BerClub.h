#pragma once
// The range dialog of club reports: which clubs a report covers and which
// of their three addresses it lists.

#include "entries/dialogs/BerDialog.h"

#include <memory>

namespace Ui {
class TBereichClubForm;
}

namespace rdesk {

class TBerAuswFrame;

class TBereichClubForm : public TBereichDialog
{
    Q_OBJECT

public:
    // `archive`: the archive's clubs (ArClub), else the event's (Club). The
    // club table leaves out club 0 while its filtering is switched on.
    TBereichClubForm(QWidget *owner, bool archive);
    ~TBereichClubForm() override;

    TBerAuswFrame *Frame() const;
    // For callers that list clubs only: hides "Adressen mit ausgeben" and
    // gives its height to the club frame.
    void HideAddressOptions();
    // The three address options (1..3).
    bool ShowAddress(int n) const;

    db::Table ClubDB;
    std::unique_ptr<Ui::TBereichClubForm> ui;
};

} // namespace rdesk
