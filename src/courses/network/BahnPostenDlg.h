#pragma once
// The control sequence of one course part variant (the current row of the
// courses window's part table): the part's codes on the left, every control
// of the event except the starts on the right. Entries are dragged between
// and within the lists or moved with the keyboard; OK writes CodeNr1..64 into
// the part row (put into edit; the courses window posts it).

#include "courses/network/PostenNetz.h"

#include "platform/db/Table.h"

#include <QDialog>

#include <memory>

class QListWidget;

namespace Ui {
class TBahnPostenForm;
}

namespace rdesk {

class TBahnPostenForm : public QDialog
{
    Q_OBJECT

public:
    TBahnPostenForm(QWidget *owner, db::DataSet &bahnTeil);
    ~TBahnPostenForm() override;

    // Rebuilds both lists from the tables (runs on every showing).
    void FormShow();
    // A drop on the part's list: from the part's list (`fromIndex`) or from
    // the list of all controls (`fromIndex` -1, the code of its selected
    // entry); `target` is the entry under the drop point (-1: below the
    // last). False, with the warning beep, when the list is full.
    bool DropOnBahn(int fromIndex, const QString &code, int target);
    // A drop of entry `fromIndex` of the part's list on the list of all controls.
    void DropOnAlle(int fromIndex);
    // Keys of the lists: Delete (released) in the part's list, Enter (pressed,
    // so that it never reaches the default button) in the list of all controls.
    void fld_BahnKeyUp(int key);
    void fld_AlleKeyUp(int key);
    void btn_OKClick();

    const TPostenFolge &Folge() const { return m_folge; }
    // The texts of the two lists as shown.
    QStringList BahnEntries() const;
    QStringList AlleEntries() const;
    std::unique_ptr<Ui::TBahnPostenForm> ui;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showFolge(int selected);
    void countDrop();

    db::DataSet &m_bahnTeil;
    db::Table m_posBes;
    TPostenFolge m_folge;
    QString m_caption;
    int m_drops = 0;
};

} // namespace rdesk
