/*
 * Holds the description sheets in a scroll area that starts hidden: Begin makes a fresh list for
 * the caller to fill, Build lays it out, and Release drops it.
 */
#include "courses/descriptions/IOFSheetBox.h"

#include <QLayout>
#include <QPalette>

namespace rdesk {

TIOFSheetBox::TIOFSheetBox(QWidget *reportArea) : QScrollArea(reportArea)
{
    setObjectName(QStringLiteral("IOFBox"));
    auto *sheets = new QWidget;
    sheets->setObjectName(QStringLiteral("IOFSheets"));
    QPalette pal = sheets->palette();
    pal.setColor(QPalette::Window, Qt::gray);
    sheets->setPalette(pal);
    sheets->setAutoFillBackground(true);
    setWidget(sheets);
    setWidgetResizable(false);
    if (reportArea && reportArea->layout())
        reportArea->layout()->addWidget(this);
    hide();
}

TIOFSheetBox::~TIOFSheetBox() = default;

TIOFAusgabeliste &TIOFSheetBox::Begin(bool fullPages)
{
    Release();
    m_list = std::make_unique<TIOFAusgabeliste>(fullPages);
    // The reference is valid until the next Begin or Release, or a Build that fails.
    return *m_list;
}

bool TIOFSheetBox::Build()
{
    if (!m_list)
        return false;
    if (!m_list->BuildSheets()) {
        m_list.reset();
        return false;
    }
    widget()->resize(widget()->minimumSize());
    return true;
}

void TIOFSheetBox::Release()
{
    m_list.reset();
    // The minimum must go first, as it would stop the resize to zero.
    widget()->setMinimumSize(0, 0);
    widget()->resize(0, 0);
}

} // namespace rdesk
