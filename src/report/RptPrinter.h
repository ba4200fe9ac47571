#pragma once
// The printer that reports and labels print on: one printer object for the
// program, as the desktop's class library keeps one. A printer name is an
// installed printer's name or the path of a PDF file (a name ending in
// ".pdf"), so a layout can print to a file without a dialog.

#include <QSize>
#include <QString>

class QPrinter;

namespace rdesk {

QPrinter &ReportPrinter();

// Selects the printer named `name` with the orientation (0 portrait,
// 1 landscape): an installed printer of that name, a PDF file for a name
// ending in ".pdf", else the default printer; when no printer is installed
// at all, the PDF file "Ausdruck.pdf" in the program folder.
void SelectPrinter(const QString &name, int orientation);
// The name to store in a layout for the selected printer (the PDF path for
// a PDF file).
QString SelectedPrinterName();
// True when the printer writes a PDF file.
bool PrinterIsPdf();
// The printable size in whole millimetres (width, height).
QSize PrintableSizeMm();

} // namespace rdesk
