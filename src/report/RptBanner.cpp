#include "report/RptBanner.h"

namespace rdesk {

namespace {
QString g_banner = QStringLiteral("Rdesk3");
QString g_url;
} // namespace

QString ReportBanner()
{
    return g_banner;
}

void SetReportBanner(const QString &text)
{
    g_banner = text;
}

QString ReportBannerUrl()
{
    return g_url;
}

void SetReportBannerUrl(const QString &url)
{
    g_url = url;
}

} // namespace rdesk
