/*
 * Lets the user pick rows of a database table in a dialog. The constructor attaches the table to
 * the current data, opens it and only then hands it to the frame, whose grid shows the rows and
 * holds the selection. OK closes the dialog only while something is selected; the caller then
 * fetches the rows as bookmarks. Table is shared by dialog and frame, so the destructor separates
 * them first.
 */
#include "devices/stations/BerTable.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/WKDatenAllg.h"
#include "frame/BerAusw.h"
#include "data/Help.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace rdesk {

TBerTableForm::TBerTableForm(QWidget *owner, const QString &caption, const QString &tableName, bool archive,
                             const QString &emptyMessage, const QStringList &indexCaptions,
                             const QStringList &indexNames, const QStringList &fieldNames,
                             const QStringList &columnTitles)
    : TRangeDialog(owner), m_emptyMessage(emptyMessage)
{
    setObjectName(QStringLiteral("TBerTableForm"));
    setWindowTitle(caption);
    setProperty("HelpContext", 10110);
    auto *layout = new QVBoxLayout(this);
    Frame = new TBerAuswFrame(this);
    layout->addWidget(Frame, 1);
    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btn_OK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btn_Cancel"));
    auto *help = buttons->addButton(QStringLiteral("Hilfe"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("btn_Help"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { runGuarded([] { ShowHelpContext(10110); }); });
    resize(420, 420);

    // Must precede the opening below; without UrWKDaten the table is opened unattached.
    if (UrWKDaten) {
        if (archive)
            UrWKDaten->AttachArchiveTable(Table);
        else
            UrWKDaten->AttachTable(Table);
    }
    Table.SetTableName(tableName);
    Frame->Grid()->SetFieldNames(fieldNames);
    OpenTable(Table);
    // Stops at the shorter list: with three fields and two titles, the third field keeps its own
    // label.
    for (int i = 0; i < fieldNames.size() && i < columnTitles.size(); ++i)
        Table.FieldByName(fieldNames[i]).SetDisplayLabel(Translate(columnTitles[i]));
    Frame->SetDataSet(&Table);
    Frame->IndexCombo()->FillIndexList(indexCaptions, indexNames);
    Frame->IndexChanged();
    TranslateComponent(this);
    CenterOnActiveForm(this);
}

TBerTableForm::~TBerTableForm()
{
    // The frame is a child widget and outlives this destructor body, so it has to let go of Table
    // before the table is closed.
    Frame->SetDataSet(nullptr);
    CloseTable(Table);
}

QList<db::Bookmark> TBerTableForm::Selected() const
{
    return Frame->Grid()->SelectedBookmarks();
}

void TBerTableForm::ReadForShow()
{
    Table.Refresh();
    Frame->UpdateCounter(true);
    // Counted after the refresh, so the flag reflects the selection the grid holds now.
    Frame->HasSelection = Frame->Grid()->SelectedCount() > 0;
}

void TBerTableForm::accept()
{
    if (Frame->Grid()->SelectedCount() == 0) {
        runGuarded([this] { ShowError(m_emptyMessage); });
        // Skipping the base call keeps the dialog open for another try.
        return;
    }
    QDialog::accept();
}

} // namespace rdesk
