/*
 * Edits a report layout on screen: the header and the five lines each become a one-row table with
 * a column for every visible label. A cell keeps the index of its label, through which commands
 * reach m_layout. Fonts, alignment and visibility change there at once, while typed texts, widths
 * and positions stay in the tables until PostRecord copies them back and saves. Apart from
 * closing, commands run under runGuarded after syncCurrentLine has settled m_current, the grid
 * they work on. m_loading is raised while code rebuilds columns, so that header signals are not
 * taken for user edits.
 */
#include "report/PmReportEditor.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "report/LayoutDefDlg.h"
#include "report/LayoutTextDlg.h"
#include "report/PmLayoutComp.h"
#include "report/PmPrintDlg.h"
#include "report/PmReportColSelectDlg.h"
#include "report/RptMetrics.h"
#include "report/RptPrinter.h"

#include <QFileInfo>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace rdesk {

namespace {

// Item data of a cell: the index of its label in the line. The placeholder cell of a line without
// visible columns has none, which LabelIndex reports as -1.
constexpr int kLabelRole = Qt::UserRole;
// Indexed by the grid number g used throughout: 0 is the header, 1 to 5 are the lines, as in
// LineOf. buildForm reads both arrays up to kGrids, so they must grow together with it.
const char *const kGridNames[] = {"grHeader", "grLine1", "grLine2", "grLine3", "grLine4", "grLine5"};
const char *const kStripNames[] = {"hdHeader", "hdLine1", "hdLine2", "hdLine3", "hdLine4", "hdline5"};

const QColor kSelectedColour(0xC0, 0xFF, 0xC0);
const QColor kCurrentColour(0x00, 0xFF, 0xFF); // $FFFF00: cyan

} // namespace

// The dialogs and the page width query sit behind function members. They are set before anything
// else because ShowPageWidth already calls PageWidthMm from this constructor.
TReportEditorForm::TReportEditorForm(QWidget *owner, const QString &layoutFile, bool columnsEditable)
    : QDialog(owner), LayoutFile(layoutFile), m_layout(std::make_unique<TReportGrid>(this)),
      m_columnsEditable(columnsEditable)
{
    ChooseColumnFor = [this](const TRptLabelListe &line) { return ChooseColumn(this, line); };
    ChooseFont = EditLayoutFont;
    EditText = [this](QString &text, const QString &caption) {
        TLayoutTextDialog dialog(this, text, caption);
        // On cancel the caller's text stays untouched, and false tells miTextClick to change
        // nothing.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        text = dialog.Text();
        return true;
    };
    // The printer has to be selected first, since the printable size is that of the selected
    // printer and orientation.
    PageWidthMm = [](TReportGrid &grid) {
        SelectPrinter(grid.PrinterName, grid.Orientation);
        return PrintableSizeMm().width();
    };
    EditPrinter = [this](TReportGrid &grid) {
        TPmPrintDialog dialog(this, &grid);
        // Here the print dialog only edits settings, so btn_OK gives way to btn_OK2. Both are
        // looked up by object name: if one is renamed in the dialog, its line is skipped without
        // any message.
        if (QWidget *ok = dialog.findChild<QWidget *>(QStringLiteral("btn_OK")))
            ok->hide();
        if (QWidget *ok2 = dialog.findChild<QWidget *>(QStringLiteral("btn_OK2")))
            ok2->show();
        return dialog.exec() == QDialog::Accepted;
    };

    // The scale must be known before LoadGrids, because screenFont turns points into pixels with
    // ScreenDpi.
    InitLayoutScale();
    m_layout->ScreenDpi = LayoutScreenDpi();
    // The widgets must exist before the layout is shown: ShowPageWidth places the grids, and
    // SetModified writes to the status label.
    buildForm();
    m_layout->LoadLayout(LayoutFile);
    // Editing runs at 100 percent. The layout's own zoom waits in SavedZoom and is put back for
    // saving and on closing.
    SavedZoom = m_layout->Zoom;
    m_layout->Zoom = 100;
    m_layout->CalcLayout();
    ShowPageWidth();
    LoadGrids();
    UpdateActions();
    setCaption();
    SetModified(false);
}

TReportEditorForm::~TReportEditorForm() = default;

// ---- Form -------------------------------------------------------------------------

void TReportEditorForm::buildForm()
{
    setObjectName(QStringLiteral("TReportEditorForm"));
    setProperty("HelpContext", HelpContext);
    setWindowTitle(QStringLiteral("Berichts-Layout Editor"));
    // SP_CustomBase stands for "no icon" here; the pop-up menu's actions use this default.
    const auto action = [this](const char *name, const QString &text, const QString &hint,
                               QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty())
            a->setToolTip(hint);
        if (icon != QStyle::SP_CustomBase)
            a->setIcon(style()->standardIcon(icon));
        return a;
    };
    miInsert = action("miInsert", QStringLiteral("Spalte &einfuegen"), {}, QStyle::SP_FileDialogNewFolder);
    miDelete = action("miDelete", QStringLiteral("Spalte &loeschen"), {}, QStyle::SP_TrashIcon);
    miDelete->setShortcut(Qt::Key_Delete);
    miPost = action("miPost", QStringLiteral("Layout &speichern"), {}, QStyle::SP_DialogSaveButton);
    miCancel = action("miCancel", QStringLiteral("Aenderungen &verwerfen"), {}, QStyle::SP_DialogCancelButton);
    miClose = action("miClose", QStringLiteral("Editor s&chliessen"), {}, QStyle::SP_DialogCloseButton);
    miSetStandardLayout = action("miSetStandardLayout", QStringLiteral("S&tandard-Layout"),
                                 QStringLiteral("Layout zuruecksetzen auf Standard-Vorgabe"),
                                 QStyle::SP_BrowserReload);
    miAutoSet = action("miAutoSet", QStringLiteral("Seiten&breite"),
                       QStringLiteral("Bericht auf die Seitenbreite anpassen"), QStyle::SP_ArrowRight);
    miDefaultFont = action("miDefaultFont", QStringLiteral("Vorgabe-&Font"),
                           QStringLiteral("Vorgabe-Font fuer das Layout einstellen"), QStyle::SP_FileDialogDetailedView);
    miDrucker = action("miDrucker", QStringLiteral("&Drucker-Einstellungen"),
                       QStringLiteral("Drucker-Einstellungen aendern"), QStyle::SP_DriveFDIcon);
    pmdtLeft = action("pmdtLeft", QStringLiteral("&Links"), {});
    pmdtRight = action("pmdtRight", QStringLiteral("&Rechts"), {});
    pmdtCenter = action("pmdtCenter", QStringLiteral("&Zentriert"), {});
    // No action group keeps these three exclusive. popupMenu sets all three marks from the label's
    // Align before the menu opens.
    for (QAction *a : {pmdtLeft, pmdtRight, pmdtCenter})
        a->setCheckable(true);
    miFont = action("miFont", QStringLiteral("&Font"), {});
    miText = action("miText", QStringLiteral("&Text"), {});
    miSetDefaultFont = action("miSetDefaultFont", QStringLiteral("&Vorgabe-Font setzen"), {});
    miSetStandardText = action("miSetStandardText", QStringLiteral("V&orgabe-Text setzen"), {});
    miCloneColumns = action("miCloneColumns", QStringLiteral("&Serienspalten anpassen"), {});
    miAdjustColWidths = action("miAdjustColWidths", QStringLiteral("Spalten&breiten anpassen"), {});

    auto *menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MainMenu"));
    // Keeps the menu bar inside the dialog on platforms that would otherwise move it to the top of
    // the screen.
    menuBar->setNativeMenuBar(false);
    QMenu *edit = menuBar->addMenu(QStringLiteral("&Bearbeiten"));
    edit->setObjectName(QStringLiteral("miBearbeiten"));
    edit->addActions({miInsert, miDelete});
    edit->addSeparator();
    edit->addActions({miPost, miCancel});
    QMenu *layoutMenu = menuBar->addMenu(QStringLiteral("La&yout"));
    layoutMenu->setObjectName(QStringLiteral("miLayout"));
    layoutMenu->addActions({miSetStandardLayout, miAutoSet, miDefaultFont, miDrucker});
    edit->addSeparator();
    edit->addAction(miClose);

    ReportLayoutMenu = new QMenu(this);
    ReportLayoutMenu->setObjectName(QStringLiteral("ReportLayoutMenu"));
    QMenu *align = ReportLayoutMenu->addMenu(QStringLiteral("&Ausrichtung"));
    align->setObjectName(QStringLiteral("miAusrichtung"));
    align->addActions({pmdtLeft, pmdtRight, pmdtCenter});
    ReportLayoutMenu->addActions({miFont, miText, miSetDefaultFont, miSetStandardText});
    ReportLayoutMenu->addSeparator();
    ReportLayoutMenu->addActions({miCloneColumns, miAdjustColWidths});

    auto *toolBar = new QWidget(this);
    toolBar->setObjectName(QStringLiteral("ControlBar1"));
    auto *tb = new QHBoxLayout(toolBar);
    tb->setContentsMargins(2, 2, 2, 2);
    tb->setSpacing(0);
    // The button triggers its action and copies the action's enabled state whenever that changes.
    // Both start enabled, so they agree from the beginning.
    const auto button = [&](QAction *a, const char *name) {
        auto *b = new QToolButton(toolBar);
        b->setObjectName(QString::fromLatin1(name));
        // A button of its own (not the action's): its hint is translated once with the form.
        b->setIcon(a->icon());
        b->setToolTip(a->toolTip().isEmpty() || a->toolTip() == StripAmpersands(a->text())
                          ? StripAmpersands(a->text())
                          : a->toolTip());
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        // A click must leave the focus in the line grid, because syncCurrentLine finds the current
        // grid by the focus when the command starts.
        b->setFocusPolicy(Qt::NoFocus);
        tb->addWidget(b);
    };
    button(miInsert, "tbInsert");
    button(miDelete, "tbDelete");
    button(miPost, "tbPost");
    button(miCancel, "tbCancel");
    tb->addSpacing(8);
    button(miSetStandardLayout, "tbReset");
    button(miAutoSet, "tbAutoSet");
    button(miDefaultFont, "tbSetDefaultFont");
    button(miDrucker, "tbDrucker");
    tb->addSpacing(8);
    button(miClose, "tbClose");
    tb->addStretch(1);

    // Work area: ruler across the top, the line grids in a scrolled page area.
    auto *work = new QWidget(this);
    auto *grid = new QGridLayout(work);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto *corner = new QWidget(work);
    corner->setObjectName(QStringLiteral("Panel2"));
    corner->setFixedWidth(19);
    corner->setAutoFillBackground(true);
    QPalette cp = corner->palette();
    cp.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC0));
    corner->setPalette(cp);
    PmHorzRuler1 = new TPmHorzRuler(work);
    PmHorzRuler1->setObjectName(QStringLiteral("PmHorzRuler1"));
    m_scroller = new QScrollArea(work);
    m_scroller->setObjectName(QStringLiteral("PmLAyoutScroller1"));
    m_scroller->setFrameShape(QFrame::NoFrame);
    // The scroll area must not resize the content: layoutContent sets its size from the page width
    // and the grids.
    m_scroller->setWidgetResizable(false);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("pnLayout"));
    m_content->setAutoFillBackground(true);
    m_scroller->setWidget(m_content);
    grid->addWidget(PmHorzRuler1, 0, 0, 1, 2); // its scale starts right of Panel2
    grid->addWidget(corner, 1, 0);
    grid->addWidget(m_scroller, 1, 1);
    connect(m_scroller->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        PmHorzRuler1->Offset = v;
        PmHorzRuler1->update();
    });

    pnSize = new QWidget(m_content);
    pnSize->setObjectName(QStringLiteral("pnSize"));
    pnSize->setAutoFillBackground(true);
    QPalette sp = pnSize->palette();
    sp.setColor(QPalette::Window, Qt::green);
    pnSize->setPalette(sp);
    for (int g = 0; g < kGrids; ++g) {
        auto *strip = new QWidget(m_content);
        strip->setObjectName(QString::fromLatin1(kStripNames[g]));
        strip->setAutoFillBackground(true);
        QPalette p = strip->palette();
        p.setColor(QPalette::Window, g == 0 ? QColor(0x80, 0x00, 0x80) : QColor(0x00, 0xFF, 0xFF));
        strip->setPalette(p);
        m_strips[g] = strip;
        auto *t = new QTableWidget(m_content);
        t->setObjectName(QString::fromLatin1(kGridNames[g]));
        t->setRowCount(1);
        t->verticalHeader()->hide();
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionMode(QAbstractItemView::NoSelection);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        // Lets a column be dragged narrower than the style's default minimum, down to one pixel.
        t->horizontalHeader()->setMinimumSectionSize(1);
        t->horizontalHeader()->setSectionsMovable(true);
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        t->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
        t->horizontalHeader()->setHighlightSections(false);
        t->installEventFilter(this);
        t->horizontalHeader()->viewport()->installEventFilter(this);
        m_grids[g] = t;
        connect(t, &QTableWidget::customContextMenuRequested, this,
                [this, g](const QPoint &pos) { popupMenu(g, pos); });
        // A plain click drops the selection and makes the column current; Ctrl toggles it in the
        // selection. With columns 1 and 3 selected, Ctrl on 3 leaves 1, while Ctrl on 2 gives 1,
        // 3, 2. The header handler below follows the same rule.
        connect(t, &QTableWidget::cellPressed, this, [this, g](int, int col) {
            const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
            QList<int> sel = ctrl ? m_selected[g] : QList<int>();
            if (ctrl && !sel.removeOne(col))
                sel.append(col);
            SetCurrent(g, col, sel);
        });
        connect(t->horizontalHeader(), &QHeaderView::sectionPressed, this, [this, g](int logical) {
            const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
            QList<int> sel = ctrl ? m_selected[g] : QList<int>();
            if (ctrl && !sel.removeOne(logical))
                sel.append(logical);
            SetCurrent(g, logical, sel);
        });
        // Only a drag by the user counts as an edit. The table is as wide as the sum of its
        // columns, so the work area has to be laid out again.
        connect(t->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
            if (!m_loading) {
                SetModified(true);
                layoutContent();
            }
        });
        connect(t->horizontalHeader(), &QHeaderView::sectionMoved, this,
                [this, g](int, int from, int to) {
                    if (m_loading)
                        return;
                    // Keep the logical order equal to the visible order.
                    QHeaderView *h = m_grids[g]->horizontalHeader();
                    // Moving the section back emits sectionMoved again, and m_loading makes that
                    // second call return at once. MoveColumn then moves the contents instead, so
                    // that column numbers still run from left to right, which storeLineGrid needs
                    // for the positions.
                    m_loading = true;
                    h->moveSection(to, from);
                    m_loading = false;
                    MoveColumn(g, from, to);
                });
    }
    pnDruckerRand = new QWidget(m_content);
    pnDruckerRand->setObjectName(QStringLiteral("pnDruckerRand"));
    pnDruckerRand->setToolTip(QStringLiteral("Rechter Rand fuer den Drucker"));
    pnDruckerRand->setAutoFillBackground(true);
    QPalette fp = pnDruckerRand->palette();
    fp.setColor(QPalette::Window, QColor(0xFF, 0x00, 0xFF));
    pnDruckerRand->setPalette(fp);
    pnDruckerRand->setFixedWidth(7);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->setFixedHeight(18);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->setMenuBar(menuBar);
    v->addWidget(toolBar);
    v->addWidget(work, 1);
    v->addWidget(m_status);

    connect(miInsert, &QAction::triggered, this, [this] { command(&TReportEditorForm::miInsertClick); });
    connect(miDelete, &QAction::triggered, this, [this] { command(&TReportEditorForm::miDeleteClick); });
    connect(miPost, &QAction::triggered, this, [this] { command(&TReportEditorForm::PostRecord); });
    connect(miCancel, &QAction::triggered, this, [this] { command(&TReportEditorForm::CancelRecord); });
    // Closing bypasses command, because closeEvent runs the saving or discarding under a
    // runGuarded of its own.
    connect(miClose, &QAction::triggered, this, &QDialog::close);
    connect(miSetStandardLayout, &QAction::triggered, this,
            [this] { command(&TReportEditorForm::miSetStandardLayoutClick); });
    connect(miAutoSet, &QAction::triggered, this, [this] { command(&TReportEditorForm::miAutoSetClick); });
    connect(miDefaultFont, &QAction::triggered, this, [this] { command(&TReportEditorForm::miDefaultFontClick); });
    connect(miDrucker, &QAction::triggered, this, [this] { command(&TReportEditorForm::miDruckerClick); });
    // command can only call handlers without arguments, so the alignment actions repeat its two
    // steps. The codes are those of Align: 0 left, 1 centred, 2 right.
    connect(pmdtLeft, &QAction::triggered, this, [this] { runGuarded([this] { syncCurrentLine(); pmdtFormatClick(0); }); });
    connect(pmdtRight, &QAction::triggered, this, [this] { runGuarded([this] { syncCurrentLine(); pmdtFormatClick(2); }); });
    connect(pmdtCenter, &QAction::triggered, this, [this] { runGuarded([this] { syncCurrentLine(); pmdtFormatClick(1); }); });
    connect(miFont, &QAction::triggered, this, [this] { command(&TReportEditorForm::miFontClick); });
    connect(miText, &QAction::triggered, this, [this] { command(&TReportEditorForm::miTextClick); });
    connect(miSetDefaultFont, &QAction::triggered, this, [this] { command(&TReportEditorForm::miSetDefaultFontClick); });
    connect(miSetStandardText, &QAction::triggered, this,
            [this] { command(&TReportEditorForm::miSetStandardTextClick); });
    connect(miCloneColumns, &QAction::triggered, this, [this] { command(&TReportEditorForm::miCloneColumnsClick); });
    connect(miAdjustColWidths, &QAction::triggered, this,
            [this] { command(&TReportEditorForm::miAdjustColWidthsClick); });
    // Comes after all captions and hints are set. The tables are still empty at this point;
    // setColumn translates the column titles itself.
    TranslateComponent(this);
    resize(800, 420);
}

// Common entry of the menu commands. The current grid is settled inside the guard and before the
// handler, since the handlers read m_current without looking at the focus.
void TReportEditorForm::command(void (TReportEditorForm::*handler)())
{
    runGuarded([this, handler] {
        syncCurrentLine();
        (this->*handler)();
    });
}

void TReportEditorForm::setCaption()
{
    // The title names the report by the caption of the window that opened
    // the editor; the layout's Name is the window's class name, which no
    // user knows.
    QString name;
    if (QWidget *owner = parentWidget())
        name = owner->window()->windowTitle();
    if (name.isEmpty())
        name = m_layout->Title;
    // Last resort for a layout without a title: completeBaseName cuts only the last suffix, so
    // "liste.a.lay" gives "liste.a".
    if (name.isEmpty())
        name = QFileInfo(LayoutFile).completeBaseName();
    setWindowTitle(Translate(QStringLiteral("Berichts-Layout Editor")) + QStringLiteral(" - ") + name);
}

// Sets the flag, the status text and the Save and Discard actions together. Assigning m_modified
// directly would leave the display behind.
void TReportEditorForm::SetModified(bool value)
{
    m_modified = value;
    m_status->setText(value ? Translate(QStringLiteral("Geaendert")) : QString());
    UpdateActions();
}

// A disabled action also ignores its shortcut, so with fixed columns the Delete key does nothing
// either. The click handlers check m_columnsEditable once more.
void TReportEditorForm::UpdateActions()
{
    miPost->setEnabled(m_modified);
    miCancel->setEnabled(m_modified);
    miInsert->setEnabled(m_columnsEditable);
    miDelete->setEnabled(m_columnsEditable);
}

// The reference leads into m_layout itself, so a change made through it is in the layout at once,
// before any saving.
TRptLabelListe &TReportEditorForm::LineOf(int g)
{
    return g == 0 ? m_layout->Header : m_layout->Line(g);
}

// Converts points to pixels for the display: 10 points at 96 dpi give 13.33, rounded to 13. A font
// sized in pixels reports no point size and counts as 10 points. The result is for cells only;
// stored in a label it would lose the point size that miAutoSetClick scales.
QFont TReportEditorForm::screenFont(const TRptFont &font) const
{
    QFont f = font.font;
    const double points = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
    f.setPixelSize(std::max(1, RoundHalfEven(points * m_layout->ScreenDpi / 72.0)));
    return f;
}

// ---- Grids ---------------------------------------------------------------------------

int TReportEditorForm::LabelIndex(int g, int col) const
{
    // A column of -1, as CurrentColumn gives without a current cell, is allowed: item returns null
    // for it and the answer is -1, as for the placeholder.
    const QTableWidgetItem *item = m_grids[g]->item(0, col);
    if (!item || !item->data(kLabelRole).isValid())
        return -1;
    return item->data(kLabelRole).toInt();
}

QString TReportEditorForm::ColumnName(int g, int col) const
{
    const QTableWidgetItem *h = m_grids[g]->horizontalHeaderItem(col);
    return h ? h->text() : QString();
}

QString TReportEditorForm::ColumnText(int g, int col) const
{
    const QTableWidgetItem *item = m_grids[g]->item(0, col);
    return item ? item->text() : QString();
}

// Net width without the grid line, which SetColumnWidth adds again. Use the two as a pair: mixing
// one of them with the table's own columnWidth shifts a column by kGridLineWidth.
int TReportEditorForm::ColumnWidth(int g, int col) const
{
    return m_grids[g]->columnWidth(col) - kGridLineWidth;
}

void TReportEditorForm::SetColumnWidth(int g, int col, int width)
{
    m_grids[g]->setColumnWidth(col, width + kGridLineWidth);
}

// Fills a column from a label, or blank when labelIndex is -1. The table takes ownership of both
// items and deletes those they replace, so pointers to the old ones must not be kept.
void TReportEditorForm::setColumn(int g, int col, int labelIndex)
{
    QTableWidget *t = m_grids[g];
    auto *item = new QTableWidgetItem;
    auto *head = new QTableWidgetItem;
    if (labelIndex >= 0) {
        const TRptLabel &l = LineOf(g).Label(labelIndex);
        // A text of its own wins over the translated title. storeLineGrid reverses this when it
        // writes the text back.
        item->setText(l.Text.isEmpty() ? Translate(l.Title) : l.Text);
        item->setData(kLabelRole, labelIndex);
        item->setFont(screenFont(l.Font ? *l.Font : m_layout->DefaultFont));
        item->setTextAlignment(Qt::AlignBottom
                               | (l.Align == 1 ? Qt::AlignHCenter : l.Align == 2 ? Qt::AlignRight : Qt::AlignLeft));
        head->setText(l.DisplayName());
    }
    t->setItem(0, col, item);
    t->setHorizontalHeaderItem(col, head);
}

// Rebuilds one table from its line. A line without labels hides its table; one whose labels are
// all hidden shows the placeholder, so that columns can still be inserted. LoadGrids calls it with
// m_loading set.
void TReportEditorForm::loadLineGrid(int g)
{
    QTableWidget *t = m_grids[g];
    TRptLabelListe &line = LineOf(g);
    const bool visible = line.Count() > 0;
    m_strips[g]->setVisible(visible);
    t->setVisible(visible);
    m_selected[g].clear();
    if (!visible)
        return;
    t->setRowHeight(0, std::max(line.ScreenHeight, 4));
    // The lists run in parallel: shown[c] is the label index of column c, pixels[c] its width.
    // With label 1 of three hidden, columns 0 and 1 show labels 0 and 2.
    QList<int> shown;
    for (int i = 0; i < line.Count(); ++i) {
        if (line.Label(i).Visible)
            shown.append(i);
    }
    if (shown.isEmpty()) {
        clearLineGrid(g);
        return;
    }
    QList<int> widths;
    for (int i : shown)
        widths.append(line.Label(i).Width);
    const QList<int> pixels = ScreenColumnWidths(widths);
    t->setColumnCount(int(shown.size()));
    for (int c = 0; c < shown.size(); ++c) {
        setColumn(g, c, shown[c]);
        SetColumnWidth(g, c, pixels[c]);
    }
    // The scroll bars are off and layoutContent stacks the tables by their height, so the fixed
    // height must follow each change of the row height.
    t->setFixedHeight(t->horizontalHeader()->sizeHint().height() + t->rowHeight(0) + 5);
    paintSelection(g);
}

// Leaves one blank column without a label index; miInsertClick recognises it by that and replaces
// it. The caller sets m_loading around the call.
void TReportEditorForm::clearLineGrid(int g)
{
    QTableWidget *t = m_grids[g];
    t->setColumnCount(1);
    t->setRowHeight(0, std::max(m_layout->DefaultRowHeight, 4));
    fitRowToFont(g, screenFont(m_layout->DefaultFont));
    setColumn(g, 0, -1);
    // The grid line is taken off because SetColumnWidth adds it: a row 20 pixels high gives a
    // column of exactly 100.
    SetColumnWidth(g, 0, 5 * t->rowHeight(0) - kGridLineWidth);
    t->setFixedHeight(t->horizontalHeader()->sizeHint().height() + t->rowHeight(0) + 5);
}

// Only ever makes the row higher. After a change to a smaller font the row keeps its height until
// the grids are loaded again.
void TReportEditorForm::fitRowToFont(int g, const QFont &font)
{
    QTableWidget *t = m_grids[g];
    // isHidden asks for the table's own flag. isVisible would be false for every table as long as
    // the dialog is not on screen, as during construction.
    if (t->isHidden())
        return;
    const int h = QFontMetrics(font).height();
    if (t->rowHeight(0) < h) {
        t->setRowHeight(0, h);
        t->setFixedHeight(t->horizontalHeader()->sizeHint().height() + h + 5);
    }
}

void TReportEditorForm::LoadGrids()
{
    m_loading = true;
    for (int g = 0; g < kGrids; ++g)
        loadLineGrid(g);
    m_loading = false;
    // The table that was current may have lost its line in the new layout; commands must then find
    // no current grid.
    if (m_current >= 0 && m_grids[m_current]->isHidden())
        m_current = -1;
    layoutContent();
}

// Stacks strip and table of each shown grid from top to bottom, then sizes the ruler strip, the
// page edge marker and the content widget. Needed after every change of a column width, a row
// height or the page width.
void TReportEditorForm::layoutContent()
{
    int y = 4;
    int widest = 0;
    for (int g = 0; g < kGrids; ++g) {
        QTableWidget *t = m_grids[g];
        if (t->isHidden())
            continue;
        int sum = 0;
        for (int c = 0; c < t->columnCount(); ++c)
            sum += t->columnWidth(c);
        widest = std::max(widest, sum);
        m_strips[g]->setGeometry(1, y, std::max(sum, 40), 6);
        y += 6;
        t->setGeometry(1, y, sum + 2, t->height());
        y += t->height() + 4;
    }
    // The strip covers one and a half pages unless a line is wider: a page of 600 pixels gives
    // 900, but a line of 1000 pixels makes it 1050.
    int sizeWidth = RoundHalfEven(m_pageWidth * 1.5);
    if (widest > sizeWidth)
        sizeWidth = widest + 50;
    pnSize->setGeometry(0, 0, sizeWidth, 4);
    pnDruckerRand->setGeometry(PageMarkerX(), 0, 7, std::max(y, 200));
    m_content->resize(std::max(sizeWidth, PageMarkerX() + 10), std::max(y, 200));
}

// The tables start at x = 1, so the page's right edge lies one pixel further right than its width.
int TReportEditorForm::PageMarkerX() const
{
    return m_pageWidth + 1;
}

// More than a query: PageWidthMm selects the printer, and when it yields no width the user is
// told, the layout's PrinterName is cleared and 200 mm are assumed, so that the editor stays
// usable.
int TReportEditorForm::PageWidthPixels()
{
    int mm = PageWidthMm ? PageWidthMm(*m_layout) : 0;
    if (mm <= 0) {
        ShowError(QStringLiteral("Drucker nicht gefunden"));
        m_layout->PrinterName.clear();
        mm = 200;
    }
    return RoundHalfEven(double(mm) * PixelsPerMM);
}

// The width is kept in m_pageWidth because layoutContent runs on every step of a column drag and
// must not ask the printer each time.
void TReportEditorForm::ShowPageWidth()
{
    m_pageWidth = PageWidthPixels();
    layoutContent();
}

// Copies texts, positions and widths of a table back to its labels. Hidden tables, hidden labels
// and the placeholder are passed over, so a hidden label keeps its last position and width.
void TReportEditorForm::storeLineGrid(int g)
{
    QTableWidget *t = m_grids[g];
    if (t->isHidden())
        return;
    TRptLabelListe &line = LineOf(g);
    int position = 0;
    for (int c = 0; c < t->columnCount(); ++c) {
        const int i = LabelIndex(g, c);
        if (i < 0)
            continue;
        TRptLabel &l = line.Label(i);
        const QString text = ColumnText(g, c);
        // A text equal to the translated title is stored as empty, so that the label goes on
        // following its title instead of freezing the current translation.
        l.Text = text == Translate(l.Title) ? QString() : text;
        line.SetCaption(i, text);
        // Positions follow from the widths to the left: widths of 300, 250 and 400 tenths of a
        // millimetre give 0, 300 and 550.
        l.Pos = position;
        l.Width = ColumnWidthToTenthMm(ColumnWidth(g, c));
        position += l.Width;
    }
}

// ---- Current grid and column --------------------------------------------------------

void TReportEditorForm::SetCurrent(int g, int col, const QList<int> &selected)
{
    // Kept because the grid that loses the focus must drop its selection and be repainted. With g
    // = -1 only that happens.
    const int previous = m_current;
    m_current = g;
    if (g >= 0) {
        // Must come before paintSelection, which asks the table for its current column.
        m_grids[g]->setCurrentCell(0, col);
        m_selected[g] = selected;
        paintSelection(g);
    }
    if (previous >= 0 && previous != g) {
        m_selected[previous].clear();
        paintSelection(previous);
    }
}

int TReportEditorForm::CurrentColumn() const
{
    return m_current < 0 ? -1 : m_grids[m_current]->currentColumn();
}

// Makes the grid with the keyboard focus current if it is not yet. When the focus is outside the
// grids, m_current stays as it was.
void TReportEditorForm::syncCurrentLine()
{
    QWidget *focus = QApplication::focusWidget();
    for (int g = 0; g < kGrids; ++g) {
        if (focus == m_grids[g] && g != m_current)
            SetCurrent(g, m_grids[g]->currentColumn());
    }
}

// The selected columns in the order they were clicked, or the current column when none is
// selected. Columns without a label are left out, so for each result callers may use LabelIndex
// and m_current unchecked.
QList<int> TReportEditorForm::affectedColumns() const
{
    if (m_current < 0)
        return {};
    QList<int> cols = m_selected[m_current];
    if (cols.isEmpty() && CurrentColumn() >= 0)
        cols.append(CurrentColumn());
    QList<int> result;
    for (int c : cols) {
        if (LabelIndex(m_current, c) >= 0)
            result.append(c);
    }
    return result;
}

// In the current grid the selected columns turn green; the current column is cyan only while
// nothing is selected. Other grids get the plain base colour and a darker header.
void TReportEditorForm::paintSelection(int g)
{
    QTableWidget *t = m_grids[g];
    const bool focused = g == m_current;
    for (int c = 0; c < t->columnCount(); ++c) {
        QTableWidgetItem *item = t->item(0, c);
        if (!item)
            continue;
        QColor colour = t->palette().color(QPalette::Base);
        if (focused && m_selected[g].contains(c))
            colour = kSelectedColour;
        else if (focused && m_selected[g].isEmpty() && c == t->currentColumn())
            colour = kCurrentColour;
        item->setBackground(colour);
    }
    QPalette p = t->horizontalHeader()->palette();
    p.setColor(QPalette::Button, focused ? t->palette().color(QPalette::Button) : t->palette().color(QPalette::Mid));
    t->horizontalHeader()->setPalette(p);
}

// Moves contents, not header sections. The label index travels inside the item, so the column
// stays tied to its label; the layout learns of the new order when storeLineGrid writes the
// positions.
void TReportEditorForm::MoveColumn(int g, int from, int to)
{
    QTableWidget *t = m_grids[g];
    if (from == to || from < 0 || to < 0 || from >= t->columnCount() || to >= t->columnCount())
        return;
    m_loading = true;
    struct Col
    {
        QTableWidgetItem *item, *head;
        int width;
    };
    QList<Col> cols;
    // Taking an item hands its ownership over; otherwise setItem below would delete items that are
    // still to be placed. All columns are read before the first is written.
    for (int c = 0; c < t->columnCount(); ++c)
        cols.append({t->takeItem(0, c), t->takeHorizontalHeaderItem(c), t->columnWidth(c)});
    // For example, moving 0 to 2 turns A B C D into B C A D.
    cols.move(from, to);
    for (int c = 0; c < cols.size(); ++c) {
        t->setItem(0, c, cols[c].item);
        t->setHorizontalHeaderItem(c, cols[c].head);
        t->setColumnWidth(c, cols[c].width);
    }
    m_loading = false;
    // Column numbers have shifted, so the old selection is dropped and only the moved column stays
    // current.
    SetCurrent(g, to);
    SetModified(true);
}

// Leaves m_loading false on return, as removeGridColumn does. A caller that needs the flag for
// further steps must set it after this call, and must mark the layout as modified itself.
void TReportEditorForm::insertGridColumn(int g, int at)
{
    QTableWidget *t = m_grids[g];
    m_loading = true;
    t->insertColumn(at);
    m_loading = false;
}

void TReportEditorForm::removeGridColumn(int g, int col)
{
    m_loading = true;
    m_grids[g]->removeColumn(col);
    m_loading = false;
}

// ---- Commands --------------------------------------------------------------------------

void TReportEditorForm::miInsertClick()
{
    // Shows a hidden label again or appends an empty one, to the right of the current column. The
    // label's place in the line does not change; only the table column gets the wanted position.
    if (m_current < 0 || !m_columnsEditable)
        return;
    const int g = m_current;
    TRptLabelListe &line = LineOf(g);
    int chosen = ChooseColumnFor(line);
    if (chosen == kChooseCancelled)
        return;
    if (chosen == kChooseNewEmpty) {
        TRptLabel empty;
        empty.FieldId = kEmptyFieldId;
        empty.Pos = 0;
        empty.Width = 100;
        // Appending keeps the indexes stored in the other cells valid. The width of 100 set above
        // is 10 mm.
        line.Add(QString(), empty);
        chosen = line.Count() - 1;
    }
    line.Label(chosen).Visible = true;
    QTableWidget *t = m_grids[g];
    int at;
    if (t->columnCount() == 1 && LabelIndex(g, 0) < 0) {
        at = 0; // the new column replaces the empty placeholder
    } else {
        // Without a current column CurrentColumn is -1, and the new column lands at 1; with column
        // 2 current it lands at 3.
        at = std::max(0, CurrentColumn()) + 1;
        insertGridColumn(g, at);
    }
    m_loading = true;
    setColumn(g, at, chosen);
    // Tenths of a millimetre to pixels: 100 becomes 10 times PixelsPerMM. The grid line is
    // subtracted because SetColumnWidth adds it again.
    SetColumnWidth(g, at, RoundHalfEven(line.Label(chosen).Width * double(PixelsPerMM) / 10.0) - kGridLineWidth);
    m_loading = false;
    SetCurrent(g, at);
    layoutContent();
    SetModified(true);
}

void TReportEditorForm::miDeleteClick()
{
    // A column with data is only hidden and can be chosen again by miInsertClick; an empty column
    // is also taken out of the line.
    if (m_current < 0 || !m_columnsEditable)
        return;
    const int g = m_current;
    const int col = CurrentColumn();
    const int index = LabelIndex(g, col);
    if (index < 0)
        return;
    TRptLabelListe &line = LineOf(g);
    line.Label(index).Visible = false;
    QTableWidget *t = m_grids[g];
    if (t->columnCount() == 1) {
        // clearLineGrid does not set m_loading itself, unlike removeGridColumn in the other
        // branch.
        m_loading = true;
        clearLineGrid(g);
        m_loading = false;
    } else {
        removeGridColumn(g, col);
    }
    if (line.Label(index).FieldId == kEmptyFieldId) {
        // An empty column is removed from the line: the later columns move up.
        QList<TRptLabelListe::Column> columns = line.Columns();
        // The line is rebuilt from this copy, so the list has to be taken before Clear.
        columns.removeAt(index);
        line.Clear();
        for (const auto &c : columns)
            line.Add(c.caption, c.label);
        // The stored indexes must follow the line: after label 2 is removed, cells that carried 0,
        // 3 and 4 carry 0, 2 and 3. Without this step they would point at the wrong labels.
        for (int c = 0; c < t->columnCount(); ++c) {
            const int i = LabelIndex(g, c);
            if (i > index)
                t->item(0, c)->setData(kLabelRole, i - 1);
        }
    }
    // The right neighbour becomes current, or the new last column when the last one was deleted:
    // column 3 of four leads to 2.
    SetCurrent(g, std::min(col, t->columnCount() - 1));
    layoutContent();
    SetModified(true);
}

// First gathers the state of the tables, since the labels do not yet hold new texts, widths and
// positions.
void TReportEditorForm::PostRecord()
{
    for (int g = 0; g < kGrids; ++g)
        storeLineGrid(g);
    // The file gets the layout's own zoom, not the 100 of the editor. The editor's value returns
    // before the result is looked at, so a failed save does not change the display.
    m_layout->Zoom = SavedZoom;
    const bool saved = m_layout->SaveLayout(LayoutFile);
    m_layout->Zoom = 100;
    // A layout that could not be written (the message is shown) keeps its
    // edits and stays unsaved, so that closing asks again.
    if (!saved)
        silentAbort();
    SetModified(false);
}

// Takes over a layout that was just read into m_layout. It must still have its own zoom on entry,
// because SavedZoom is renewed from it before the editor's 100 is set.
void TReportEditorForm::reloaded()
{
    SavedZoom = m_layout->Zoom;
    m_layout->Zoom = 100;
    m_layout->CalcLayout();
    ShowPageWidth();
    SetModified(false);
    // Cleared before LoadGrids, so that no table is painted as current with a column number from
    // the old layout.
    m_current = -1;
    LoadGrids();
    UpdateActions();
    setCaption();
    update();
}

// Reading the file again is the only way back, because fonts, alignment and visibility were
// changed in the labels directly.
void TReportEditorForm::CancelRecord()
{
    m_layout->LoadLayout(LayoutFile);
    reloaded();
}

void TReportEditorForm::miSetStandardLayoutClick()
{
    if (!AskYesNoDefaultNo(windowTitle(), QStringLiteral("Der Bericht wird auf das Standard-Layout zurueckgesetzt.")))
        return;
    // When the standard is missing, the stored file is loaded again. Edits since the last save are
    // gone in this case too.
    if (!m_layout->LoadDefaultLayout(LayoutFile)) {
        ShowError(QStringLiteral("Das Standard-Layout wurde nicht gefunden."));
        m_layout->LoadLayout(LayoutFile);
        reloaded();
        return;
    }
    // Saved before reloaded sets the zoom to 100, so that the file gets the standard layout's own
    // zoom.
    const bool saved = m_layout->SaveLayout(LayoutFile);
    reloaded();
    if (!saved)
        SetModified(true); // the standard layout is shown but not yet stored
}

void TReportEditorForm::miAutoSetClick()
{
    // Scales columns and fonts so that the widest line fills the page. With a page of 800 and a
    // widest line of 1000 pixels the factor is 0.8: a column of 250 becomes 200 and a 10 point
    // font 8.
    const int page = PageWidthPixels();
    int widest = 0;
    for (int g = 0; g < kGrids; ++g) {
        if (m_grids[g]->isHidden())
            continue;
        int sum = 0;
        for (int c = 0; c < m_grids[g]->columnCount(); ++c)
            sum += ColumnWidth(g, c);
        widest = std::max(widest, sum);
    }
    if (widest == 0)
        return;
    const double factor = double(page) / widest;
    // A font never becomes smaller than one point.
    const auto scaled = [factor](int size) { return std::max(1, RoundHalfEven(size * factor)); };
    // Scaled before the loop, because cells whose label has no font of its own are redrawn with
    // the new default font there.
    m_layout->DefaultFont.font.setPointSize(scaled(m_layout->DefaultFont.font.pointSize()));
    m_layout->LR = 0;
    m_layout->RR = 0;
    m_loading = true;
    for (int g = 0; g < kGrids; ++g) {
        if (m_grids[g]->isHidden())
            continue;
        // Runs over the table's columns, so hidden labels keep their old width and font.
        for (int c = 0; c < m_grids[g]->columnCount(); ++c) {
            // Truncated instead of rounded, so that the net widths of a line do not add up to more
            // than the page.
            SetColumnWidth(g, c, int(std::trunc(ColumnWidth(g, c) * factor)));
            const int i = LabelIndex(g, c);
            if (i < 0)
                continue;
            TRptLabel &l = LineOf(g).Label(i);
            if (l.Font)
                l.Font->font.setPointSize(scaled(l.Font->font.pointSize()));
            m_grids[g]->item(0, c)->setFont(screenFont(l.Font ? *l.Font : m_layout->DefaultFont));
        }
    }
    m_loading = false;
    m_pageWidth = page;
    layoutContent();
    SetModified(true);
}

void TReportEditorForm::miDefaultFontClick()
{
    QFont font = m_layout->DefaultFont.font;
    if (!ChooseFont(font))
        return;
    m_layout->DefaultFont.font = font;
    for (int g = 0; g < kGrids; ++g) {
        for (int c = 0; c < m_grids[g]->columnCount(); ++c) {
            const int i = LabelIndex(g, c);
            // Labels with a font of their own keep it; only those that follow the default are
            // redrawn.
            if (i >= 0 && !LineOf(g).Label(i).Font)
                m_grids[g]->item(0, c)->setFont(screenFont(m_layout->DefaultFont));
        }
        fitRowToFont(g, screenFont(m_layout->DefaultFont));
    }
    layoutContent();
    SetModified(true);
}

void TReportEditorForm::miDruckerClick()
{
    if (!EditPrinter(*m_layout))
        return;
    // The dialog may have changed the printer or the orientation, and the page edge depends on
    // both.
    ShowPageWidth();
    SetModified(true);
}

void TReportEditorForm::pmdtFormatClick(int align)
{
    // Alignment goes into the label and the cell at once. storeLineGrid does not copy it, so
    // setting only the cell would lose it.
    const QList<int> cols = affectedColumns();
    for (int c : cols) {
        TRptLabel &l = LineOf(m_current).Label(LabelIndex(m_current, c));
        l.Align = std::uint8_t(align);
        m_grids[m_current]->item(0, c)->setTextAlignment(
            Qt::AlignBottom | (align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (!cols.isEmpty())
        SetModified(true);
}

void TReportEditorForm::miFontClick()
{
    const QList<int> cols = affectedColumns();
    if (cols.isEmpty())
        return;
    // The dialog opens with the font of the current column if that is among the affected ones,
    // otherwise with that of the first selected column.
    const TRptLabel &current = LineOf(m_current).Label(LabelIndex(m_current, cols.contains(CurrentColumn())
                                                                                  ? CurrentColumn()
                                                                                  : cols.first()));
    QFont font = current.Font ? current.Font->font : m_layout->DefaultFont.font;
    if (!ChooseFont(font))
        return;
    for (int c : cols) {
        TRptLabel &l = LineOf(m_current).Label(LabelIndex(m_current, c));
        // Starts from the label's present font, or the default, and replaces only the QFont, so
        // whatever else TRptFont holds is kept for each column.
        TRptFont f = l.Font ? *l.Font : m_layout->DefaultFont;
        f.font = font;
        l.SetFont(f);
        m_grids[m_current]->item(0, c)->setFont(screenFont(f));
    }
    fitRowToFont(m_current, screenFont(TRptFont{font}));
    layoutContent();
    SetModified(true);
}

void TReportEditorForm::miTextClick()
{
    const int col = CurrentColumn();
    if (m_current < 0 || LabelIndex(m_current, col) < 0)
        return;
    QString text = ColumnText(m_current, col);
    if (!EditText(text, ColumnName(m_current, col)))
        return;
    // The current column's text was offered for editing, but the result goes to all affected
    // columns. It reaches the labels only through storeLineGrid.
    for (int c : affectedColumns())
        m_grids[m_current]->item(0, c)->setText(text);
    SetModified(true);
}

void TReportEditorForm::miSetDefaultFontClick()
{
    const QList<int> cols = affectedColumns();
    for (int c : cols) {
        // Without a font of its own the label follows the default again, including later changes
        // by miDefaultFontClick.
        LineOf(m_current).Label(LabelIndex(m_current, c)).SetFont(std::nullopt);
        m_grids[m_current]->item(0, c)->setFont(screenFont(m_layout->DefaultFont));
    }
    if (!cols.isEmpty())
        SetModified(true);
}

void TReportEditorForm::miSetStandardTextClick()
{
    const int col = CurrentColumn();
    const int i = m_current < 0 ? -1 : LabelIndex(m_current, col);
    if (i < 0)
        return;
    TRptLabel &l = LineOf(m_current).Label(i);
    // Works on the current column only, even when several are selected. The cell shows the
    // translated title, which storeLineGrid recognises and stores as empty again.
    l.Text.clear();
    m_grids[m_current]->item(0, col)->setText(Translate(l.Title));
    SetModified(true);
}

void TReportEditorForm::miCloneColumnsClick()
{
    const int col = CurrentColumn();
    const int i = m_current < 0 ? -1 : LabelIndex(m_current, col);
    if (i < 0)
        return;
    TRptLabelListe &line = LineOf(m_current);
    // Passes the current column's look on to the other columns of the line that have the same
    // FieldId. Empty columns share kEmptyFieldId, so they count as one series too.
    const TRptLabel source = line.Label(i);
    QTableWidget *t = m_grids[m_current];
    m_loading = true;
    for (int c = 0; c < t->columnCount(); ++c) {
        const int j = LabelIndex(m_current, c);
        if (c == col || j < 0 || line.Label(j).FieldId != source.FieldId)
            continue;
        TRptLabel &l = line.Label(j);
        t->setColumnWidth(c, t->columnWidth(col));
        // Taken from the cell, not from source.Text, because an edited text is not in the label
        // before saving.
        t->item(0, c)->setText(ColumnText(m_current, col));
        l.SetFont(source.Font);
        l.Align = source.Align;
        // The title must go along with the text: storeLineGrid compares the two, and a copied
        // default text would otherwise be stored as the column's own text.
        l.Title = source.Title;
        t->item(0, c)->setFont(t->item(0, col)->font());
        t->item(0, c)->setTextAlignment(Qt::Alignment::fromInt(t->item(0, col)->textAlignment()));
    }
    m_loading = false;
    layoutContent();
    SetModified(true);
}

void TReportEditorForm::miAdjustColWidthsClick()
{
    // Needs an explicit selection, unlike the font and alignment commands, and gives all selected
    // columns the width of the current one.
    if (m_current < 0 || m_selected[m_current].isEmpty())
        return;
    const int width = ColumnWidth(m_current, CurrentColumn());
    m_loading = true;
    for (int c : m_selected[m_current])
        SetColumnWidth(m_current, c, width);
    m_loading = false;
    layoutContent();
    SetModified(true);
}

// ---- Mouse, pop-up menu, closing -------------------------------------------------------

void TReportEditorForm::popupMenu(int g, const QPoint &pos)
{
    const int col = m_grids[g]->columnAt(pos.x());
    // The selection is passed on because SetCurrent would otherwise clear it. A click to the right
    // of the last column gives -1 and leaves the current column alone.
    if (col >= 0)
        SetCurrent(g, col, m_selected[g]);
    const int i = LabelIndex(g, CurrentColumn());
    const int align = i < 0 ? 0 : LineOf(g).Label(i).Align;
    pmdtLeft->setChecked(align == 0);
    pmdtCenter->setChecked(align == 1);
    pmdtRight->setChecked(align == 2);
    miAdjustColWidths->setEnabled(!m_selected[g].isEmpty());
    ReportLayoutMenu->popup(m_grids[g]->viewport()->mapToGlobal(pos));
}

void TReportEditorForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close(); // closing asks for unsaved changes and tells the owner
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TReportEditorForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        for (int g = 0; g < kGrids; ++g) {
            // Covers focus that arrives by keyboard, without a click on a cell. A table that never
            // had a current cell reports -1, so its first column is taken. The event itself is
            // passed on.
            if (watched == m_grids[g] && g != m_current)
                SetCurrent(g, std::max(0, m_grids[g]->currentColumn()));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TReportEditorForm::closeEvent(QCloseEvent *event)
{
    if (m_modified) {
        bool ok = true;
        runGuarded([&] {
            if (AskYesNo(windowTitle(), QStringLiteral("Aenderungen speichern?")))
                PostRecord();
            else
                CancelRecord();
        });
        // The flag tells how it went: saving and discarding clear it only when they run to their
        // end. After a failed save it is still set, and the window stays open with its edits.
        ok = !m_modified;
        if (!ok) {
            event->ignore();
            return;
        }
    }
    // Read only now, because discarding loads the layout again and renews SavedZoom.
    m_layout->Zoom = SavedZoom;
    QDialog::closeEvent(event);
    // Sent only when the window really closes; a close refused above returns before this point.
    emit LayoutClosed();
}

} // namespace rdesk
