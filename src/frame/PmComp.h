#pragma once
// The input controls that every window places on its panels: validated text,
// integer, money and event-time edits, the choosers of name layout, time
// format and time reference, and the tool bar separator.
//
// Edits filter the keys typed into them and check their content when the
// focus leaves them. A content that is not accepted has its message shown and
// the focus comes back to the edit (the focus change is undone; nothing is
// thrown through the event loop). Dialogs that act on a button press move the
// focus with MoveFocusTo first, so that the focused edit checks its content
// before the dialog reads it.

#include "data/WKZeit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QWidget>

namespace rdesk {

// The decimal separator of the user's locale ("." when it has none).
QChar decimalSeparator();
// The next shorter time format an entry is tried in when it does not read in
// `format`; -1 when there is none.
int shorterFormat(int format);

// ---- Edit family ------------------------------------------------------------
// A single-line edit with a set of accepted characters (an empty set accepts
// every character) and a content check on leaving.
//
// Hooks, in the order they run: InitValidChars (each constructor of the
// family calls it at its end), IsValidChar (every typed character),
// EnterField (the focus arrives from outside the edit), CheckValue (the focus
// leaves: true takes the content over, false keeps the focus in the edit).
//
// The maximum input length limits what the user types or pastes only; texts
// set by the program are shown whole (a money value in currency format may be
// longer than what may be typed).
class TPmEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(int MaxInputLength READ MaxInputLength WRITE SetMaxInputLength)

public:
    explicit TPmEdit(QWidget *parent = nullptr);

    // True for control characters (below 32), for every character when the
    // set is empty, else when the character is in the set.
    virtual bool IsValidChar(QChar c) const;
    // Checks the text and takes it over; true when accepted. The base accepts
    // everything.
    virtual bool CheckValue();
    // True when the trimmed text is not empty; otherwise focus to the edit,
    // the message "unvollstaendige Eingabe" and a silent abort (dialogs call
    // it for required fields).
    bool CheckNotEmpty();
    // The exit handler: runs CheckValue; when it fails the focus goes back to
    // the edit and false is returned.
    virtual bool ExitField();

    int MaxInputLength() const { return m_maxInputLength; }
    // 0 = no limit.
    void SetMaxInputLength(int length);

protected:
    // Fills ValidChars (the base leaves it empty).
    virtual void InitValidChars();
    // The enter handler (nothing in the base).
    virtual void EnterField();
    // True between entering the edit and leaving it with an accepted content.
    bool IsEntered() const { return m_entered; }

    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;

    QSet<QChar> ValidChars;

private:
    int m_maxInputLength = 0;
    bool m_entered = false;
    bool m_checking = false;
};

// Whole numbers ("0".."9"; "+" and "-" when negative numbers are allowed).
class TPmIntegerEdit : public TPmEdit
{
    Q_OBJECT
    Q_PROPERTY(bool NegativErlaubt READ NegativErlaubt WRITE SetNegativErlaubt)
    Q_PROPERTY(bool ShowNull READ ShowNull WRITE SetShowNull)

public:
    explicit TPmIntegerEdit(QWidget *parent = nullptr);

    int Value() const { return m_value; }
    // Stores the value and shows it: empty for 0 while ShowNull is off and for
    // a negative value while negative numbers are not allowed.
    void SetValue(int value);
    bool NegativErlaubt() const { return m_negativErlaubt; }
    void SetNegativErlaubt(bool allowed);
    bool ShowNull() const { return m_showNull; }
    void SetShowNull(bool show);

    // An empty text keeps Value; otherwise the text must be a whole number
    // (not negative unless allowed).
    bool CheckValue() override;

protected:
    void InitValidChars() override;

private:
    void ShowValue();

    int m_value = 0;
    bool m_negativErlaubt = false;
    bool m_showNull = false;
};

// Money values: the locale's currency format with two decimals while the
// focus is elsewhere, a plain number with two decimals (all selected) while
// it is edited.
class TPmCurrencyEdit : public TPmEdit
{
    Q_OBJECT
    Q_PROPERTY(bool NegativErlaubt READ NegativErlaubt WRITE SetNegativErlaubt)

public:
    explicit TPmCurrencyEdit(QWidget *parent = nullptr);

    double Value() const { return m_value; }
    void SetValue(double value);
    bool NegativErlaubt() const { return m_negativErlaubt; }
    // Allows or forbids the sign and rebuilds the accepted characters.
    void SetNegativErlaubt(bool allowed);
    // The value an empty text stands for (0 by default).
    double EmptyValue() const { return m_emptyValue; }
    void SetEmptyValue(double value) { m_emptyValue = value; }

    // An empty text gives EmptyValue; otherwise the text must be a number in
    // the locale's format.
    bool CheckValue() override;
    // Shows the currency format again after an accepted content.
    bool ExitField() override;

protected:
    void InitValidChars() override;
    void EnterField() override;

private:
    void ShowValue();

    double m_value = 0;
    double m_emptyValue = 0;
    bool m_negativErlaubt = false;
};

// Event times in one of the six time formats, relative to the zero time or,
// in absolute mode, typed and shown as clock times.
class TPmWKZeitEdit : public TPmEdit
{
    Q_OBJECT
    Q_PROPERTY(int WKZeitTyp READ WKZeitTyp WRITE SetWKZeitTyp)

public:
    explicit TPmWKZeitEdit(QWidget *parent = nullptr);

    WKZeit Value() const { return m_value; }
    void SetValue(WKZeit value);
    int WKZeitTyp() const { return m_format; }
    // Stores the format, sets the maximum input length and rebuilds the
    // accepted characters.
    void SetWKZeitTyp(int format);
    WKZeit ZeroTime() const { return m_zeroTime; }
    void SetZeroTime(WKZeit zeroTime);
    bool AbsoluteTime() const { return m_absoluteTime; }
    void SetAbsoluteTime(bool absolute);

    // Reads the text in the edit's format, else in the next shorter ones
    // (MMMSSZ, MMMSS, MMM; SSMMSSZ, SSMMSS, SSMM). In absolute mode the entry
    // is a clock time: an hour format's entry below one hour that does not
    // begin with "0" is hours and minutes, a clock time before the zero time
    // lies on the next day, and Value is the time since the zero time.
    bool CheckValue() override;
    // Letters are compared in upper case.
    bool IsValidChar(QChar c) const override;

protected:
    void InitValidChars() override;

private:
    // The clock time in absolute mode, else the time in the edit's format.
    QString DisplayText(WKZeit value) const;
    // The zero time that absolute entries count from: midnight when none is set.
    WKZeit EffectiveZeroTime() const;
    void ShowValue();

    WKZeit m_value = NoTime;
    WKZeit m_zeroTime = NoTime;
    int m_format = MMMSS;
    bool m_absoluteTime = false;
};

// Moves the focus to `target` as a click on it would, after the edit that has
// the focus in target's window checked its content. True when the focus
// arrived; false when the check kept the focus in the edit. Works whether the
// window is active or not.
bool MoveFocusTo(QWidget *target);

// ---- Choosers ---------------------------------------------------------------
// Drop-down lists whose item index is the value of their property. The items
// are translated; the first one is selected after construction. Setting the
// property selects the matching item.

class TPmNameLayoutCombo : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(int NameLayout READ NameLayout WRITE SetNameLayout)

public:
    explicit TPmNameLayoutCombo(QWidget *parent = nullptr);
    // 0 "Vorname Nachname", 1 "Nachname Vorname", 2 "Nachname, Vorname".
    int NameLayout() const { return m_value; }
    void SetNameLayout(int layout);

private:
    int m_value = 0;
};

class TPmWKZeitTypCombo : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(int WKZeitTyp READ WKZeitTyp WRITE SetWKZeitTyp)

public:
    explicit TPmWKZeitTypCombo(QWidget *parent = nullptr);
    int WKZeitTyp() const { return m_value; }
    void SetWKZeitTyp(int format);
    // True when the chosen format already shows hours; otherwise switches the
    // minute format to the hour format of the same precision and returns false.
    bool ForceClockFormat();

private:
    int m_value = MMMSS;
};

class TPmWKZeitAbsCombo : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(bool ZeitAbsolut READ ZeitAbsolut WRITE SetZeitAbsolut)

public:
    explicit TPmWKZeitAbsCombo(QWidget *parent = nullptr);
    // Item 0 "Relativ zur Nullzeit" (false), 1 "Absolute Uhrzeit" (true).
    bool ZeitAbsolut() const { return m_value; }
    void SetZeitAbsolut(bool absolute);

private:
    bool m_value = false;
};

// ---- Tool bar separator -----------------------------------------------------
// An etched vertical line in the middle of the control (nothing when Blank).
class TPmToolbarSep : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Blank READ Blank WRITE SetBlank)

public:
    explicit TPmToolbarSep(QWidget *parent = nullptr);
    bool Blank() const { return m_blank; }
    void SetBlank(bool blank);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_blank = false;
};

} // namespace rdesk
