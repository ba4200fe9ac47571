#pragma once
// "Archiv": the read-only list of the runner archive (`ArTeiln`), kept
// across events. The team entry window opens it beside itself; the user
// finds a runner by the quick search (surname and first name, database id
// or chip number, by the sort order) or the search dialog and hands it over
// with Enter, a double click or the insert button.
//
// The window never changes the archive. It tells its owner by signals,
// which the owner connects queued (they stand for posted window messages):
// `ArchiveInsert` (take `ChildDB`'s current runner over), `ArchiveReset`
// (the column layout was reset; the window closes for it) and
// `ArchiveClosed` (the window closes its tables).

#include "frame/childfrm.h"

#include <memory>

class QLineEdit;
class QToolButton;

namespace Ui {
class TNavArchivSuchenForm;
}

namespace rdesk {

class TPmFieldEXBoolean;
class TPmFieldEXClub;
class TPmFieldEXInteger;
class TPmFieldEXKatKurz;

class TNavArchivSuchenForm : public TChildForm
{
    Q_OBJECT

public:
    TNavArchivSuchenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TNavArchivSuchenForm() override;

    // ---- Hooks ---------------------------------------------------------------
    void PlaceWindow() override;
    void CloseTables() override;
    void FocusWindow() override;
    void InitView() override;
    void AttachTables() override;
    void OpenTables() override;
    void SaveGridLayout() override;
    void LoadGridLayout() override;
    void UpdateActions() override;
    // The runner search dialog on the archive.
    void miSuchenClick() override;

    // ---- Commands --------------------------------------------------------------
    // Hands the current runner over to the owner.
    void tbinsertMldClick();
    // A new sort order: the quick search fields that fit it.
    void fld_indexnameChange();
    // Moves to the first runner at or after the typed key.
    void fld_QuickSearchChange();
    // Entering the first-name field: the surname field takes the surname of
    // the runner found so far.
    void fld_QuickSearchVornameEnter();
    // Keys of the quick search fields and the grid: Enter hands over, F4
    // goes back to the owner; in a quick search field, page and arrow keys
    // go into the grid. True when the key was used.
    bool QuickSearchKey(int key);
    bool GridKey(int key);
    void miResetColumnsClick();

    // The optional columns and their settings keys.
    enum TColumnFlag {
        cfDBId, cfSICardno, cfSex, cfClubTIdnr, cfAddress, cfCat, cfT1, cfT2, cfT3, cfN1, cfN2, cfN3,
        cfRentedSICard, cfCount
    };
    void ShowGridColumnClick(TColumnFlag flag);
    bool ColumnShown(TColumnFlag flag) const { return m_flags[flag]; }

    db::Table ArchivKatDB;
    db::Table ArchivClubDB;
    db::Table ArchivAdressDB;
    QAction *miInsertMld = nullptr;
    QAction *miSuchen2 = nullptr;
    QAction *miShowColumn[cfCount] = {};
    QToolButton *tbinsertMld = nullptr;
    std::unique_ptr<Ui::TNavArchivSuchenForm> ui;

signals:
    void ArchiveInsert();
    void ArchiveReset();
    void ArchiveClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyColumnFlags();
    void focusOwner();
    QString currentIndexKey() const;

    bool m_flags[cfCount] = {};
    TPmFieldEXInteger *m_jgg = nullptr;
    TPmFieldEXInteger *m_chip = nullptr;
    TPmFieldEXBoolean *m_sex = nullptr;
    TPmFieldEXKatKurz *m_kat = nullptr;
    TPmFieldEXClub *m_club = nullptr;
    TPmFieldEXInteger *m_nums[3] = {};
};

} // namespace rdesk
