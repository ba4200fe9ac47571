#pragma once
// A temporary folder that is the program folder for one test.

#include <QString>
#include <QTemporaryDir>

namespace rdesk::test {

class TestFolder
{
public:
    TestFolder();   // creates the folder and makes it the program folder
    ~TestFolder();  // restores the default program folder
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // Writes raw bytes to a file below the folder and returns its path.
    QString write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;

private:
    QTemporaryDir m_dir;
};

// Path of a file of the shared reference data; empty when it is missing.
QString refFile(const QString &relative);
// Path of a file of the shared reference data that a test cannot do without:
// when it is missing, a std::runtime_error that names it ends the test (the
// test framework reports it as the test's failure) before anything reads it.
QString requireRefFile(const QString &relative);
// The bytes of such a file; a file that is missing or cannot be read ends the
// test the same way.
QByteArray readRefFile(const QString &relative);

} // namespace rdesk::test
