#include "frame/Info.h"

#include "ui_Info.h"

#include "data/PmMLComp.h"
#include "frame/Pictures.h"
#include "frame/URLLabel.h"

#include "platform/ProgramInfo.h"
#include <QMouseEvent>
#include <QPushButton>

namespace rdesk {

THilfeInfoBox::THilfeInfoBox(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::THilfeInfoBox>())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("THilfeInfoBox"));
    setStyleSheet(QStringLiteral("QDialog { background-color: #c0dcc0; }"));
    ui->img_Programm->setPixmap(ProgramIconPixmap(32));
    ui->lbl_Version->setText(ProgramNameAndVersion());
    ui->lbl_Version->setProperty("noTranslation", true);
    ui->lbl_Firma->setText(MakerName());
    ui->lnk_Online->SetURL(MakerWebAddress());
    ui->lnk_Hotline->SetURL(MakerSupportAddress());
    // A link without an address would open its caption: it is not shown,
    // and neither is the sentence that leads to it.
    ui->lnk_Online->setVisible(!MakerWebAddress().isEmpty());
    ui->lbl_Aktuell->setVisible(!MakerWebAddress().isEmpty());
    ui->lnk_Hotline->setVisible(!MakerSupportAddress().isEmpty());
    ui->lbl_Vermissen->setVisible(!MakerSupportAddress().isEmpty());
    TranslateComponent(this);
    connect(ui->btn_OK, &QPushButton::clicked, this, &QDialog::accept);
}

THilfeInfoBox::~THilfeInfoBox() = default;

TURLLabel *THilfeInfoBox::OnlineLink() const
{
    return ui->lnk_Online;
}

TURLLabel *THilfeInfoBox::HotlineLink() const
{
    return ui->lnk_Hotline;
}

void THilfeInfoBox::mousePressEvent(QMouseEvent *event)
{
    // Clicks on the texts and panels arrive here; the links keep theirs.
    event->accept();
    accept();
}

} // namespace rdesk
