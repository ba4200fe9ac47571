/*
 * Collects team and leg pairs and prints them as labels, one pair to a label. Modus decides what
 * Add does: ignore the pair, keep it, or also print as soon as a sheet is full. AutoSettings
 * supplies the sheet size that Add compares with, so it has to run before automatic printing can
 * work. A chosen layout is kept in the window's LayoutFile.
 */
#include "finish/manual/SchnellwQueue.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "frame/childfrmAllg.h"
#include "report/PmLabelPrintDlg.h"
#include "report/PmLabels.h"

#include <QComboBox>

namespace rdesk {

void TSchnellwQueue::FillModes(QComboBox &box) const
{
    box.clear();
    for (const char *item : {"Keine", "Warteschlange", "Automatisch"})
        box.addItem(Translate(QLatin1String(item)));
    box.setCurrentIndex(Modus);
}

void TSchnellwQueue::ModeChosen(TChildFormAllg &window, QComboBox &box)
{
    Modus = box.currentIndex();
    ShowLabelDialog = true;
    if (Modus == smAutomatisch)
        AutoSettings(window, box);
    else
        box.setItemText(smAutomatisch, Translate(QStringLiteral("Automatisch")));
}

void TSchnellwQueue::AutoSettings(TChildFormAllg &window, QComboBox &box)
{
    QString file = window.LayoutFile;
    if (ChooseAutoLayout && ChooseAutoLayout(file))
        window.LayoutFile = file;
    TLabelLayout layout(window.LayoutFile);
    // A sheet of 8 rows and 3 columns gives 24 sections and the entry "Automatisch [24]"; the 24th
    // queued section starts the print. Without labels per sheet the mode falls back to smKeine.
    SectionsPerSheet = layout.FileName.isEmpty() ? 0 : layout.Rows * layout.Cols;
    ShowLabelDialog = false;
    if (SectionsPerSheet == 0) {
        Modus = smKeine;
        box.setCurrentIndex(smKeine);
    } else {
        box.setItemText(smAutomatisch, Translate(QStringLiteral("Automatisch")) + QStringLiteral(" [")
                                           + QString::number(SectionsPerSheet) + QLatin1Char(']'));
    }
}

bool TSchnellwQueue::Add(TChildFormAllg &window, int teamId, int leg, const std::vector<TRejudgedLeg> &rejudged)
{
    if (Modus == smKeine)
        return false;
    List.AddLegs(teamId, leg, rejudged);
    // One entry can add several legs, so the count may jump past the sheet size and is tested with
    // >=.
    if (Modus == smAutomatisch && SectionsPerSheet > 0 && List.Count() >= SectionsPerSheet) {
        Print(window);
        ShowLabelDialog = false;
    }
    return true;
}

void TSchnellwQueue::Print(TChildFormAllg &window)
{
    if (List.IsEmpty())
        return;
    QString chosen = window.LayoutFile;
    if (ShowLabelDialog) {
        TPmLabelPrintDialog dialog(&window, window.LayoutFile);
        if (dialog.exec() != QDialog::Accepted)
            return;
        chosen = dialog.ChosenFile();
    } else if (chosen.isEmpty()) {
        // The dialog is not shown here; it only serves to find the file selected in it.
        TPmLabelPrintDialog dialog(&window, window.LayoutFile);
        chosen = dialog.SelectedFile();
    }
    if (!chosen.isEmpty())
        window.LayoutFile = chosen;
    TLabelLayout layout(window.LayoutFile);
    if (layout.FileName.isEmpty() || layout.Fields.isEmpty()) {
        ShowError(QStringLiteral("Das Layout konnte nicht geladen werden."));
        return;
    }
    TLabelPrintOut job(window.LabelTitle, &layout);
    SetHourglass();
    struct Cursor
    {
        ~Cursor() { RestoreCursor(); }
    } cursor;
    job.ShowProgress = ShowLabelDialog;
    for (int i = 0; i < List.Count(); ++i) {
        job.NextLabel();
        if (FillSection)
            FillSection(job, List[i]->TeamId, List[i]->Leg);
    }
    job.Print();
    // Fewer labels placed than queued means that sections are missing, so the whole queue stays
    // for another print.
    if (job.LabelsPlaced().size() >= List.Count())
        List.Clear();
}

} // namespace rdesk
