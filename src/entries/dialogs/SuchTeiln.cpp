/*
 * Moves the caller's table of runners or teams to the record the user asks for. ModeOf turns the
 * table's current index into a mode, and this mode decides which input is shown, how it is preset,
 * the prompt and the kind of search. KatDB and ClubDB are copies of the caller's settings, used
 * only to fill the lists. The caller's table is held by reference, is moved only by OkClicked and
 * must outlive the dialog.
 */
#include "entries/dialogs/SuchTeiln.h"

#include "ui_SuchTeiln.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "entries/dialogs/SearchHelpers.h"
#include "platform/Errors.h"

#include <QGroupBox>
#include <QPushButton>

namespace rdesk {

namespace {

bool sameName(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Selects the item whose data is `key` (none when no item has it).
void selectKey(QComboBox *combo, int key)
{
    // findData returns -1 for an unknown key, and setCurrentIndex(-1) clears the selection;
    // OkClicked handles that case.
    combo->setCurrentIndex(combo->findData(key));
}

} // namespace

// Compares without regard to letter case. An index that matches nothing gives None, for which the
// dialog has no input and OK moves nothing.
TSuchTeilnForm::Mode TSuchTeilnForm::ModeOf(const QString &indexName, const QString &chipField)
{
    if (sameName(indexName, "Name"))
        return Mode::Name;
    if (sameName(indexName, "StartNr"))
        return Mode::StartNumber;
    // The chip index has the same name as the chip field. With the field SIKartenNr2, the index
    // SIKartenNr2 gives Chip but SIKartenNr does not. The test for an empty index name keeps an
    // empty chipField from matching it.
    if (!indexName.isEmpty() && indexName.compare(chipField, Qt::CaseInsensitive) == 0)
        return Mode::Chip;
    if (sameName(indexName, "DBIdNr"))
        return Mode::DatabaseId;
    if (sameName(indexName, "KatNr"))
        return Mode::Category;
    // These club indexes share one mode, so the user picks a club from the list whichever of them
    // is active.
    for (const char *club : {"ClubNr", "ClubIdNr", "ClubNrKat", "ClubNrName"}) {
        if (sameName(indexName, club))
            return Mode::Club;
    }
    return Mode::None;
}

// The chip field's name is derived from chipFieldNo: 2 gives SIKartenNr2, while 0 or a negative
// number gives plain SIKartenNr. It has to be known before ModeOf is called.
TSuchTeilnForm::TSuchTeilnForm(QWidget *owner, db::Table &table, db::Table &clubTable, db::Table &catTable,
                               int chipFieldNo)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TSuchTeilnForm>())
    , m_table(table)
    , m_chipField(chipFieldNo > 0 ? QStringLiteral("SIKartenNr%1").arg(chipFieldNo) : QStringLiteral("SIKartenNr"))
{
    ui->setupUi(this);
    SetSearchDialogLook(this);
    TranslateComponent(this);
    CenterOnActiveForm(this);
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TSuchTeilnForm::OkClicked);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    // Filling the lists runs through whole tables; doing so on copies leaves the caller's category
    // and club tables on their records.
    CloneTableSettings(catTable, KatDB);
    CloneTableSettings(clubTable, ClubDB);
    ui->fld_StartNr->SetMaxInputLength(8);
    ui->fld_KatKurz->setMaxVisibleItems(8);
    ui->fld_Club->setMaxVisibleItems(15);
    // All inputs start hidden, and the one chosen by the mode is shown at the end.
    for (QWidget *w : {static_cast<QWidget *>(ui->fld_StartNr), static_cast<QWidget *>(ui->fld_Name),
                       static_cast<QWidget *>(ui->fld_KatKurz), static_cast<QWidget *>(ui->fld_Club)})
        w->hide();

    m_mode = ModeOf(table.IndexName(), m_chipField);
    QWidget *input = nullptr;
    switch (m_mode) {
    case Mode::Category:
        fillCategories();
        // The list must be filled first, since the selection looks for the current record's KatNr
        // among its items.
        selectKey(ui->fld_KatKurz, FieldAsIntDef(table.FieldByName(QStringLiteral("KatNr"))));
        input = ui->fld_KatKurz;
        break;
    case Mode::Club:
        fillClubs();
        selectKey(ui->fld_Club, FieldAsIntDef(table.FieldByName(QStringLiteral("ClubNr"))));
        input = ui->fld_Club;
        break;
    case Mode::StartNumber:
    case Mode::Chip: {
        const QString field = m_mode == Mode::Chip ? m_chipField : QStringLiteral("StartNr");
        // An empty table has no current record to read, so -1 stands for no value. Only values
        // above 0 are preset; otherwise the field stays empty and the user has to type a number.
        const int value = table.IsEmpty() ? -1 : FieldAsIntDef(table.FieldByName(field));
        if (value > 0)
            ui->fld_StartNr->SetValue(value);
        else
            ui->fld_StartNr->clear();
        input = ui->fld_StartNr;
        break;
    }
    // The id is entered as text and shares the name field, with a shorter limit of 8 characters.
    case Mode::DatabaseId:
        ui->fld_Name->SetMaxInputLength(8);
        ui->fld_Name->setText(table.FieldByName(QStringLiteral("DBIdNr")).AsString());
        input = ui->fld_Name;
        break;
    case Mode::Name:
        // The preset is remembered so that searchText can tell whether the user changed it. It is
        // empty when the table has no records, and searchText then searches whatever is typed.
        m_presetName = table.IsEmpty() ? QString() : PersonName(table, 1);
        ui->fld_Name->SetMaxInputLength(24);
        ui->fld_Name->setText(m_presetName);
        input = ui->fld_Name;
        break;
    case Mode::None:
        break;
    }
    ui->fld_Sortierung->setTitle(Prompt());
    if (input) {
        input->show();
        input->setFocus();
    }
}

TSuchTeilnForm::~TSuchTeilnForm()
{
    CloseTable(KatDB);
    CloseTable(ClubDB);
}

QString TSuchTeilnForm::Prompt() const
{
    switch (m_mode) {
    case Mode::Category: return Translate(QStringLiteral("Waehlen Sie die Kategorie"));
    case Mode::Club: return Translate(QStringLiteral("Waehlen Sie den Verein"));
    case Mode::StartNumber: return Translate(QStringLiteral("Geben Sie die Startnummer ein"));
    case Mode::Chip: return Translate(QStringLiteral("Geben Sie die Chipnummer ein"));
    case Mode::DatabaseId: return Translate(QStringLiteral("Geben Sie den Anfang der Datenbank-Id ein"));
    case Mode::Name: return Translate(QStringLiteral("Geben Sie den Anfang des Namens ein"));
    case Mode::None: break;
    }
    // Without a mode the title set in the form is kept.
    return ui->fld_Sortierung->title();
}

void TSuchTeilnForm::fillCategories()
{
    // Sorted by short name for reading, while each item carries its KatNr, which is the key
    // OkClicked searches.
    KatDB.SetIndexName(QStringLiteral("KatKurz"));
    OpenTable(KatDB);
    for (KatDB.First(); !KatDB.Eof(); KatDB.Next())
        ui->fld_KatKurz->addItem(KatDB.FieldByName(QStringLiteral("KatKurz")).AsString(),
                                 KatDB.FieldByName(QStringLiteral("KatNr")).AsInteger());
}

void TSuchTeilnForm::fillClubs()
{
    // Listed by place, with ClubNr attached to each item as the search key.
    ClubDB.SetIndexName(QStringLiteral("OrtAbk"));
    OpenTable(ClubDB);
    for (ClubDB.First(); !ClubDB.Eof(); ClubDB.Next())
        ui->fld_Club->addItem(ClubTextOrtFirst(ClubDB), ClubDB.FieldByName(QStringLiteral("ClubNr")).AsInteger());
}

void TSuchTeilnForm::OkClicked()
{
    setResult(mrNone);
    // Start and chip numbers share one input. Blank text is told apart from a wrong number, so
    // that it gets its own message before CheckValue runs.
    if (m_mode == Mode::StartNumber || m_mode == Mode::Chip) {
        if (ui->fld_StartNr->text().trimmed().isEmpty()) {
            RefuseField(ui->fld_StartNr, QStringLiteral("unvollstaendige Eingabe"));
        }
        if (!ui->fld_StartNr->CheckValue())
            silentAbort();
    }
    // A blank text names no beginning to search for; the user is sent back to the field and the
    // dialog stays open.
    if ((m_mode == Mode::Name || m_mode == Mode::DatabaseId) && ui->fld_Name->text().trimmed().isEmpty()) {
        ShowError(QStringLiteral("unvollstaendige Eingabe"));
        ui->fld_Name->setFocus();
        silentAbort();
    }
    switch (m_mode) {
    case Mode::Category:
        // Without a selected item the key is -1, so the search goes to the first record whose
        // KatNr is not below -1.
        SearchNearest(m_table, ui->fld_KatKurz->currentIndex() < 0 ? -1 : ui->fld_KatKurz->currentData().toInt());
        break;
    case Mode::Club:
        SearchNearest(m_table, ui->fld_Club->currentIndex() < 0 ? -1 : ui->fld_Club->currentData().toInt());
        break;
    case Mode::StartNumber:
        SearchNearest(m_table, ui->fld_StartNr->Value());
        break;
    case Mode::Chip:
        // A chip number is looked up exactly first. If 1234 is missing, the user is told so, the
        // table goes to the nearest key instead, and the dialog still closes with OK.
        if (!m_table.Locate(m_chipField, ui->fld_StartNr->Value())) {
            ShowError(QStringLiteral("Kein Laeufer mit dieser Chipnr gefunden"));
            SearchNearest(m_table, ui->fld_StartNr->Value());
        }
        break;
    case Mode::DatabaseId:
    case Mode::Name:
        searchText(ui->fld_Name->text());
        break;
    case Mode::None:
        break;
    }
    done(mrOk);
}

// Serves names and database ids, but the exception for an unchanged preset applies to names only.
// The comparison is exact, so changing even one letter starts a search.
void TSuchTeilnForm::searchText(const QString &text)
{
    // The name shown when the dialog opened is the current person's full
    // name; searching it as the beginning of a family name would pass that
    // person by, so an unchanged name keeps the table where it stands.
    if (m_mode == Mode::Name && !m_presetName.isEmpty() && text == m_presetName)
        return;
    SearchNearest(m_table, text);
}

} // namespace rdesk
