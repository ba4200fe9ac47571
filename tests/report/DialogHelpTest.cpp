// The report dialogs' "Hilfe" buttons open the page of the dialog's own help
// context in the program's help folder.

#include "support/TestFolder.h"

#include "data/Help.h"
#include "report/LayoutDefDlg.h"
#include "report/NavSaveRPF.h"
#include "report/PmLabelPrintDlg.h"
#include "report/PmLabels.h"
#include "report/PmPrintDlg.h"
#include "report/PmWebServerDef.h"
#include "report/RptGrids.h"

#include <QPushButton>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace rdesk;

namespace {

// One dialog under test. The name appears only in failure messages, the context number gives the
// page's file name, and make builds the dialog when its turn comes in the loop, so just one exists
// at a time.
struct HelpCase
{
    const char *name;
    int context;
    std::function<std::unique_ptr<QWidget>()> make;
};

TEST(DialogHelp, EachReportDialogOpensItsOwnPage)
{
    test::TestFolder folder;
    // Static storage lets the captureless lambdas below name these objects and keeps them alive
    // longer than the dialogs that get their addresses.
    static TReportGrid grid;
    static TLabelLayout layout;
    static TWebServer target;
    const HelpCase cases[] = {
        {"TPmPrintDialog", TPmPrintDialog::HelpContext,
         [] { return std::make_unique<TPmPrintDialog>(nullptr, &grid); }},
        {"TLayoutDefDialog", TLayoutDefDialog::HelpContext,
         [] { return std::make_unique<TLayoutDefDialog>(nullptr, &layout); }},
        {"TPmLabelPrintDialog", TPmLabelPrintDialog::HelpContext,
         [] { return std::make_unique<TPmLabelPrintDialog>(nullptr, QString()); }},
        {"TPmWebServerDefForm", TPmWebServerDefForm::HelpContext,
         [] { return std::make_unique<TPmWebServerDefForm>(nullptr, QStringList{QStringLiteral("erg.htm")}, &target); }},
        {"TNavSaveRPFForm", TNavSaveRPFForm::HelpContext,
         [] { return std::make_unique<TNavSaveRPFForm>(nullptr, nullptr); }},
    };
    QStringList opened;
    // Records the local path instead of starting a browser. The lambda refers to the list above,
    // so that list must outlive its use as the opener.
    const UrlOpener previous = SetUrlOpener([&opened](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    for (const HelpCase &c : cases) {
        // A context of 120, say, would give Help/120.html.
        const QString page = QStringLiteral("Help/%1.html").arg(c.context);
        folder.write(page, "<html></html>");
        // Emptied for each dialog, so the comparison below also fails when a click opens a second
        // page.
        opened.clear();
        const std::unique_ptr<QWidget> dialog = c.make();
        auto *help = dialog->findChild<QPushButton *>(QStringLiteral("btn_Hilfe"));
        ASSERT_NE(help, nullptr) << c.name;
        help->click();
        EXPECT_EQ(opened, QStringList{folder.file(page)}) << c.name;
    }
    SetUrlOpener(previous);
}

} // namespace
