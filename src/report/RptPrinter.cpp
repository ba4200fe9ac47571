/*
 * Keeps the one printer object that is created on first use and shared from then on. SelectPrinter
 * changes its target and orientation, and the other functions read them back from it, so their
 * answers hold only until the next selection.
 */
#include "report/RptPrinter.h"

#include "platform/Paths.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

namespace rdesk {

QPrinter &ReportPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

void SelectPrinter(const QString &name, int orientation)
{
    QPrinter &p = ReportPrinter();
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    // An installed printer wins even if its name ends in ".pdf". The shared object keeps the
    // settings of the last selection, so each branch sets the output format anew.
    if (installed.contains(name)) {
        p.setOutputFormat(QPrinter::NativeFormat);
        p.setPrinterName(name);
    } else if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(name);
    } else if (!QPrinterInfo::defaultPrinter().isNull()) {
        p.setOutputFormat(QPrinter::NativeFormat);
        p.setPrinterName(QPrinterInfo::defaultPrinter().printerName());
    } else {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(paths::withSlash(paths::programFolder()) + QStringLiteral("Ausdruck.pdf"));
    }
    p.setPageOrientation(orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

QString SelectedPrinterName()
{
    const QPrinter &p = ReportPrinter();
    return p.outputFormat() == QPrinter::PdfFormat ? p.outputFileName() : p.printerName();
}

bool PrinterIsPdf()
{
    return ReportPrinter().outputFormat() == QPrinter::PdfFormat;
}

QSize PrintableSizeMm()
{
    QPageLayout layout = ReportPrinter().pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    const QRectF full = layout.fullRect();
    const QMarginsF min = layout.minimumMargins();
    // Uses the smallest margins the printer allows, not the current page margins: 210 mm with 4.2
    // mm on both sides gives 201.6, rounded to 202.
    return QSize(int(std::lround(full.width() - min.left() - min.right())),
                 int(std::lround(full.height() - min.top() - min.bottom())));
}

} // namespace rdesk
