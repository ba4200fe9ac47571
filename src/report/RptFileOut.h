#pragma once
// Text and HTML report files. TRptTXTFileout writes the report as a text file
// with fixed-width columns; TRptHTMLFileout writes it as HTML (the same
// fixed-width text inside a preformatted block), optionally one page file
// per section with an index page (the grid's HTMSepP).
//
// Both need the grid's screen geometry (CalcLayout) for the columns' widths in
// characters. Every file is written to a temporary file and renamed over the
// target; a failure throws EUserError / EHTMLIOError with the message (the
// caller's guard shows it) and the file is not recorded in WrittenFiles.
//
// Use: TRptTXTFileout(title, file, event, grid).WriteFile();
//      TRptHTMLFileout(title, writer, event, grid).WriteFile();

#include "report/RptGrids.h"

#include <QString>
#include <QStringList>

namespace rdesk {

class THTMLWriter;

class TRptTXTFileout
{
public:
    TRptTXTFileout(const QString &reportTitle, const QString &fileName, const QString &eventName,
                   TReportGrid *grid);
    virtual ~TRptTXTFileout();

    // Writes the file (hourglass and the "Ausgabe laeuft ..." box meanwhile)
    // and records it in the grid's WrittenFiles.
    virtual void WriteFile();

    TReportGrid *Grid;
    QString ReportTitle;
    QString EventName;
    QString DateText;   // NowText at creation
    int LineWidth = 60; // characters: 60 or the widest layout line

protected:
    virtual void WriteBody();
    // The line of the current row (m_row).
    virtual void WriteLine();
    virtual void WriteHeader();
    void WriteColumnTitles();
    void put(const QString &line) { m_lines.append(line); }
    // A text as it goes into the file (HTML escapes it).
    virtual QString Encode(const QString &text) const { return text; }
    // Cells of the current row, as many as its layout has columns.
    QStringList currentCells(int kind) const;

    QString m_fileName;
    QStringList m_lines; // the lines of the file (or of the current HTML page)
    int m_row = 0;
};

class TRptHTMLFileout : public TRptTXTFileout
{
public:
    TRptHTMLFileout(const QString &reportTitle, THTMLWriter *writer, const QString &eventName,
                    TReportGrid *grid);
    ~TRptHTMLFileout() override;

    void WriteFile() override;

    THTMLWriter *HTMLWriter;
    QStringList PageTitles;
    QStringList PageFiles;

protected:
    void WriteBody() override;
    void WriteLine() override;
    void WriteHeader() override {}
    QString Encode(const QString &text) const override;

private:
    void StartPage();
    void WritePageHead();
    void FinishPage(const QStringList &lines, bool backLink);
    QString NewPageFile(const QString &pageTitle);
    void DeletePageFiles();
    void WriteIndexPage();
    QString StyleCell(const QString &text, const TRptLabel &column, TRptStyles styles) const;

    // Set by WriteLine for a row that starts a page file: its page title.
    QString m_pageTitle;
    bool m_startsPage = false;
};

} // namespace rdesk
