#pragma once
// The event list dialog: "Wettkampf auswaehlen" opens the chosen event,
// "Wettkampf loeschen" deletes it. Lists every event of the data folder,
// the open one included.

#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui {
class TNavWKAuswaehlenForm;
}

namespace rdesk {

namespace db {
class MemTable;
}

class TNavWKAuswaehlenForm : public QDialog
{
    Q_OBJECT

public:
    // `selectMode`: choose the event to open; otherwise the event to delete.
    TNavWKAuswaehlenForm(QWidget *owner, bool selectMode);
    ~TNavWKAuswaehlenForm() override;

    bool SelectMode() const { return m_selectMode; }
    int HelpContext() const { return m_selectMode ? 1010 : 1100; }

    // The event list (fields WKNr, Bez, Nullzeit, NzDatum), sorted by WKNr.
    db::MemTable &WKListDB() const { return *m_list; }
    // Number of listed events; the event number of the current row (0 when
    // the list is empty); makes the row of event `number` current (false
    // when it is not listed).
    int EventCount() const;
    int CurrentNumber() const;
    bool SelectEvent(int number);
    // The texts of a row as the grid shows them (Nr, Bezeichnung, Nullzeit,
    // Datum).
    QStringList RowTexts(int row) const;

    // Lists the events and makes the open one current (else the first).
    void FillList();
    // OK (and a double click on the grid): opens or deletes the event of the
    // current row and accepts the dialog. An empty list, a refused question
    // or an event in use keep the dialog open (silent abort after the
    // message).
    void OkClicked();

    // The event number chosen by the last OK.
    std::uint16_t SelectedNumber = 0;

private:
    // Takes the current row as the choice; in delete mode asks first.
    void CheckSelection();
    void OpenSelectedEvent();
    void DeleteSelectedEvent();

    std::unique_ptr<Ui::TNavWKAuswaehlenForm> ui;
    std::unique_ptr<db::MemTable> m_list;
    class ListModel;
    ListModel *m_model = nullptr;
    bool m_selectMode = true;
};

} // namespace rdesk
