/*
 * Turns an IOF XML entry list or start list into the import's own text lines: a club line, its
 * team lines and a separator, or in RunnerMode one line per runner. The scanner's tag and text
 * calls drive a state machine: m_level is 1 in the club part of a club entry, 2 inside an entry
 * and 0 elsewhere, and m_element names the field the next text belongs to. Entries of a club entry
 * gather in m_block, which writeBlock turns into lines when the club entry ends, or finishDocument
 * at the end of the list if the club was given by number only. Rows for the user about data left
 * out collect in m_skipped.
 */
#include "entries/imports/XMLIOFEntryRelay.h"

#include <algorithm>

namespace rdesk {

namespace {

// The field that the next text fills: StartTag sets it, Content acts on it and EndTag clears it.
// One tag can have several codes, depending on where it stands: ClubId is ElClubId in the club
// part of a club entry, ElEntryClubId in a club inside an entry and ElMemberClubId directly in an
// entry after a runner.
enum Element : int {
    ElNone = 0,
    ElClubId = 11,
    ElContactFamily = 12,
    ElContactGiven = 13,
    ElClubName = 14,
    ElCountryId = 15,
    ElClubShortName = 16,
    ElContactPersonId = 17,
    ElFamily = 21,
    ElGiven = 22,
    ElPersonId = 23,
    ElBirthDate = 24,
    ElCardId = 25,
    ElRankPosition = 26,
    ElRankValue = 27,
    ElClassId = 28,
    ElBibNumber = 29,
    ElTeamName = 30,
    ElClassShortName = 31,
    ElEntryId = 32,
    ElTeamSequence = 35,
    ElListClassId = 33,
    ElListClassShortName = 34,
    ElEntryClubId = 41,
    ElEntryClubName = 42,
    ElEntryClubShortName = 43,
    ElEntryCountryId = 44,
    ElMemberClubId = 45,
};

// At the first letter that differs the whole name is compared again without regard to case:
// "ClubID" against "ClubId" runs to the last letter and is then found equal.
bool is(const QString &name, QLatin1String tag)
{
    if (name.size() != tag.size())
        return false;
    // names are written as the standard spells them as a rule: compared
    // letter by letter, the letter case only where they differ
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i).unicode() != uchar(tag.at(i).toLatin1()))
            return name.compare(tag, Qt::CaseInsensitive) == 0;
    }
    return true;
}

// For a tag name that itself comes from the file, such as m_inner, and so has no literal to
// compare with.
bool is(const QString &name, const QString &tag)
{
    return name.size() == tag.size() && name.compare(tag, Qt::CaseInsensitive) == 0;
}

// A tag written in the code: its length is known without counting.
template <std::size_t N>
bool is(const QString &name, const char (&tag)[N])
{
    // N counts the closing zero of the literal: "Entry" has N = 6 and a length of 5.
    return is(name, QLatin1String(tag, qsizetype(N - 1)));
}

// Attribute names are compared without regard to letter case.
template <std::size_t N>
QString attr(const TXmlAttributes &attributes, const char (&name)[N])
{
    for (int i = 0; i < attributes.Count(); ++i) {
        if (is(attributes.At(i).name, name))
            return attributes.At(i).value;
    }
    // A missing attribute gives an empty string, so callers testing isEmpty see no difference
    // between a missing and an empty one.
    return QString();
}

// Joins repeated name elements: Given "Anna" followed by Given "Maria" becomes "Anna Maria". A
// blank text leaves the old name as it was, because the added space is trimmed off again.
QString appendName(const QString &old, const QString &text)
{
    if (old.isEmpty())
        return text.trimmed();
    return (old + QLatin1Char(' ') + text).trimmed();
}

// Takes the year from a date written year first: "1985-03-12" gives "1985". isDigit also accepts
// the digits of other scripts, hence the limit to codes below 128.
QString leadingDigits(const QString &text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(n).isDigit() && text.at(n).unicode() < 128)
        ++n;
    return text.left(n);
}

// A club's country: the standard's "other" (which the program writes for a
// club without a listed nation) is no nation.
QString countryOf(const QString &value)
{
    const QString v = value.trimmed();
    return v.compare(QLatin1String("other"), Qt::CaseInsensitive) == 0 ? QString() : v;
}

} // namespace

// Each field is quoted and closed by a semicolon, the last one of a line too. The value A"B is
// written as "A""B"; and a carriage return with line feed becomes two spaces.
void TXMLImportIOFEntryRelay::AppendField(QString &line, const QString &value)
{
    line += QLatin1Char('"');
    // the plain stretches of the value at once, the quotes and line breaks
    // one by one
    qsizetype from = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('"') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        line += QStringView(value).mid(from, i - from);
        if (c == QLatin1Char('"'))
            line += QStringLiteral("\"\"");
        else
            line += QLatin1Char(' '); // a line break inside a value would end the line
        // from marks the first character not yet copied; the stretch after the last quote or line
        // break is added behind the loop.
        from = i + 1;
    }
    line += QStringView(value).mid(from);
    line += QStringLiteral("\";");
}

// Complete only after the scan, since EndTag counts an id when its entry ends. Ids are compared
// trimmed but with their letter case, and entries without an id are not counted.
QSet<QString> TXMLImportIOFEntryRelay::DoubledEntryIds() const
{
    QSet<QString> doubled;
    for (auto it = m_entryIds.cbegin(); it != m_entryIds.cend(); ++it)
        if (it.value() > 1)
            doubled.insert(it.key());
    return doubled;
}

void TXMLImportIOFEntryRelay::Create()
{
    TXMLImport::Create();
    RunnerMode = false;
}

// Puts back the state of the document but leaves RunnerMode and the two words for the sex alone,
// so these settings survive. m_contactOfClub needs no reset: it is set anew whenever a contact
// opens.
void TXMLImportIOFEntryRelay::Reset()
{
    TXMLImport::Reset();
    m_level = 0;
    m_element = ElNone;
    m_inner.clear();
    m_innerDepth = 0;
    m_innerContact = false;
    m_innerKeep = false;
    m_innerClub = Club{};
    m_block = ClubBlock{};
    m_inBlock = false;
    m_entries = 0;
    m_entryIds.clear();
    m_inContact = false;
    m_contact = Contact{};
    m_deferred.clear();
    m_known.clear();
    m_lines.clear();
    m_skipped.clear();
    m_recordLines = 0;
    m_refusedEntries = m_refusedPersons = 0;
    m_teamEntries = m_individualEntries = 0;
    m_startList = false;
    m_inClass = false;
    m_listClassId.clear();
    m_listClassShortName.clear();
    clearClub();
    clearEntry();
}

void TXMLImportIOFEntryRelay::clearClub()
{
    m_club = Club{};
}

// Must run before anything of a new entry is stored; it also forgets an open person, so that a
// PersonId in the next entry counts as a runner of its own.
void TXMLImportIOFEntryRelay::clearEntry()
{
    m_entry = Entry{};
    m_inPerson = false;
}

// The runner read last, or null before the first one of an entry. He stays current after his
// Person element has closed, which is how card, leg and club given behind it still reach him.
TXMLImportIOFEntryRelay::Person *TXMLImportIOFEntryRelay::current()
{
    return m_entry.count > 0 ? &m_entry.persons[std::size_t(m_entry.count - 1)] : nullptr;
}

// Starts a new runner and makes him the current one. With ten already read, the tenth is reported
// and then overwritten: of twelve persons the first nine and the twelfth remain, and the tenth and
// eleventh are listed as skipped.
TXMLImportIOFEntryRelay::Person &TXMLImportIOFEntryRelay::addPerson()
{
    if (m_entry.count == MaxPersons) {
        // an eleventh and later person take the last slot
        skip(personText(m_entry.persons[std::size_t(MaxPersons - 1)]),
             QStringLiteral("Mehr als 10 Laeufer: Laeufer nicht importiert"));
    }
    m_entry.count = std::min(m_entry.count + 1, MaxPersons);
    Person &p = m_entry.persons[std::size_t(m_entry.count - 1)];
    p = Person{};
    return p;
}

void TXMLImportIOFEntryRelay::skip(const QString &text, const QString &reason)
{
    m_skipped.append(SkippedRow{text, reason});
}

// Drops a whole entry: one row for the user and its runners added to m_refusedPersons, which the
// runner import adds to its own counts.
void TXMLImportIOFEntryRelay::refuse(const Entry &entry, const QString &reason)
{
    skip(entryText(entry), reason);
    ++m_refusedEntries;
    m_refusedPersons += entry.count;
}

QString TXMLImportIOFEntryRelay::personText(const Person &p)
{
    const QString name = (p.family + QLatin1Char(' ') + p.given).trimmed();
    // a runner given by its id alone
    return name.isEmpty() && !p.personId.isEmpty() ? QStringLiteral("Id ") + p.personId : name;
}

// Names an entry in a message by its start number, or by its entry id when it has none. simplified
// closes the gaps that a missing number or team name would leave.
QString TXMLImportIOFEntryRelay::entryText(const Entry &e)
{
    QStringList names;
    for (int i = 0; i < e.count; ++i)
        names << personText(e.persons[std::size_t(i)]);
    const QString number = e.bibNumber.isEmpty() ? e.entryId : e.bibNumber;
    return (number + QLatin1Char(' ') + e.teamName + QLatin1Char(' ') + names.join(QStringLiteral(", "))).simplified();
}

// The order of the tests matters: the kind of document, then an open contact, then the class level
// of a start list, and only then m_level. Each earlier case would be misread by a later one.
void TXMLImportIOFEntryRelay::StartTag(const QString &name, const TXmlAttributes &attributes)
{
    // Tested at each tag, so a file of another kind is stopped at its first one. The exception
    // ends the scan and its text is shown to the user.
    m_startList = m_documentName == QLatin1String("StartList");
    if (m_documentName != QLatin1String("EntryList") && !m_startList) {
        if (m_documentName == QLatin1String("Unknown"))
            throw EEntryListRefused(QStringLiteral("Die XML-Datei hat keine DOCTYPE-Angabe"));
        throw EEntryListRefused(QStringLiteral("Die XML-Datei ist keine IOF-Entrylist"));
    }
    // A contact holds PersonId, Family, Address and Tele like a runner does; taken here, they go
    // to m_contact and cannot touch a club or a runner.
    if (m_inContact) {
        contactTag(name, attributes);
        return;
    }
    if (!m_startList && is(name, "Contact") && (m_level == 1 || (m_level == 0 && m_inBlock))) {
        // a contact person of the club (inside its "Club" element), else of
        // the club entry
        AddMessage(name);
        m_element = ElNone;
        m_inContact = true;
        // At level 1 the contact belongs to the club only once the Club tag has been seen; a club
        // entry that gives just a number can have a contact before any Club element.
        m_contactOfClub = m_level == 1 && m_club.described;
        m_contact = Contact{};
        return;
    }
    if (m_startList && m_level == 0) {
        // a start list: its classes hold the teams
        m_element = ElNone;
        if (is(name, "ClassStart")) {
            m_inClass = true;
            m_listClassId.clear();
            m_listClassShortName.clear();
        } else if (m_inClass && is(name, "ClassId")) {
            m_element = ElListClassId;
        } else if (m_inClass && is(name, "ClassShortName")) {
            m_element = ElListClassShortName;
        } else if (m_inClass && is(name, "TeamStart")) {
            // The entry is cleared before the class is copied in, or the class would be lost.
            // Content fills only empty class fields, so the class of the list wins over one inside
            // the team.
            clearEntry();
            m_entry.classId = m_listClassId;
            m_entry.classShortName = m_listClassShortName;
            m_level = 2;
        } else {
            AddMessage(name);
        }
        return;
    }
    switch (m_level) {
    case 0:
        if (is(name, "ClubEntry")) {
            clearClub();
            m_block = ClubBlock{};
            // a club enters a few teams as a rule: room for them at once (an
            // entry is large to move)
            m_block.entries.reserve(16);
            m_inBlock = true;
            // The club part ends either with the Club end tag or, when just a number is given,
            // with the first Entry. After that the level is 0 again between entries, while
            // m_inBlock keeps them tied to this club entry.
            m_level = 1;
        } else if (is(name, "Entry")) {
            clearEntry();
            m_level = 2;
        } else {
            AddMessage(name);
        }
        break;
    case 1:
        m_element = ElNone;
        if (is(name, "Entry")) {
            // a club entry naming its club by number only: its club part ends here
            m_block.club = m_club;
            clearEntry();
            m_level = 2;
            return;
        }
        if (is(name, "Club"))
            m_club.described = true;
        if (is(name, "ClubId"))
            m_element = ElClubId;
        else if (is(name, "Name"))
            m_element = ElClubName;
        else if (is(name, "ShortName"))
            m_element = ElClubShortName;
        else if (is(name, "CountryId"))
            m_element = ElCountryId;
        else if (is(name, "Address"))
            addressOf(m_club.address, attributes, true);
        else if (is(name, "Tele"))
            addressOf(m_club.address, attributes, false);
        else {
            AddMessage(name);
        }
        break;
    default: {
        if (!m_inner.isEmpty()) {
            // inside the entry's club or allocation request: no runner here
            m_element = ElNone;
            // Counts nested elements of the same name: for a Club inside a Club the depth is 2,
            // and only the second end tag closes the outer one in EndTag.
            if (is(name, m_inner))
                ++m_innerDepth;
            // The name of a contact or person inside the club must not be taken for the club's
            // name, so no field is chosen until that element ends.
            if (is(name, "Contact") || is(name, "Person"))
                m_innerContact = true;
            if (m_innerKeep && !m_innerContact) {
                if (is(name, "ClubId"))
                    m_element = ElEntryClubId;
                else if (is(name, "Name"))
                    m_element = ElEntryClubName;
                else if (is(name, "ShortName"))
                    m_element = ElEntryClubShortName;
                else if (is(name, "CountryId"))
                    m_element = ElEntryCountryId;
                else
                    AddMessage(name);
            } else {
                AddMessage(name);
            }
            return;
        }
        if (is(name, "Club") || is(name, "AllocationControl")) {
            AddMessage(name);
            m_inner = name;
            m_innerDepth = 1;
            m_innerContact = false;
            // a club of the entry or of one of its runners (a club in an
            // allocation request is neither)
            m_innerKeep = is(name, "Club");
            m_innerClub = Club{};
            m_element = ElNone;
            return;
        }
        // Inside a Person element the id belongs to the person already opened there; a second
        // addPerson would give one runner two legs.
        if (is(name, "PersonId") && !m_inPerson) {
            // a runner given by its id alone: a person of its own
            addPerson();
            m_element = ElPersonId;
            return;
        }
        if (is(name, "ClubId") && current()) {
            // the runner's own club, by its number
            m_element = ElMemberClubId;
            return;
        }
        // Set by the tag itself, so an entry with an empty TeamName still counts as a team entry.
        if (is(name, "TeamName"))
            m_entry.team = true;
        static const std::pair<QLatin1String, int> elements[] = {
            {QLatin1String("Family"), ElFamily},
            {QLatin1String("Given"), ElGiven},
            {QLatin1String("PersonId"), ElPersonId},
            {QLatin1String("BirthDate"), ElBirthDate},
            {QLatin1String("CCardId"), ElCardId},
            {QLatin1String("RankPosition"), ElRankPosition},
            {QLatin1String("RankValue"), ElRankValue},
            {QLatin1String("ClassId"), ElClassId},
            {QLatin1String("BibNumber"), ElBibNumber},
            {QLatin1String("TeamName"), ElTeamName},
            {QLatin1String("ClassShortName"), ElClassShortName},
            {QLatin1String("EntryId"), ElEntryId},
            {QLatin1String("TeamSequence"), ElTeamSequence}};
        for (const auto &[tag, code] : elements) {
            if (is(name, tag)) {
                m_element = code;
                return;
            }
        }
        // BirthDate may wrap its value in a Date element. Leaving m_element alone lets the text
        // inside reach the birth year; a Date elsewhere is listed as ignored.
        if (is(name, "Date") && m_element == ElBirthDate)
            return;
        if (is(name, "Person")) {
            m_inPerson = true;
            Person &p = addPerson();
            // The attribute is optional: without it the person's sex is
            // not given (a runner read again keeps his, a new one gets the
            // default).
            p.sex = attr(attributes, "sex");
            // K is kept as F, so sexWord has a single letter to turn into FemaleWord.
            if (p.sex == QLatin1String("K"))
                p.sex = QStringLiteral("F");
        } else if (is(name, "Address")) {
            if (Person *p = current()) {
                p->city = attr(attributes, "city");
                p->street = attr(attributes, "street");
                p->zip = attr(attributes, "zipCode");
            }
        } else if (is(name, "Tele")) {
            if (Person *p = current()) {
                p->mail = attr(attributes, "mailAddress");
                p->phone = attr(attributes, "phoneNumber");
            }
        } else {
            AddMessage(name);
            m_element = ElNone;
        }
    }
    }
}

// Handles elements without content. Those not handled by a case below end in the list of ignored
// tags.
void TXMLImportIOFEntryRelay::EmptyTag(const QString &name, const TXmlAttributes &attributes)
{
    if (m_inContact) {
        if (is(name, "ContactType"))
            m_contact.type = attr(attributes, "value").trimmed();
        else
            contactTag(name, attributes);
        // contactTag may have chosen a field, for instance for an empty Given; cleared here, the
        // next text cannot land in it.
        m_element = ElNone;
        return;
    }
    // Within a club of the entry the country can stand in an attribute of CountryId and is read
    // from there; the rest of the empty tags in it are listed as ignored.
    if (m_level == 2 && !m_inner.isEmpty()) {
        if (m_innerKeep && !m_innerContact && is(name, "CountryId") && attributes.Count() > 0
            && is(attributes.At(0).name, "value"))
            m_innerClub.countryId = countryOf(attributes.At(0).value);
        else
            AddMessage(name);
        return;
    }
    if (m_level == 2 && is(name, "PersonId") && !m_inPerson) {
        // a runner given by an empty id: it takes its leg, with nothing to write
        addPerson();
        return;
    }
    if (m_level == 2 && is(name, "TeamName")) {
        m_entry.team = true;
        return;
    }
    // An address or telephone element written as <Address .../> carries its
    // values in its attributes as well.
    if ((m_level == 1 || m_level == 2) && (is(name, "Address") || is(name, "Tele"))) {
        // StartTag is used here to read the attributes. The field chosen before is put back at
        // level 2, so an address between two texts does not disturb it.
        const int element = m_element;
        StartTag(name, attributes);
        m_element = m_level == 1 ? ElNone : element;
        return;
    }
    if (m_level == 1 && is(name, "CountryId") && attributes.Count() > 0 && is(attributes.At(0).name, "value")) {
        m_club.countryId = countryOf(attributes.At(0).value);
        return;
    }
    if (m_level == 2 && is(name, "PunchingUnitType")) {
        // Marks the runner's card as settled: from here on Content reports further card numbers
        // for him and does not store them.
        if (attributes.Count() > 0 && attributes.At(0).value.compare(QLatin1String("SI"), Qt::CaseInsensitive) == 0) {
            if (Person *p = current())
                p->si = true;
        }
        return;
    }
    AddMessage(name);
}

// Stores a text by m_element; text between tags meets ElNone and is dropped. Names of persons are
// joined, the number, class and name fields of the entry keep their first text, and other fields
// take the latest. p is null before the first runner, so the runner's fields test it.
void TXMLImportIOFEntryRelay::Content(const QString &text)
{
    Person *p = current();
    switch (m_element) {
    case ElClubId: m_club.id = text.trimmed(); break;
    case ElContactFamily: m_contact.family = appendName(m_contact.family, text); break;
    case ElContactGiven: m_contact.given = appendName(m_contact.given, text); break;
    case ElContactPersonId: m_contact.personId = text.trimmed(); break;
    case ElTeamSequence:
        if (p) {
            bool number = false;
            const int leg = text.trimmed().toInt(&number);
            // "3" puts the runner on leg 3. "0", "11" or "x" is reported and leaves his leg as it
            // was; without one, legsOf places him by his order in the file.
            if (number && leg >= 1 && leg <= MaxPersons)
                p->leg = leg;
            else
                skip(personText(*p) + QStringLiteral(": ") + text.trimmed(),
                     QStringLiteral("Strecke (TeamSequence) ungueltig: Laeufer nach der Reihenfolge eingeteilt"));
        }
        break;
    case ElClubName: m_club.name = text; break;
    case ElClubShortName: m_club.shortName = text; break;
    case ElCountryId: m_club.countryId = countryOf(text); break;
    case ElEntryClubId: m_innerClub.id = text.trimmed(); break;
    case ElEntryClubName: m_innerClub.name = text; break;
    case ElEntryClubShortName: m_innerClub.shortName = text; break;
    case ElEntryCountryId: m_innerClub.countryId = countryOf(text); break;
    case ElMemberClubId:
        if (p)
            p->clubId = text.trimmed();
        break;
    case ElListClassId: m_listClassId = text.trimmed(); break;
    case ElListClassShortName: m_listClassShortName = text; break;
    case ElFamily:
        if (p)
            p->family = appendName(p->family, text);
        break;
    case ElGiven:
        if (p)
            p->given = appendName(p->given, text);
        break;
    case ElPersonId:
        if (p)
            p->personId = text;
        break;
    case ElBirthDate:
        if (p)
            p->birthYear = leadingDigits(text);
        break;
    case ElCardId:
        if (p) {
            const QString card = text.trimmed();
            bool number = false;
            card.toInt(&number);
            // Card numbers must be positive and fit an int; others are reported. Without an SI
            // mark the later number wins: 4711 followed by 8123 keeps 8123 and reports 4711. If
            // the mark came after 4711, that number stays and 8123 is reported.
            if (!number || card.toInt() <= 0) {
                skip(personText(*p) + QStringLiteral(": ") + card, QStringLiteral("Chipnummer ist keine Zahl: nicht importiert"));
            } else if (p->si) {
                skip(personText(*p) + QStringLiteral(": ") + card, QStringLiteral("Weitere Chipnummer nach der SI-Karte: nicht importiert"));
            } else {
                if (!p->cardId.isEmpty())
                    skip(personText(*p) + QStringLiteral(": ") + p->cardId,
                         QStringLiteral("Chipnummer durch eine spaetere ersetzt: nicht importiert"));
                p->cardId = card;
            }
        }
        break;
    case ElRankPosition:
        if (p)
            p->rankPosition = text;
        break;
    case ElRankValue:
        if (p)
            p->rankValue = text;
        break;
    case ElClassId:
        if (m_entry.classId.isEmpty())
            m_entry.classId = text;
        break;
    case ElBibNumber:
        if (m_entry.bibNumber.isEmpty())
            m_entry.bibNumber = text.trimmed();
        break;
    case ElEntryId:
        if (m_entry.entryId.isEmpty())
            m_entry.entryId = text.trimmed();
        break;
    case ElTeamName:
        if (m_entry.teamName.isEmpty())
            m_entry.teamName = text;
        break;
    case ElClassShortName:
        if (m_entry.classShortName.isEmpty())
            m_entry.classShortName = text;
        break;
    default:
        break;
    }
}

// Closes the innermost open part first: contact, then club part, then a club or allocation request
// inside an entry, then the person or the entry itself.
void TXMLImportIOFEntryRelay::EndTag(const QString &name)
{
    m_element = ElNone;
    if (m_inContact) {
        if (is(name, "Contact"))
            endContact();
        return;
    }
    if (m_level == 0 && m_startList) {
        if (is(name, "ClassStart"))
            m_inClass = false;
        else if (is(name, "StartList"))
            finishDocument();
        return;
    }
    if (m_level == 0) {
        if (is(name, "ClubEntry")) {
            m_inBlock = false;
            // A club given by number only may be described later in the file, so its club entry
            // waits in m_deferred for finishDocument. Described clubs are written at once.
            if (m_block.club.described)
                writeBlock(m_block);
            else
                m_deferred.append(m_block);
            m_block = ClubBlock{};
        } else if (is(name, "EntryList")) {
            finishDocument();
        }
    } else if (m_level == 1) {
        if (is(name, "Club")) {
            m_block.club = m_club;
            // Kept for two later lookups by number: the deferred club entries and the names of the
            // runners' own clubs.
            m_known.append(m_club);
            m_level = 0;
        } else if (is(name, "ClubEntry")) {
            // a club entry by number only without entries
            m_block.club = m_club;
            m_level = 0;
            // With the level now 0 the same tag takes the branch for a finished club entry above;
            // the call goes one step deep and no further.
            EndTag(name);
        }
    } else if (!m_inner.isEmpty()) {
        if (is(name, "Contact") || is(name, "Person"))
            m_innerContact = false;
        // The depth falls only for an end tag of the same name as the one that opened this part.
        // An allocation request is left without storing its club.
        if (is(name, m_inner) && --m_innerDepth == 0) {
            if (m_innerKeep)
                entryClubRead(m_innerClub);
            m_inner.clear();
        }
    } else if (is(name, "Person")) {
        m_inPerson = false;
    } else if (m_startList ? is(name, "TeamStart") : is(name, "Entry")) {
        // Numbers the entries from 1 in the order of the file, refused ones included. The number
        // is set before the entry is moved or written, because writeRunnerLines puts it into each
        // line.
        m_entry.number = ++m_entries;
        if (!m_entry.entryId.isEmpty())
            ++m_entryIds[m_entry.entryId];
        if (!m_startList)
            ++(m_entry.team ? m_teamEntries : m_individualEntries);
        if (m_inBlock) {
            // the next entry starts with a cleared one
            m_block.entries.append(std::move(m_entry));
        } else if (m_entry.club.described) {
            ClubBlock block;
            block.club = m_entry.club;
            block.entries = {m_entry};
            writeBlock(block);
        } else {
            refuse(m_entry, QStringLiteral("Meldung ohne Verein: nicht importiert"));
        }
        m_level = 0;
    }
}

// Decides whom a finished club belongs to. Before the first runner it is the team's, even in a
// club entry, where writeBlock then sorts the team under that club. After a runner it is his, and
// for an entry outside a club entry that has no club yet it becomes the team's as well.
void TXMLImportIOFEntryRelay::entryClubRead(const Club &read)
{
    Club club = read;
    club.described = true;
    m_known.append(club);
    if (Person *p = current()) {
        p->clubId = club.id;
        p->clubName = club.name.trimmed().isEmpty() ? club.shortName.trimmed() : club.name.trimmed();
        // Inside a club entry the team is the club entry's; outside one (a
        // start list names the team's club with every runner) the first
        // runner's club is the team's.
        if (m_inBlock || m_entry.club.described)
            return;
    } else if (m_entry.club.described) {
        return;
    }
    m_entry.club = club;
}

// Changes nothing in the entry and only reports runners whose own club differs from the team's.
// Two ids decide alone if both are there; otherwise the runner's club name is compared with the
// club's name and short name.
void TXMLImportIOFEntryRelay::listOwnClubs(const Entry &e, const Club &club)
{
    const auto sameName = [](const QString &a, const QString &b) {
        return !a.isEmpty() && a.compare(b.trimmed(), Qt::CaseInsensitive) == 0;
    };
    QString team = e.teamName.trimmed();
    if (team.isEmpty())
        team = e.bibNumber.isEmpty() ? e.entryId : e.bibNumber;
    for (int i = 0; i < e.count; ++i) {
        const Person &p = e.persons[std::size_t(i)];
        if (p.clubId.isEmpty() && p.clubName.isEmpty())
            continue;
        const bool same = !p.clubId.isEmpty() && !club.id.isEmpty()
                              ? p.clubId == club.id
                              : sameName(p.clubName, club.name) || sameName(p.clubName, club.shortName);
        if (same)
            continue;
        QString name = p.clubName;
        // An empty name means that the runner has a club id, since runners with neither were
        // passed over above. Only clubs read so far can be found, so a club described later in the
        // file may still appear here as "ClubId" and its number.
        for (const Club &known : std::as_const(m_known)) {
            if (!name.isEmpty())
                break;
            if (known.id == p.clubId)
                name = known.name.trimmed().isEmpty() ? known.shortName.trimmed() : known.name.trimmed();
        }
        if (name.isEmpty())
            name = QStringLiteral("ClubId ") + p.clubId;
        skip(team + QStringLiteral(", ") + personText(p) + QStringLiteral(": ") + name,
             QStringLiteral("Eigener Verein des Laeufers: nicht gespeichert, die Staffel gehoert dem meldenden Verein"));
    }
}

// Writes the waiting club entries, which therefore come after those written during the reading. A
// club found by number replaces the bare one; if none is found, the block goes out with the number
// alone. A scan that breaks off before the closing tag of the list does not get here.
void TXMLImportIOFEntryRelay::finishDocument()
{
    for (ClubBlock &block : m_deferred) {
        for (const Club &known : std::as_const(m_known)) {
            if (!block.club.id.isEmpty() && known.id == block.club.id) {
                // the club entry's own contact stays with it
                block.club = known;
                break;
            }
        }
        writeBlock(block);
    }
    m_deferred.clear();
}

void TXMLImportIOFEntryRelay::writeBlock(const ClubBlock &block)
{
    // the entries of the club entry's club, and those naming a club of their
    // own before their first runner (a runner's club is the runner's)
    QList<const Entry *> main;
    // Groups by club id in the order of first appearance. In a block of club 5, entries with the
    // clubs 5, 8, none and 8 give main the first and third and one group for 8 with the other two.
    // The pointers lead into block, which must stay unchanged until the groups are written.
    QList<QPair<const Club *, QList<const Entry *>>> others;
    for (const Entry &e : block.entries) {
        if (!e.club.described || e.club.id == block.club.id) {
            main.append(&e);
            continue;
        }
        auto it = std::find_if(others.begin(), others.end(), [&](const auto &g) { return g.first->id == e.club.id; });
        if (it == others.end())
            others.append({&e.club, {&e}});
        else
            it->second.append(&e);
    }
    // The club line comes before its teams and the separator closes the group. Runner lines carry
    // their club themselves and need neither. In team mode a club entry without teams still yields
    // its club line.
    const auto writeGroup = [&](const Club &club, const QList<const Entry *> &entries, const Contact *contact) {
        if (!RunnerMode)
            writeClubLine(club, contact);
        for (const Entry *e : entries)
            writeEntry(*e, club);
        if (!RunnerMode)
            writeLine(SeparatorLine);
    };
    if (block.club.described || !block.club.id.isEmpty()) {
        // A club the file names by its number alone is the event's (or the
        // archive's) club of that number: the import looks it up.
        writeGroup(block.club, main, block.hasContact ? &block.contact : nullptr);
    } else {
        skip(QStringLiteral("ClubEntry"), QStringLiteral("Verein nicht in der Datei: nicht importiert"));
        for (const Entry *e : main)
            refuse(*e, QStringLiteral("Staffel wurde nicht importiert"));
    }
    // The contact of the club entry is not passed on, as it belongs to the club entry's own club
    // and not to these.
    for (const auto &[club, entries] : others)
        writeGroup(*club, entries, nullptr);
}

void TXMLImportIOFEntryRelay::writeEntry(const Entry &entry, const Club &club)
{
    listOwnClubs(entry, club);
    if (RunnerMode)
        writeRunnerLines(entry, club);
    else
        writeTeamLine(entry, club);
}

// Does not count records: club lines and separators pass through here too, so the writers of team
// and runner lines raise m_recordLines themselves.
void TXMLImportIOFEntryRelay::writeLine(const QString &line)
{
    WriteLog(line);
    m_lines.append(line);
}

// A missing sex stays empty and an unknown letter is passed on as it is.
QString TXMLImportIOFEntryRelay::sexWord(const QString &sex) const
{
    if (sex == QLatin1String("F"))
        return FemaleWord;
    if (sex == QLatin1String("M"))
        return MaleWord;
    return sex;
}

// The club's abbreviation and place from the list's name and short name. A
// name that begins with its short name ("OLG Bern" and "OLG", as the program
// writes them, or "OK Pan, Aarhus" and "OK Pan") gives the short name as the
// abbreviation and the rest as the place, as long as the short name fits the
// abbreviation field: cut, it would no longer tell the club ("Pohjois-Hä" of
// "Pohjois-Hämeen Rasti"). Otherwise the name, or the short name where there
// is none, is the place.
std::pair<QString, QString> TXMLImportIOFEntryRelay::clubAbkOrt(const Club &club)
{
    const QString name = club.name.trimmed();
    const QString shortName = club.shortName.trimmed();
    if (name.isEmpty())
        return {QString(), shortName};
    if (!shortName.isEmpty() && shortName.size() <= AbkSize && name.size() > shortName.size()
        && name.startsWith(shortName)) {
        QString rest = name.mid(shortName.size());
        // The short name must end at a space or comma, so "OLGA Bern" is not split by "OLG". From
        // "OK Pan, Aarhus" the rest is ", Aarhus", which the loop cuts to "Aarhus". If nothing is
        // left, the whole name becomes the place.
        if (rest.startsWith(QLatin1Char(' ')) || rest.startsWith(QLatin1Char(','))) {
            while (!rest.isEmpty() && (rest.front() == QLatin1Char(',') || rest.front().isSpace()))
                rest.remove(0, 1);
            if (!rest.isEmpty())
                return {shortName, rest};
        }
    }
    return {QString(), name};
}

// Cuts the club from the front of a team name. The club name must be followed by a space, so
// "Bernau 2" is not cut by "Bern"; without a match the whole team name is the designation.
QString TXMLImportIOFEntryRelay::Designation(const QString &teamName, const QStringList &clubNames)
{
    const QString team = teamName.trimmed();
    QStringList names;
    for (const QString &n : clubNames) {
        const QString t = n.trimmed();
        if (!t.isEmpty())
            names << t;
    }
    // the longest name first: "OLG Bern 2" of "OLG Bern" keeps "2", not "Bern 2"
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &n : std::as_const(names)) {
        if (team.size() > n.size() && team.startsWith(n, Qt::CaseInsensitive) && team.at(n.size()).isSpace())
            return team.mid(n.size()).trimmed();
    }
    return team;
}

// For "OLG Bern" with the short name "OLG", the team names "OLG Bern 2" and "Bern 2" both give
// "2", while "OLG Bern" and "Bern" give an empty designation.
QString TXMLImportIOFEntryRelay::teamDesignation(const Entry &e, const Club &club, const QString &abk,
                                                 const QString &ort) const
{
    const QStringList names{club.name, club.shortName, (abk + QLatin1Char(' ') + ort).trimmed(), ort};
    // Lists name a team as the program shows it: the club, then the
    // designation, so a team name that is the club's name alone is a team
    // without designation (not the club's name once more, or cut).
    for (const QString &n : names) {
        if (!n.trimmed().isEmpty() && e.teamName.trimmed().compare(n.trimmed(), Qt::CaseInsensitive) == 0)
            return QString();
    }
    return Designation(e.teamName, names);
}

// Postal address and telephone are filled separately, each until address.postal() or
// address.tele() finds it present. A second Address element after that changes nothing.
void TXMLImportIOFEntryRelay::addressOf(Address &address, const TXmlAttributes &attributes, bool postal)
{
    if (postal && !address.postal()) {
        address.city = attr(attributes, "city");
        address.street = attr(attributes, "street");
        address.zip = attr(attributes, "zipCode");
    } else if (!postal && !address.tele()) {
        address.mail = attr(attributes, "mailAddress");
        address.phone = attr(attributes, "phoneNumber");
    }
}

void TXMLImportIOFEntryRelay::contactTag(const QString &name, const TXmlAttributes &attributes)
{
    // Cleared first, so the text of a tag that is not used here is dropped and does not run into
    // the field before it.
    m_element = ElNone;
    if (is(name, "Family"))
        m_element = ElContactFamily;
    else if (is(name, "Given"))
        m_element = ElContactGiven;
    else if (is(name, "PersonId"))
        m_element = ElContactPersonId;
    else if (is(name, "Address"))
        addressOf(m_contact.address, attributes, true);
    else if (is(name, "Tele"))
        addressOf(m_contact.address, attributes, false);
    else
        AddMessage(name);
}

void TXMLImportIOFEntryRelay::endContact()
{
    m_inContact = false;
    // A club collects all its contacts, from which addressPerson chooses later; of those belonging
    // to the club entry the first is kept.
    if (m_contactOfClub) {
        m_club.contacts.append(m_contact);
    } else if (!m_block.hasContact) {
        m_block.contact = m_contact;
        m_block.hasContact = true;
    }
    m_contact = Contact{};
}

// The club's address person: the club entry's own contact, else the club's
// contact for entries, else its first one. Every other contact person is
// listed (the same person given twice once).
const TXMLImportIOFEntryRelay::Contact *TXMLImportIOFEntryRelay::addressPerson(const Club &club,
                                                                               const Contact *entryContact)
{
    // The returned pointer leads into club or to entryContact and is good only as long as they
    // are; writeClubLine uses it at once.
    const Contact *chosen = entryContact;
    for (const Contact &c : club.contacts) {
        if (!chosen && c.type.compare(QLatin1String("entry"), Qt::CaseInsensitive) == 0)
            chosen = &c;
    }
    if (!chosen && !club.contacts.isEmpty())
        chosen = &club.contacts.first();
    const auto same = [](const Contact &a, const Contact &b) {
        // An id of "0" counts as no id, or all persons carrying it would be taken for the same
        // one. Without a match by id the names decide.
        const bool ids = !a.personId.isEmpty() && a.personId != QLatin1String("0") && a.personId == b.personId;
        return ids || a.name().compare(b.name(), Qt::CaseInsensitive) == 0;
    };
    // chosen can be null here only if the club has no contacts, and then the loop body does not
    // run, so *chosen is good.
    for (const Contact &c : club.contacts) {
        if (&c == chosen || same(c, *chosen))
            continue;
        QStringList details{c.name()};
        for (const QString &v : {c.address.phone, c.address.mail})
            if (!v.isEmpty())
                details << v;
        skip((club.name.isEmpty() ? club.shortName : club.name) + QStringLiteral(": ") + details.join(QStringLiteral(", ")),
             QStringLiteral("Weitere Kontaktperson des Vereins: nicht als Adresse uebernommen"));
    }
    return chosen;
}

// Writes the 16 fields of a club line; the empty ones hold the places of fields the list does not
// give. Postal address and telephone are chosen separately, so a person with a telephone but no
// postal address is written with his own number and the club's address.
void TXMLImportIOFEntryRelay::writeClubLine(const Club &club, const Contact *entryContact)
{
    const auto [abk, ort] = clubAbkOrt(club);
    // the address person's own address and telephone, the club's where the
    // person has none
    const Contact *person = addressPerson(club, entryContact);
    const Address &postal = person && person->address.postal() ? person->address : club.address;
    const Address &tele = person && person->address.tele() ? person->address : club.address;
    const QString fields[] = {club.id,        abk,         ort,
                              club.countryId, QString(),   QString(),
                              QString(),      QString(),   person ? person->name() : QString(),
                              postal.street,  QString(),   postal.zip,
                              postal.city,    tele.phone,  QString(),
                              tele.mail};
    QString line;
    line.reserve(256);
    for (const QString &f : fields)
        AppendField(line, f);
    writeLine(line);
}

// Puts the runners on legs in two passes, so that a leg given in the file is not taken by a runner
// without one. With A on leg 2, B without a leg and C on leg 2 as well, A keeps leg 2, C is
// reported, B gets leg 1 and C leg 3. The array holds the index of the person for each leg, or -1.
int TXMLImportIOFEntryRelay::legsOf(const Entry &e, std::array<int, MaxPersons> &persons)
{
    persons.fill(-1);
    for (int i = 0; i < e.count; ++i) {
        const Person &p = e.persons[std::size_t(i)];
        if (p.leg <= 0)
            continue;
        int &slot = persons[std::size_t(p.leg - 1)];
        if (slot < 0)
            slot = i;
        else
            skip(personText(p) + QStringLiteral(": ") + QString::number(p.leg),
                 QStringLiteral("Strecke schon besetzt: Laeufer nach der Reihenfolge eingeteilt"));
    }
    // persons without a leg of their own, and those whose leg was taken,
    // fill the free legs in the order of the file
    for (int i = 0; i < e.count; ++i) {
        const Person &p = e.persons[std::size_t(i)];
        if (p.leg > 0 && persons[std::size_t(p.leg - 1)] == i)
            continue;
        // addPerson keeps the count within MaxPersons and each person fills one slot, so a free
        // one is left for each runner still to be placed.
        auto free = std::find(persons.begin(), persons.end(), -1);
        if (free != persons.end())
            *free = i;
    }
    // The highest leg in use, not the number of runners: a single runner on leg 4 gives 4, with
    // three empty legs before him.
    int legs = 0;
    for (int leg = 0; leg < MaxPersons; ++leg)
        if (persons[std::size_t(leg)] >= 0)
            legs = leg + 1;
    return legs;
}

// Writes 23 fields for the team and eleven for each leg, so a team of three legs has 56. The
// places are fixed: a field added or left out shifts all those behind it.
void TXMLImportIOFEntryRelay::writeTeamLine(const Entry &e, const Club &club)
{
    const auto [abk, ort] = clubAbkOrt(club);
    const QString designation = teamDesignation(e, club, abk, ort);
    std::array<int, MaxPersons> persons{};
    const int legs = legsOf(e, persons);
    QString line;
    line.reserve(512 + 128 * legs);
    const auto add = [&line](const QString &value) { AppendField(line, value); };
    const auto empty = [&line](int count) {
        for (int i = 0; i < count; ++i)
            line += QStringLiteral("\"\";");
    };
    add(e.bibNumber);
    add(designation);
    empty(5);
    add(club.id);
    add(abk);
    add(ort);
    add(club.countryId);
    add(e.classId);
    add(e.classShortName);
    empty(1);
    add(QString::number(legs));
    // the free fields, the entry's id in Text3
    empty(5);
    add(e.entryId);
    empty(2);
    for (int leg = 0; leg < legs; ++leg) {
        const int index = persons[std::size_t(leg)];
        if (index < 0) {
            // A leg without a runner still takes its eleven fields, or the runners behind it would
            // move up a leg.
            empty(11);
            continue;
        }
        const Person &p = e.persons[std::size_t(index)];
        add(p.family);
        add(p.given);
        add(p.birthYear);
        add(sexWord(p.sex));
        empty(4);
        add(p.cardId);
        empty(1);
        add(p.personId);
    }
    writeLine(line);
    ++m_recordLines;
}

// Writes one line of 25 fields for each leg that has a runner; an empty leg gives no line. The leg
// counts from 1 here, while persons counts from 0.
void TXMLImportIOFEntryRelay::writeRunnerLines(const Entry &e, const Club &club)
{
    const auto [abk, ort] = clubAbkOrt(club);
    const QString designation = teamDesignation(e, club, abk, ort);
    std::array<int, MaxPersons> persons{};
    const int legs = legsOf(e, persons);
    for (int leg = 0; leg < legs; ++leg) {
        const int index = persons[std::size_t(leg)];
        if (index < 0)
            continue;
        const Person &p = e.persons[std::size_t(index)];
        // One of the five values is enough for an address. Without any the name field of the
        // address stays empty too, so the name alone does not look like an address.
        const bool address = !(p.street.isEmpty() && p.zip.isEmpty() && p.city.isEmpty() && p.phone.isEmpty()
                               && p.mail.isEmpty());
        const QString fields[] = {
            e.bibNumber, QString::number(leg + 1), p.family, p.given, p.birthYear, sexWord(p.sex), p.cardId, QString(),
            p.personId,
            // the address, when the person has one
            address ? (p.family + QLatin1Char(' ') + p.given).trimmed() : QString(), address ? p.street : QString(),
            QString(), address ? p.zip : QString(), address ? p.city : QString(), address ? p.phone : QString(),
            QString(), address ? p.mail : QString(),
            // the team's club, class, designation and entry, for a list
            // without start numbers
            club.id, abk, ort, e.classId, e.classShortName, designation, e.entryId, QString::number(e.number)};
        QString line;
        line.reserve(256);
        for (const QString &f : fields)
            AppendField(line, f);
        writeLine(line);
        ++m_recordLines;
    }
}

} // namespace rdesk
