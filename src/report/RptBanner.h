#pragma once
// The report banner: the program text printed in the page head of printed
// reports and in the head of text and HTML report files, and the web
// address its HTML link points to. The main window sets both at start-up.

#include <QString>

namespace rdesk {

// Untranslated; the outputs translate it. "Rdesk3" until set.
QString ReportBanner();
void SetReportBanner(const QString &text);
// Target of the banner link in HTML pages; empty gives a link without target.
QString ReportBannerUrl();
void SetReportBannerUrl(const QString &url);

} // namespace rdesk
