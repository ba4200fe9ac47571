/*
 * Makes a temporary directory the program folder while an object lives, and looks up reference
 * files under RDESK_REF_DIR. The lookups build on each other: refFile gives an empty path for a
 * missing file, requireRefFile turns that into an exception, and readRefFile reads the path it
 * gets back.
 */
#include "support/TestFolder.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace rdesk::test {

TestFolder::TestFolder()
{
    paths::setProgramFolder(m_dir.path());
}

TestFolder::~TestFolder()
{
    paths::setProgramFolder({});
}

QString TestFolder::write(const QString &name, const QByteArray &bytes) const
{
    const QString p = file(name);
    // Lets `name` contain subfolders: for "a/b.txt" the folder "a" is created first, as opening a
    // file does not create it.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return p;
}

QByteArray TestFolder::read(const QString &name) const
{
    QFile f(file(name));
    // A missing file and an empty one both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString refFile(const QString &relative)
{
    const QString p = QDir(QStringLiteral(RDESK_REF_DIR)).filePath(relative);
    return QFileInfo::exists(p) ? p : QString();
}

QString requireRefFile(const QString &relative)
{
    const QString p = refFile(relative);
    if (p.isEmpty())
        throw std::runtime_error("reference data missing: " +
                                 QDir(QStringLiteral(RDESK_REF_DIR)).filePath(relative).toStdString() +
                                 " (the shared reference data ../shared/ref)");
    return p;
}

QByteArray readRefFile(const QString &relative)
{
    QFile f(requireRefFile(relative));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + f.fileName().toStdString());
    return f.readAll();
}

} // namespace rdesk::test
