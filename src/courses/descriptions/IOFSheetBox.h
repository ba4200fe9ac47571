#pragma once
// The sheet area of a report window: a scroll box in the window's report
// area that shows the symbol sheets of one report in place of the report
// grid. The box owns the report's sheet list; nothing else keeps one, so no
// caller can hold a list the box has released.

#include "courses/descriptions/IOFSheets.h"

#include <QScrollArea>

#include <memory>

namespace rdesk {

class TIOFSheetBox : public QScrollArea
{
    Q_OBJECT

public:
    // Placed, hidden, in `reportArea`'s layout.
    explicit TIOFSheetBox(QWidget *reportArea);
    ~TIOFSheetBox() override;

    // A new, empty sheet list (the previous one is released).
    TIOFAusgabeliste &Begin(bool fullPages);
    // The container the sheets' images go into.
    QWidget *Sheets() const { return widget(); }
    // Draws the sheets; true when they could be drawn (else the list has
    // been released after the error box).
    bool Build();
    TIOFAusgabeliste *List() const { return m_list.get(); }
    // Releases the list and its images.
    void Release();

private:
    std::unique_ptr<TIOFAusgabeliste> m_list;
};

} // namespace rdesk
