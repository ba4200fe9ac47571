/*
 * Holds what the category settings windows share: the time choosers, the grid columns, the range
 * of a printed list and the check report. A derived window hands over its choosers with
 * SetTimeControls when it opens its tables and saves them with StoreTimeSettings when it closes
 * them. Reports work on KatSelection or walk RptDB; the derived BuildReport tells them apart by
 * ReportNumber.
 */
#include "startlists/settings/StlKatWindow.h"

#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "entries/dialogs/BerKat.h"
#include "entries/dialogs/SuchKat.h"
#include "frame/ModalDialog.h"
#include "frame/PmComp.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"
#include "startlists/settings/StlCommands.h"

#include <QAction>
#include <QToolButton>

namespace rdesk {

TStlKatWindow::TStlKatWindow(QWidget *owner, IMainFormUtil *mainFormUtil, int helpContext)
    : TChildForm(owner, mainFormUtil)
{
    HelpContext = helpContext;
    // Categories are created and deleted with the entries.
    DropCommands({miInsert, miDelete, miFirst, miPrior, miNext, miLAst, miLabelReport, miInterfaceReport});
    for (QToolButton *b : {tbInsert, tbDelete})
        b->setVisible(false);
}

void TStlKatWindow::SetTimeControls(TPmWKZeitTypCombo *format, TPmWKZeitAbsCombo *absolute)
{
    // The signals are connected on the first call only, so opening the tables again does not
    // double the handler. The stored values are set before that connection, so the first setup
    // does not trigger it.
    const bool first = !m_format;
    m_format = format;
    m_absolute = absolute;
    m_format->SetWKZeitTyp(RlyAppCfg->StZFormat);
    m_absolute->SetZeitAbsolut(RlyAppCfg->StZAbs);
    if (!first)
        return;
    connectGuarded(m_format, &QComboBox::currentIndexChanged, this, &TStlKatWindow::fld_StartzeitFormatChange);
    connectGuarded(m_absolute, &QComboBox::currentIndexChanged, this, &TStlKatWindow::fld_StartzeitFormatChange);
}

void TStlKatWindow::StoreTimeSettings()
{
    if (!m_format)
        return;
    RlyAppCfg->StZFormat = TWKZeitTyp(m_format->WKZeitTyp());
    RlyAppCfg->StZAbs = m_absolute->ZeitAbsolut();
}

// Without choosers the defaults of TStlFormat stay; the zero time always comes from the event
// settings.
TStlFormat TStlKatWindow::TimeFormat() const
{
    TStlFormat format;
    if (m_format) {
        format.timeFormat = m_format->WKZeitTyp();
        format.absolute = m_absolute->ZeitAbsolut();
    }
    format.zeroTime = UrWKCfg->ZT;
    return format;
}

void TStlKatWindow::fld_StartzeitFormatChange()
{
    // Absolute times are shown as clock times; the derived windows call this before they read
    // TimeFormat.
    if (m_absolute && m_absolute->ZeitAbsolut())
        m_format->ForceClockFormat();
}

void TStlKatWindow::SetFieldLabels(const std::vector<Column> &columns)
{
    for (const Column &c : columns)
        ChildDB.FieldByName(QLatin1String(c.field)).SetDisplayLabel(QLatin1String(c.title));
}

void TStlKatWindow::SetColumns(TPmDBGrid *grid, const std::vector<Column> &columns)
{
    QList<TPmDBColumn> list;
    for (const Column &c : columns) {
        TPmDBColumn column;
        column.FieldName = QLatin1String(c.field);
        column.Title = Translate(QLatin1String(c.title));
        column.ReadOnly = c.readOnly;
        column.Width = c.width;
        list << column;
    }
    grid->SetColumns(list);
}

void TStlKatWindow::CreateRangeDialog()
{
    KatRange = new TBereichKatForm(this, false);
}

void TStlKatWindow::miSuchenClick()
{
    ExecModal(new TSuchKatForm(this, ChildDB));
    UpdateActions();
    FocusWindow();
}

// Sets up the range list; when the dialog is cancelled, KatSelection keeps its earlier content.
bool TStlKatWindow::AskReportRange()
{
    ReportNumber = 1;
    ReportTitle = WorkCaption;
    if (KatRange->exec() != QDialog::Accepted)
        return false;
    TakeRange();
    return true;
}

void TStlKatWindow::TakeRange()
{
    const QList<int> marked = KatRange->MarkedKatNrs();
    KatSelection.assign(marked.cbegin(), marked.cend());
}

void TStlKatWindow::ShowCheckReport()
{
    // The check reads stored records through RptDB, so an open edit is settled first.
    if (!CanLeaveRecord())
        return;
    ReportNumber = 2;
    ReportTitle = Translate(QStringLiteral("Pruefung Startlisten-Organisation"));
    // without a range dialog; under another desk's lock the check is not
    // made (never one that lists nothing as if all were well)
    RunReportCommand([] { return true; });
}

// Lists each category for which the caller's test is true. The test gets RptDB at the current
// record and must not move it, or the loop would skip or repeat categories.
void TStlKatWindow::AddCheckSection(const std::function<bool(db::DataSet &)> &incomplete)
{
    TReportGrid &g = *ChildDBReport;
    auto title = [&g](const QString &text) {
        QString row;
        g.NewHeaderRow(row);
        g.SetHeaderCell(row, Translate(text), 0, 0);
        g.AddTitleRow(row);
    };
    RptDB.SetIndexName(QString());
    g.AddBlankRow();
    title(QStringLiteral("Kategorien mit unvollstaendigen Angaben"));
    g.AddBlankRow();
    bool any = false;
    for (RptDB.First(); !RptDB.Eof(); RptDB.Next()) {
        if (!incomplete(RptDB))
            continue;
        QString row;
        g.NewLineRow(1, row);
        g.SetLineCell(1, row, RptDB.FieldByName(QStringLiteral("KatLang")).AsString(), sfKatLang, 0);
        g.AddLineRow(1, row);
        any = true;
    }
    // An explicit line tells a check without findings from a list that was not made.
    if (!any)
        title(QStringLiteral("+++ keine Fehler"));
    g.AddBlankRow();
    g.AddBlankRow();
}

} // namespace rdesk
