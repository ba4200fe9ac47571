/*
 * Copies data of another event into the open one, from the choice of source and parts to the
 * reload of the result. A click on a check box runs UpdateOptions, so dependent boxes are brought
 * into line before Options reads them. OkClicked then goes through CheckOptions, CopyEvent and,
 * only if the copy went through, AfterCopy, which reads the configuration again and may convert
 * the data. CreateEventClicked changes the target beforehand: it creates an event, and later
 * copies skip the overwrite question. What the copy kept or moved comes back as notes, which are
 * grouped and shortened to fit one message box.
 */
#include "frame/RlyWKKopieren.h"

#include "ui_RlyWKKopieren.h"

#include "data/PmDBComp.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/EventUi.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "data/Help.h"
#include "frame/PmComp.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

#include <QCheckBox>
#include <QComboBox>

#include <algorithm>

namespace rdesk {

namespace {

// Shown for two refusals in CheckOptions: the chosen entry has no usable number, or the check of
// the source's tables fails.
const QString kIncomplete = QStringLiteral("Wettkampfdaten sind nicht vollstaendig");

// Rows of one message the box names; the others are counted.
constexpr int kNamedNotes = 6;
// Lines of the box's text: four messages with their rows, or more messages
// with fewer rows each, keep the box inside the smallest screen.
constexpr int kBoxLines = 1 + 4 * (2 + kNamedNotes + 1);

// How many rows of each message (with `counts` rows each) the box names:
// up to kNamedNotes each; while the text would have more than kBoxLines
// lines, the message naming most rows names one less (at least one each).
QList<int> namedPerMessage(const QList<int> &counts)
{
    // Five messages with ten rows each start at 6 named rows, which makes 1 + 5 * 9 = 46 lines.
    // The limit is 37, so nine rows have to go, and the result is 4, 4, 4, 4, 5.
    QList<int> named;
    for (int n : counts)
        named << std::min(n, kNamedNotes);
    const auto lines = [&] {
        int total = 1; // the heading
        for (int i = 0; i < counts.size(); ++i)
            total += 2 + named.at(i) + (named.at(i) < counts.at(i) ? 1 : 0); // gap, message, rows, rest
        return total;
    };
    // A step need not shorten the text: a message with exactly six rows takes 8 lines with six
    // named, and still 8 with five, because the line for the rest is added. The loop therefore
    // counts anew after each step.
    while (lines() > kBoxLines) {
        const auto most = std::max_element(named.begin(), named.end());
        // Ends the loop when there are no messages or each one is down to a single row; the text
        // may then stay longer than kBoxLines.
        if (most == named.end() || *most <= 1)
            break;
        --*most;
    }
    return named;
}

// What a copy kept of the open event, or moved, for the box after it: each
// message with its rows below it (names of the event as they are).
QString keptText(const QList<TCopyNote> &notes)
{
    // messages and counts run in parallel, in the order in which each message first appears. The
    // notes of one message need not stand next to each other.
    QStringList messages;
    QList<int> counts;
    for (const TCopyNote &n : notes) {
        const qsizetype i = messages.indexOf(n.message);
        if (i < 0) {
            messages << n.message;
            counts << 1;
        } else {
            ++counts[i];
        }
    }
    const QList<int> named = namedPerMessage(counts);
    QString text = Translate(QStringLiteral("Die Daten wurden kopiert. Was die Staffeln dieses Wettkampfes brauchen, bleibt:"));
    for (qsizetype m = 0; m < messages.size(); ++m) {
        const QString &message = messages.at(m);
        text += QStringLiteral("\\n\\n") + Translate(message);
        int rows = 0;
        for (const TCopyNote &n : notes) {
            if (n.message != message)
                continue;
            // rows goes on counting past the limit, because the rest is worked out from it: with
            // 10 rows and 4 named, the last line says 6.
            if (++rows <= named.at(m))
                text += QStringLiteral("\\n    ") + MessageArg(n.text);
        }
        if (rows > named.at(m))
            text += QStringLiteral("\\n    ") + Translate(QStringLiteral("weitere Zeilen:")) + u' '
                    + QString::number(rows - named.at(m));
    }
    return text;
}

} // namespace

// The boxes get their first state before the handlers are connected, and UpdateOptions then
// enables what fits it.
TRlyWKKopierenForm::TRlyWKKopierenForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TRlyWKKopierenForm>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    if (UrWKCfg->WKNr != 0)
        UrWKCfg->Load();
    ui->cb_Alles->setChecked(true);
    ui->cb_KatAlles->setChecked(true);
    ui->cb_TeilnAlles->setChecked(true);
    FillSourceList();
    UpdateOptions();
    // clicked comes only from the user, not from setChecked, so the changes made here and in
    // UpdateOptions do not start the handler again.
    for (QCheckBox *box : findChildren<QCheckBox *>()) {
        connectGuarded(box, &QCheckBox::clicked, this, [this, box] {
            // each change of "Komplett" sets the clearing options anew
            if (box == ui->cb_KatAlles)
                ui->cb_KatClearStl->setChecked(!box->isChecked());
            // Unticking this box leaves both clearing options off, so the user has to tick one
            // before CheckOptions accepts the teams. For the categories, unticking sets the
            // clearing option at once.
            if (box == ui->cb_TeilnAlles && box->isChecked()) {
                ui->cb_TeilnClearZiel->setChecked(false);
                ui->cb_TeilnClearStartNr->setChecked(false);
            }
            UpdateOptions();
        });
    }
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TRlyWKKopierenForm::OkClicked);
    connect(ui->btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ui->btn_Hilfe, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    connectGuarded(ui->btn_CreateEvent, &QPushButton::clicked, this, &TRlyWKKopierenForm::CreateEventClicked);
}

// Defined here because the header only declares the Ui class, and unique_ptr needs the complete
// type to delete it.
TRlyWKKopierenForm::~TRlyWKKopierenForm() = default;

QComboBox *TRlyWKKopierenForm::fld_WKQuelle() const
{
    return ui->fld_WKQuelle;
}

// Null if the form has no check box of that name.
QCheckBox *TRlyWKKopierenForm::CheckBox(const char *name) const
{
    return findChild<QCheckBox *>(QLatin1String(name));
}

void TRlyWKKopierenForm::FillSourceList()
{
    QStringList events;
    UrWKDaten->ListEventFolders(events, false);
    events.sort();
    ui->fld_WKQuelle->clear();
    ui->fld_WKQuelle->addItems(events);
    // addItems on an empty list selects the first entry; without this reset a source would count
    // as chosen that nobody picked.
    ui->fld_WKQuelle->setCurrentIndex(-1);
}

void TRlyWKKopierenForm::UpdateOptions()
{
    const bool parts = !ui->cb_Alles->isChecked();
    for (QCheckBox *part : {ui->cb_WKCfg, ui->cb_Kat, ui->cb_Club, ui->cb_Bahnen, ui->cb_Teiln})
        part->setEnabled(parts);
    // teams need their categories and clubs
    if (ui->cb_Teiln->isChecked()) {
        // Unticking categories or clubs while teams are ticked is undone by the same click.
        // Unticking teams later leaves both ticked.
        ui->cb_Kat->setChecked(true);
        ui->cb_Club->setChecked(true);
    }
    const bool kat = parts && ui->cb_Kat->isChecked();
    ui->cb_KatAlles->setEnabled(kat);
    ui->cb_KatClearStl->setEnabled(kat && !ui->cb_KatAlles->isChecked());
    const bool teiln = parts && ui->cb_Teiln->isChecked();
    ui->cb_TeilnAlles->setEnabled(teiln);
    for (QCheckBox *option : {ui->cb_TeilnClearZiel, ui->cb_TeilnClearStartNr})
        option->setEnabled(teiln && !ui->cb_TeilnAlles->isChecked());
}

// Disabled boxes are read as well, so the part options may be set although alles is; CheckOptions
// ignores them in that case.
TWKKopierenOptions TRlyWKKopierenForm::Options() const
{
    TWKKopierenOptions o;
    o.alles = ui->cb_Alles->isChecked();
    o.settings = ui->cb_WKCfg->isChecked();
    o.kat = ui->cb_Kat->isChecked();
    o.katAlles = ui->cb_KatAlles->isChecked();
    o.katClearStl = ui->cb_KatClearStl->isChecked();
    o.club = ui->cb_Club->isChecked();
    o.bahnen = ui->cb_Bahnen->isChecked();
    o.teiln = ui->cb_Teiln->isChecked();
    o.teilnAlles = ui->cb_TeilnAlles->isChecked();
    o.teilnClearZiel = ui->cb_TeilnClearZiel->isChecked();
    o.teilnClearStartNr = ui->cb_TeilnClearStartNr->isChecked();
    // Holds the rule of UpdateOptions also for boxes that were set without a click, for example
    // through CheckBox().
    if (o.teiln)
        o.kat = o.club = true;
    return o;
}

int TRlyWKKopierenForm::SourceNumber() const
{
    bool ok = false;
    // The number must stand alone in the first five characters: "00012 Name" gives 12, while "123
    // Name" gives -1 because the cut "123 N" is no number.
    const int n = ui->fld_WKQuelle->currentText().left(5).trimmed().toInt(&ok);
    return ok && n > 0 ? n : -1;
}

bool TRlyWKKopierenForm::CheckOptions()
{
    if (ui->fld_WKQuelle->currentIndex() < 0) {
        ShowError(QStringLiteral("Kein Wettkampf ausgewaehlt"));
        return false;
    }
    const int source = SourceNumber();
    if (source < 0) {
        ShowError(kIncomplete);
        return false;
    }
    const TWKKopierenOptions o = Options();
    if (!o.alles) {
        if (!o.settings && !o.kat && !o.club && !o.bahnen && !o.teiln) {
            ShowError(QStringLiteral("Keine Daten zum Kopieren ausgewaehlt"));
            return false;
        }
        // Ticking teams waives this check, since the categories may then be ticked only because
        // the teams need them.
        if (o.kat && !o.katAlles && !o.katClearStl && !o.teiln) {
            ShowError(QStringLiteral("Keine Optionen fuer Kategorien ausgewaehlt"));
            return false;
        }
        if (o.teiln && !o.teilnAlles && !o.teilnClearZiel && !o.teilnClearStartNr) {
            ShowError(QStringLiteral("Keine Optionen fuer Teilnehmer ausgewaehlt"));
            return false;
        }
    }
    if (UrWKDaten->CheckEventTemplates() != 0) {
        ShowError(QStringLiteral("Im Moment ist kein Kopieren auf den aktuellen Wettkampf moeglich."));
        return false;
    }
    if (UrWKDaten->CheckEventTables(paths::withoutSlash(UrWKDaten->DataFolderPath(std::uint16_t(source)))) != 0) {
        ShowError(kIncomplete);
        return false;
    }
    // The question comes last, so nobody confirms a copy that a check would still refuse. The
    // hidden button marks an event made in this dialog, and isVisibleTo tells this even while the
    // dialog itself is not shown.
    if (ui->btn_CreateEvent->isVisibleTo(this)
        && !AskYesNoDefaultNo(windowTitle(),
                              QStringLiteral("Der aktuelle Wettkampf wird mit den gewaehlten Daten ueberschrieben."))) {
        return false;
    }
    return true;
}

void TRlyWKKopierenForm::OkClicked()
{
    // CheckOptions has already shown its message, or the user said No, so nothing more is reported
    // here.
    if (!CheckOptions())
        silentAbort();
    const TWKKopierenOptions o = Options();
    const QString source = paths::withoutSlash(UrWKDaten->DataFolderPath(std::uint16_t(SourceNumber())));
    TCopyResult result;
    QString why;
    // The block ends the life of the progress box before any of the messages below appears.
    QList<TCopyNote> kept;
    {
        auto box = UrWKDaten->EventUi().CreateProgressBox(windowTitle(), QString());
        box->SetRange(1, CopyStepCount(o, CountFiles(source)));
        box->Show();
        result = CopyEvent(*RlyWKDaten, source, UrWKCfg->WKNr, o, box.get(), {}, &why, &kept);
    }
    // After this and after a failure AfterCopy is not run, and the dialog stays open for another
    // try.
    if (result == TCopyResult::InUse) {
        ShowError(ExclusiveAccessText(source));
        return;
    }
    if (result == TCopyResult::Failed) {
        // the cause (teams sharing a start number, a full disk) with it
        ShowInfo(windowTitle(), why.isEmpty() ? QStringLiteral("Abgebrochen mit Fehler")
                                              : Translate(QStringLiteral("Abgebrochen mit Fehler")) + QStringLiteral("\\n")
                                                    + Translate(why));
        return;
    }
    // categories and clubs the teams of the open event still name
    if (!kept.isEmpty())
        ShowInfo(windowTitle(), keptText(kept));
    AfterCopy();
}

// The event configuration is read again; data of an older version are
// converted.
void TRlyWKKopierenForm::AfterCopy()
{
    UrWKCfg->Load();
    UrWKDaten->AfterOpenEvent();
    if (UrWKCfg->DBVersion == CurrentDBVersion)
        return;
    // Cancel leaves the copied data in place, unconverted.
    if (!AskOkCancel(QStringLiteral("Wettkampf aus frueherer Version"),
                     Translate(QStringLiteral("Die Daten dieses Wettkampfes stammen aus einer aelteren Version."))
                         + QStringLiteral("\r\n")
                         + Translate(QStringLiteral("Sie werden jetzt in das aktuelle Format konvertiert."))))
        return;
    UrWKDaten->ConvertEventData();
}

void TRlyWKKopierenForm::CreateEventClicked()
{
    // Kept as text because FillSourceList empties the list and positions may shift with the new
    // event.
    const QString chosen = ui->fld_WKQuelle->currentText();
    const auto n = std::uint16_t(UrWKDaten->HighestEventNumber() + 1);
    const int result = UrWKDaten->CreateEvent(n);
    // Done before the result is looked at, so the stored number follows the configuration's event
    // on failure too.
    UrAppCfg->SetWKI(UrWKCfg->WKNr);
    if (result != 0) {
        ShowError(QStringLiteral("Der Wettkampf konnte nicht erzeugt werden."));
        accept();
        return;
    }
    // Hiding the button also switches off the overwrite question in CheckOptions.
    ui->btn_CreateEvent->hide();
    ui->pn_RestoreWarnung->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
    ui->pn_RestoreWarnung->setText(Translate(QStringLiteral("Kopieren in einen neuen Wettkampf")));
    FillSourceList();
    // findText gives -1 if the entry is gone, which leaves no source selected.
    ui->fld_WKQuelle->setCurrentIndex(ui->fld_WKQuelle->findText(chosen));
}

} // namespace rdesk
