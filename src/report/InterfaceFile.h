#pragma once
// The interface file of a report (the window's WriteInterfaceFile writes it
// through this): for CSV and SSD the header line first, also when it is
// empty and also when no record follows; for IOF XML the document frame
// (head of the list element, the records' fragments, its end). Lines end in
// CR LF; CSV and SSD are Windows-1252, XML is ISO-8859-1 as its head
// declares (other characters as character references).
//
// The file is built in a temporary file and renamed over the target by
// Finish, so a failed run leaves the earlier file as it was. Characters that
// Windows-1252 cannot hold are written as "?", and Finish then shows one
// warning naming the lines and characters (TUnmappableLines). Failures throw
// EUserError with the message: "Datei konnte nicht geoeffnet werden:" and the
// name when the file cannot be created, else the write error.

#include "data/Allgemein.h"

#include <QString>

#include <memory>

class QSaveFile;

namespace rdesk {

class TInterfaceFileOut
{
public:
    // `kind`: 0 CSV, 1 SSD, 2 IOF XML (the grid's CSVType); `xmlRoot` is the
    // list element of an XML file ("EntryList", "StartList", "ResultList").
    TInterfaceFileOut(const QString &fileName, int kind, const QString &xmlRoot = {});
    ~TInterfaceFileOut(); // an unfinished file is discarded

    // CSV/SSD: writes the header line; XML: the document head (the header
    // line is not used).
    void Begin(const QString &headerLine);
    // One record: a line, or for XML a fragment (written as it is, followed
    // by CR LF unless empty).
    void WriteRecord(const QString &text);
    // XML: the document end; then the file is put in place.
    void Finish();

    const QString &FileName() const { return m_fileName; }
    int Records() const { return m_records; }

private:
    void write(const QString &text);

    QString m_fileName;
    int m_kind;
    QString m_xmlRoot;
    std::unique_ptr<QSaveFile> m_file;
    int m_records = 0;
    TUnmappableLines m_unmappable;
};

} // namespace rdesk
