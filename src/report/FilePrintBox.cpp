/*
 * Fills the form with the title and the file path in the platform's separators, and reads both
 * back from its fields.
 */
#include "report/FilePrintBox.h"

#include "data/PmMLComp.h"

#include "ui_FilePrintBox.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace rdesk {

TFilePrintBox::TFilePrintBox(QWidget *owner, const QString &title, const QString &fileName)
    : QDialog(owner), ui(std::make_unique<Ui::TFilePrintBox>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    ui->fld_Titel->setText(title);
    ui->fld_ListDatei->setText(QDir::toNativeSeparators(fileName));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

// Defined here, where the generated form class is complete: the header only declares it, and
// unique_ptr needs the full type to delete it.
TFilePrintBox::~TFilePrintBox() = default;

QString TFilePrintBox::TitleText() const
{
    return ui->fld_Titel->text();
}

QString TFilePrintBox::FileText() const
{
    return ui->fld_ListDatei->text();
}

} // namespace rdesk
