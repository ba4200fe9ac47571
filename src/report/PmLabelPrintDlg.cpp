/*
 * Lets the user pick a label layout and keeps a single TLabelLayout object in step with the pick.
 * The constructor loads the given file into it, fills the list and selects the matching entry;
 * from then on SelectionChanged reloads the object, and LayoutDefClicked lends it to the settings
 * dialog, which changes it in place. ShowSettings reads printer and orientation from the selected
 * printer, not from the object, so it relies on a load having selected that printer before.
 * OkClicked writes the object to disk and keeps the path for the caller.
 */
#include "report/PmLabelPrintDlg.h"

#include "data/Help.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "report/LayoutDefDlg.h"
#include "report/PmLabels.h"
#include "report/RptPrinter.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace rdesk {

namespace {

// The file's own spelling when one exists whose name differs only in letter case.
QString resolveCase(const QString &file)
{
    // Lets a remembered path still find its file when the letter case has changed. Only the file
    // name is looked up this way, the folder part is used as given.
    if (file.isEmpty())
        return file;
    const QFileInfo info(file);
    return paths::findCaseInsensitive(info.path(), info.fileName());
}

} // namespace

// Creating the layout in the initializer list already loads the file and selects its printer,
// before any widget exists.
TPmLabelPrintDialog::TPmLabelPrintDialog(QWidget *owner, const QString &givenFile)
    : QDialog(owner), m_layout(std::make_unique<TLabelLayout>(resolveCase(givenFile)))
{
    const QString layoutFile = resolveCase(givenFile);
    setObjectName(QStringLiteral("TPmLabelPrintDialog"));
    setWindowTitle(QStringLiteral("Etiketten drucken"));
    setProperty("HelpContext", HelpContext);
    auto *v = new QVBoxLayout(this);
    auto *choice = new QGroupBox(QStringLiteral("Etiketten-Layout"), this);
    choice->setObjectName(QStringLiteral("gb_EtikettenLayout"));
    auto *cv = new QVBoxLayout(choice);
    auto *ch = new QHBoxLayout;
    fld_EtikettenLAyout = new QComboBox(choice);
    fld_EtikettenLAyout->setObjectName(QStringLiteral("fld_EtikettenLAyout"));
    fld_EtikettenLAyout->setMinimumWidth(260);
    btn_LAyoutDef = new QToolButton(choice);
    btn_LAyoutDef->setObjectName(QStringLiteral("btn_LAyoutDef"));
    btn_LAyoutDef->setText(QStringLiteral("..."));
    btn_LAyoutDef->setToolTip(QStringLiteral("Aendern"));
    ch->addWidget(fld_EtikettenLAyout, 1);
    ch->addWidget(btn_LAyoutDef);
    cv->addLayout(ch);
    fld_Filename = new QLabel(choice);
    fld_Filename->setObjectName(QStringLiteral("fld_Filename"));
    cv->addWidget(fld_Filename);
    v->addWidget(choice);
    gb_Einstellungen = new QGroupBox(QStringLiteral("Einstellungen"), this);
    gb_Einstellungen->setObjectName(QStringLiteral("gb_Einstellungen"));
    auto *form = new QGridLayout(gb_Einstellungen);
    const auto label = [this](const char *name) {
        auto *l = new QLabel(gb_Einstellungen);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    fld_Druckername = label("fld_Druckername");
    fld_Orientation = label("fld_Orientation");
    fld_Size = label("fld_Size");
    fld_LabelSize = label("fld_LabelSize");
    const QStringList captions = {QStringLiteral("Drucker"), QStringLiteral("Papier-Format"),
                                  QStringLiteral("Ganzes Blatt"), QStringLiteral("Ein Etikett")};
    // Paired with the captions by position: both lists need the same order and the four entries
    // the loop counts on.
    const QList<QLabel *> values = {fld_Druckername, fld_Orientation, fld_Size, fld_LabelSize};
    for (int i = 0; i < 4; ++i) {
        form->addWidget(new QLabel(captions[i], gb_Einstellungen), i, 0);
        form->addWidget(values[i], i, 1);
    }
    v->addWidget(gb_Einstellungen);
    btn_OK = new QPushButton(QStringLiteral("&Drucken"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    btn_OK2 = new QPushButton(QStringLiteral("&OK"), this);
    btn_OK2->setObjectName(QStringLiteral("btn_OK2"));
    // Stays hidden unless SetChooseOnly swaps it with btn_OK.
    btn_OK2->hide();
    btn_Abbruch = new QPushButton(QStringLiteral("&Abbrechen"), this);
    btn_Abbruch->setObjectName(QStringLiteral("btn_Abbruch"));
    auto *btn_Hilfe = new QPushButton(QStringLiteral("&Hilfe"), this);
    btn_Hilfe->setObjectName(QStringLiteral("btn_Hilfe"));
    connect(btn_Hilfe, &QPushButton::clicked, this, [] { runGuarded([] { ShowHelpContext(HelpContext); }); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_OK2);
    buttons->addWidget(btn_Abbruch);
    buttons->addWidget(btn_Hilfe);
    v->addLayout(buttons);
    TranslateComponent(this);

    // LoadList leaves nothing selected, so the given file is looked up afterwards. If it is not in
    // the list, no entry is selected and ShowSettings hides the settings.
    LoadList();
    if (!layoutFile.isEmpty() && QFileInfo::exists(layoutFile)) {
        for (int i = 0; i < fld_EtikettenLAyout->count(); ++i) {
            if (fld_EtikettenLAyout->itemData(i).toString().compare(layoutFile, Qt::CaseInsensitive) == 0)
                fld_EtikettenLAyout->setCurrentIndex(i);
        }
    }
    ShowSettings();
    // The activated signal comes only from a choice by the user, so the setCurrentIndex calls in
    // this class do not load a file again.
    connect(fld_EtikettenLAyout, &QComboBox::activated, this, [this] { runGuarded([this] { SelectionChanged(); }); });
    connect(btn_LAyoutDef, &QToolButton::clicked, this, [this] { runGuarded([this] { LayoutDefClicked(); }); });
    connect(btn_OK, &QPushButton::clicked, this, [this] { runGuarded([this] { OkClicked(); }); });
    connect(btn_OK2, &QPushButton::clicked, this, [this] { runGuarded([this] { OkClicked(); }); });
    connect(btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    CenterOnActiveForm(this);
}

// Defined here because the header only declares TLabelLayout, and unique_ptr needs the complete
// type to delete it.
TPmLabelPrintDialog::~TPmLabelPrintDialog() = default;

// Changes the button only: both run OkClicked, so the layout is written to its file in this mode
// too.
void TPmLabelPrintDialog::SetChooseOnly()
{
    btn_OK->hide();
    btn_OK2->show();
    btn_OK2->setDefault(true);
}

QString TPmLabelPrintDialog::SelectedFile() const
{
    return fld_EtikettenLAyout->currentIndex() < 0 ? QString() : fld_EtikettenLAyout->currentData().toString();
}

void TPmLabelPrintDialog::LoadList()
{
    fld_EtikettenLAyout->clear();
    const QString folder = UrAppCfg ? UrAppCfg->LayoutDir : QString();
    QList<QPair<QString, QString>> entries;
    if (!folder.isEmpty()) {
        // The user's layouts, then the factory layouts (sub-folder "Default")
        // that the user has no copy of.
        QStringList own;
        // Both passes share the list of names, so the user's folder must be added first. With
        // "a4.lmf" there, "Default/A4.LMF" is left out.
        const auto add = [&](const QString &path, bool factory) {
            const QDir dir(path);
            for (const QFileInfo &info : dir.entryInfoList(QDir::Files)) {
                if (info.suffix().compare(QLatin1String("lmf"), Qt::CaseInsensitive) != 0)
                    continue;
                if (factory && own.contains(info.fileName(), Qt::CaseInsensitive))
                    continue;
                own << info.fileName();
                // ReadLayoutName reads just the name; loading each layout here would select its
                // printer every time.
                entries.append({TLabelLayout::ReadLayoutName(info.filePath()), info.filePath()});
            }
        };
        add(folder, false);
        add(FactoryFolder(), true);
    }
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto &[name, path] : entries)
        fld_EtikettenLAyout->addItem(name, path);
    // Qt makes the first item added to an empty list the current one; this takes that back.
    fld_EtikettenLAyout->setCurrentIndex(-1);
}

QString TPmLabelPrintDialog::FactoryFolder()
{
    if (!UrAppCfg || UrAppCfg->LayoutDir.isEmpty())
        return {};
    return paths::findCaseInsensitive(UrAppCfg->LayoutDir, QStringLiteral("Default"));
}

void TPmLabelPrintDialog::SelectionChanged()
{
    const QString path = fld_EtikettenLAyout->currentData().toString();
    // The file may have gone since the list was filled. The object then keeps the layout loaded
    // before, but with no entry selected OkClicked refuses to go on.
    if (!path.isEmpty() && QFileInfo::exists(path))
        m_layout->LoadFromFile(path);
    else
        fld_EtikettenLAyout->setCurrentIndex(-1);
    ShowSettings();
}

void TPmLabelPrintDialog::ShowSettings()
{
    const bool selected = fld_EtikettenLAyout->currentIndex() >= 0;
    gb_Einstellungen->setVisible(selected);
    fld_Filename->setText(selected ? QFileInfo(fld_EtikettenLAyout->currentData().toString()).fileName() : QString());
    if (!selected)
        return;
    fld_Druckername->setText(SelectedPrinterName());
    const bool landscape = ReportPrinter().pageLayout().orientation() == QPageLayout::Landscape;
    // Rows come first: 8 rows and 3 columns upright read "Hoch  8 x 3".
    fld_Orientation->setText(Translate(landscape ? QStringLiteral("Quer") : QStringLiteral("Hoch"))
                             + QStringLiteral("  %1 x %2").arg(m_layout->Rows).arg(m_layout->Cols));
    fld_Size->setText(m_layout->SheetSizeText());
    fld_LabelSize->setText(m_layout->LabelSizeText());
}

void TPmLabelPrintDialog::LayoutDefClicked()
{
    TLayoutDefDialog dialog(this, m_layout.get());
    // The settings dialog writes straight into the layout, so reading the file again is what
    // undoes its changes. After OK they exist only in memory until OkClicked saves them.
    if (dialog.exec() != QDialog::Accepted) {
        const QString path = fld_EtikettenLAyout->currentData().toString();
        m_layout->LoadFromFile(path.isEmpty() ? m_layout->FileName : path);
    }
    ShowSettings();
}

void TPmLabelPrintDialog::OkClicked()
{
    if (fld_EtikettenLAyout->currentIndex() < 0) {
        ShowError(QStringLiteral("Bitte waehlen Sie ein existierendes Layout aus der Liste."));
        return;
    }
    QString path = fld_EtikettenLAyout->currentData().toString();
    // LoadFromFile clears FileName when it fails, so an empty name means the object does not match
    // the file. One more attempt is made; if that fails too, the save below is skipped.
    if (m_layout->FileName.isEmpty()) // an unreadable file is not written over
        m_layout->LoadFromFile(path);
    // A factory layout stays as shipped: the settings go into the user's copy.
    const QFileInfo chosen(path);
    // With the layout folder "/data/lab", the choice "/data/lab/Default/a4.lmf" is saved to and
    // returned as "/data/lab/a4.lmf".
    if (UrAppCfg && !FactoryFolder().isEmpty()
        && QFileInfo(FactoryFolder()).absoluteFilePath() == chosen.absolutePath())
        path = paths::withSlash(UrAppCfg->LayoutDir) + chosen.fileName();
    // SaveToFile has shown its message by then; the dialog stays open for another try.
    if (!m_layout->FileName.isEmpty() && !m_layout->SaveToFile(path))
        return;
    m_chosen = path;
    accept();
}

} // namespace rdesk
