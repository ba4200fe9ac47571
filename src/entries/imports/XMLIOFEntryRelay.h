#pragma once
// The IOF XML 2.0.3 entry list reader of the entry imports: turns the club
// entries of an entry list into lines of the team interface file, which the
// import windows then read with their ordinary line rules.
//
// Team import: per club entry one club line, the team lines of that club and
// a separator line "//***". Runner import (RunnerMode): one runner line per
// person, the person's number in the entry as the leg number.
//
// Every field of a line is enclosed in double quotes (a quote inside doubled)
// and followed by ";", so names holding ";" or quotes keep their columns; the
// import reads the lines with ";" and the double quote whatever the settings
// say. The lines go to the base's temporary file and are kept in Lines().
//
// An entry without "BibNumber" (the standard's entry lists carry none) gets
// an empty start number; a class given by "ClassShortName" instead of
// "ClassId" goes into the short-name column. A document without a document
// type declaration, or of another type than "EntryList", stops the scan at
// its first tag.

#include "data/XMLAllg.h"

#include <QString>
#include <QStringList>

#include <array>
#include <utility>

namespace rdesk {

// Raised by StartTag when the document is not an entry list; the text says
// why (untranslated).
class EEntryListRefused : public std::exception
{
public:
    explicit EEntryListRefused(QString message) : m_message(std::move(message)), m_bytes(m_message.toUtf8()) {}
    const QString &Message() const { return m_message; }
    const char *what() const noexcept override { return m_bytes.constData(); }

private:
    QString m_message;
    QByteArray m_bytes;
};

class TXMLImportIOFEntryRelay : public TXMLImport
{
public:
    static constexpr int MaxPersons = 10;
    // The separator line between the clubs of the team import.
    static inline const QString SeparatorLine = QStringLiteral("//***");

    void Create() override;
    void Reset() override;
    void StartTag(const QString &name, const TXmlAttributes &attributes) override;
    void EndTag(const QString &name) override;
    void EmptyTag(const QString &name, const TXmlAttributes &attributes) override;
    void Content(const QString &text) override;

    bool RunnerMode = false;
    // Sex words written into the lines: the line import takes a runner as a
    // woman when the sex column equals the female word of the language.
    QString FemaleWord = QStringLiteral("F");
    QString MaleWord = QStringLiteral("M");

    // The lines written so far, in order.
    const QStringList &Lines() const { return m_lines; }
    // Team lines written (team import) or runner lines (runner mode).
    int RecordLines() const { return m_recordLines; }

    // One field as the lines carry it: quoted, a quote inside doubled, ";".
    static QString LineField(const QString &value);

private:
    struct Person
    {
        QString family, given, sex, birthYear, personId, cardId, rankPosition, rankValue;
        bool si = false;
        QString adrName, adrGiven, zip, city, street, mail, phone;
    };
    void clearClub();
    void clearEntry();
    Person *current();
    void writeLine(const QString &line);
    void writeClubLine();
    std::pair<QString, QString> clubAbkOrt() const;
    void writeTeamLine();
    void writeRunnerLines();
    QString sexWord(const QString &sex) const;

    int m_level = 0;
    int m_element = 0;
    // club
    QString m_clubId, m_clubName, m_clubShortName, m_countryId, m_contactFamily, m_contactGiven;
    QString m_clubZip, m_clubCity, m_clubStreet, m_clubMail, m_clubPhone;
    // entry
    QString m_classId, m_classShortName, m_bibNumber, m_teamName;
    int m_count = 0;
    std::array<Person, MaxPersons> m_persons;
    QStringList m_lines;
    int m_recordLines = 0;
};

} // namespace rdesk
