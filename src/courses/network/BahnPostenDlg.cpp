/*
 * Edits the control sequence of one course part through two lists. m_folge holds the sequence
 * being edited; the part's list is only a picture of it, redrawn after every change. The event
 * filter turns drags and keys into calls that change m_folge. FormShow loads it from the part row,
 * and btn_OKClick alone writes it back, so Cancel leaves the row as it was.
 */
#include "courses/network/BahnPostenDlg.h"

#include "courses/model/BahnDb.h"

#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/WKDatenAllg.h"

#include "platform/Errors.h"

#include "ui_BahnPostenDlg.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace rdesk {

namespace {

// With this drop, counted since the last showing, the drag hints disappear.
constexpr int HintDrops = 4;

} // namespace

TBahnPostenForm::TBahnPostenForm(QWidget *owner, db::DataSet &bahnTeil)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TBahnPostenForm>())
    , m_bahnTeil(bahnTeil)
{
    ui->setupUi(this);
    TranslateComponent(this);
    m_caption = windowTitle();
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    if (UrWKDaten)
        UrWKDaten->AttachTable(m_posBes);
    m_posBes.SetTableName(QStringLiteral("PosBes"));
    for (QListWidget *list : {ui->fld_Bahn, ui->fld_Alle}) {
        list->setDragEnabled(true);
        list->setAcceptDrops(true);
        list->viewport()->setAcceptDrops(true);
        list->setDragDropMode(QAbstractItemView::DragDrop);
        list->setDefaultDropAction(Qt::MoveAction);
        // Qt delivers mouse and drag events to the viewport but keys and focus to the list itself,
        // so the filter has to sit on both.
        list->viewport()->installEventFilter(this);
        list->installEventFilter(this);
        // Entries are columns padded with blanks, which line up only in a fixed-width font.
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
        list->setFont(font);
    }
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TBahnPostenForm::btn_OKClick);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TBahnPostenForm::~TBahnPostenForm()
{
    // An exception leaving a destructor would end the program, so a failed close is only logged.
    try {
        m_posBes.Close();
    } catch (const std::exception &) {
        logDiscardedError("TBahnPostenForm");
    }
}

void TBahnPostenForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    runGuarded([this] { FormShow(); });
}

void TBahnPostenForm::FormShow()
{
    // Set on each showing because countDrop empties the hints.
    for (QListWidget *list : {ui->fld_Bahn, ui->fld_Alle})
        list->setToolTip(Translate(QStringLiteral("Ziehen Sie einen Posten mit der Maus oder benutzen Sie die Tastatur")));
    m_drops = 0;
    // Built from the caption saved in the constructor; otherwise each showing would append to the
    // previous title.
    setWindowTitle(m_caption + QStringLiteral(" ") + m_bahnTeil.FieldByName(QStringLiteral("TbNr")).AsString()
                   + m_bahnTeil.FieldByName(QStringLiteral("Var")).AsString());
    ui->fld_Alle->clear();
    try {
        OpenTable(m_posBes);
        for (m_posBes.First(); !m_posBes.Eof(); m_posBes.Next()) {
            const int pTyp = FieldAsIntDef(m_posBes.FieldByName(QStringLiteral("PTyp")));
            if (pTyp == ptStart)
                continue;
            ui->fld_Alle->addItem(TPostenFolge::AllEntry(FieldAsIntDef(m_posBes.FieldByName(QStringLiteral("CodeNr"))),
                                                          pTyp));
        }
    } catch (...) {
        // The table is closed on failure too, so it is open only while the list is being filled.
        CloseTable(m_posBes);
        throw;
    }
    CloseTable(m_posBes);
    // A drop or Enter takes the code from the current entry of this list, so one is chosen from
    // the start.
    if (ui->fld_Alle->count() > 0)
        ui->fld_Alle->setCurrentRow(0);
    m_folge.Load(PartCodes(m_bahnTeil));
    showFolge(-1);
    ui->fld_Bahn->setFocus();
}

// Redraws the whole list, because one change can shift the running numbers of all later entries.
// Rows match the indexes of m_folge one to one. A `selected` outside the list, such as -1 once it
// is empty, selects nothing.
void TBahnPostenForm::showFolge(int selected)
{
    ui->fld_Bahn->clear();
    ui->fld_Bahn->addItems(m_folge.Entries());
    if (selected >= 0 && selected < ui->fld_Bahn->count())
        ui->fld_Bahn->setCurrentRow(selected);
}

QStringList TBahnPostenForm::BahnEntries() const
{
    QStringList entries;
    for (int i = 0; i < ui->fld_Bahn->count(); ++i)
        entries << ui->fld_Bahn->item(i)->text();
    return entries;
}

QStringList TBahnPostenForm::AlleEntries() const
{
    QStringList entries;
    for (int i = 0; i < ui->fld_Alle->count(); ++i)
        entries << ui->fld_Alle->item(i)->text();
    return entries;
}

void TBahnPostenForm::countDrop()
{
    // The counter stops at the limit, so the hints are cleared once per showing: drops 1 to 3 only
    // count, the fourth clears.
    if (m_drops < HintDrops && ++m_drops == HintDrops) {
        ui->fld_Bahn->setToolTip(QString());
        ui->fld_Alle->setToolTip(QString());
    }
}

bool TBahnPostenForm::DropOnBahn(int fromIndex, const QString &code, int target)
{
    // A drop below the last entry means the end of the list.
    const int at = target < 0 ? m_folge.Count() : target;
    bool done = false;
    if (fromIndex >= 0)
        done = m_folge.Move(fromIndex, at);
    else if (!code.isEmpty())
        done = m_folge.Insert(at, code);
    if (!done) {
        QApplication::beep();
        return false;
    }
    // A moved entry leaves its old place first, so the list doesn't grow. With 5 entries, a move
    // to the end has at = 5 but lands in row 4, while an insert there really lands in row 5.
    const int landed = fromIndex >= 0 ? qMin(at, m_folge.Count() - 1) : at;
    showFolge(landed);
    countDrop();
    return true;
}

void TBahnPostenForm::DropOnAlle(int fromIndex)
{
    if (fromIndex < 0 || fromIndex >= m_folge.Count())
        return;
    m_folge.Remove(fromIndex);
    // The selection goes to the entry that moved up, or to the new last one if the last was
    // removed.
    showFolge(qMin(fromIndex, m_folge.Count() - 1));
    countDrop();
}

void TBahnPostenForm::fld_BahnKeyUp(int key)
{
    if (key != Qt::Key_Delete)
        return;
    const int row = ui->fld_Bahn->currentRow();
    if (row < 0)
        return;
    m_folge.Remove(row);
    showFolge(qMin(row, m_folge.Count() - 1));
}

void TBahnPostenForm::fld_AlleKeyUp(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const QListWidgetItem *item = ui->fld_Alle->currentItem();
    if (!item)
        return;
    // Inserts behind the current entry of the part's list, or at the top when there is none. The
    // new entry becomes current, so repeated Enter adds controls in running order.
    const int at = ui->fld_Bahn->currentRow() + 1;
    if (!m_folge.Insert(at, TPostenFolge::CodeOfEntry(item->text()))) {
        QApplication::beep();
        return;
    }
    showFolge(at);
}

void TBahnPostenForm::btn_OKClick()
{
    // Stays at rejected until accept(), so an exception while writing leaves no success behind.
    setResult(0);
    if (m_bahnTeil.State() != db::dsEdit && m_bahnTeil.State() != db::dsInsert)
        m_bahnTeil.Edit();
    const QVector<int> codes = m_folge.Codes();
    // Writes all 64 fields: the -1 values after the last entry overwrite codes left from a longer
    // sequence. Fields count from 1 and the vector from 0, so CodeNr1 gets codes.at(0).
    for (int i = 1; i <= TPostenFolge::MaxEntries; ++i)
        m_bahnTeil.FieldByName(QStringLiteral("CodeNr%1").arg(i)).SetAsInteger(codes.at(i - 1));
    accept();
}

// Returning true keeps an event from the list. Drag and drop must end here, or the list would move
// its items itself and no longer match m_folge.
bool TBahnPostenForm::eventFilter(QObject *watched, QEvent *event)
{
    const bool onBahn = watched == ui->fld_Bahn->viewport() || watched == ui->fld_Bahn;
    const bool onAlle = watched == ui->fld_Alle->viewport() || watched == ui->fld_Alle;
    if (!onBahn && !onAlle)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Enter in the list of all controls adds the control: the key is
        // taken here, before the dialog's default button closes the dialog.
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Only these three modifiers are tested, because Enter on the number pad carries a keypad
        // modifier of its own.
        if (onAlle && enter && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            // A held key adds the control once; its repeats are still swallowed, so they don't
            // reach the default button.
            if (!key->isAutoRepeat())
                runGuarded([&] { fld_AlleKeyUp(key->key()); });
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
            break;
        // Enter in the list of all controls was handled when it was pressed.
        if (onBahn)
            runGuarded([&] { fld_BahnKeyUp(key->key()); });
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const bool fromBahn = drag->source() == ui->fld_Bahn;
        const bool fromAlle = drag->source() == ui->fld_Alle;
        // The part's list takes entries from both lists; the list of all controls takes only those
        // of the part, which removes them.
        if ((onBahn && (fromBahn || fromAlle)) || (onAlle && fromBahn)) {
            if (onBahn) {
                // The current row follows the mouse to show where the entry would land.
                const int row = ui->fld_Bahn->indexAt(drag->position().toPoint()).row();
                if (row >= 0)
                    ui->fld_Bahn->setCurrentRow(row);
            }
            drag->setDropAction(Qt::MoveAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const bool fromBahn = drop->source() == ui->fld_Bahn;
        // The row noted at the mouse press, since the current row has moved along with the drag.
        const int from = fromBahn ? ui->fld_Bahn->property("dragRow").toInt() : -1;
        runGuarded([&] {
            if (onBahn) {
                const int target = ui->fld_Bahn->indexAt(drop->position().toPoint()).row();
                const QListWidgetItem *item = ui->fld_Alle->currentItem();
                // From the list of all controls the code of its current entry is used; without one
                // the code is empty and DropOnBahn beeps.
                DropOnBahn(from, fromBahn || !item ? QString() : TPostenFolge::CodeOfEntry(item->text()), target);
            } else if (fromBahn) {
                DropOnAlle(from);
            }
        });
        // After a reported move the source list would delete its selected rows itself. The lists
        // are already up to date here, so no action is reported.
        drop->setDropAction(Qt::IgnoreAction);
        drop->accept();
        return true;
    }
    case QEvent::MouseButtonPress:
        if (onBahn)
            ui->fld_Bahn->setProperty("dragRow", ui->fld_Bahn->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).row());
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        QListWidget *list = onBahn ? ui->fld_Bahn : ui->fld_Alle;
        list->setBackgroundRole(event->type() == QEvent::FocusIn ? QPalette::Base : QPalette::Midlight);
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace rdesk
