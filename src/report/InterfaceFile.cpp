/*
 * Turns a header line and records into encoded bytes, used in the order construct, Begin,
 * WriteRecord for each record, Finish. All text passes through write, which picks the encoding by
 * kind and throws on a short write.
 */
#include "report/InterfaceFile.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/XMLAllg.h"
#include "platform/Codec.h"
#include "platform/Errors.h"

#include <QSaveFile>

namespace rdesk {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// toLatin1 cannot keep characters above 0xFF, so they become references first: U+20AC turns into
// "&#8364;". Markup passes unchanged.
QByteArray latin1(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            safe += QStringLiteral("&#%1;").arg(c.unicode());
        else
            safe += c;
    }
    return safe.toLatin1();
}

} // namespace

TInterfaceFileOut::TInterfaceFileOut(const QString &fileName, int kind, const QString &xmlRoot)
    : m_fileName(fileName), m_kind(kind), m_xmlRoot(xmlRoot), m_file(std::make_unique<QSaveFile>(fileName))
{
    if (!m_file->open(QIODevice::WriteOnly))
        throw EUserError(Translate(QStringLiteral("Datei konnte nicht geoeffnet werden:")) + u' ' + fileName);
}

TInterfaceFileOut::~TInterfaceFileOut() = default;

void TInterfaceFileOut::write(const QString &text)
{
    // Only the Windows-1252 kinds collect lines here, since latin1 turns what it cannot hold into
    // references.
    if (m_kind != 2)
        m_unmappable.Add(text);
    const QByteArray bytes = m_kind == 2 ? latin1(text) : encodeWin1252(text);
    if (m_file->write(bytes) != bytes.size())
        throw EUserError(FileWriteErrorText(m_fileName));
}

void TInterfaceFileOut::Begin(const QString &headerLine)
{
    if (m_kind == 2)
        write(XmlDocHead(m_xmlRoot) + kCrLf);
    else
        write(headerLine + kCrLf);
}

void TInterfaceFileOut::WriteRecord(const QString &text)
{
    ++m_records;
    if (m_kind == 2) {
        if (!text.isEmpty())
            write(text + kCrLf);
        return;
    }
    write(text + kCrLf);
}

void TInterfaceFileOut::Finish()
{
    if (m_kind == 2)
        write(XmlDocEnd(m_xmlRoot) + kCrLf);
    // commit can fail even after successful writes; the warning therefore waits until the file is
    // in place.
    if (!m_file->commit())
        throw EUserError(FileWriteErrorText(m_fileName));
    m_unmappable.Show(m_fileName);
}

} // namespace rdesk
