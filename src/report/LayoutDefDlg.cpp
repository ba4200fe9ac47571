/*
 * Edits a label layout: name, default font, printer, orientation, rows, columns, margins and
 * version. The dialog works directly on the caller's layout, which must outlive it. Numbers, font,
 * printer and orientation are stored as soon as they are edited, while name and version wait for
 * OkClicked. After a change that affects the geometry, the handlers update the layout first and
 * then call ShowSizes, which only displays the results. Printer and orientation are also shared
 * with ReportPrinter, so the handlers keep layout and printer in step.
 */
#include "report/LayoutDefDlg.h"

#include "data/Help.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "report/PmLabels.h"
#include "report/RptPrinter.h"

#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>

namespace rdesk {

namespace {

// Two digits allow 0 to 99 in a field 36 pixels wide; other counts use the range up to 9999, so 4
// digits give 60 pixels. The validator is owned by the edit. It does not stop the user from
// emptying the field, which StoreNumbers has to handle.
QLineEdit *numberEdit(QWidget *parent, const char *name, int digits)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(digits);
    e->setValidator(new QIntValidator(0, digits == 2 ? 99 : 9999, e));
    e->setFixedWidth(digits * 12 + 12);
    return e;
}

// The first widget takes the spare width and the second keeps its own size; a null second widget
// is left out.
QHBoxLayout *row(QWidget *a, QWidget *b)
{
    auto *h = new QHBoxLayout;
    h->addWidget(a, 1);
    if (b)
        h->addWidget(b);
    return h;
}

} // namespace

// getFont also returns a font when the user cancels, so ok decides. On cancel the caller's font
// stays untouched and the result is false.
bool EditLayoutFont(QFont &font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, MainForm());
    if (ok)
        font = chosen;
    return ok;
}

// ChooseFont starts as EditLayoutFont, and FontClicked calls whatever it holds. The widgets are
// built and translated first, then filled from the layout, and their change signals are connected
// last.
TLayoutDefDialog::TLayoutDefDialog(QWidget *owner, TLabelLayout *layout)
    : QDialog(owner), ChooseFont(EditLayoutFont), m_layout(layout)
{
    setObjectName(QStringLiteral("TLayoutDefDialog"));
    setWindowTitle(QStringLiteral("Etiketten-Einstellungen"));
    setProperty("HelpContext", HelpContext);
    auto *form = new QFormLayout;
    fld_Name = new QLineEdit(this);
    fld_Name->setObjectName(QStringLiteral("fld_Name"));
    form->addRow(QStringLiteral("&Name"), fld_Name);
    fld_DefaultFont = new QLineEdit(this);
    fld_DefaultFont->setObjectName(QStringLiteral("fld_DefaultFont"));
    fld_DefaultFont->setReadOnly(true);
    btn_DruckerFontEinstellen = new QToolButton(this);
    btn_DruckerFontEinstellen->setObjectName(QStringLiteral("btn_DruckerFontEinstellen"));
    btn_DruckerFontEinstellen->setText(QStringLiteral("..."));
    btn_DruckerFontEinstellen->setToolTip(QStringLiteral("Schriftart auswaehlen"));
    form->addRow(QStringLiteral("Vorgabe-Schriftart"), row(fld_DefaultFont, btn_DruckerFontEinstellen));
    fld_Drucker = new QLineEdit(this);
    fld_Drucker->setObjectName(QStringLiteral("fld_Drucker"));
    fld_Drucker->setReadOnly(true);
    btn_DruckerEinstellen = new QToolButton(this);
    btn_DruckerEinstellen->setObjectName(QStringLiteral("btn_DruckerEinstellen"));
    btn_DruckerEinstellen->setText(QStringLiteral("..."));
    btn_DruckerEinstellen->setToolTip(QStringLiteral("Drucker auswaehlen"));
    form->addRow(QStringLiteral("Drucker"), row(fld_Drucker, btn_DruckerEinstellen));
    fld_Orientation = new QComboBox(this);
    fld_Orientation->setObjectName(QStringLiteral("fld_Orientation"));
    // The index is the layout's Orientation value: 0 for "Hoch", 1 for "Quer".
    fld_Orientation->addItems({Translate(QStringLiteral("Hoch")), Translate(QStringLiteral("Quer"))});
    form->addRow(QStringLiteral("&Papier-Format"), fld_Orientation);
    fld_AnzReihen = numberEdit(this, "fld_AnzReihen", 2);
    fld_AnzSpalten = numberEdit(this, "fld_AnzSpalten", 2);
    form->addRow(QStringLiteral("&Reihen"), fld_AnzReihen);
    form->addRow(QStringLiteral("&Spalten"), fld_AnzSpalten);
    fld_ORandMM = numberEdit(this, "fld_ORandMM", 4);
    fld_RRandMM = numberEdit(this, "fld_RRandMM", 4);
    fld_LRandMM = numberEdit(this, "fld_LRandMM", 4);
    fld_URandMM = numberEdit(this, "fld_URandMM", 4);
    auto *margins = new QHBoxLayout;
    // The two lists run in parallel: sides[i] is the caption of edits[i], so a new order must be
    // applied to both.
    const QStringList sides = {QStringLiteral("oben"), QStringLiteral("rechts"), QStringLiteral("links"),
                               QStringLiteral("unten")};
    const QList<QLineEdit *> edits = {fld_ORandMM, fld_RRandMM, fld_LRandMM, fld_URandMM};
    for (int i = 0; i < 4; ++i) {
        margins->addWidget(new QLabel(sides[i], this));
        margins->addWidget(edits[i]);
    }
    margins->addStretch(1);
    // A named label: the translator reaches named objects only.
    auto *marginsLabel = new QLabel(QStringLiteral("Raender in mm (Seite)"), this);
    marginsLabel->setObjectName(QStringLiteral("lbl_Raender"));
    form->addRow(marginsLabel, margins);
    fld_Version = new QComboBox(this);
    fld_Version->setObjectName(QStringLiteral("fld_Version"));
    // Index 1 stands for "V98" and index 0 for "V97"; the constructor and OkClicked both depend on
    // this order.
    fld_Version->addItems({Translate(QStringLiteral("Trelvan V.9.7 und frueher")),
                           Translate(QStringLiteral("Trelvan V.9.8 und spaeter"))});
    form->addRow(QStringLiteral("LMF-&Version"), fld_Version);
    auto *sizes = new QGroupBox(QStringLiteral("Abmessungen"), this);
    sizes->setObjectName(QStringLiteral("gb_Abmessungen"));
    auto *sizeForm = new QGridLayout(sizes);
    fld_Size = new QLabel(sizes);
    fld_Size->setObjectName(QStringLiteral("fld_Size"));
    fld_LabelSize = new QLabel(sizes);
    fld_LabelSize->setObjectName(QStringLiteral("fld_LabelSize"));
    sizeForm->addWidget(new QLabel(QStringLiteral("Ganzes Blatt"), sizes), 0, 0);
    sizeForm->addWidget(fld_Size, 0, 1);
    sizeForm->addWidget(new QLabel(QStringLiteral("Ein Etikett"), sizes), 1, 0);
    sizeForm->addWidget(fld_LabelSize, 1, 1);
    btn_OK = new QPushButton(QStringLiteral("&OK"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    btn_Abbruch = new QPushButton(QStringLiteral("&Abbrechen"), this);
    btn_Abbruch->setObjectName(QStringLiteral("btn_Abbruch"));
    auto *btn_Hilfe = new QPushButton(QStringLiteral("&Hilfe"), this);
    btn_Hilfe->setObjectName(QStringLiteral("btn_Hilfe"));
    connect(btn_Hilfe, &QPushButton::clicked, this, [] { runGuarded([] { ShowHelpContext(HelpContext); }); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Abbruch);
    buttons->addWidget(btn_Hilfe);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(sizes);
    v->addLayout(buttons);
    // Runs when all widgets exist but before the layout's values are filled in, so names and
    // numbers from the layout are not taken for texts to translate.
    TranslateComponent(this);

    fld_Name->setText(layout->Name);
    showFont();
    // Any value other than 1 is shown as "Hoch".
    fld_Orientation->setCurrentIndex(layout->Orientation == 1 ? 1 : 0);
    fld_AnzReihen->setText(QString::number(layout->Rows));
    fld_AnzSpalten->setText(QString::number(layout->Cols));
    fld_ORandMM->setText(QString::number(layout->OR));
    fld_RRandMM->setText(QString::number(layout->RR));
    fld_LRandMM->setText(QString::number(layout->LR));
    fld_URandMM->setText(QString::number(layout->UR));
    fld_Version->setCurrentIndex(layout->IsV98() ? 1 : 0);
    // No recalculation happens on opening; the sizes shown are those the layout holds when it is
    // passed in.
    ShowSizes();

    // Leaving any one of these fields stores all six, since the geometry depends on them together.
    for (QLineEdit *e : {fld_AnzReihen, fld_AnzSpalten, fld_ORandMM, fld_RRandMM, fld_LRandMM, fld_URandMM})
        connect(e, &QLineEdit::editingFinished, this, [this] { runGuarded([this] { StoreNumbers(); }); });
    // activated fires for user choices only, so PrinterClicked can set the index without running
    // OrientationChanged.
    connect(fld_Orientation, &QComboBox::activated, this,
            [this](int i) { runGuarded([this, i] { OrientationChanged(i); }); });
    connect(btn_DruckerFontEinstellen, &QToolButton::clicked, this, [this] { runGuarded([this] { FontClicked(); }); });
    connect(btn_DruckerEinstellen, &QToolButton::clicked, this, [this] { runGuarded([this] { PrinterClicked(); }); });
    connect(btn_OK, &QPushButton::clicked, this, [this] { runGuarded([this] { OkClicked(); }); });
    connect(btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    CenterOnActiveForm(this);
}

// Shows family and size, for example "Arial, 10 Pt". "Pt" is translated here because the text is
// built after TranslateComponent has run.
void TLayoutDefDialog::showFont()
{
    const QFont &f = m_layout->DefaultFont.font;
    fld_DefaultFont->setText(f.family() + QStringLiteral(", ") + QString::number(f.pointSize()) + u' '
                             + Translate(QStringLiteral("Pt")));
}

// Reads the layout's present geometry without recalculating it, so callers that change rows,
// columns, margins or orientation must do that first. The printer shown is the one currently
// selected, not the layout's PrinterName.
void TLayoutDefDialog::ShowSizes()
{
    fld_Drucker->setText(SelectedPrinterName());
    fld_Size->setText(m_layout->SheetSizeText());
    fld_LabelSize->setText(m_layout->LabelSizeText());
}

void TLayoutDefDialog::StoreNumbers()
{
    // An empty field keeps the layout's earlier value. Otherwise the number is raised to the least
    // allowed value and written back to the field: with 0 typed for rows, the layout gets 1 and
    // the field shows "1". The cast follows the type of each target, so one lambda serves fields
    // of different integer types.
    const auto take = [](QLineEdit *e, auto &target, int least) {
        if (e->text().trimmed().isEmpty())
            return;
        const int v = std::max(least, e->text().toInt());
        target = static_cast<std::remove_reference_t<decltype(target)>>(v);
        e->setText(QString::number(v));
    };
    // A sheet has at least one row and one column.
    take(fld_AnzReihen, m_layout->Rows, 1);
    take(fld_AnzSpalten, m_layout->Cols, 1);
    take(fld_ORandMM, m_layout->OR, 0);
    take(fld_RRandMM, m_layout->RR, 0);
    take(fld_LRandMM, m_layout->LR, 0);
    take(fld_URandMM, m_layout->UR, 0);
    // Called once after all six values are in, so the sizes never come from a mix of old and new
    // numbers.
    m_layout->CalcSheetGeometry();
    ShowSizes();
}

void TLayoutDefDialog::FontClicked()
{
    // The chooser works on a copy, so cancelling leaves the layout's font as it was.
    QFont font = m_layout->DefaultFont.font;
    if (!ChooseFont(font))
        return;
    m_layout->DefaultFont.font = font;
    showFont();
}

void TLayoutDefDialog::PrinterClicked()
{
    // The dialog changes the shared ReportPrinter directly. QPointer turns null if the dialog is
    // destroyed while exec runs, which keeps the delete below from freeing it twice.
    QPointer<QPrintDialog> dialog = new QPrintDialog(&ReportPrinter(), this);
    const bool ok = dialog->exec() == QDialog::Accepted;
    delete dialog;
    if (!ok)
        return;
    // Name and orientation are read back from the printer after the dialog is accepted, and both
    // are in the layout before ApplyPrinter is called.
    m_layout->PrinterName = SelectedPrinterName();
    m_layout->Orientation = ReportPrinter().pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    fld_Orientation->setCurrentIndex(m_layout->Orientation);
    m_layout->ApplyPrinter();
    ShowSizes();
}

// Sets layout and shared printer to the same orientation before the geometry is recalculated.
void TLayoutDefDialog::OrientationChanged(int index)
{
    m_layout->Orientation = std::uint8_t(index == 1 ? 1 : 0);
    ReportPrinter().setPageOrientation(index == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    m_layout->CalcSheetGeometry();
    ShowSizes();
}

void TLayoutDefDialog::OkClicked()
{
    // Enter can trigger the default button while a number field still has the focus; moving the
    // focus ends that edit. StoreNumbers is still called directly, because a field whose content
    // the validator does not accept sends no editingFinished.
    btn_OK->setFocus();
    StoreNumbers();
    m_layout->Name = fld_Name->text();
    // Only these two version strings are written, whatever Ver held before.
    m_layout->Ver = fld_Version->currentIndex() == 1 ? QStringLiteral("V98") : QStringLiteral("V97");
    accept();
}

} // namespace rdesk
