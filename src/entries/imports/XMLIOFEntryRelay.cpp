#include "entries/imports/XMLIOFEntryRelay.h"

namespace rdesk {

namespace {

enum Element : int {
    ElNone = 0,
    ElClubId = 11,
    ElContactFamily = 12,
    ElContactGiven = 13,
    ElClubName = 14,
    ElCountryId = 15,
    ElClubShortName = 16,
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
};

bool is(const QString &name, const char *tag)
{
    return name.compare(QLatin1String(tag), Qt::CaseInsensitive) == 0;
}

// Attribute names are compared without regard to letter case.
QString attr(const TXmlAttributes &attributes, const char *name)
{
    for (int i = 0; i < attributes.Count(); ++i) {
        if (is(attributes.At(i).name, name))
            return attributes.At(i).value;
    }
    return QString();
}

QString appendName(const QString &old, const QString &text)
{
    return (old + QLatin1Char(' ') + text).trimmed();
}

QString leadingDigits(const QString &text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(n).isDigit() && text.at(n).unicode() < 128)
        ++n;
    return text.left(n);
}

} // namespace

QString TXMLImportIOFEntryRelay::LineField(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    // a line break inside a value would end the line
    for (QChar &c : quoted) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return QLatin1Char('"') + quoted + QStringLiteral("\";");
}

void TXMLImportIOFEntryRelay::Create()
{
    TXMLImport::Create();
    RunnerMode = false;
}

void TXMLImportIOFEntryRelay::Reset()
{
    TXMLImport::Reset();
    m_level = 0;
    m_element = ElNone;
    m_lines.clear();
    m_recordLines = 0;
    clearClub();
    clearEntry();
}

void TXMLImportIOFEntryRelay::clearClub()
{
    for (QString *s : {&m_clubId, &m_clubName, &m_clubShortName, &m_countryId, &m_contactFamily, &m_contactGiven, &m_clubZip,
                       &m_clubCity, &m_clubStreet, &m_clubMail, &m_clubPhone})
        s->clear();
}

void TXMLImportIOFEntryRelay::clearEntry()
{
    m_classId.clear();
    m_classShortName.clear();
    m_bibNumber.clear();
    m_teamName.clear();
    m_count = 0;
    m_persons.fill(Person{});
}

TXMLImportIOFEntryRelay::Person *TXMLImportIOFEntryRelay::current()
{
    return m_count > 0 ? &m_persons[std::size_t(m_count - 1)] : nullptr;
}

void TXMLImportIOFEntryRelay::StartTag(const QString &name, const TXmlAttributes &attributes)
{
    if (m_documentName != QLatin1String("EntryList")) {
        if (m_documentName == QLatin1String("Unknown"))
            throw EEntryListRefused(QStringLiteral("Die XML-Datei hat keine DOCTYPE-Angabe"));
        throw EEntryListRefused(QStringLiteral("Die XML-Datei ist keine IOF-Entrylist"));
    }
    switch (m_level) {
    case 0:
        if (is(name, "ClubEntry")) {
            clearClub();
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
        if (is(name, "ClubId"))
            m_element = ElClubId;
        else if (is(name, "Name"))
            m_element = ElClubName;
        else if (is(name, "ShortName"))
            m_element = ElClubShortName;
        else if (is(name, "CountryId"))
            m_element = ElCountryId;
        else if (is(name, "Family"))
            m_element = ElContactFamily;
        else if (is(name, "Given"))
            m_element = ElContactGiven;
        else if (is(name, "Address")) {
            m_clubCity = attr(attributes, "city");
            m_clubStreet = attr(attributes, "street");
            m_clubZip = attr(attributes, "zipCode");
        } else if (is(name, "Tele")) {
            m_clubMail = attr(attributes, "mailAddress");
            m_clubPhone = attr(attributes, "phoneNumber");
        } else {
            AddMessage(name);
        }
        break;
    default: {
        static const std::pair<const char *, int> elements[] = {
            {"Family", ElFamily},         {"Given", ElGiven},         {"PersonId", ElPersonId},
            {"BirthDate", ElBirthDate},   {"CCardId", ElCardId},      {"RankPosition", ElRankPosition},
            {"RankValue", ElRankValue},   {"ClassId", ElClassId},     {"BibNumber", ElBibNumber},
            {"TeamName", ElTeamName},     {"ClassShortName", ElClassShortName}};
        for (const auto &[tag, code] : elements) {
            if (is(name, tag)) {
                m_element = code;
                return;
            }
        }
        if (is(name, "Date") && m_element == ElBirthDate)
            return;
        if (is(name, "Person")) {
            m_count = std::min(m_count + 1, MaxPersons);
            Person &p = m_persons[std::size_t(m_count - 1)];
            p = Person{};
            p.sex = attr(attributes, "sex");
            if (p.sex.isEmpty())
                p.sex = QStringLiteral("M");
            else if (p.sex == QLatin1String("K"))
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

void TXMLImportIOFEntryRelay::EmptyTag(const QString &name, const TXmlAttributes &attributes)
{
    // An address or telephone element written as <Address .../> carries its
    // values in its attributes as well.
    if ((m_level == 1 || m_level == 2) && (is(name, "Address") || is(name, "Tele"))) {
        const int element = m_element;
        StartTag(name, attributes);
        m_element = m_level == 1 ? ElNone : element;
        return;
    }
    if (m_level == 1 && is(name, "CountryId") && attributes.Count() > 0 && is(attributes.At(0).name, "value")) {
        m_countryId = attributes.At(0).value;
        return;
    }
    if (m_level == 2 && is(name, "PunchingUnitType")) {
        if (attributes.Count() > 0 && attributes.At(0).value.compare(QLatin1String("SI"), Qt::CaseInsensitive) == 0) {
            if (Person *p = current())
                p->si = true;
        }
        return;
    }
    AddMessage(name);
}

void TXMLImportIOFEntryRelay::Content(const QString &text)
{
    Person *p = current();
    switch (m_element) {
    case ElClubId: m_clubId = text; break;
    case ElContactFamily: m_contactFamily = appendName(m_contactFamily, text); break;
    case ElContactGiven: m_contactGiven = appendName(m_contactGiven, text); break;
    case ElClubName: m_clubName = text; break;
    case ElClubShortName: m_clubShortName = text; break;
    case ElCountryId: m_countryId = text; break;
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
        if (p && !p->si)
            p->cardId = text;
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
        if (m_classId.isEmpty())
            m_classId = text;
        break;
    case ElBibNumber:
        if (m_bibNumber.isEmpty())
            m_bibNumber = text;
        break;
    case ElTeamName:
        if (m_teamName.isEmpty())
            m_teamName = text;
        break;
    case ElClassShortName:
        if (m_classShortName.isEmpty())
            m_classShortName = text;
        break;
    default:
        break;
    }
}

void TXMLImportIOFEntryRelay::EndTag(const QString &name)
{
    m_element = ElNone;
    if (m_level == 0) {
        if (is(name, "ClubEntry") && !RunnerMode)
            writeLine(SeparatorLine);
    } else if (m_level == 1) {
        if (is(name, "Club")) {
            if (!RunnerMode)
                writeClubLine();
            m_level = 0;
        }
    } else if (is(name, "Entry")) {
        if (RunnerMode)
            writeRunnerLines();
        else
            writeTeamLine();
        m_level = 0;
    }
}

void TXMLImportIOFEntryRelay::writeLine(const QString &line)
{
    WriteLog(line);
    m_lines.append(line);
}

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
// abbreviation and the rest as the place; otherwise the name, or the short
// name where there is none, is the place.
std::pair<QString, QString> TXMLImportIOFEntryRelay::clubAbkOrt() const
{
    const QString name = m_clubName.trimmed();
    const QString shortName = m_clubShortName.trimmed();
    if (name.isEmpty())
        return {QString(), shortName};
    if (!shortName.isEmpty() && name.size() > shortName.size() && name.startsWith(shortName)) {
        QString rest = name.mid(shortName.size());
        if (rest.startsWith(QLatin1Char(' ')) || rest.startsWith(QLatin1Char(','))) {
            while (!rest.isEmpty() && (rest.front() == QLatin1Char(',') || rest.front().isSpace()))
                rest.remove(0, 1);
            if (!rest.isEmpty())
                return {shortName, rest};
        }
    }
    return {QString(), name};
}

void TXMLImportIOFEntryRelay::writeClubLine()
{
    const auto [abk, ort] = clubAbkOrt();
    const QString fields[] = {m_clubId,    abk,        ort,
                              m_countryId, QString(),  QString(),
                              QString(),   QString(),  (m_contactFamily + QLatin1Char(' ') + m_contactGiven).trimmed(),
                              m_clubStreet, QString(), m_clubZip,
                              m_clubCity,  m_clubPhone, QString(),
                              m_clubMail};
    QString line;
    for (const QString &f : fields)
        line += LineField(f);
    writeLine(line);
}

void TXMLImportIOFEntryRelay::writeTeamLine()
{
    QString line = LineField(m_bibNumber) + LineField(m_teamName);
    for (int i = 3; i <= 7; ++i)
        line += LineField(QString());
    const auto [abk, ort] = clubAbkOrt();
    line += LineField(m_clubId) + LineField(abk) + LineField(ort) + LineField(m_countryId);
    line += LineField(m_classId) + LineField(m_classShortName) + LineField(QString());
    line += LineField(QString::number(m_count));
    for (int i = 16; i <= 23; ++i)
        line += LineField(QString());
    for (int i = 0; i < m_count; ++i) {
        const Person &p = m_persons[std::size_t(i)];
        line += LineField(p.family) + LineField(p.given) + LineField(p.birthYear) + LineField(sexWord(p.sex));
        for (int k = 0; k < 4; ++k)
            line += LineField(QString());
        line += LineField(p.cardId) + LineField(QString()) + LineField(p.personId);
    }
    writeLine(line);
    ++m_recordLines;
}

void TXMLImportIOFEntryRelay::writeRunnerLines()
{
    for (int i = 0; i < m_count; ++i) {
        const Person &p = m_persons[std::size_t(i)];
        QString line = LineField(m_bibNumber) + LineField(QString::number(i + 1)) + LineField(p.family)
                       + LineField(p.given) + LineField(p.birthYear) + LineField(sexWord(p.sex))
                       + LineField(p.cardId) + LineField(QString()) + LineField(p.personId);
        if (p.street.isEmpty() && p.zip.isEmpty() && p.city.isEmpty() && p.phone.isEmpty() && p.mail.isEmpty()) {
            for (int k = 0; k < 8; ++k)
                line += LineField(QString());
        } else {
            line += LineField((p.family + QLatin1Char(' ') + p.given).trimmed()) + LineField(p.street)
                    + LineField(QString()) + LineField(p.zip) + LineField(p.city) + LineField(p.phone)
                    + LineField(QString()) + LineField(p.mail);
        }
        writeLine(line);
        ++m_recordLines;
    }
}

} // namespace rdesk
