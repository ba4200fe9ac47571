#include "frame/PmComp.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Decimal.h"
#include "platform/Errors.h"
#include "data/FieldCaption.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <cmath>

namespace rdesk {
namespace {

// Limits the text the user types or pastes. Texts set by the program are not
// validated, so they are never cut.
class LengthValidator final : public QValidator
{
public:
    explicit LengthValidator(QObject *parent) : QValidator(parent) {}
    void setLimit(int limit) { m_limit = limit; }
    // One-line texts: control characters (a pasted line break, a tab) are
    // cleaned out as they are typed or pasted, each run becoming one blank,
    // so that no line break reaches a settings file or an interface line.
    State validate(QString &input, int &pos) const override
    {
        cleanControls(input, pos);
        return m_limit > 0 && input.size() > m_limit ? Invalid : Acceptable;
    }

    static void cleanControls(QString &input, int &pos)
    {
        auto isControl = [](QChar c) {
            return c.category() == QChar::Other_Control || c == QChar::LineSeparator
                   || c == QChar::ParagraphSeparator;
        };
        if (std::none_of(input.cbegin(), input.cend(), isControl))
            return;
        QString out;
        out.reserve(input.size());
        int newPos = pos;
        bool inRun = false;
        for (int i = 0; i < input.size(); ++i) {
            const bool control = isControl(input.at(i));
            if (!control)
                out += input.at(i);
            else if (!inRun)
                out += u' ';
            else if (i < pos)
                --newPos; // a character before the cursor went away
            inRun = control;
        }
        input = out;
        pos = qBound(0, newPos, int(out.size()));
    }

private:
    int m_limit = 0;
};

// After a check undid a focus change made by a mouse press, swallows that
// press (it is delivered to the clicked widget right after the focus change),
// so that a button clicked away from an invalid edit does not act. Removes
// itself after the press, or on the next pass of the event loop.
class PressSwallower final : public QObject
{
public:
    explicit PressSwallower(QObject *parent) : QObject(parent)
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(0, this, [this] { deleteLater(); });
    }

    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        const bool press = event->type() == QEvent::MouseButtonPress
                           || event->type() == QEvent::MouseButtonDblClick;
        if (m_done || !press || !receiver->isWidgetType())
            return false;
        m_done = true;
        deleteLater();
        return true;
    }

private:
    bool m_done = false;
};

void addDigits(QSet<QChar> &set)
{
    for (char c = '0'; c <= '9'; ++c)
        set.insert(QLatin1Char(c));
}

void addSigns(QSet<QChar> &set)
{
    set.insert(QLatin1Char('+'));
    set.insert(QLatin1Char('-'));
}

// The user's locale for plain numbers: no group separators written or read.
QLocale plainLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

} // namespace

QChar decimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

int shorterFormat(int format)
{
    switch (format) {
    case MMMSSZ:
        return MMMSS;
    case MMMSS:
        return MMM;
    case SSMMSSZ:
        return SSMMSS;
    case SSMMSS:
        return SSMM;
    default:
        return -1;
    }
}

// ---- TPmEdit ----------------------------------------------------------------

TPmEdit::TPmEdit(QWidget *parent) : QLineEdit(parent)
{
    setValidator(new LengthValidator(this));
    InitValidChars();
}

bool TPmEdit::IsValidChar(QChar c) const
{
    return c.unicode() < 32 || ValidChars.isEmpty() || ValidChars.contains(c);
}

bool TPmEdit::CheckValue()
{
    return true;
}

bool TPmEdit::CheckNotEmpty()
{
    if (!text().trimmed().isEmpty())
        return true;
    RefuseField(this, QStringLiteral("unvollstaendige Eingabe"));
}

bool TPmEdit::ExitField()
{
    if (m_checking)
        return true;
    bool accepted = false;
    m_checking = true;
    const bool ran = runGuarded([&] { accepted = CheckValue(); });
    m_checking = false;
    if (ran && accepted) {
        m_entered = false;
        return true;
    }
    setFocus(Qt::OtherFocusReason);
    return false;
}

void TPmEdit::SetMaxInputLength(int length)
{
    m_maxInputLength = qMax(0, length);
    if (auto *limit = dynamic_cast<const LengthValidator *>(validator()))
        const_cast<LengthValidator *>(limit)->setLimit(m_maxInputLength);
}

void TPmEdit::InitValidChars()
{
    ValidChars.clear();
}

void TPmEdit::EnterField() {}

void TPmEdit::keyPressEvent(QKeyEvent *event)
{
    // Enter inserts nothing and goes on to the window (its default button).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Shortcuts with Ctrl insert nothing; a character typed with Alt held
    // (also AltGr, which some systems send as Ctrl+Alt) is inserted like any
    // other and is checked.
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool command = (mods & (Qt::ControlModifier | Qt::MetaModifier)) && !(mods & Qt::AltModifier);
    if (!enter && !command) {
        const QString typed = event->text();
        for (QChar c : typed) {
            // Only characters that would be typed into the text are checked:
            // the window system sends the Delete key with DEL (127), which
            // edits like the other control characters.
            if (c.isPrint() && !IsValidChar(c)) {
                QApplication::beep();
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TPmEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // The window coming back to the front or a closed pop-up returns the
    // focus to an edit that was never left: that is no new entry.
    if (!m_entered) {
        m_entered = true;
        EnterField();
    }
}

void TPmEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    // Another window or a pop-up taking the focus does not leave the edit.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    if (!m_entered || m_checking || !isVisible() || !isEnabled())
        return;
    if (!ExitField() && reason == Qt::MouseFocusReason)
        new PressSwallower(this);
}

void TPmEdit::hideEvent(QHideEvent *event)
{
    QLineEdit::hideEvent(event);
    // A closed window is left without a check; a minimised one is not.
    if (!event->spontaneous())
        m_entered = false;
}

// ---- TPmIntegerEdit ---------------------------------------------------------

TPmIntegerEdit::TPmIntegerEdit(QWidget *parent) : TPmEdit(parent)
{
    SetMaxInputLength(5);
    InitValidChars();
    ShowValue();
}

void TPmIntegerEdit::SetValue(int value)
{
    m_value = value;
    ShowValue();
}

void TPmIntegerEdit::SetNegativErlaubt(bool allowed)
{
    m_negativErlaubt = allowed;
    InitValidChars();
    ShowValue();
}

void TPmIntegerEdit::SetShowNull(bool show)
{
    m_showNull = show;
    ShowValue();
}

bool TPmIntegerEdit::CheckValue()
{
    const QString t = text().trimmed();
    if (t.isEmpty())
        return true;
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    // A pasted sign gets past the key filter: a negative number is refused
    // unless negative numbers are allowed.
    if (!ok || (v < 0 && !m_negativErlaubt)) {
        QApplication::beep();
        ShowError(m_negativErlaubt ? QStringLiteral("Format fuer ganze Zahlen: [+-] XXXX")
                                   : QStringLiteral("Format fuer ganze Zahlen: XXXX"));
        return false;
    }
    m_value = v;
    return true;
}

void TPmIntegerEdit::InitValidChars()
{
    ValidChars.clear();
    addDigits(ValidChars);
    if (m_negativErlaubt)
        addSigns(ValidChars);
}

void TPmIntegerEdit::ShowValue()
{
    if ((m_value == 0 && !m_showNull) || (m_value < 0 && !m_negativErlaubt))
        setText(QString());
    else
        setText(QString::number(m_value));
}

// ---- TPmCurrencyEdit --------------------------------------------------------

TPmCurrencyEdit::TPmCurrencyEdit(QWidget *parent) : TPmEdit(parent)
{
    SetMaxInputLength(9);
    InitValidChars();
    ShowValue();
}

void TPmCurrencyEdit::SetValue(double value)
{
    m_value = value;
    ShowValue();
}

void TPmCurrencyEdit::SetNegativErlaubt(bool allowed)
{
    m_negativErlaubt = allowed;
    InitValidChars();
}

bool TPmCurrencyEdit::CheckValue()
{
    // Outside the edit the text is the currency form of Value: nothing to take.
    if (!IsEntered())
        return true;
    const QString t = text().trimmed();
    if (t.isEmpty()) {
        m_value = m_emptyValue;
        return true;
    }
    // "45,50" and "45.50" are the same amount in every locale.
    const std::optional<double> v = ParseDecimal(t);
    if (!v || (*v < 0 && !m_negativErlaubt)) {
        QApplication::beep();
        ShowError(QStringLiteral("Falsches Zahlen-Format"));
        return false;
    }
    m_value = *v;
    return true;
}

bool TPmCurrencyEdit::ExitField()
{
    if (!TPmEdit::ExitField())
        return false;
    ShowValue();
    return true;
}

void TPmCurrencyEdit::InitValidChars()
{
    ValidChars.clear();
    addDigits(ValidChars);
    ValidChars.insert(QLatin1Char(','));
    ValidChars.insert(QLatin1Char('.'));
    if (m_negativErlaubt)
        addSigns(ValidChars);
}

void TPmCurrencyEdit::EnterField()
{
    ShowValue();
    selectAll();
    // A click places the cursor after the focus arrived: select again then.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus() && IsEntered())
            selectAll();
    });
}

void TPmCurrencyEdit::ShowValue()
{
    if (IsEntered())
        setText(plainLocale().toString(m_value, 'f', 2));
    else
        setText(QLocale().toCurrencyString(m_value, QLocale().currencySymbol(), 2));
}

// ---- TPmWKZeitEdit ----------------------------------------------------------

TPmWKZeitEdit::TPmWKZeitEdit(QWidget *parent) : TPmEdit(parent)
{
    SetWKZeitTyp(MMMSS);
}

void TPmWKZeitEdit::SetValue(WKZeit value)
{
    m_value = value;
    ShowValue();
}

void TPmWKZeitEdit::SetWKZeitTyp(int format)
{
    m_format = format;
    SetMaxInputLength(WKZeitEditWidth(format));
    InitValidChars();
    ShowValue();
}

void TPmWKZeitEdit::SetZeroTime(WKZeit zeroTime)
{
    m_zeroTime = zeroTime;
    ShowValue();
}

void TPmWKZeitEdit::SetAbsoluteTime(bool absolute)
{
    m_absoluteTime = absolute;
    ShowValue();
}

bool TPmWKZeitEdit::CheckValue()
{
    const QString t = text();
    if (t.trimmed().isEmpty()) {
        m_value = NoTime;
        return true;
    }
    int format = m_format;
    WKZeit v = ParseWKZeit(t, format);
    while (v < 0 && shorterFormat(format) >= 0) {
        format = shorterFormat(format);
        v = ParseWKZeit(t, format);
    }
    if (v < 0) {
        ShowError(QStringLiteral("Unzulaessiges Zeitformat. Siehe Kontext-Hilfe."));
        return false;
    }
    if (m_absoluteTime) {
        // "9:30" read as 9 minutes 30 seconds is meant as half past nine;
        // "0:09:30" and the clock texts this edit shows begin with "0" then.
        if ((format == SSMMSS || format == SSMM) && v < TenthsPerHour
            && !t.trimmed().startsWith(QLatin1Char('0')))
            v *= 60;
        const WKZeit zero = EffectiveZeroTime();
        if (v < zero)
            v += TenthsPerDay;
        m_value = DiffWKZeit(v, zero);
    } else {
        m_value = v;
    }
    setText(DisplayText(m_value));
    return true;
}

bool TPmWKZeitEdit::IsValidChar(QChar c) const
{
    return TPmEdit::IsValidChar(c.toUpper());
}

void TPmWKZeitEdit::InitValidChars()
{
    ValidChars.clear();
    addDigits(ValidChars);
    if (m_format != MMM) {
        ValidChars.insert(QLatin1Char(','));
        ValidChars.insert(QLatin1Char('.'));
        ValidChars.insert(TimeSeparator());
    }
}

QString TPmWKZeitEdit::DisplayText(WKZeit value) const
{
    return m_absoluteTime ? FormatClockTime(EffectiveZeroTime(), value, m_format)
                          : FormatWKZeit(value, m_format);
}

WKZeit TPmWKZeitEdit::EffectiveZeroTime() const
{
    return m_zeroTime <= MaxTime ? m_zeroTime : 0;
}

void TPmWKZeitEdit::ShowValue()
{
    setText(DisplayText(m_value));
}

// ---- Focus ------------------------------------------------------------------

bool MoveFocusTo(QWidget *target)
{
    if (!target)
        return false;
    QWidget *window = target->window();
    QWidget *current = window->focusWidget();
    if (current == target)
        return true;
    if (auto *edit = qobject_cast<TPmEdit *>(current); edit && !edit->ExitField())
        return false;
    target->setFocus(Qt::OtherFocusReason);
    return window->focusWidget() == target;
}

// ---- Choosers ---------------------------------------------------------------

namespace {

// Fills `combo` with the translated items; a user's choice is stored in
// `value` by `store`.
template <typename Combo, typename Store>
void initChooser(Combo *combo, int width, std::initializer_list<const char *> items, Store store)
{
    combo->setMinimumWidth(width);
    for (const char *item : items)
        combo->addItem(Translate(QString::fromLatin1(item)));
    combo->setCurrentIndex(0);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo, store](int index) {
        if (index >= 0)
            store(combo, index);
    });
}

} // namespace

TPmNameLayoutCombo::TPmNameLayoutCombo(QWidget *parent) : QComboBox(parent)
{
    initChooser(this, 125, {"Vorname Nachname", "Nachname Vorname", "Nachname, Vorname"},
                [](TPmNameLayoutCombo *c, int index) { c->m_value = index; });
}

void TPmNameLayoutCombo::SetNameLayout(int layout)
{
    setCurrentIndex(layout);
    m_value = layout;
}

TPmWKZeitTypCombo::TPmWKZeitTypCombo(QWidget *parent) : QComboBox(parent)
{
    initChooser(this, 101, {"MMM:SS", "SS:MM:SS", "MMM", "SS:MM", "MMM:SS,Z", "SS:MM:SS,Z"},
                [](TPmWKZeitTypCombo *c, int index) { c->m_value = index; });
}

void TPmWKZeitTypCombo::SetWKZeitTyp(int format)
{
    setCurrentIndex(format);
    m_value = format;
}

bool TPmWKZeitTypCombo::ForceClockFormat()
{
    switch (m_value) {
    case SSMMSS:
    case SSMM:
    case SSMMSSZ:
        return true;
    case MMMSS:
        SetWKZeitTyp(SSMMSS);
        break;
    case MMM:
        SetWKZeitTyp(SSMM);
        break;
    case MMMSSZ:
        SetWKZeitTyp(SSMMSSZ);
        break;
    default:
        break;
    }
    return false;
}

TPmWKZeitAbsCombo::TPmWKZeitAbsCombo(QWidget *parent) : QComboBox(parent)
{
    initChooser(this, 101, {"Relativ zur Nullzeit", "Absolute Uhrzeit"},
                [](TPmWKZeitAbsCombo *c, int index) { c->m_value = index == 1; });
}

void TPmWKZeitAbsCombo::SetZeitAbsolut(bool absolute)
{
    setCurrentIndex(absolute ? 1 : 0);
    m_value = absolute;
}

// ---- TPmToolbarSep ----------------------------------------------------------

TPmToolbarSep::TPmToolbarSep(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());
}

void TPmToolbarSep::SetBlank(bool blank)
{
    if (blank == m_blank)
        return;
    m_blank = blank;
    update();
}

QSize TPmToolbarSep::sizeHint() const
{
    return {6, 17};
}

void TPmToolbarSep::paintEvent(QPaintEvent *)
{
    if (m_blank)
        return;
    QPainter painter(this);
    const int x = width() / 2;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(x - 1, 0, x - 1, height() - 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(x, 0, x, height() - 1);
}

} // namespace rdesk
