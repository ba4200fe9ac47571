/*
 * Runs the main window of the relay program: it wires menu items and tool buttons to their
 * commands, reopens the event used last and keeps caption and menus in step with it. Commands are
 * set by WireCommands and by the areas' registration function, both before Initialize.
 * InitMainWindow then opens the event and refreshes the display. UpdateCaption and UpdateMenus
 * work out their state anew from UrWKCfg and UrAppCfg on each call, so they must be called again
 * after a change there.
 */
#include "frame/RlyMain.h"

#include "ui_RlyMain.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "frame/InstanceMgr.h"
#include "frame/MailGenDlg.h"
#include "frame/ModalDialog.h"
#include "frame/NetzwerkDlg.h"
#include "frame/Pictures.h"
#include "frame/RlyInfo.h"
#include "platform/ProgramInfo.h"
#include "platform/Errors.h"
#include "report/NavSaveRPF.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QToolBar>

namespace rdesk {

namespace {

const QColor kMoneyGreen(0xc0, 0xdc, 0xc0);

// The items of a menu and of its sub-menus (sub-menus themselves included).
void collectItems(QMenu *menu, QList<QAction *> &items)
{
    // Each sub-menu item comes before its own contents: a sub-menu S holding X gives S, X. Callers
    // can thus enable the way to an item along with the item.
    for (QAction *item : menu->actions()) {
        if (item->isSeparator())
            continue;
        items.append(item);
        if (item->menu())
            collectItems(item->menu(), items);
    }
}

} // namespace

TRlyMainForm::TRlyMainForm(const AreaRegistration &registerAreas, QWidget *parent)
    : TUrMainAllgForm(parent), ui(std::make_unique<Ui::TRlyMainForm>())
{
    ui->setupUi(this);
    setWindowIcon(ProgramIcon());
    // White at the top to the window colour at the bottom.
    ui->centralwidget->setStyleSheet(
        QStringLiteral("#centralwidget { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                       "stop:0 white, stop:1 %1); }")
            .arg(kMoneyGreen.name()));
    ui->img_Programm->setPixmap(ProgramIconPixmap(64));
    ui->img_SILogo->setPixmap(SILogoPixmap());
    ui->img_EmitLogo->setPixmap(EmitLogoPixmap());
    ui->lbl_Datum->setText(ProgramDate());
    ui->lbl_Version->setText(ProgramNameAndVersion());
    // Marks the label so that its text, already complete, is left out of the translation.
    ui->lbl_Version->setProperty("noTranslation", true);

    const QStyle *s = style();
    ui->tbWKAuswaehlen->setIcon(s->standardIcon(QStyle::SP_DirOpenIcon));
    ui->tbMldTeilnehmer->setIcon(LetterIcon(QStringLiteral("M"), QColor(0, 102, 204)));
    ui->tbBahnBahnen->setIcon(LetterIcon(QStringLiteral("B"), QColor(0, 128, 64)));
    ui->tbStlListen->setIcon(LetterIcon(QStringLiteral("SL"), QColor(128, 64, 160)));
    ui->tbZielSIKartenlesen->setIcon(LetterIcon(QStringLiteral("SI"), QColor(200, 16, 46)));
    ui->tbZielSIKartenAuswerten->setIcon(LetterIcon(QStringLiteral("SI?"), QColor(160, 40, 40)));
    ui->tbZielEmitKartenlesen->setIcon(LetterIcon(QStringLiteral("E"), QColor(0, 84, 164)));
    ui->tbZielEmitKartenAuswerten->setIcon(LetterIcon(QStringLiteral("E?"), QColor(0, 60, 120)));
    ui->tbZielErg->setIcon(LetterIcon(QStringLiteral("1."), QColor(220, 140, 0)));
    ui->tbHilfeInhalt->setIcon(s->standardIcon(QStyle::SP_DialogHelpButton));
    ui->tbHilfeInfo->setIcon(s->standardIcon(QStyle::SP_MessageBoxInformation));
    ui->tbExit->setIcon(s->standardIcon(QStyle::SP_DialogCloseButton));

    // The window's own commands and those of the areas have to be in place before UpdateMenus
    // runs, because that ends by disabling items without a command.
    WireCommands();
    if (registerAreas)
        registerAreas(*this);
    // A second start of the program brings this window to the front.
    if (TInstanceManager *guard = ActiveInstanceManager()) {
        // The instance manager may call back after this window is gone; the QPointer is null by
        // then and the call does nothing.
        QPointer<TRlyMainForm> self = this;
        guard->OnNotify = [self] {
            if (self)
                self->ShowOnce();
        };
    }
    Initialize();
}

TRlyMainForm::~TRlyMainForm()
{
    // Takes back the callback set in the constructor, so the manager keeps no reference to a
    // window being destroyed.
    if (TInstanceManager *guard = ActiveInstanceManager())
        guard->OnNotify = nullptr;
}

void TRlyMainForm::WireCommands()
{
    // Gives a menu item and its tool button the same handler; pass nullptr where there is no
    // button. The inner functions copy the handler, since they outlive this call.
    const auto both = [this](QAction *item, QAction *button, void (TRlyMainForm::*handler)()) {
        SetCommand(item, [this, handler] { (this->*handler)(); });
        if (button)
            SetCommand(button, [this, handler] { (this->*handler)(); });
    };
    both(ui->miWKAuswaehlen, ui->tbWKAuswaehlen, &TRlyMainForm::miWKAuswaehlenClick);
    both(ui->miWKBearbeiten, nullptr, &TRlyMainForm::miWKBearbeitenClick);
    both(ui->miWKNeu, nullptr, &TRlyMainForm::miWKNeuClick);
    both(ui->miWKLoeschen, nullptr, &TRlyMainForm::miWKLoeschenClick);
    both(ui->miWKSichern, nullptr, &TRlyMainForm::miWKSichernClick);
    both(ui->miWKWiederherstellen, nullptr, &TRlyMainForm::miWKWiederherstellenClick);
    both(ui->miWKReparieren, nullptr, &TRlyMainForm::miWKReparierenClick);
    both(ui->miWKExport, nullptr, &TRlyMainForm::miWKExportClick);
    both(ui->miWKKopieren, nullptr, &TRlyMainForm::miWKKopierenClick);
    both(ui->miWKImport, nullptr, &TRlyMainForm::miWKImportClick);
    both(ui->miExit, ui->tbExit, &TRlyMainForm::miExitClick);
    both(ui->miCfgNetzwerk, nullptr, &TRlyMainForm::miCfgNetzwerkClick);
    both(ui->miMLOverride, nullptr, &TRlyMainForm::miMLOverrideClick);
    both(ui->miCfgLanguage, nullptr, &TRlyMainForm::miCfgLanguageClick);
    both(ui->miHilfeInfo, ui->tbHilfeInfo, &TRlyMainForm::miHilfeInfoClick);
    SetCommand(ui->tbHilfeInhalt, [this] { miHilfeInhaltClick(); });
    // Settings menu: saving and reading sets of report layouts.
    SetCommand(ui->miSaveRPF, [this] { ShowDialog<TNavSaveRPFForm>(); });
    SetCommand(ui->miMailGen, [this] { ExecModal(new TMailGenForm(this)); });
}

void TRlyMainForm::InitMainWindow()
{
    SetHourglass();
    TUrMainAllgForm::InitMainWindow();
    ShowSystemSettingsNotice(true);
    // Has to come before the caption and the menus are built, as both depend on the number of the
    // open event.
    OpenLastEvent();
    AnnounceEventChange();
    UpdateCaption();
    UpdateMenus();
    repaint();
    // Unwritable settings are shown; the program still starts.
    runGuarded([] { UrAppCfg->Save(); });
    RestoreCursor();
}

void TRlyMainForm::OpenLastEvent()
{
    // Number 0 means that no event was in use, so there is nothing to look for and no message.
    if (UrAppCfg->WKI == 0) {
        UrWKDaten->CloseEvent();
        return;
    }
    // Starts as a failure: if OpenEvent raises an error, the assignment never happens and the
    // value stays -1, which is handled like a result other than 0.
    int result = -1;
    // An error while opening is shown; the event then counts as not found.
    runGuarded([&result] { result = UrWKDaten->OpenEvent(UrAppCfg->WKI); });
    if (result == 0)
        return;
    // An event that is there but could not be opened (locked by another
    // desk, a repair or conversion refused) has had its message: it stays
    // the last event, closed, and is not reported as missing.
    if (QFileInfo(UrWKDaten->DataFolderPath(UrAppCfg->WKI)).isDir()) {
        UrWKDaten->CloseEvent();
        return;
    }
    // Reached only when the data folder is missing. With event 12 remembered and its folder
    // present, 12 is kept above; with the folder gone, the number is reset to 0.
    ShowError(QStringLiteral("Zuletzt bearbeiteter Wettkampf wurde nicht gefunden"));
    UrWKDaten->CloseEvent();
    // InitMainWindow saves the program settings after this, so the reset goes in with them.
    UrAppCfg->SetWKI(0);
}

void TRlyMainForm::UpdateCaption()
{
    QString text = Translate(ProgramTitle());
    // Event 12 named Staffel adds "  -  12 Staffel" to the title. In client/server mode the server
    // name follows in brackets, on another remote setup just the network mark, and on a local one
    // nothing.
    if (UrWKCfg->WKNr != 0)
        text += QStringLiteral("  -  ") + QString::number(UrWKCfg->WKNr) + u' ' + UrWKCfg->Name;
    else
        text += QStringLiteral("  ") + Translate(QStringLiteral("- kein Wettkampf ausgewaehlt -"));
    if (UrAppCfg->IsRemote) {
        if (UrAppCfg->IsClientServer)
            text += QStringLiteral(" [") + Translate(QStringLiteral("Verbunden mit")) + u' ' + UrAppCfg->Servername
                    + u']';
        else
            text += u' ' + Translate(QStringLiteral("[Netzwerk]"));
    }
    setWindowTitle(text);
}

void TRlyMainForm::UpdateMenus()
{
    // The base class goes first so that the rules of this window have the last word where both set
    // the same item.
    TUrMainAllgForm::UpdateMenus();
    const bool open = UrWKCfg->WKNr != 0;
    // Choosing, deleting, copying or restoring an event is offered only while no child window is
    // open.
    const bool free = !AnyChildOpen();
    // Chip system 1 shows the SI logo and buttons; every other value shows those for Emit.
    const bool si = UrWKCfg->ChipSystem == 1;

    ui->img_SILogo->setVisible(si);
    ui->img_EmitLogo->setVisible(!si);
    ui->tbZielSIKartenlesen->setVisible(si);
    ui->tbZielSIKartenAuswerten->setVisible(si);
    ui->tbZielEmitKartenlesen->setVisible(!si);
    ui->tbZielEmitKartenAuswerten->setVisible(!si);

    // Every item not named below is always enabled.
    const QList<QMenu *> relayMenus{ui->miWKMenue, ui->miMldMenue, ui->miBahnMenue, ui->miStlMenue, ui->miZielMenue};
    QList<QAction *> items;
    for (QMenu *menu : relayMenus)
        collectItems(menu, items);
    // Starts from a clean state, or an item disabled by an earlier call would stay so after its
    // reason has gone.
    for (QAction *item : items)
        item->setEnabled(true);
    ui->miWKMenue->menuAction()->setEnabled(free);
    ui->miWKAuswaehlen->setEnabled(free);
    ui->miWKLoeschen->setEnabled(free);
    for (QAction *item : {ui->miWKBearbeiten, ui->miWKKopieren, ui->miWKSichern, ui->miWKWiederherstellen,
                          ui->miWKImport, ui->miWKExport, ui->miWKReparieren})
        item->setEnabled(open && free);
    // Needs an open event but, unlike the items above, does not wait for the child windows to
    // close.
    ui->miMailGen->setEnabled(open);
    for (QMenu *menu : {ui->miMldMenue, ui->miBahnMenue, ui->miStlMenue, ui->miZielMenue})
        menu->menuAction()->setEnabled(open);
    // This item stays visible for Emit events and is merely disabled, unlike the tool buttons,
    // which are hidden.
    ui->miZielSIStationenAuswerten->setEnabled(si);

    // Tool buttons follow their menus.
    ui->tbWKAuswaehlen->setEnabled(ui->miWKAuswaehlen->isEnabled());
    ui->tbMldTeilnehmer->setEnabled(ui->miMldMenue->menuAction()->isEnabled());
    ui->tbBahnBahnen->setEnabled(ui->miBahnMenue->menuAction()->isEnabled());
    ui->tbStlListen->setEnabled(ui->miStlMenue->menuAction()->isEnabled());
    const bool day = ui->miZielMenue->menuAction()->isEnabled();
    for (QAction *button : {ui->tbZielSIKartenlesen, ui->tbZielSIKartenAuswerten, ui->tbZielEmitKartenlesen,
                            ui->tbZielEmitKartenAuswerten, ui->tbZielErg})
        button->setEnabled(day);
    for (QAction *button : {ui->tbHilfeInhalt, ui->tbHilfeInfo, ui->tbExit})
        button->setEnabled(true);

    // Must stay last: the lines above enable items without asking whether a command was set for
    // them.
    DisableItemsWithoutCommand();
}

void TRlyMainForm::ShowOnce()
{
    // Only a minimized window is restored; calling showNormal in every case would also shrink a
    // maximized one.
    if (isMinimized())
        showNormal();
    show();
    // Raising changes the stacking order only; activateWindow asks for the keyboard focus as well.
    raise();
    activateWindow();
}

void TRlyMainForm::miExitClick()
{
    // Closing, rather than quitting the application directly, sends the close event, so a handler
    // can still refuse.
    close();
}

void TRlyMainForm::miCfgNetzwerkClick()
{
    // The network settings feed the caption's remote and server text, so an accepted dialog
    // refreshes the window at once; a cancelled one changes nothing here.
    if (ShowDialog<TNetzwerkForm>()) {
        UpdateCaption();
        UpdateMenus();
    }
}

void TRlyMainForm::miHilfeInfoClick()
{
    ShowDialog<TRlyHilfeInfoBox>();
}

} // namespace rdesk
