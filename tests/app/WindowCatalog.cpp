#include "WindowCatalog.h"

#include "data/PmMLComp.h"
#include "devices/emit/NavZielEmitSetMTR.h"
#include "devices/emit/NavZielEmitStationenAuslesen.h"
#include "devices/stations/NavZielSIStationenAuslesen.h"
#include "data/WKDatenAllg.h"
#include "platform/db/Table.h"
#include "frame/Info.h"
#include "frame/NavNameToV10Dlg.h"
#include "frame/NavWKAuswLoe.h"
#include "frame/NetzwerkDlg.h"
#include "frame/NetzwerkFehlerDlg.h"
#include "frame/NumDlg.h"
#include "frame/Pictures.h"
#include "frame/PmMLOverrideDlg.h"
#include "frame/PmMLSelectDlg.h"
#include "frame/RlyEmitCfgDlg.h"
#include "frame/RlyInfo.h"
#include "frame/RlySICfgDlg.h"
#include "frame/RlyWKBearbeiten.h"
#include "frame/Splash.h"
#include "frame/Wartedlg.h"
#include "entries/dialogs/BerAdress.h"
#include "entries/dialogs/BerClub.h"
#include "entries/dialogs/BerKat.h"
#include "entries/dialogs/BerMeldTz.h"
#include "entries/dialogs/RlyBerTeiln.h"
#include "entries/dialogs/SuchClub.h"
#include "entries/dialogs/SuchKat.h"
#include "entries/dialogs/SuchTeiln.h"
#include "platform/Paths.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

namespace rdesk::test {

namespace {

double days(const QDate &date)
{
    return double(QDate(1899, 12, 30).daysTo(date));
}

template <class W, class... Args>
std::function<QWidget *(WindowEnv &)> make(Args... args)
{
    return [=](WindowEnv &env) -> QWidget * { return env.Own(std::make_unique<W>(args...)); };
}

// A child window kept by the environment (not freed when it closes).
template <class W, class... Args>
std::function<QWidget *(WindowEnv &)> child(Args... args)
{
    return [=](WindowEnv &env) -> QWidget * {
        auto window = std::make_unique<W>(nullptr, args...);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        return env.Own(std::move(window));
    };
}

// A search dialog over tables of the open event that live as long as the
// environment (they belong to a hidden holder, the dialog's owner).
template <class Dialog>
std::function<QWidget *(WindowEnv &)> search(const char *table, const char *index)
{
    return [=](WindowEnv &env) -> QWidget * {
        QWidget *holder = env.Own(std::make_unique<QWidget>());
        auto open = [holder](const char *name, const char *order) {
            auto *t = new db::Table(holder);
            UrWKDaten->AttachTable(*t);
            t->SetTableName(QLatin1String(name));
            t->SetIndexName(QLatin1String(order));
            t->Open();
            return t;
        };
        db::Table *main = open(table, index);
        if constexpr (std::is_same_v<Dialog, TSuchTeilnForm>)
            return new TSuchTeilnForm(holder, *main, *open("Club", ""), *open("Kat", ""), -1);
        else
            return new Dialog(holder, *main);
    };
}

} // namespace

WindowEnv::WindowEnv()
{
    SetApplicationTitle();
    paths::setProgramName(QStringLiteral("rdesk3"));
    QFile shipped(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
    EXPECT_TRUE(shipped.open(QIODevice::ReadOnly)) << "resources/rdesk3.MLF is missing";
    folder.write(QStringLiteral("rdesk3.MLF"), shipped.readAll());
    folder.write(QStringLiteral("rdesk3.ini"), "[General]\r\nLanguage=3\r\n");

    m_objects.CreateAppCfg();
    m_objects.CreateWKCfg();
    m_objects.CreateWKDaten();

    TRlyWKCfg event;
    event.WKNr = 1;
    event.Name = QStringLiteral("Stadtstaffel");
    event.ZTDate = days(QDate(2025, 6, 14));
    event.ZT = 10 * 36000;
    event.ChipSystem = 1;
    EXPECT_EQ(m_objects.wkDaten->CreateEventFolder(event), 0);
    m_objects.appCfg->SetWKI(1);

    m_main = std::make_unique<TRlyMainForm>();
    SetMainWindow(m_main.get());
}

WindowEnv::~WindowEnv()
{
    m_owned.clear();
    m_main.reset();
    SetMainWindow(nullptr);
    m_objects.Release();
    paths::setProgramName({});
}

const std::vector<WindowEntry> &Windows()
{
    static const std::vector<WindowEntry> windows = {
        {"TRlyMainForm", [](WindowEnv &env) -> QWidget * { return &env.Main(); }},
        {"TSplashForm", make<TSplashForm>()},
        {"TNavWKAuswaehlenForm select", make<TNavWKAuswaehlenForm>(nullptr, true)},
        {"TNavWKAuswaehlenForm delete", make<TNavWKAuswaehlenForm>(nullptr, false)},
        {"TRlyWKBearbeitenForm new", make<TRlyWKBearbeitenForm>(nullptr, true)},
        {"TRlyWKBearbeitenForm edit", make<TRlyWKBearbeitenForm>(nullptr, false)},
        {"TRlySICfgForm", make<TRlySICfgForm>(nullptr)},
        {"TRlyEmitCfgForm", make<TRlyEmitCfgForm>(nullptr)},
        {"TNetzwerkForm", make<TNetzwerkForm>(nullptr)},
        {"TNetzwerkFehlerForm", [](WindowEnv &env) -> QWidget * {
             // The network check translates it when it shows it.
             QWidget *dialog = env.Own(std::make_unique<TNetzwerkFehlerForm>(nullptr, &env.Main()));
             TranslateComponent(dialog);
             return dialog;
         }},
        {"TRlyHilfeInfoBox", make<TRlyHilfeInfoBox>(nullptr)},
        {"TMLSelectForm", [](WindowEnv &env) -> QWidget * {
             return env.Own(std::make_unique<TMLSelectForm>(nullptr, *GlobalTranslator(), 0));
         }},
        {"TPmMLOverrideDialog", make<TPmMLOverrideDialog>(nullptr)},
        {"TNummernForm", make<TNummernForm>(nullptr, 1, QStringLiteral("Geben Sie die 1. Startnummer ein:"),
                                            QStringLiteral("1. Startnummer"))},
        {"TNavNameToV10Form", make<TNavNameToV10Form>(nullptr, QStringList{QStringLiteral("Brenck Halvar")})},
        {"TSuchKatForm", search<TSuchKatForm>("Kat", "KatKurz")},
        {"TSuchClubForm", search<TSuchClubForm>("Club", "OrtAbk")},
        {"TSuchTeilnForm", search<TSuchTeilnForm>("Teiln", "StartNr")},
        {"TBereichKatForm", make<TBereichKatForm>(nullptr, false)},
        {"TBereichClubForm", make<TBereichClubForm>(nullptr, false)},
        {"TBereichMeldungTzForm", make<TBereichMeldungTzForm>(nullptr, false)},
        {"TBereichRlyTeilnForm", make<TBereichRlyTeilnForm>(nullptr)},
        {"TBereichAdressForm archive", make<TBereichAdressForm>(nullptr, true)},
        {"TWarteBox", make<TWarteBox>(nullptr, QStringLiteral("Wettkampf reparieren"), QStringLiteral("Bitte warten"))},
        {"TNavZielEmitSetMTRForm", [](WindowEnv &env) -> QWidget * {
             // It reads the MTR as soon as it shows: no MTR here, "nicht bereit".
             env.messages.allowUnexpected(true);
             auto window = std::make_unique<TNavZielEmitSetMTRForm>(nullptr, nullptr);
             window->setAttribute(Qt::WA_DeleteOnClose, false);
             return env.Own(std::move(window));
         }},
        {"TNavZielEmitStationenAuslesenForm", child<TNavZielEmitStationenAuslesenForm>(static_cast<IMainFormUtil *>(nullptr))},
        {"TNavZielSIStationenAuslesenForm", child<TNavZielSIStationenAuslesenForm>(2, static_cast<IMainFormUtil *>(nullptr))},
    };
    return windows;
}

} // namespace rdesk::test
