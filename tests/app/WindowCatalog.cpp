#include "WindowCatalog.h"

#include "data/PmMLComp.h"
#include "data/WKDatenAllg.h"
#include "platform/db/Table.h"
#include "entries/fees/NavMldStgCfg.h"
#include "entries/fees/NavStartgeld2Dlg.h"
#include "entries/fees/RlyMldStartgeld.h"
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
#include "startlists/lists/RlyBerStl.h"
#include "startlists/lists/RlyStlListen.h"
#include "startlists/massstart/RlyStlNotstart.h"
#include "startlists/restart/RlyRestartListen.h"
#include "startlists/restart/RlyRestartOrganisation.h"
#include "startlists/settings/RlyStlOrganisation.h"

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

// A child window deletes itself when it is closed: the catalogue does not own it.
template <class W>
std::function<QWidget *(WindowEnv &)> child()
{
    return [](WindowEnv &) -> QWidget * { return new W(nullptr, nullptr); };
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
        {"TNavMldStgCfgForm", make<TNavMldStgCfgForm>(nullptr)},
        {"TNavStartgeld2Form", [](WindowEnv &env) -> QWidget * {
             // The dialog reads the category on which the caller's table stands.
             QWidget *holder = env.Own(std::make_unique<QWidget>());
             auto *kat = new db::Table(holder);
             UrWKDaten->AttachTable(*kat);
             kat->SetTableName(QStringLiteral("Kat"));
             kat->Open();
             return new TNavStartgeld2Form(holder, *kat);
         }},
        {"TRlyMldStartgeldForm", [](WindowEnv &) -> QWidget * {
             // A club above 0, else the window does not open.
             db::Table club;
             UrWKDaten->AttachTable(club);
             club.SetTableName(QStringLiteral("Club"));
             club.Open();
             club.Append();
             club.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(7);
             club.FieldByName(QStringLiteral("Ort")).SetAsString(QStringLiteral("Zürich"));
             club.Post();
             // A child window frees itself when it is closed.
             auto *w = new TRlyMldStartgeldForm(nullptr, nullptr);
             w->EnsureCreated();
             return w;
         }},
        {"TWarteBox", make<TWarteBox>(nullptr, QStringLiteral("Wettkampf reparieren"), QStringLiteral("Bitte warten"))},
        {"TRlyStlOrganisationForm", child<TRlyStlOrganisationForm>(), false},
        {"TRlyStlListenForm", child<TRlyStlListenForm>(), false},
        {"TBereichRlyStartlistenForm", make<TBereichRlyStartlistenForm>(nullptr), false},
        {"TRlyStlNotstartForm", child<TRlyStlNotstartForm>(), false},
        {"TRlyRestartOrganisationForm", child<TRlyRestartOrganisationForm>(), false},
        {"TRlyRestartListenForm", child<TRlyRestartListenForm>(), false},
    };
    return windows;
}

} // namespace rdesk::test
