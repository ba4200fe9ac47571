/*
 * Builds two small entry dialogs that turn typed digits into the tab-separated dimension text.
 * TIOFSymFDlg holds one hidden group per dimension kind: Prepare picks and fills one, btn_OKClick
 * composes the text for Result, and hiding the dialog hides the group again, so Prepare belongs
 * before each showing. TIOFSymRouteForm reads the current row of a data set in its constructor and
 * writes it back on OK, without posting it. Both check for missing digits before they store
 * anything.
 */
#include "courses/descriptions/IOFSymDlgs.h"

#include "courses/descriptions/IOFSheets.h"
#include "courses/descriptions/IOFSymbols.h"
#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "platform/db/DataSet.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace rdesk {

namespace {

// Builds an edit that takes up to maxLength digits. The pattern also matches an empty text, so the
// OK handlers have to test for that themselves. The validator is a child of the edit and is
// deleted with it.
QLineEdit *numberEdit(QWidget *parent, const char *name, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
    e->setMaximumWidth(48);
    return e;
}

QLabel *label(QWidget *parent, const char *text)
{
    return new QLabel(Translate(QLatin1String(text)), parent);
}

// A row of OK and Abbrechen.
QHBoxLayout *okCancel(QDialog *dialog, QPushButton *&ok)
{
    // Only the cancel button is connected here. OK is handed back through `ok` because each dialog
    // has to check its fields before it may accept.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QPushButton(TranslateCaption(QStringLiteral("&OK")), dialog);
    ok->setObjectName(QStringLiteral("btn_OK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(TranslateCaption(QStringLiteral("&Abbrechen")), dialog);
    cancel->setObjectName(QStringLiteral("btn_Cancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// Ends the running OK handler: the call does not return, so whatever follows an emptiness test can
// count on a filled field.
[[noreturn]] void incomplete(QLineEdit *edit)
{
    RefuseField(edit, QStringLiteral("unvollstaendige Eingabe"));
}

// Renders the codes in one row on a transparent pixmap with a small margin. The origin is the left
// end of the row at half height, since DrawIOFSymString centres each glyph on origin.y(): size 19
// gives a picture 21 pixels high with its middle at 10.5.
QPixmap symbolPicture(const QList<int> &codes, int size)
{
    const int w = int(IOFSymTextWidth(codes, size)) + 2;
    QPixmap pm(w, size + 2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    DrawIOFSymString(p, QPointF(1, (size + 2) / 2.0), codes, size);
    return pm;
}

} // namespace

// ---- TIOFSymFDlg ----------------------------------------------------------------------

TIOFSymFDlg::TIOFSymFDlg(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TIOFSymFDlg"));
    setWindowTitle(Translate(QStringLiteral("Groessenangabe fuer Spalte F")));
    auto *v = new QVBoxLayout(this);
    auto group = [this, v](const char *name, const char *title) {
        auto *g = new QGroupBox(Translate(QLatin1String(title)), this);
        g->setObjectName(QLatin1String(name));
        g->setLayout(new QGridLayout);
        g->hide();
        v->addWidget(g);
        return g;
    };
    auto grid = [](QGroupBox *g) { return static_cast<QGridLayout *>(g->layout()); };
    gb_FHoehe = group("gb_FHoehe", "Hoehe");
    fld_FHoehe = numberEdit(gb_FHoehe, "fld_FHoehe", 3);
    grid(gb_FHoehe)->addWidget(fld_FHoehe, 0, 0);
    grid(gb_FHoehe)->addWidget(label(gb_FHoehe, "m"), 0, 1);

    gb_FDim = group("gb_FDim", "Abmessung");
    fld_FDim1 = numberEdit(gb_FDim, "fld_FDim1", 2);
    fld_FDim2 = numberEdit(gb_FDim, "fld_FDim2", 2);
    grid(gb_FDim)->addWidget(fld_FDim1, 0, 0);
    grid(gb_FDim)->addWidget(label(gb_FDim, "X"), 0, 1);
    grid(gb_FDim)->addWidget(fld_FDim2, 0, 2);
    grid(gb_FDim)->addWidget(label(gb_FDim, "m"), 0, 3);

    gb_FHang = group("gb_FHang", "Hoehen am Hang");
    fld_FHang1 = numberEdit(gb_FHang, "fld_FHang1", 3);
    fld_FHang2 = numberEdit(gb_FHang, "fld_FHang2", 3);
    grid(gb_FHang)->addWidget(label(gb_FHang, "Oben"), 0, 0);
    grid(gb_FHang)->addWidget(fld_FHang1, 0, 1);
    grid(gb_FHang)->addWidget(label(gb_FHang, "Unten"), 1, 0);
    grid(gb_FHang)->addWidget(fld_FHang2, 1, 1);
    grid(gb_FHang)->addWidget(label(gb_FHang, "m"), 1, 2);

    gb_F2Obj = group("gb_F2Obj", "Hoehen zweier Objekte");
    fld_F2Obj1 = numberEdit(gb_F2Obj, "fld_F2Obj1", 3);
    fld_F2Obj2 = numberEdit(gb_F2Obj, "fld_F2Obj2", 3);
    grid(gb_F2Obj)->addWidget(label(gb_F2Obj, "1. Objekt"), 0, 0);
    grid(gb_F2Obj)->addWidget(fld_F2Obj1, 0, 1);
    grid(gb_F2Obj)->addWidget(label(gb_F2Obj, "2. Objekt"), 1, 0);
    grid(gb_F2Obj)->addWidget(fld_F2Obj2, 1, 1);
    grid(gb_F2Obj)->addWidget(label(gb_F2Obj, "m"), 1, 2);

    QPushButton *ok = nullptr;
    v->addLayout(okCancel(this, ok));
    connectGuarded(ok, &QPushButton::clicked, this, &TIOFSymFDlg::btn_OKClick);
}

// Gives null for other kinds, including the initial m_kind of 0 while Prepare has not run; both
// callers test for that.
QGroupBox *TIOFSymFDlg::groupOf(int kind) const
{
    switch (kind) {
    case kIOFDimHeight: return gb_FHoehe;
    case kIOFDimSize: return gb_FDim;
    case kIOFDimSlope: return gb_FHang;
    case kIOFDimTwoObjects: return gb_F2Obj;
    default: return nullptr;
    }
}

void TIOFSymFDlg::Prepare(int kind, const QString &dim, QWidget *anchor)
{
    if (anchor)
        move(anchor->frameGeometry().topLeft() + QPoint(10, 10));
    // Set before the early return, so for an unknown kind Result gives back `dim` and OK merely
    // closes the dialog.
    m_kind = kind;
    m_result = dim;
    QGroupBox *g = groupOf(kind);
    if (!g)
        return;
    g->show();
    const QList<QLineEdit *> edits = g->findChildren<QLineEdit *>();
    for (QLineEdit *e : edits)
        e->clear();
    const QString p1 = IOFDimPart(dim, 1), p2 = IOFDimPart(dim, 2);
    if (kind == kIOFDimHeight) {
        fld_FHoehe->setText(p1);
    } else if (edits.size() == 2) {
        // The edits are chosen by kind and not by their order in `edits`, so that each part lands
        // in the same field that btn_OKClick reads it from.
        QLineEdit *first = kind == kIOFDimSize ? fld_FDim1 : kind == kIOFDimSlope ? fld_FHang1 : fld_F2Obj1;
        QLineEdit *second = kind == kIOFDimSize ? fld_FDim2 : kind == kIOFDimSlope ? fld_FHang2 : fld_F2Obj2;
        first->setText(p1);
        second->setText(p2);
    }
    adjustSize();
}

void TIOFSymFDlg::btn_OKClick()
{
    switch (m_kind) {
    case kIOFDimHeight:
        if (fld_FHoehe->text().isEmpty())
            incomplete(fld_FHoehe);
        // The tab is kept even for a single number: 12 becomes 12 and a tab, while 5 and 8 in a
        // two-part kind become 5, a tab and 8.
        m_result = fld_FHoehe->text() + u'\t';
        break;
    case kIOFDimSize:
    case kIOFDimSlope:
    case kIOFDimTwoObjects: {
        QLineEdit *first = m_kind == kIOFDimSize ? fld_FDim1 : m_kind == kIOFDimSlope ? fld_FHang1 : fld_F2Obj1;
        QLineEdit *second = m_kind == kIOFDimSize ? fld_FDim2 : m_kind == kIOFDimSlope ? fld_FHang2 : fld_F2Obj2;
        // Checked in reading order, so the first empty edit is the one refused, and m_result keeps
        // its old value.
        for (QLineEdit *e : {first, second})
            if (e->text().isEmpty())
                incomplete(e);
        m_result = first->text() + u'\t' + second->text();
        break;
    }
    default:
        break;
    }
    accept();
}

void TIOFSymFDlg::hideEvent(QHideEvent *event)
{
    // Hides the group of the last Prepare. Without this a dialog used again for another kind would
    // show two groups at once.
    if (QGroupBox *g = groupOf(m_kind))
        g->hide();
    QDialog::hideEvent(event);
}

// ---- TIOFSymRouteForm ------------------------------------------------------------------

TIOFSymRouteForm::TIOFSymRouteForm(QWidget *owner, db::DataSet &posBes) : QDialog(owner), m_posBes(posBes)
{
    // Only a reference to posBes is kept, so the data set has to outlive the dialog.
    setObjectName(QStringLiteral("TIOFSymRouteForm"));
    setWindowTitle(Translate(QStringLiteral("Pflichtstrecke")));
    auto *v = new QVBoxLayout(this);
    auto *gb = new QGroupBox(this);
    gb->setObjectName(QStringLiteral("gb_RouteTyp"));
    auto *gl = new QHBoxLayout(gb);
    auto *kinds = new QButtonGroup(this);
    auto kindButton = [&](const char *name, const QList<int> &codes) {
        auto *b = new QToolButton(gb);
        b->setObjectName(QLatin1String(name));
        b->setCheckable(true);
        const QPixmap pm = symbolPicture(codes, 19);
        b->setIcon(QIcon(pm));
        b->setIconSize(pm.size());
        kinds->addButton(b);
        gl->addWidget(b);
        return b;
    };
    btn_Away = kindButton("btn_Away", {225, 233, 233, 232});
    btn_Between = kindButton("btn_Between", {225, 233, 233, 232, 225});
    btn_Crossing = kindButton("btn_Crossing", {225, 228, 234, 229, 225});
    btn_Passage = kindButton("btn_Passage", {225, 228, 235, 229, 225});
    // The buttons are exclusive and the constructor ends with one of them checked, so btn_OKClick
    // can rely on exactly one choice.
    kinds->setExclusive(true);
    connect(kinds, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton *b) { runGuarded([this, b] { btn_AwayClick(b); }); });
    v->addWidget(gb);
    auto *lengthRow = new QHBoxLayout;
    fld_FStrecke = numberEdit(this, "fld_FStrecke", 4);
    lengthRow->addWidget(fld_FStrecke);
    lengthRow->addWidget(label(this, "m"));
    lengthRow->addStretch(1);
    v->addLayout(lengthRow);
    QPushButton *ok = nullptr;
    v->addLayout(okCancel(this, ok));
    connectGuarded(ok, &QPushButton::clicked, this, &TIOFSymRouteForm::btn_OKClick);

    // The row's kind and length.
    const int d = IOFSymCode(posBes.FieldByName(QStringLiteral("IOFSymD")).AsString());
    const int e = IOFSymCode(posBes.FieldByName(QStringLiteral("IOFSymE")).AsString());
    QString wert = posBes.FieldByName(QStringLiteral("IOFSymWert")).AsString();
    // Drops the tab that ends a single number, so 80 and a tab reads as 80; an empty text stays
    // empty and is not numeric.
    wert.chop(1);
    bool numeric = false;
    const int length = wert.toInt(&numeric);
    switch (d) {
    // Both taped kinds store the same code in D; the route end in E tells btn_Between from
    // btn_Away.
    case kIOFTapedEnd:
        (e == kIOFRouteEnd ? btn_Between : btn_Away)->setChecked(true);
        if (numeric && length > 0)
            fld_FStrecke->setText(QString::number(length));
        break;
    case kIOFCrossing: btn_Crossing->setChecked(true); break;
    case kIOFPassage: btn_Passage->setChecked(true); break;
    default: btn_Away->setChecked(true); break;
    }
}

void TIOFSymRouteForm::btn_AwayClick(QAbstractButton *button)
{
    fld_FStrecke->setEnabled(button == btn_Away || button == btn_Between);
}

void TIOFSymRouteForm::btn_OKClick()
{
    setResult(0);
    const bool taped = btn_Away->isChecked() || btn_Between->isChecked();
    if (taped && fld_FStrecke->text().isEmpty())
        incomplete(fld_FStrecke);
    // Comes after the length check, so a refused entry leaves the row as it was. A row already in
    // edit or insert state is not put into edit again.
    if (m_posBes.State() != db::dsEdit && m_posBes.State() != db::dsInsert)
        m_posBes.Edit();
    auto set = [this](const char *field, const QString &value) {
        m_posBes.FieldByName(QLatin1String(field)).SetAsString(value);
    };
    // Taped routes store the length the way TIOFSymFDlg composes a height: the height code in F,
    // the digits and a tab in IOFSymWert. A crossing or passage has no length, so E, F and the
    // value are emptied and nothing of an earlier taped route remains.
    if (taped) {
        set("IOFSymD", IOFSymText(kIOFTapedEnd));
        set("IOFSymE", btn_Between->isChecked() ? IOFSymText(kIOFRouteEnd) : QString());
        set("IOFSymF", IOFSymText(kIOFDimHeight));
        set("IOFSymWert", fld_FStrecke->text() + u'\t');
    } else {
        set("IOFSymD", IOFSymText(btn_Crossing->isChecked() ? kIOFCrossing : kIOFPassage));
        set("IOFSymE", QString());
        set("IOFSymF", QString());
        set("IOFSymWert", QString());
    }
    // Emptied for every kind, so that no symbol of an ordinary control stays behind in a route
    // row.
    for (const char *f : {"IOFSymC", "IOFSymG", "IOFSymH"})
        set(f, QString());
    accept();
}

bool EditIOFSymRoute(QWidget *owner, db::DataSet &posBes)
{
    TIOFSymRouteForm form(owner, posBes);
    CenterOnActiveForm(&form);
    return form.exec() == QDialog::Accepted;
}

} // namespace rdesk
