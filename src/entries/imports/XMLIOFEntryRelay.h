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
// The start number of an entry is its "BibNumber" only; its "EntryId" is the
// entry's own id, which the team line carries in the column of the team's
// free text field Text3 (the team import keeps it there and finds the team
// by it when the list is read again). Each person goes on the leg its
// "TeamSequence" gives; persons without one fill the free legs in the order
// of the file, and a leg the file leaves out is an empty leg group. A class
// given by "ClassShortName" instead of "ClassId" goes into the short-name
// column. A document without a document type declaration, or of another
// type than "EntryList" or "StartList", stops the scan at its first tag.
//
// A club's address is that of one person: the club entry's own contact,
// else the club's contact for entries, else its first contact, with that
// person's address and telephone (the club's own where the person has
// none); every other contact person is a row of Skipped(). A club whose
// name begins with a short name that fits the abbreviation field has that
// abbreviation and the rest of its name as place; any other club has its
// whole name as place and no abbreviation.
//
// A start list (the program's own) is read as an entry list: every
// "TeamStart" is an entry of the class of its "ClassStart" (its
// "ClassShortName" goes into the short-name column, which the import finds
// among the categories' short and long names), the first "BibNumber" of its
// runners the start number, the first "Club" of its runners the team's club
// (the program writes the team's club with every runner). Start times and
// course lengths are not read.
//
// A team belongs to the club that entered it: the club of its club entry.
// A "Club" (or "ClubId") after a person of an entry is that runner's own
// club, never more runners; the runner's row has no place for it, so a club
// other than the team's is a row of Skipped(). A "Club" before the first
// person is the entry's club; outside a club entry (a start list) the first
// runner's club is the team's. A "PersonId" outside a "Person" is a runner
// given by its id alone: a person of its own, with that id and no name.
// A club entry that names its club by "ClubId" only is resolved against the
// clubs described in the same file at the end of the document; a club the
// file does not describe is written with its number alone, and the import
// takes the club of that number from the event or the archive. A team name
// that begins with its club's name keeps only the rest, the designation the
// program shows after the club; a team named just like its club (name,
// short name or place) has no designation. Whatever is skipped (a club
// entry that names no club and its teams, an eleventh person, a card id
// that is not taken) is a row of Skipped(). An entry without "TeamName" is
// an individual entry; a list of such entries only holds no teams
// (HoldsNoTeams()), and each entry becomes a team of one runner.
//
// Runner mode: after the address the runner line carries the club number,
// abbreviation and place, the class number and short name, the team
// designation, the entry id and the number of the entry in the file, so
// that a list without start numbers finds its teams.

#include "data/XMLAllg.h"

#include <QHash>
#include <QList>
#include <QSet>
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
    // The size of the club's abbreviation field (`Club.Abk`).
    static constexpr int AbkSize = 10;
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
    // Entries refused (no club to belong to), and their persons: each is a
    // row of Skipped(), and the import counts them as errors.
    int RefusedEntries() const { return m_refusedEntries; }
    int RefusedPersons() const { return m_refusedPersons; }
    // Entry ids that stand on more than one entry of the file: the file
    // cannot say which of them is the team that keeps the id, so the
    // imports take none of them.
    QSet<QString> DoubledEntryIds() const;
    // The list holds entries, and none of them is a team (no "TeamName"):
    // an individual entry list.
    bool HoldsNoTeams() const { return m_teamEntries == 0 && m_individualEntries > 0; }

    // Appends one field as the lines carry it: quoted, a quote inside
    // doubled, ";".
    static void AppendField(QString &line, const QString &value);

    // What the scan skipped: the text (a club, team, person or card) and the
    // untranslated reason, one row each.
    struct SkippedRow
    {
        QString text, reason;
    };
    const QList<SkippedRow> &Skipped() const { return m_skipped; }

    // The designation of a team named `teamName` of the club with the name,
    // short name, abbreviation and place given: a team name that begins
    // with one of them and a blank keeps only the rest.
    static QString Designation(const QString &teamName, const QStringList &clubNames);

private:
    struct Person
    {
        QString family, given, sex, birthYear, personId, cardId, rankPosition, rankValue;
        bool si = false;
        int leg = 0; // its "TeamSequence"; 0 = none
        QString adrName, adrGiven, zip, city, street, mail, phone;
        // the runner's own club, where the entry gives one
        QString clubId, clubName;
    };
    // Postal address and telephone of a club or a contact person; the first
    // element of each kind counts.
    struct Address
    {
        QString zip, city, street, mail, phone;
        bool postal() const { return !(zip.isEmpty() && city.isEmpty() && street.isEmpty()); }
        bool tele() const { return !(mail.isEmpty() && phone.isEmpty()); }
    };
    struct Contact
    {
        QString family, given, personId, type;
        Address address;
        QString name() const { return (family + QLatin1Char(' ') + given).trimmed(); }
    };
    struct Club
    {
        QString id, name, shortName, countryId;
        Address address;         // the club's own
        QList<Contact> contacts; // of the "Club" element
        bool described = false;  // read from a "Club" element
    };
    struct Entry
    {
        QString classId, classShortName, bibNumber, entryId, teamName;
        bool team = false; // it has a "TeamName" (a relay team, not an individual entry)
        int count = 0;
        int number = 0; // of the entry in the file
        std::array<Person, MaxPersons> persons;
        Club club; // a "Club" element of the entry itself
    };
    struct ClubBlock
    {
        Club club;
        Contact contact; // the club entry's own contact
        bool hasContact = false;
        QList<Entry> entries;
    };
    void clearClub();
    void clearEntry();
    Person *current();
    // A new person of the entry (the eleventh and later take the last slot).
    Person &addPerson();
    // A club read inside an entry: the entry's, or the current runner's.
    void entryClubRead(const Club &club);
    // Lists the runners of `entry` whose own club is not the team's.
    void listOwnClubs(const Entry &entry, const Club &club);
    void writeLine(const QString &line);
    void writeClubLine(const Club &club, const Contact *entryContact);
    const Contact *addressPerson(const Club &club, const Contact *entryContact);
    // The person of each leg (an index into the entry's persons, -1 for an
    // empty leg) and the number of legs the entry fills.
    int legsOf(const Entry &entry, std::array<int, MaxPersons> &persons);
    void contactTag(const QString &name, const TXmlAttributes &attributes);
    void endContact();
    static std::pair<QString, QString> clubAbkOrt(const Club &club);
    void writeTeamLine(const Entry &entry, const Club &club);
    void writeRunnerLines(const Entry &entry, const Club &club);
    void writeBlock(const ClubBlock &block);
    void addressOf(Address &address, const TXmlAttributes &attributes, bool postal);
    void writeEntry(const Entry &entry, const Club &club);
    void finishDocument();
    void skip(const QString &text, const QString &reason);
    void refuse(const Entry &entry, const QString &reason);
    QString teamDesignation(const Entry &e, const Club &club, const QString &abk, const QString &ort) const;
    static QString personText(const Person &p);
    static QString entryText(const Entry &e);
    QString sexWord(const QString &sex) const;

    int m_level = 0;
    int m_element = 0;
    // inside an element of an entry that holds no runner ("Club",
    // "AllocationControl"): its name and depth
    QString m_inner;
    int m_innerDepth = 0;
    bool m_innerContact = false;
    bool m_innerKeep = false; // a club of the entry (not of an allocation request): it is read
    Club m_innerClub;         // the club being read inside the entry
    bool m_inPerson = false;  // inside a "Person" of the entry
    bool m_startList = false;  // the document is a start list
    bool m_inClass = false;    // inside a ClassStart
    QString m_listClassId, m_listClassShortName;
    ClubBlock m_block;
    bool m_inBlock = false;
    Club m_club; // the club being read (club entry or entry)
    Entry m_entry;
    int m_entries = 0; // entries read so far
    // a contact person being read: of the club, else of the club entry
    bool m_inContact = false;
    bool m_contactOfClub = false;
    Contact m_contact;
    QList<ClubBlock> m_deferred; // club entries naming their club by number only
    QList<Club> m_known;         // every club described in the file
    QStringList m_lines;
    QList<SkippedRow> m_skipped;
    int m_recordLines = 0;
    int m_refusedEntries = 0, m_refusedPersons = 0;
    int m_teamEntries = 0, m_individualEntries = 0;
    QHash<QString, int> m_entryIds; // how many entries give each id
};

} // namespace rdesk
