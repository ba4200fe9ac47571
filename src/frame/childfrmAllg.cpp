/*
 * Builds the common frame of a child window: a menu bar and a tool bar for work mode, another pair
 * for report mode, a work panel, a report grid and a status line. The constructor only makes the
 * widgets; the first show, or EnsureCreated, runs CreateChild, which translates, places and
 * registers the window. Menu items and tool buttons trigger the same QActions, whose handlers run
 * inside runGuarded. m_reportMode tells whether the present bounds belong to WorkRect or
 * ReportRect. Closing goes from closeEvent through FormCloseQuery, which can refuse, to FormClose,
 * which saves the rectangles and unregisters the window.
 */
#include "frame/childfrmAllg.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "data/Help.h"
#include "frame/PmComp.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/db/DataSet.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace rdesk {

namespace {

// The status line of a child window. A message wider than the window (the
// word of another desk's lock in a narrow window) wraps onto the lines it
// needs, the line growing with it, instead of being cut at the window's edge.
class TChildStatusLine final : public QStatusBar
{
public:
    explicit TChildStatusLine(QWidget *parent) : QStatusBar(parent)
    {
        // The signal also comes with an empty text when a message ends, and that call takes the
        // line back to its own height.
        connect(this, &QStatusBar::messageChanged, this, [this] { fitMessage(); });
    }

protected:
    // QStatusBar draws its message on one line, so while a message stands the panel and the
    // wrapped text are drawn here instead. The labels need no care: Qt hides widgets added with
    // addWidget while a message shows.
    void paintEvent(QPaintEvent *event) override
    {
        const QString message = currentMessage();
        if (message.isEmpty()) {
            QStatusBar::paintEvent(event);
            return;
        }
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
        painter.setPen(palette().windowText().color());
        painter.drawText(messageRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextWordWrap, message);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        // Another width breaks the text at other places, so the height is worked out again. The
        // minimum height set there can bring a further resize, which ends as soon as the computed
        // height stays the same.
        QStatusBar::resizeEvent(event);
        fitMessage();
    }

private:
    static constexpr int kMargin = 3;
    QRect messageRect() const { return rect().adjusted(kMargin, 0, -kMargin, 0); }
    // Sets the minimum height from the wrapped text. With a font height of 16, a text needing two
    // lines measures 32 and gives 32 + 2 * 3 = 38; a text on one line leaves 0, which is no demand
    // beyond the normal height.
    void fitMessage()
    {
        int height = 0; // the line's own
        const QString message = currentMessage();
        if (!message.isEmpty()) {
            // The width is kept at 1 or more because the margins can use up a very narrow bar; the
            // huge height lets the text wrap onto as many lines as it needs.
            const QRect needed = fontMetrics().boundingRect(QRect(0, 0, qMax(1, messageRect().width()), QWIDGETSIZE_MAX),
                                                            Qt::AlignLeading | Qt::TextWordWrap, message);
            if (needed.height() > fontMetrics().height())
                height = needed.height() + 2 * kMargin;
        }
        if (minimumHeight() != height)
            setMinimumHeight(height);
        // Needed even when the height stays the same, since the line breaks may have moved.
        update();
    }
};

} // namespace

// ---- Rectangles -----------------------------------------------------------------------
QString RectToText(const TWinRect &r)
{
    // Writes the form that RectFromText reads back, for example [10,20,640,480]; the order left,
    // top, width, height must stay the same in both.
    return QStringLiteral("[%1,%2,%3,%4]").arg(r.Left).arg(r.Top).arg(r.Width).arg(r.Height);
}

// Reads four numbers with or without a matching pair of brackets. A part that is missing or not a
// number stays -1 and parts after the fourth are ignored: "(10, 20, x)" gives 10, 20, -1, -1, and
// an empty text gives four times -1.
TWinRect RectFromText(const QString &text)
{
    QString t = text.trimmed();
    // front() and back() need a text that is not empty, and a pair of brackets takes two
    // characters.
    if (t.size() >= 2) {
        const QChar a = t.front();
        const QChar b = t.back();
        if ((a == u'(' && b == u')') || (a == u'[' && b == u']') || (a == u'{' && b == u'}'))
            t = t.mid(1, t.size() - 2);
    }
    const QStringList parts = t.split(QLatin1Char(','));
    int v[4] = {-1, -1, -1, -1};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const int n = parts.at(i).trimmed().toInt(&ok);
        if (ok)
            v[i] = n;
    }
    return TWinRect{v[0], v[1], v[2], v[3]};
}

// ---- Construction -----------------------------------------------------------------------
TChildFormAllg::TChildFormAllg(QWidget *owner, IMainFormUtil *mainFormUtil)
    : QMainWindow(owner, Qt::Window)
    , MainFormUtil(mainFormUtil)
{
    // An accepted close also deletes the object, so a pointer to the window must not be used after
    // a close that succeeded.
    setAttribute(Qt::WA_DeleteOnClose);
    buildComponents();
    DeleteQuestion = QStringLiteral("Datensatz wirklich loeschen?");
}

TChildFormAllg::~TChildFormAllg() = default;

// Gives the class name without its namespace as the settings section: "rdesk::TChildFormAllg"
// becomes "TChildFormAllg". metaObject() names the derived class only once that class's
// constructor runs, so a call from this base constructor would yield the wrong section.
QString TChildFormAllg::SectionName() const
{
    QString name = QString::fromLatin1(metaObject()->className());
    const int colon = name.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? name.mid(colon + 1) : name;
}

QToolButton *TChildFormAllg::toolButton(QWidget *bar, QAction *action, const char *name)
{
    // The button mirrors its menu item's state; the item's icon shows on the
    // button only, the menus show texts.
    auto *b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    // Its hint is the item's, translated with the item.
    b->setProperty("noTranslation", true);
    // Read once, here: the icon property must be set on the action before its button is made, and
    // the changed handler below does not take it over again. The bar must have its layout by now
    // too, as the button is added to it at the end.
    b->setIcon(action->property("buttonIcon").value<QIcon>());
    b->setToolTip(action->toolTip());
    b->setEnabled(action->isEnabled());
    connect(b, &QToolButton::clicked, action, &QAction::trigger);
    // The button is the context object, so the connection ends with it. Visibility is asked
    // relative to the parent because isVisible() is false for every button of a hidden bar and
    // would not tell whether this one was hidden itself.
    connect(action, &QAction::changed, b, [b, action] {
        b->setEnabled(action->isEnabled());
        b->setToolTip(action->toolTip());
        // A command a window does not offer is hidden with its button.
        if (b->isVisibleTo(b->parentWidget()) != action->isVisible())
            b->setVisible(action->isVisible());
    });
    b->setAutoRaise(true);
    b->setFixedSize(24, 24);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->layout()->addWidget(b);
    return b;
}

// Puts a further button into the work tool bar. The place `at` counts layout items, separators
// included: with the bar as buildComponents leaves it, 8 lies right behind tbCancel (three
// buttons, a separator, four buttons). A negative value appends behind the stretch. Unlike
// toolButton, the action becomes the default action, so Qt itself keeps text, icon and state in
// step.
QToolButton *TChildFormAllg::AddWorkToolButton(QAction *action, const QString &name, int at)
{
    auto *button = new QToolButton(mntb_bearbeiten);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setFixedHeight(24);
    if (auto *box = qobject_cast<QBoxLayout *>(mntb_bearbeiten->layout()))
        box->insertWidget(at, button);
    return button;
}

// Binds an action to a handler through runGuarded, because Qt does not support exceptions
// travelling through its signal delivery. New commands should be bound this way and not with a
// bare connect.
void TChildFormAllg::Command(QAction *item, void (TChildFormAllg::*handler)())
{
    connect(item, &QAction::triggered, this, [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
}

// The order matters: the actions come first, since menus and tool buttons take their texts, icons
// and states from them, and the handlers are bound last, when all the widgets they may touch
// exist.
void TChildFormAllg::buildComponents()
{
    // SP_CustomBase stands for "no icon" here. The icon goes into a property and not into the
    // action itself, otherwise the menus would show it as well.
    auto action = [this](const char *name, const QString &caption, const QString &hint = {},
                         QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty())
            a->setToolTip(hint);
        if (icon != QStyle::SP_CustomBase)
            a->setProperty("buttonIcon", style()->standardIcon(icon));
        return a;
    };

    // Work-mode commands
    miReport = action("miReport", QStringLiteral("Be&richt"), QStringLiteral("Bericht ausgeben"),
                      QStyle::SP_FileDialogDetailedView);
    miRefresh = action("miRefresh", QStringLiteral("&Aktualisieren"), QStringLiteral("Tabelle aktualisieren"),
                       QStyle::SP_BrowserReload);
    miRefresh->setShortcut(Qt::Key_F5);
    miSuchen = action("miSuchen", QStringLiteral("&Suchen nach ..."), QStringLiteral("Satz suchen"),
                      QStyle::SP_FileDialogContentsView);
    miFirst = action("miFirst", QStringLiteral("A&nfang"));
    miPrior = action("miPrior", QStringLiteral("&Zurueck"));
    miNext = action("miNext", QStringLiteral("&Vorwaerts"));
    miLAst = action("miLAst", QStringLiteral("&Ende"));
    miInsert = action("miInsert", QStringLiteral("Ne&u"), QStringLiteral("Neueingabe"), QStyle::SP_FileIcon);
    miInsert->setShortcut(Qt::Key_Insert);
    miDelete = action("miDelete", QStringLiteral("&LoeschenDel"), QStringLiteral("Satz loeschen"),
                      QStyle::SP_TrashIcon);
    miPost = action("miPost", QStringLiteral("S&peichern"), QStringLiteral("Eingabe pruefen und speichern"),
                    QStyle::SP_DialogApplyButton);
    // Qt treats the main Return key and the Enter key of the number pad as two keys, so both are
    // named.
    miPost->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    miCancel = action("miCancel", QStringLiteral("Zu&ruecksetzen"), QStringLiteral("Alten Inhalt wiederherstellen"),
                      QStyle::SP_DialogCancelButton);
    miResetColumns = action("miResetColumns", QStringLiteral("&Standard-Layout"));
    miHIlfeKontext = action("miHIlfeKontext", QStringLiteral("&Hilfe"), QStringLiteral("Hilfe zu dieser Funktion"),
                            QStyle::SP_DialogHelpButton);
    miClose = action("miClose", QStringLiteral("&Schliessen"), QStringLiteral("Maske schliessen"),
                     QStyle::SP_DialogCloseButton);
    // Report-mode commands
    miReportRefresh = action("miReportRefresh", QStringLiteral("&Aktualisieren"),
                             QStringLiteral("Bericht aktualisieren"), QStyle::SP_BrowserReload);
    // The same key as miRefresh. The two do not clash, because each action hangs in the menu bar
    // of its own mode and a shortcut does not work through a hidden bar; showing both bars at once
    // would make F5 ambiguous.
    miReportRefresh->setShortcut(Qt::Key_F5);
    miDruckerReport = action("miDruckerReport", QStringLiteral("&Drucken"),
                             QStringLiteral("Diesen Bericht ausdrucken"), QStyle::SP_DriveFDIcon);
    miLabelReport = action("miLabelReport", QStringLiteral("E&tiketten"),
                           QStringLiteral("Diesen Bericht auf Etiketten drucken"), QStyle::SP_FileDialogListView);
    miPublishReport = action("miPublishReport", QStringLiteral("&Publizieren"),
                             QStringLiteral("Diesen Bericht publizieren (html, txt)"), QStyle::SP_DriveNetIcon);
    miInterfaceReport = action("miInterfaceReport", QStringLiteral("ASC&II-Schnittstelle"),
                               QStringLiteral("Diesen Bericht in eine ASCII-Schnittstellen-Datei ausgeben"),
                               QStyle::SP_FileLinkIcon);
    miReportLayout = action("miReportLayout", QStringLiteral("La&yout"), QStringLiteral("Berichtslayout anpassen"),
                            QStyle::SP_FileDialogInfoView);
    miReportEnde = action("miReportEnde", QStringLiteral("S&chliessen"), QStringLiteral("Diesen Bericht schliessen"),
                          QStyle::SP_DialogCloseButton);

    // Menus: one menu bar per mode, exactly one shown.
    auto *menus = new QWidget(this);
    auto *menuLayout = new QVBoxLayout(menus);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->setSpacing(0);
    mn_Bearbeiten = new QMenuBar(menus);
    mn_Bearbeiten->setObjectName(QStringLiteral("mn_Bearbeiten"));
    // Both bars have to stay inside the window, also on platforms that move a native menu bar to
    // the top of the screen, as they are shown and hidden in turn.
    mn_Bearbeiten->setNativeMenuBar(false);
    mn_Bearbeiten->addAction(miReport);
    miBearbeiten = mn_Bearbeiten->addMenu(QStringLiteral("&Bearbeiten"));
    miBearbeiten->setObjectName(QStringLiteral("miBearbeiten"));
    miBearbeiten->addActions({miRefresh, miSuchen});
    miBearbeiten->addSeparator();
    miBearbeiten->addActions({miFirst, miPrior, miNext, miLAst});
    miBearbeiten->addSeparator();
    miBearbeiten->addActions({miInsert, miDelete, miPost, miCancel});
    miView = mn_Bearbeiten->addMenu(QStringLiteral("A&nsicht"));
    miView->setObjectName(QStringLiteral("miView"));
    miView->addAction(miResetColumns);
    miOptions = mn_Bearbeiten->addMenu(QStringLiteral("&Einstellungen"));
    miOptions->setObjectName(QStringLiteral("miOptions"));
    mn_Bearbeiten->addAction(miHIlfeKontext);
    mn_Bearbeiten->addAction(miClose);
    mn_Report = new QMenuBar(menus);
    mn_Report->setObjectName(QStringLiteral("mn_Report"));
    mn_Report->setNativeMenuBar(false);
    mn_Report->addActions({miReportRefresh, miDruckerReport, miLabelReport, miPublishReport, miInterfaceReport,
                           miReportLayout, miReportEnde});
    mn_Report->hide();
    menuLayout->addWidget(mn_Bearbeiten);
    menuLayout->addWidget(mn_Report);
    // The container takes the place of the usual menu bar. QMainWindow::menuBar() must not be
    // called on this window: finding no QMenuBar there, it would create one and install it instead
    // of the container.
    setMenuWidget(menus);

    // Central area: tool bar row, work panel, report grid.
    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    ControlBar1 = new QWidget(central);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
    // Holds the 24 high buttons and the margins of 2 above and below: 24 + 2 + 2 = 28. PlaceWindow
    // adds this height to that of the work panel.
    ControlBar1->setFixedHeight(28);
    auto *barRow = new QHBoxLayout(ControlBar1);
    barRow->setContentsMargins(2, 2, 2, 2);
    barRow->setSpacing(0);
    mntb_bearbeiten = new QWidget(ControlBar1);
    mntb_bearbeiten->setObjectName(QStringLiteral("mntb_bearbeiten"));
    auto *eb = new QHBoxLayout(mntb_bearbeiten);
    eb->setContentsMargins(0, 0, 0, 0);
    eb->setSpacing(0);
    tbReset = toolButton(mntb_bearbeiten, miRefresh, "tbReset");
    tbReport = toolButton(mntb_bearbeiten, miReport, "tbReport");
    tbSuchen = toolButton(mntb_bearbeiten, miSuchen, "tbSuchen");
    eb->addWidget(new TPmToolbarSep(mntb_bearbeiten));
    tbInsert = toolButton(mntb_bearbeiten, miInsert, "tbInsert");
    tbDelete = toolButton(mntb_bearbeiten, miDelete, "tbDelete");
    tbPost = toolButton(mntb_bearbeiten, miPost, "tbPost");
    tbCancel = toolButton(mntb_bearbeiten, miCancel, "tbCancel");
    eb->addWidget(new TPmToolbarSep(mntb_bearbeiten));
    tbHilfeKontext = toolButton(mntb_bearbeiten, miHIlfeKontext, "tbHilfeKontext");
    tbClose = toolButton(mntb_bearbeiten, miClose, "tbClose");
    eb->addWidget(new TPmToolbarSep(mntb_bearbeiten));
    // Takes up the spare width so that the buttons stay together at the leading edge.
    eb->addStretch(1);
    mntb_Report = new QWidget(ControlBar1);
    mntb_Report->setObjectName(QStringLiteral("mntb_Report"));
    auto *rb = new QHBoxLayout(mntb_Report);
    rb->setContentsMargins(0, 0, 0, 0);
    rb->setSpacing(0);
    tbReportRefresh = toolButton(mntb_Report, miReportRefresh, "tbReportRefresh");
    rb->addWidget(new TPmToolbarSep(mntb_Report));
    tbDruckerReport = toolButton(mntb_Report, miDruckerReport, "tbDruckerReport");
    tbLabelReport = toolButton(mntb_Report, miLabelReport, "tbLabelReport");
    tbPublishReport = toolButton(mntb_Report, miPublishReport, "tbPublishReport");
    tbInterfaceReport = toolButton(mntb_Report, miInterfaceReport, "tbInterfaceReport");
    rb->addWidget(new TPmToolbarSep(mntb_Report));
    tbReportLayout = toolButton(mntb_Report, miReportLayout, "tbReportLayout");
    rb->addWidget(new TPmToolbarSep(mntb_Report));
    fld_ZoomFaktor = new QSpinBox(mntb_Report);
    fld_ZoomFaktor->setObjectName(QStringLiteral("fld_ZoomFaktor"));
    fld_ZoomFaktor->setRange(0, 150);
    fld_ZoomFaktor->setValue(100);
    fld_ZoomFaktor->setToolTip(QStringLiteral("Zoom in %"));
    rb->addWidget(fld_ZoomFaktor);
    rb->addWidget(new TPmToolbarSep(mntb_Report));
    tbReportEnde = toolButton(mntb_Report, miReportEnde, "tbReportEnde");
    rb->addStretch(1);
    mntb_Report->hide();
    barRow->addWidget(mntb_bearbeiten);
    barRow->addWidget(mntb_Report);
    v->addWidget(ControlBar1);

    WorkPanel = new QWidget(central);
    WorkPanel->setObjectName(QStringLiteral("WorkPanel"));
    auto *wl = new QVBoxLayout(WorkPanel);
    wl->setContentsMargins(0, 0, 0, 0);
    wl->setSpacing(0);
    TopPanel = new QWidget(WorkPanel);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setFixedHeight(27);
    // Takes no room in the layout until it is shown.
    TopPanel->hide();
    WorkContent = new QWidget(WorkPanel);
    wl->addWidget(TopPanel);
    wl->addWidget(WorkContent, 1);
    v->addWidget(WorkPanel, 1);
    setCentralWidget(central);
    createReportGrid(central);

    auto *bar = new TChildStatusLine(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    // Added as normal, not permanent, widgets: a temporary message hides them and they come back
    // when it ends.
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(i == 0 ? 60 : 50);
        bar->addWidget(m_panels[i]);
    }
    setStatusBar(bar);

    Command(miReport, &TChildFormAllg::miReportClick);
    Command(miRefresh, &TChildFormAllg::miRefreshClick);
    Command(miSuchen, &TChildFormAllg::miSuchenClick);
    Command(miFirst, &TChildFormAllg::miFirstClick);
    Command(miPrior, &TChildFormAllg::miPriorClick);
    Command(miNext, &TChildFormAllg::miNextClick);
    Command(miLAst, &TChildFormAllg::miLAstClick);
    Command(miInsert, &TChildFormAllg::miInsertClick);
    Command(miDelete, &TChildFormAllg::miDeleteClick);
    Command(miPost, &TChildFormAllg::miPostClick);
    Command(miCancel, &TChildFormAllg::miCancelClick);
    Command(miHIlfeKontext, &TChildFormAllg::miHIlfeKontextClick);
    Command(miClose, &TChildFormAllg::miCloseClick);
    Command(miReportRefresh, &TChildFormAllg::miReportRefreshClick);
    Command(miReportEnde, &TChildFormAllg::miReportEndeClick);
    Command(miDruckerReport, &TChildFormAllg::miDruckerReportClick);
    Command(miPublishReport, &TChildFormAllg::miPublishReportClick);
    Command(miInterfaceReport, &TChildFormAllg::miInterfaceReportClick);
    Command(miLabelReport, &TChildFormAllg::miLabelReportClick);
    Command(miReportLayout, &TChildFormAllg::miReportLayoutClick);
    // Connected after the start value of 100 was set, so building the window does not call
    // zoomChanged.
    connect(fld_ZoomFaktor, &QSpinBox::valueChanged, this, [this](int value) {
        runGuarded([this, value] { zoomChanged(value); });
    });
}

// Runs CreateChild once and says whether the window can be used. m_creating covers the time in
// between: SwitchToWorkMode calls show() during creation, and the setVisible reached that way must
// not start creation a second time.
bool TChildFormAllg::EnsureCreated()
{
    if (!m_created && !m_creating) {
        m_creating = true;
        CreateChild();
        m_creating = false;
        m_created = true;
    }
    return !m_failed;
}

// Creates the window before its first show; hiding passes straight on. While creation is still
// running, the nested show() from SwitchToWorkMode skips the creation step and reaches QMainWindow
// directly. A window marked as failed is not shown.
void TChildFormAllg::setVisible(bool visible)
{
    if (visible && !m_created && !m_creating) {
        if (!EnsureCreated())
            return;
    }
    if (visible && m_failed)
        return;
    // Worked out after creation on purpose: if the nested show() already brought the window up,
    // m_shownOnce is set by now and the outer call does not queue a second activation.
    const bool firstShow = visible && !m_shownOnce && MainFormUtil;
    QMainWindow::setVisible(visible);
    if (firstShow && isVisible()) {
        m_shownOnce = true;
        // A window the user opened takes the keyboard from the main window,
        // also where no window manager activates new windows; not over a
        // dialog, nor from a window opened after it.
        QTimer::singleShot(0, this, [this] {
            // This runs when control is back in the event loop, so creation and show are finished
            // by then. As the timer has the window as its context, nothing happens if the window
            // is deleted first.
            QWidget *active = QApplication::activeWindow();
            if (isVisible() && !QApplication::activeModalWidget() && (!active || active == MainWindow())) {
                raise();
                activateWindow();
            }
        });
    }
}

// Brings the form to its start state in work mode. The order counts: the panel size must be known
// before PlaceWindow, and PlaceWindow sets the default size and WorkRect that SwitchToWorkMode
// then applies.
void TChildFormAllg::CreateChild()
{
    // Steps 1-2: the form as loaded.
    Closing = false;
    SwitchingMode = false;
    Creating = true;
    // Zero means the panel has not been measured yet; a size remembered earlier is kept. The
    // caption taken here stands if TranslateForm fails before it has set the translated one.
    if (WorkPanelWidth == 0) {
        RememberWorkPanelSize();
        WorkCaption = windowTitle().isEmpty() ? WorkContent->windowTitle() : windowTitle();
    }
    try {
        TranslateForm();
        PlaceWindow();
        SwitchToWorkMode();
    } catch (const std::exception &) {
        // Placement errors while loading are of no consequence.
    }
    // Step 3: the defaults.
    m_modified = false;
    // These defaults overwrite whatever was set before creation, so titles, texts and dialog
    // switches of a particular form have to be set after this point. They come after TranslateForm
    // because they copy the translated WorkCaption.
    Posting = false;
    EventName.clear();
    TransferCaption = WorkCaption;
    TransferText = Translate(QStringLiteral("Anzahl uebertragene Saetze:"));
    ReportTitle = WorkCaption;
    ReportNumber = 1;
    LabelTitle = ReportTitle;
    AskLabelDialog = AskPrintDialog = AskPublishDialog = AskInterfaceDialog = true;
    PrintPageHead = true;
    WorkReportGrid = nullptr;
    ActiveReportGrid = ChildDBReport;
    // Step 4: the window list.
    if (MainFormUtil) {
        // SaveStateAndUnregister hands the same WorkCaption to RemoveWindow, so caption and
        // registration have to stay in step while the window is open.
        MainFormUtil->WindowsChanged();
        MainFormUtil->AddWindow(WorkCaption, this);
    }
    // Step 5: the event configuration as it is on disk now.
    if (UrWKCfg && UrWKCfg->WKNr != 0) {
        // A failed load does not keep the window from opening.
        try {
            UrWKCfg->Load();
        } catch (const std::exception &) {
        }
    }
    Creating = false;
}

bool TChildFormAllg::IsReportMode() const
{
    return m_reportMode;
}

// ---- Placement ------------------------------------------------------------------------
TWinRect TChildFormAllg::Bounds() const
{
    // Position of the window with its frame, size of its client area (the
    // position does not drift by the frame from one opening to the next).
    const QPoint p = pos();
    return TWinRect{p.x(), p.y(), width(), height()};
}

// Counterpart of Bounds(): move() takes the position with the frame, resize() the size without it.
// A width or height of -1 from a damaged setting becomes 1. Qt clamps the size to the limits in
// force, so SetSizeConstraints has to be called before this.
void TChildFormAllg::SetBounds(const TWinRect &r)
{
    move(r.Left, r.Top);
    resize(qMax(r.Width, 1), qMax(r.Height, 1));
}

// Measures the work panel for PlaceWindow. A panel nobody has resized has only Qt's default size,
// so its size hint is taken. A panel sized 300 x 200 with a hint of 340 x 180 gives 340 x 200: the
// hint can widen it but not change its height. The floor is 200 x 60.
void TChildFormAllg::RememberWorkPanelSize()
{
    QSize s = WorkContent->size();
    const QSize hint = WorkContent->sizeHint();
    if (WorkContent->testAttribute(Qt::WA_Resized) == false && hint.isValid())
        s = hint;
    // Never narrower than the panel's own texts need (labels and choosers
    // in German are longer than the designed size allows for).
    if (hint.isValid())
        s.setWidth(qMax(s.width(), hint.width()));
    WorkPanelWidth = qMax(s.width(), 200);
    WorkPanelHeight = qMax(s.height(), 60);
}

// The section belongs to the class, not to the single window: two windows of one class share one
// saved state, and the one that saves last determines it.
void TChildFormAllg::LoadWindowState()
{
    const IniFile ini(SettingsFileName());
    const QString section = SectionName();
    WorkRect = ini.valueExists(section, QStringLiteral("Work")) ? RectFromText(ini.readString(section, QStringLiteral("Work")))
                                                                   : TWinRect{};
    ReportRect = ini.valueExists(section, QStringLiteral("Report"))
                     ? RectFromText(ini.readString(section, QStringLiteral("Report")))
                     : TWinRect{};
    LayoutFile = ini.readString(section, QStringLiteral("LayoutFile"));
}

void TChildFormAllg::SaveWindowState()
{
    IniFile ini(SettingsFileName());
    const QString section = SectionName();
    ini.writeString(section, QStringLiteral("Work"), RectToText(WorkRect));
    ini.writeString(section, QStringLiteral("Report"), RectToText(ReportRect));
    ini.writeString(section, QStringLiteral("LayoutFile"), LayoutFile);
    ini.save();
}

namespace {

const QScreen *screenOfOrigin(const QPoint &origin)
{
    // screenAt gives null for a point on no screen, such as a saved position on a monitor since
    // removed; the primary screen serves then.
    const QScreen *screen = QGuiApplication::screenAt(origin);
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The height left on the screen below `origin` for a window's content (its
// title bar and border taken off), and within the main window's work area
// (above its status bar, `mainWindow`'s client area) where there is one: a
// main window of 1024 x 768 keeps its windows over it, as for the width.
int spaceBelow(const QPoint &origin, IMainFormUtil *mainWindow)
{
    // Example: the main window's client area starts at y = 80 and is 660 high, so it ends at 740;
    // from an origin at y = 100 this leaves 740 - 100 - 40 = 600. The result can be negative for
    // an origin below that area, and is 0 without a screen, so callers need their own minimum.
    const QScreen *screen = screenOfOrigin(origin);
    if (!screen)
        return 0;
    constexpr int frameAllowance = 40;
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the + 1; right() in spaceRight works the same way.
    int bottom = screen->availableGeometry().bottom() + 1;
    if (mainWindow && mainWindow->ClientHeight() > 0)
        bottom = qMin(bottom, mainWindow->ChildOrigin().y() + mainWindow->ClientHeight());
    return bottom - origin.y() - frameAllowance;
}

// The width left on the screen right of `origin` for a window's content
// (its border taken off), and within the main window's work area (the area
// below its tool bar, `mainWindow`'s client area) where there is one: a
// main window of 1024 x 768 on a larger screen keeps its windows over it.
// No limit without a screen.
int spaceRight(const QPoint &origin, IMainFormUtil *mainWindow)
{
    const QScreen *screen = screenOfOrigin(origin);
    if (!screen)
        return QWIDGETSIZE_MAX;
    constexpr int frameAllowance = 20;
    int right = screen->availableGeometry().right() + 1;
    if (mainWindow && mainWindow->ClientWidth() > 0)
        right = qMin(right, mainWindow->ChildOrigin().x() + mainWindow->ClientWidth());
    return right - origin.x() - frameAllowance;
}

} // namespace

// Finds position and size for work mode and leaves them in WorkRect, DefaultWidth and
// DefaultHeight. The position is the saved one, else the main window's child origin, else 0,0. The
// panel must have been measured before.
void TChildFormAllg::PlaceWindow()
{
    LoadWindowState();
    QPoint origin(0, 0);
    if (WorkRect.HasPosition())
        origin = QPoint(WorkRect.Left, WorkRect.Top);
    else if (MainFormUtil)
        origin = MainFormUtil->ChildOrigin();
    // Menu and tool bar lie above the panel, so a window as high as the panel alone would cut it
    // off.
    const int chrome = menuWidget()->sizeHint().height() + ControlBar1->height();
    int height = WorkPanelHeight + chrome;
    // isVisibleTo tells whether the status bar will show together with the window; isVisible()
    // would still be false before the first show.
    if (!SizeableWork && statusBar()->isVisibleTo(this))
        height += statusBar()->sizeHint().height();
    // No wider than the screen and the main window's work area leave right
    // of the origin (on a 1024 x 768 screen the window lies whole over the
    // main window), as far as its own minimum allows.
    const int widest = qMax(spaceRight(origin, MainFormUtil), minimumSizeHint().width());
    // With a panel 900 wide and 700 left beside the origin the window becomes 700 wide; if its
    // minimum hint is 750, it becomes 750.
    DefaultWidth = qMin(WorkPanelWidth, widest);
    DefaultHeight = height;
    TWinRect r{origin.x(), origin.y(), DefaultWidth, DefaultHeight};
    if (SizeableWork) {
        if (WorkRect.HasPosition() && WorkRect.Width > 0 && WorkRect.Height > 0) {
            // A width saved on a larger screen is cut to the space there is now; the saved height
            // is taken as it stands.
            r.Width = qMin(WorkRect.Width, widest);
            r.Height = WorkRect.Height;
        } else {
            // At least 300 high, and as high as the panel was laid out for
            // (its grids show rows) as far as the screen below the origin
            // allows.
            r.Height = qMax(300, qMin(DefaultHeight, spaceBelow(origin, MainFormUtil)));
        }
    }
    // First the limits, then the bounds: limits left from before would clamp the new size.
    SetSizeConstraints(true);
    SetBounds(r);
    KeepOnScreen(this);
    // Read back, because KeepOnScreen and the size limits may have changed what was asked for, and
    // SwitchToWorkMode applies WorkRect again.
    WorkRect = Bounds();
    // A report rectangle never saved, or only partly readable, gets a height of at least 400 and
    // the place of the work window.
    if (ReportRect.Height < 400)
        ReportRect.Height = 400;
    if (ReportRect.Top < 0)
        ReportRect.Top = WorkRect.Top;
    if (ReportRect.Left < 0)
        ReportRect.Left = WorkRect.Left;
}

int TChildFormAllg::HeightBelow() const
{
    return spaceBelow(pos(), MainFormUtil);
}

// `w` is the width wanted for the work panel, and the window changes by the difference: window
// 420, panel 400 and w = 500 give 520. The limits from SetSizeConstraints still apply.
void TChildFormAllg::AdjustWidth(int w)
{
    resize(width() + w - WorkPanel->width(), height());
    update();
}

// Equal minimum and maximum fix the size in work mode unless SizeableWork is set; report mode can
// be resized freely. DefaultWidth and DefaultHeight must be set before a call for work mode.
void TChildFormAllg::SetSizeConstraints(bool workMode)
{
    if (workMode && !SizeableWork) {
        setMinimumSize(DefaultWidth, DefaultHeight);
        setMaximumSize(DefaultWidth, DefaultHeight);
    } else {
        setMinimumSize(60, 60);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

// Widens the work window if needed, but never narrows it. With a fixed size, a need of 530 raises
// a DefaultWidth of 480 to 530; a sizeable window 600 wide stays as it is.
void TChildFormAllg::FitWorkToToolBar()
{
    if (m_reportMode)
        return;
    // The tool bar and every item of the menu bar in sight: a narrower bar
    // would put its last items ("Hilfe", "Schliessen") behind an overflow
    // button.
    const int needed = qMax(ControlBar1->sizeHint().width(), mn_Bearbeiten->sizeHint().width());
    if (!SizeableWork && needed > DefaultWidth) {
        DefaultWidth = needed;
        // The old maximum has to go first, or the resize below would be held at the former width.
        SetSizeConstraints(true);
    } else if (!SizeableWork || needed <= width()) {
        return;
    }
    resize(needed, height());
    KeepOnScreen(this);
    // Without this the next SwitchToWorkMode would bring back the old width.
    WorkRect = Bounds();
}

// ---- Texts, actions, status ---------------------------------------------------------------
void TChildFormAllg::TranslateForm()
{
    // The caption as the form gives it, taken before the texts are
    // translated (translating a translated text would look it up as a key).
    const QString caption = windowTitle().isEmpty() ? WorkContent->windowTitle() : windowTitle();
    TranslateComponent(this);
    // The ampersands only mark menu shortcuts; they are taken out before the lookup, so the
    // translation has to be filed under the plain text.
    WorkCaption = Translate(StripAmpersands(caption));
}

// Has to run after each change of miPost's enabled state, as UpdateActions does, or the hint would
// promise a key that does nothing.
void TChildFormAllg::UpdatePostHint()
{
    WorkPanel->setToolTip(miPost->isEnabled() ? Translate(QStringLiteral("Speichern mit <Enter>")) : QString());
}

// Enables every command in the list, so whatever a form wants disabled must be disabled after this
// call, and again each time: SetModified and SwitchToWorkMode both come through here. Commands
// missing from the list, such as miRefresh and miClose, keep their state.
void TChildFormAllg::UpdateActions()
{
    for (QAction *a : {miReport, miSuchen, miFirst, miPrior, miNext, miLAst, miInsert, miDelete, miCancel, miPost,
                       miDruckerReport, miLabelReport, miPublishReport, miInterfaceReport, miReportEnde})
        a->setEnabled(true);
    SetCaption();
    UpdatePostHint();
}

void TChildFormAllg::SetCaption()
{
    setWindowTitle(m_reportMode ? ReportTitle : WorkCaption);
}

void TChildFormAllg::SetModified(bool value)
{
    // An unchanged value ends here, so repeated calls while the user types do not reset the
    // actions each time.
    if (value == m_modified)
        return;
    m_modified = value;
    UpdateActions();
    SetStatusPanel0(value ? QStringLiteral("Geaendert") : QString());
}

void TChildFormAllg::SetStatusPanel0(const QString &text)
{
    m_panels[0]->setText(text.isEmpty() ? QString() : Translate(text));
}

void TChildFormAllg::SetStatusPanel1(const QString &text)
{
    m_panels[1]->setText(text.isEmpty() ? QString() : Translate(text));
}

QString TChildFormAllg::StatusPanelText(int panel) const
{
    return panel >= 0 && panel < 2 ? m_panels[panel]->text() : QString();
}

// Empties the two labels only; a temporary message shown over them is not touched.
void TChildFormAllg::ClearStatusBar()
{
    for (QLabel *p : m_panels)
        p->clear();
}

void TChildFormAllg::RefreshData()
{
    if (UrWKCfg && UrWKCfg->WKNr != 0) {
        try {
            UrWKCfg->Load();
        } catch (const std::exception &) {
        }
    }
}

// Asks before changes are left behind: yes saves, no resets, and the result tells the caller
// whether it may go on. A refusal to save has to arrive as an exception; a handler that merely
// returns counts as success, and the caller then leaves the record.
bool TChildFormAllg::CanLeaveRecord()
{
    if (!m_modified)
        return true;
    const bool save = AskYesNo(windowTitle(), QStringLiteral("Aenderungen speichern?"));
    try {
        if (save)
            miPostClick();
        else
            miCancelClick();
    } catch (...) {
        return false;
    }
    return true;
}

void TChildFormAllg::FocusWindow()
{
    activateWindow();
    setFocus();
}

// ---- Commands -----------------------------------------------------------------------------
void TChildFormAllg::miReportClick()
{
    if (CanLeaveRecord())
        StartReport();
}

void TChildFormAllg::miInsertClick()
{
    if (!CanLeaveRecord())
        return;
    // A new record that cannot be begun under another desk's lock is said in
    // a box, where the user looks: what he types next for it is not taken as
    // typed into the record shown.
    if (!DataReadable()) {
        ShowError(AnotherDeskWritesText());
        return;
    }
    InsertRecord();
}

void TChildFormAllg::miDeleteClick()
{
    // under another desk's lock the user is told so before she is asked
    if (CanLeaveRecord() && DataReadable() && AskYesNo(windowTitle(), DeleteQuestion))
        DeleteRecord();
}

// An exception from PostRecord is passed on and not caught here, since CanLeaveRecord takes it as
// the sign that the record must not be left. The second status panel is cleared only after a save
// that went through.
void TChildFormAllg::miPostClick()
{
    Posting = true;
    PostRecord();
    Posting = false;
    SetStatusPanel1(QString());
}

void TChildFormAllg::miRefreshClick()
{
    if (!DataReadable())
        return;
    // Must be a named local: it then lives until RefreshData has returned, whereas an unnamed
    // temporary would be gone before the call.
    const db::KeepEditsOnRefresh keepEdits;
    RefreshData();
}

void TChildFormAllg::miHIlfeKontextClick()
{
    ShowHelpContext(HelpContext);
}

// ---- Modes ---------------------------------------------------------------------------------
void TChildFormAllg::SwitchToWorkMode()
{
    SwitchingMode = true;
    // Its destructor runs on every way out, also after an exception. Errors from setting the focus
    // are swallowed because a destructor that throws ends the program. SwitchingMode drops only
    // after the focus has moved, so that move still counts as part of the switch.
    struct Reset
    {
        TChildFormAllg *w;
        ~Reset()
        {
            try {
                w->FocusFirstField();
            } catch (...) {
            }
            w->SwitchingMode = false;
        }
    } reset{this};
    // Taken before hide() below, which would make the answer false.
    const bool wasVisible = isVisible();
    if (m_reportMode) {
        // The bounds are kept only from a normal window; those of a maximised one would come back
        // as its ordinary size.
        if (windowState() == Qt::WindowNoState)
            ReportRect = Bounds();
        hide();
    }
    setWindowState(Qt::WindowNoState);
    for (int i = 0; i < 2 && i < StatusTexts.size(); ++i)
        m_panels[i]->setText(StatusTexts.at(i));
    showReportGrid(false);
    mntb_Report->hide();
    mntb_bearbeiten->show();
    // Set before UpdateActions, whose SetCaption chooses between report title and work caption by
    // this flag.
    m_reportMode = false;
    SetSizeConstraints(true);
    // Skipped while there is no usable work rectangle; the window then keeps its size within the
    // limits just set.
    if (WorkRect.Width > 0)
        SetBounds(WorkRect);
    if (WorkReportGrid)
        ActiveReportGrid = WorkReportGrid;
    mn_Report->hide();
    mn_Bearbeiten->show();
    // Changing a window flag makes Qt hide the window, so a window already on the screen needs the
    // show() below to reappear.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    WorkPanel->show();
    UpdateActions();
    if (MainFormUtil || wasVisible) {
        // With a main form the window is shown even during creation, so EnsureCreated alone brings
        // it up. Without one, creation leaves the showing to the setVisible call that started it.
        if (!(Creating && !MainFormUtil))
            show();
        update();
    }
}

// clearReport comes last, when SwitchToWorkMode has already taken the report grid out of sight.
void TChildFormAllg::miReportEndeClick()
{
    closeReport();
    SwitchToWorkMode();
    clearReport();
}

// ---- Closing ------------------------------------------------------------------------------
bool TChildFormAllg::FormCloseQuery()
{
    // Closing is true while the user is asked and afterwards holds the answer. In report mode the
    // close only ends the report and the answer is false: the window stays open in work mode, and
    // a second close is needed to shut it.
    Closing = true;
    bool answer = false;
    if (!m_reportMode) {
        answer = CanLeaveRecord();
    } else {
        runGuarded([this] { miReportEndeClick(); });
        answer = false;
    }
    Closing = answer;
    return answer;
}

// Each step has its own try, so a failure in one does not keep the next from running and no
// exception gets out into closeEvent. The state is saved before the tables are closed.
void TChildFormAllg::FormClose()
{
    try {
        if (MainFormUtil)
            MainFormUtil->CheckNetwork();
    } catch (...) {
    }
    try {
        SaveStateAndUnregister();
    } catch (...) {
    }
    try {
        if (!TablesWaiting())
            CloseTables();
    } catch (...) {
    }
}

// FormCloseQuery refuses in report mode, so the report is ended first. False means that the report
// did not end or that the close was refused, for example because changes could not be saved. After
// true the window is due for deletion.
bool TChildFormAllg::CloseInAnyMode()
{
    if (m_reportMode)
        runGuarded([this] { miReportEndeClick(); });
    return !m_reportMode && close();
}

void TChildFormAllg::closeEvent(QCloseEvent *event)
{
    // A failed window closes without questions and without saving, so it does not overwrite the
    // stored placement.
    if (m_failed) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        // Ignoring the event keeps the window open and also keeps WA_DeleteOnClose from deleting
        // it.
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// Only the rectangle of the present mode is read from the window; the other was kept at the last
// switch or placement. The rectangles are saved first, so that a failure in the later steps does
// not lose them.
void TChildFormAllg::SaveStateAndUnregister()
{
    if (m_reportMode && windowState() == Qt::WindowNoState)
        ReportRect = Bounds();
    // Before creation has finished the window has not been placed, and its bounds would replace
    // the stored ones with meaningless values.
    if (!m_reportMode && m_created)
        WorkRect = Bounds();
    SaveWindowState();
    StatusTexts.clear();
    // Once the application object is being destroyed the main form is no longer called.
    if (!QCoreApplication::closingDown() && MainFormUtil) {
        MainFormUtil->RemoveWindow(WorkCaption, this);
        MainFormUtil->WindowsChanged();
    }
    if (UrAppCfg)
        UrAppCfg->Save();
    if (UrWKCfg && UrWKCfg->WKNr != 0 && UrAppCfg && !UrAppCfg->IsRemote) {
        // Reached only with an event number other than 0 and with IsRemote not set. A failed save
        // does not stop the window from closing.
        try {
            UrWKCfg->Save();
        } catch (...) {
        }
    }
}

} // namespace rdesk
