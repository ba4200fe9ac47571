/*
 * Lists the events in a grid and opens or deletes the chosen one, depending on m_selectMode.
 * UrWKDaten fills a memory table, and ListModel shows its rows directly without a copy. OK first
 * turns the current row into SelectedNumber, asking for confirmation in delete mode, and then acts
 * on that number. A silent abort on this path leaves before accept(), so the dialog stays open.
 */
#include "frame/NavWKAuswLoe.h"

#include "ui_NavWKAuswLoe.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "data/Help.h"
#include "frame/PmComp.h"
#include "frame/ShortDate.h"
#include "platform/Errors.h"
#include "platform/db/MemTable.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPushButton>

namespace rdesk {

namespace {

// The hourglass for the rest of a block.
struct HourglassGuard
{
    // The destructor puts the cursor back on every way out of the block, a silent abort included.
    // Copying is forbidden because each copy would restore the cursor once more.
    HourglassGuard() { SetHourglass(); }
    ~HourglassGuard() { RestoreCursor(); }
    HourglassGuard(const HourglassGuard &) = delete;
    HourglassGuard &operator=(const HourglassGuard &) = delete;
};

} // namespace

// The event list as the grid shows it: Nr, Bezeichnung, Nullzeit (time of
// day), Datum (empty when not set).
class TNavWKAuswaehlenForm::ListModel : public QAbstractTableModel
{
public:
    // Keeps only a reference, so the table must exist as long as the model is read.
    ListModel(db::MemTable &table, QObject *parent) : QAbstractTableModel(parent), m_table(table) {}

    // The model does not notice changes in the table by itself; this must follow each refill. A
    // reset also drops the grid's current row, so the caller has to choose one again.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

    // An inactive table counts as empty. This matters in the constructor, where the model is
    // attached to the grid before FillList has filled the table. A valid parent gives 0 because
    // the rows have no children.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() || !m_table.Active() ? 0 : m_table.RecordCount();
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return Text(index.row(), index.column());
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char *const titles[] = {"Nr", "Bezeichnung", "Nullzeit", "Datum"};
        // The section test also guards the access to the four titles.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3)
            return QAbstractTableModel::headerData(section, orientation, role);
        return Translate(QString::fromLatin1(titles[section]));
    }

    // Reads by row number without moving a table cursor. `row` must lie within rowCount().
    QVariant Value(int row, const char *field) const
    {
        return m_table.ValueAt(row, m_table.FieldByName(QString::fromLatin1(field)).Index());
    }

    QString Text(int row, int column) const
    {
        switch (column) {
        case 0: return QString::number(Value(row, "WKNr").toInt());
        case 1: return Value(row, "Bez").toString();
        case 2: {
            const WKZeit zt = WKZeit(Value(row, "Nullzeit").toInt());
            // A start time above MaxTime is no time of day and shows as an empty cell.
            return zt > MaxTime ? QString() : FormatClockTime(0, zt, SSMMSS);
        }
        default: return ShortDateText(Value(row, "NzDatum").toDouble());
        }
    }

private:
    db::MemTable &m_table;
};

// The fields must exist before FillList, since ListModel looks them up by name. FillList also
// comes after setModel, because it sets the current row in the grid.
TNavWKAuswaehlenForm::TNavWKAuswaehlenForm(QWidget *owner, bool selectMode)
    : QDialog(owner), ui(std::make_unique<Ui::TNavWKAuswaehlenForm>()),
      m_list(std::make_unique<db::MemTable>()), m_selectMode(selectMode)
{
    ui->setupUi(this);
    TranslateComponent(this);
    setWindowTitle(Translate(m_selectMode ? QStringLiteral("Wettkampf auswaehlen")
                                          : QStringLiteral("Wettkampf loeschen")));
    m_list->AddField(QStringLiteral("WKNr"), db::FieldType::Integer);
    m_list->AddField(QStringLiteral("Bez"), db::FieldType::String, 56);
    m_list->AddField(QStringLiteral("Nullzeit"), db::FieldType::Integer);
    m_list->AddField(QStringLiteral("NzDatum"), db::FieldType::Date);
    m_model = new ListModel(*m_list, this);
    ui->fld_WK->setModel(m_model);
    FillList();

    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TNavWKAuswaehlenForm::OkClicked);
    connectGuarded(ui->fld_WK, &QTableView::doubleClicked, this, &TNavWKAuswaehlenForm::OkClicked);
    connect(ui->btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ui->btn_Hilfe, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
}

TNavWKAuswaehlenForm::~TNavWKAuswaehlenForm() = default;

// The open event becomes the current row. If it is not listed, the first row is taken; with an
// empty list no row is current and CurrentNumber gives 0.
void TNavWKAuswaehlenForm::FillList()
{
    SelectedNumber = UrWKCfg->WKNr;
    UrWKDaten->FillEventList(*m_list, true);
    m_model->Reset();
    ui->fld_WK->resizeColumnsToContents();
    if (!SelectEvent(SelectedNumber) && EventCount() > 0)
        ui->fld_WK->setCurrentIndex(m_model->index(0, 0));
}

int TNavWKAuswaehlenForm::EventCount() const
{
    return m_model->rowCount();
}

int TNavWKAuswaehlenForm::CurrentNumber() const
{
    const int row = ui->fld_WK->currentIndex().row();
    // Without a current row Qt reports row -1, which ends here as 0, the value CheckSelection
    // refuses.
    if (row < 0 || row >= EventCount())
        return 0;
    return m_model->Value(row, "WKNr").toInt();
}

bool TNavWKAuswaehlenForm::SelectEvent(int number)
{
    for (int row = 0; row < EventCount(); ++row) {
        if (m_model->Value(row, "WKNr").toInt() == number) {
            ui->fld_WK->setCurrentIndex(m_model->index(row, 0));
            return true;
        }
    }
    return false;
}

QStringList TNavWKAuswaehlenForm::RowTexts(int row) const
{
    QStringList texts;
    for (int column = 0; column < m_model->columnCount(); ++column)
        texts << m_model->Text(row, column);
    return texts;
}

// Returns only when SelectedNumber holds a usable choice; each refusal ends in silentAbort. In
// delete mode the number is already stored when the question is asked, so it stays set even after
// a "no".
void TNavWKAuswaehlenForm::CheckSelection()
{
    // Event number 0 stands for "no event": its folder would be the data
    // folder itself.
    const int number = CurrentNumber();
    if (EventCount() == 0 || number <= 0) {
        ShowError(QStringLiteral("Kein Wettkampf ausgewaehlt"));
        silentAbort();
    }
    SelectedNumber = std::uint16_t(number);
    if (!m_selectMode
        && !AskYesNoDefaultNo(QStringLiteral("Wettkampf loeschen"),
                              QStringLiteral("Der gewaehlte Wettkampf wird geloescht.")))
        silentAbort();
}

// The selection is checked before the hourglass starts, so the question appears with the normal
// cursor. The inner block ends before accept() to put the cursor back first.
void TNavWKAuswaehlenForm::OkClicked()
{
    MoveFocusTo(ui->btn_OK);
    CheckSelection();
    {
        HourglassGuard hourglass;
        if (m_selectMode)
            OpenSelectedEvent();
        else
            DeleteSelectedEvent();
    }
    accept();
}

// A failed open shows its message and returns normally, so OkClicked still closes the dialog. Only
// a successful open passes the new number to SetWKI. Choosing the event already open does nothing.
void TNavWKAuswaehlenForm::OpenSelectedEvent()
{
    if (SelectedNumber == UrWKCfg->WKNr)
        return;
    const int result = UrWKDaten->OpenEvent(SelectedNumber);
    // Tested before the general error, so that a locked event is not reported as incomplete data.
    if (result == OpenLocked) {
        // no damage: the user gave up waiting for the other desk
        ShowError(QStringLiteral("Der Wettkampf wurde nicht geoeffnet, weil ein anderer Rechner gerade in diesen "
                                 "Wettkampf schreibt."));
        return;
    }
    if (result != 0) {
        ShowError(QStringLiteral("Wettkampfdaten sind nicht vollstaendig"));
        return;
    }
    UrAppCfg->SetWKI(SelectedNumber);
}

void TNavWKAuswaehlenForm::DeleteSelectedEvent()
{
    // Must be read before DeleteEvent, because the comparison needs the number that was open
    // before the deletion.
    const bool wasOpen = SelectedNumber == UrWKCfg->WKNr;
    if (UrWKDaten->DeleteEvent(SelectedNumber) == TUrWKDaten::EventInUse)
        silentAbort();
    if (wasOpen)
        UrAppCfg->SetWKI(0);
}

} // namespace rdesk
