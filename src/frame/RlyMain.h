#pragma once
// The main window of the relay program: the menus of every area, the tool
// bar, the caption with the open event and the network state, and the menu
// state that follows the open event, the open child windows and the event's
// chip system.
//
// Menu handlers are public methods named after their items. The event
// dialogs (Wettkampf > "Neu", "Auswaehlen", "Einstellungen", "Loeschen",
// "Sichern", "Wiederherstellen", "Reparieren", "Exportieren", "Kopieren", "Importieren",
// Einstellungen > "Sprache", "Extrafelder") have their handlers in
// frame/RlyMainEvents.cpp:
//     miWKNeuClick, miWKAuswaehlenClick, miWKBearbeitenClick,
//     miWKLoeschenClick, miWKSichernClick, miWKWiederherstellenClick,
//     miWKReparierenClick, miWKExportClick, miWKKopierenClick, miWKImportClick,
//     miCfgLanguageClick,
//     miMLOverrideClick
// Each of them updates caption and menus as its dialog requires
// (UpdateCaption, UpdateMenus) and tells the areas when the open event
// changed (AnnounceEventChange).
//
// The windows of the areas above the frame are not known here: each area
// binds its menu items and tool buttons through IAreaCommands
// (frame/AreaCommands.h) in the registration the program block passes to the
// constructor. An item no area has bound stays in its menu, disabled.

#include "frame/mainAllg.h"

#include <memory>

namespace Ui {
class TRlyMainForm;
}


namespace rdesk {

class TRlyMainForm : public TUrMainAllgForm
{
    Q_OBJECT

public:
    // Builds the window and runs the start-up work: language, placement,
    // the last event (or "Zuletzt bearbeiteter Wettkampf wurde nicht
    // gefunden"), caption and menus, network-fallback notice, settings
    // saved. Needs the settings, event configuration and event database
    // objects published. `registerAreas` binds the areas' commands before
    // the last event is opened.
    explicit TRlyMainForm(const AreaRegistration &registerAreas = {}, QWidget *parent = nullptr);
    ~TRlyMainForm() override;

    void InitMainWindow() override;
    // Menu state by open event, open child windows and chip system.
    void UpdateMenus() override;
    // Caption: program title, the open event (number and name) or
    // "- kein Wettkampf ausgewaehlt -", and the network state.
    void UpdateCaption();
    // Brings the program to the front (restored when minimised): a second
    // start of the program calls it.
    void ShowOnce();

    // ---- Handlers of this file -------------------------------------------
    void miExitClick();          // Wettkampf > "Beenden", tool button
    void miCfgNetzwerkClick();   // Einstellungen > "Netzwerk"
    void miHilfeInfoClick();     // Hilfe > "Information", tool button

    // ---- Handlers in frame/RlyMainEvents.cpp (the event dialogs) ----------
    void miWKNeuClick();         // Wettkampf > "Neu"
    void miWKAuswaehlenClick();  // Wettkampf > "Auswaehlen", tool button
    void miWKBearbeitenClick();  // Wettkampf > "Einstellungen"
    void miWKLoeschenClick();    // Wettkampf > "LoeschenDel"
    void miWKSichernClick();     // Wettkampf > "Sichern"
    void miWKWiederherstellenClick(); // Wettkampf > "Wiederherstellen"
    void miWKReparierenClick();  // Wettkampf > "Reparieren"
    void miWKExportClick();      // Wettkampf > "Exportieren"
    void miWKKopierenClick();    // Wettkampf > "Kopieren"
    void miWKImportClick();      // Wettkampf > "Importieren" (one window)
    void miCfgLanguageClick();   // Einstellungen > "Sprache"
    void miMLOverrideClick();    // Einstellungen > "Extrafelder"

    // The components of the form description (menus mi..., tool buttons
    // tb..., client area).
    Ui::TRlyMainForm &Components() const { return *ui; }

private:
    void WireCommands();
    void OpenLastEvent();

    std::unique_ptr<Ui::TRlyMainForm> ui;
};

} // namespace rdesk
