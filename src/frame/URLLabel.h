#pragma once
// A label that works as a hyperlink: underlined, coloured by the mouse state,
// and opening its address when it is clicked (pressed and released inside).

#include <QColor>
#include <QLabel>
#include <QString>

namespace rdesk {

// The addresses behind the links of the about box.
QString MakerWebAddress();
QString MakerSupportAddress(); // a "mailto:" address
QString MakerName();

class TURLLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QColor ColorNormal READ ColorNormal WRITE SetColorNormal)
    Q_PROPERTY(QColor ColorMoveOver READ ColorMoveOver WRITE SetColorMoveOver)
    Q_PROPERTY(QColor ColorClick READ ColorClick WRITE SetColorClick)
    Q_PROPERTY(QString URL READ URL WRITE SetURL)

public:
    // Blue, underlined, caption "Trelvan Online", address the maker's web site.
    explicit TURLLabel(QWidget *parent = nullptr);

    QColor ColorNormal() const { return m_colorNormal; }
    void SetColorNormal(const QColor &colour);
    QColor ColorMoveOver() const { return m_colorMoveOver; }
    void SetColorMoveOver(const QColor &colour) { m_colorMoveOver = colour; }
    QColor ColorClick() const { return m_colorClick; }
    void SetColorClick(const QColor &colour) { m_colorClick = colour; }
    QString URL() const { return m_url; }
    void SetURL(const QString &url) { m_url = url; }

    bool Pressed() const { return m_pressed; }
    QColor FontColor() const;

    // The mouse handling, callable directly: `inside` tells whether the
    // release happened within the label.
    void MouseDown();
    void MouseUp(bool inside);
    void MouseEnter();
    void MouseLeave();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void SetFontColor(const QColor &colour);

    QColor m_colorNormal = Qt::blue;
    QColor m_colorMoveOver = Qt::blue;
    QColor m_colorClick = Qt::red;
    QString m_url;
    bool m_pressed = false;
};

} // namespace rdesk
