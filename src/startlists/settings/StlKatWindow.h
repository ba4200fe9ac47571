#pragma once
// The windows over the settings of the categories (start settings, restart
// settings): the categories in a grid with the choice of time format, the
// list report over the categories marked in the category range dialog, the
// category search and the check report of the categories whose settings
// are incomplete.

#include "frame/childfrm.h"
#include "startlists/lists/StlListRows.h"

#include <functional>
#include <vector>

namespace rdesk {

class TBereichKatForm;
class TPmDBGrid;
class TPmWKZeitAbsCombo;
class TPmWKZeitTypCombo;

class TStlKatWindow : public TChildForm
{
    Q_OBJECT

public:
    TStlKatWindow(QWidget *owner, IMainFormUtil *mainFormUtil, int helpContext);

    void CreateRangeDialog() override;
    // The list report (1) over the categories marked in the range dialog.
    bool AskReportRange() override;
    void miSuchenClick() override;
    // The categories marked in the range dialog, in its order.
    void TakeRange();
    // Absolute clock times take a clock-time format; the window then shows
    // its times in the chosen format.
    virtual void fld_StartzeitFormatChange();

    TBereichKatForm *KatRange = nullptr;

    // A grid column: field, title, read-only, width.
    struct Column
    {
        const char *field;
        const char *title;
        bool readOnly;
        int width;
    };

protected:
    // The choosers of the time format, read from the settings now and
    // stored back when the window closes.
    void SetTimeControls(TPmWKZeitTypCombo *format, TPmWKZeitAbsCombo *absolute);
    void StoreTimeSettings();
    TStlFormat TimeFormat() const;
    // Titles of the fields, before the grid shows the table.
    void SetFieldLabels(const std::vector<Column> &columns);
    // The grid's columns with their titles.
    void SetColumns(TPmDBGrid *grid, const std::vector<Column> &columns);
    // "Pruefen": the check report (2).
    void ShowCheckReport();
    // The check report's rows: every category for which `incomplete` holds,
    // or "+++ keine Fehler".
    void AddCheckSection(const std::function<bool(db::DataSet &)> &incomplete);

    std::vector<int> KatSelection;

private:
    TPmWKZeitTypCombo *m_format = nullptr;
    TPmWKZeitAbsCombo *m_absolute = nullptr;
};

} // namespace rdesk
