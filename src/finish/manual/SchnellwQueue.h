#pragma once
// The quick-result queue of the manual finish windows: the queued team and
// leg pairs, the mode ("Keine", "Warteschlange", "Automatisch"), the label
// sheet of the automatic mode and the print of the queue as labels. The
// window hands in how one section is filled.

#include "finish/readout/QuickResults.h"

#include <QString>

#include <functional>

class QComboBox;

namespace rdesk {

class TChildFormAllg;
class ILabelJob;

class TSchnellwQueue
{
public:
    TSchnellwSortList List;
    int Modus = smWarteschlange;
    int SectionsPerSheet = 0;
    bool ShowLabelDialog = true;

    // Chooses the label layout of the automatic mode (true and the file on OK).
    std::function<bool(QString &layoutFile)> ChooseAutoLayout;
    // Fills one label with the section of a team and leg.
    std::function<void(ILabelJob &job, int teamId, int leg)> FillSection;

    // Fills the chooser with the three modes and selects the current one.
    void FillModes(QComboBox &box) const;
    // The chooser was changed: takes its mode; "Automatisch" asks for the sheet.
    void ModeChosen(TChildFormAllg &window, QComboBox &box);
    // The automatic mode's sheet: the layout chosen, its labels per sheet.
    void AutoSettings(TChildFormAllg &window, QComboBox &box);
    // Queues a written entry and the later legs whose SI-card 5 finish it
    // placed again (nothing in mode "Keine"); in the automatic mode a full
    // sheet is printed at once. True when the queue changed.
    bool Add(TChildFormAllg &window, int teamId, int leg, const std::vector<TRejudgedLeg> &rejudged = {});
    // Prints the queue as labels; it is emptied only when every section was
    // placed (a cancelled dialog or a failed print keeps it).
    void Print(TChildFormAllg &window);
};

} // namespace rdesk
