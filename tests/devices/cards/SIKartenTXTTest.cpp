// The chip log file: 960-byte records, byte for byte.

#include "devices/cards/SIKartenTXT.h"

#include "platform/Paths.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rdesk {
namespace {

constexpr WKZeit H = TenthsPerHour;
constexpr WKZeit M = TenthsPerMinute;

double monday() { return DateTimeToDays(QDateTime(QDate(2026, 12, 14), QTime(0, 0))); }

QByteArray golden(const QString &name)
{
    QFile f(QStringLiteral(RDESK_CARDS_GOLDEN_DIR "/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return QByteArray::fromHex(f.readAll().replace('\n', ""));
}

class ChipLogTest : public ::testing::Test
{
protected:
    std::unique_ptr<TTxtSITeilnSatz> record(int scVersion = 6)
    {
        auto r = std::make_unique<TTxtSITeilnSatz>(-1, SSMMSS, monday(), 10 * H, false);
        r->Options = TCardOptions{};
        r->Options.SC6UseWeekday = true;
        r->SCVersion = std::uint8_t(scVersion);
        return r;
    }
    // A card with `n` punches 31, 32, ... at 0:06, 0:07, ... after the zero time.
    std::unique_ptr<TTxtSITeilnSatz> card(int scVersion, int n)
    {
        auto r = record(scVersion);
        r->SIKartenNr = 500 + n;
        r->SILesezeit = DateTimeToDays(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
        r->StartRec = {1, -1, 5 * M};
        r->FinishRec = {2, -1, 1 * H};
        r->CheckRec = {3, -1, 2 * M};
        if (scVersion == SCEmit) {
            // Read at 12:00 (2 hours after the zero time) when the card's
            // clock showed 1:59; normalised, the check record holds the
            // reference punch as event time.
            r->LastRec = {EmitReferenceCode, -1, 1 * H + 59 * M};
            r->CheckRec = {EmitReferenceCode, -1, 2 * H};
        }
        for (int i = 0; i < n; ++i)
            r->Punches.AddStempel(0, 31 + i, (6 + i) * M);
        return r;
    }
    QString open()
    {
        name = folder.file(QStringLiteral("silog0001.sid"));
        OpenCardFile(name, file);
        return name;
    }

    test::TestFolder folder;
    test::ScriptedMessageService messages;
    QString name;
    TCardFile file;
};

TEST_F(ChipLogTest, RecordMatchesTheGoldenRecordByteForByte)
{
    auto r = record(6);
    r->ProdDatum = 45000.5;
    r->CardStartNo = 12;
    r->CardStartNoLow = 12;
    r->SIKartenNr = 8123456;
    r->SILesezeit = 46370.25;
    r->SICnt = 2;
    r->LogByte = 7;
    r->SI5Byte = 9; // not written for 24-hour cards
    r->OwnerFirstName = QStringLiteral("Jörg");
    r->OwnerLastName = QStringLiteral("Müller-Lüdenscheidt-Verein");
    r->OwnerBirthDate = 30000.0;
    r->OwnerSex = QStringLiteral("M");
    r->OwnerClub = QStringLiteral("OLV Zürich");
    r->OwnerCountry = QStringLiteral("SUI");
    r->OwnerUserId = QStringLiteral("U-77");
    r->OwnerPhone = QStringLiteral("+41 44 123");
    r->OwnerEMail = QStringLiteral("joerg@example.org");
    r->OwnerStreet = QStringLiteral("Seestrasse 1");
    r->OwnerCity = QStringLiteral("Zürich");
    r->OwnerZip = QStringLiteral("8000");
    r->ClearRec = {4, -1, NoTime};
    r->CheckRec = {3, -1, -5 * M};
    r->StartRec = {1, -1, 30 * M};
    r->FinishRec = {2, -1, 1 * H + 30 * M};
    r->Punches.AddStempel(0, 31, 40 * M);
    r->Punches.AddStempel(0, 45, 15 * H);
    r->Punches.AddStempel(0, 200, 41 * M + 100);
    const QByteArray bytes = r->EncodeRecord();
    const QByteArray expected = golden(QStringLiteral("chiplog24.hex"));
    ASSERT_EQ(bytes.size(), ChipLogRecordSize);
    ASSERT_EQ(expected.size(), ChipLogRecordSize);
    for (int i = 0; i < ChipLogRecordSize; ++i)
        ASSERT_EQ(quint8(bytes[i]), quint8(expected[i])) << "byte " << i;
    // And it reads back.
    auto back = record(0);
    ASSERT_TRUE(back->DecodeRecord(expected));
    EXPECT_EQ(back->OwnerLastName, QStringLiteral("Müller-Lüdenscheidt-"));
    EXPECT_EQ(back->OwnerCity, QStringLiteral("Zürich"));
    EXPECT_EQ(back->SICnt, 3);
    EXPECT_EQ(back->Punches.Count(), 3);
    EXPECT_EQ(back->Punches[1]->Time, 15 * H);
    EXPECT_EQ(back->CheckRec.Time, OneWeek - 5 * M); // before the zero time: a week on
}

TEST_F(ChipLogTest, TwelveHourRecordMatchesTheGoldenRecordByteForByte)
{
    auto r = record(5);
    r->SIKartenNr = 304243;
    r->CardStartNo = -1;
    r->CardStartNoLow = 0xFFFF;
    r->SILesezeit = 46370.5;
    r->SI5Byte = 0x12;
    r->SI5Word = 0x3456;
    r->CardSeries = 3;
    r->OwnerFirstName = QStringLiteral("N.N.");
    r->ClearRec = {8, -1, 1 * M}; // not logged for 12-hour cards
    r->CheckRec = {3, -1, NoTime};
    r->StartRec = {1, -1, 5 * M};
    r->FinishRec = {2, -1, 1 * H + 20 * M};
    r->Punches.AddStempel(0, 36, 30 * M);
    r->Punches.AddStempel(0, 38, 1 * H + 10 * M);
    r->Punches.AddStempel(0, 40, 2 * H + 30 * M);
    const QByteArray bytes = r->EncodeRecord();
    const QByteArray expected = golden(QStringLiteral("chiplog12.hex"));
    ASSERT_EQ(expected.size(), ChipLogRecordSize);
    for (int i = 0; i < ChipLogRecordSize; ++i)
        ASSERT_EQ(quint8(bytes[i]), quint8(expected[i])) << "byte " << i;
    auto back = record(0);
    ASSERT_TRUE(back->DecodeRecord(expected));
    EXPECT_EQ(back->StartRec.Time, 5 * M);
    EXPECT_EQ(back->Punches[2]->Time, 2 * H + 30 * M); // 0:30 on the dial lies after the zero time
    EXPECT_EQ(back->ClearRec, EmptyTimeRecord());
    EXPECT_EQ(back->SI5Word, 0x3456);
}

TEST_F(ChipLogTest, AppendedRecordsAreNumberedFromZeroAndReadBack)
{
    open();
    for (int system : {6, 5, 1}) {
        auto r = card(system, 12);
        ASSERT_TRUE(r->WriteRecord(file));
    }
    EXPECT_EQ(file.RecordCount(), 3);
    auto probe = card(6, 1);
    ASSERT_TRUE(probe->WriteRecord(file));
    EXPECT_EQ(probe->RecNo, 3);
    for (int i = 0; i < 3; ++i) {
        const int system = std::vector<int>{6, 5, 1}[i];
        auto expected = card(system, 12);
        auto r = record(0);
        r->RecNo = i;
        r->ReadRecord(file);
        EXPECT_EQ(r->SCVersion, system);
        EXPECT_EQ(r->SIKartenNr, 512);
        EXPECT_EQ(r->SICnt, 1);
        ASSERT_EQ(r->Punches.Count(), 12) << system;
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ(r->Punches[k]->Code, expected->Punches[k]->Code);
            EXPECT_EQ(r->Punches[k]->Time, expected->Punches[k]->Time) << system << " " << k;
        }
        EXPECT_EQ(r->StartRec.Time, 5 * M) << system;
        EXPECT_EQ(r->FinishRec.Time, 1 * H) << system;
        if (system == 5) {
            EXPECT_EQ(r->ClearRec, EmptyTimeRecord());
            EXPECT_EQ(r->LastRec, EmptyTimeRecord());
        }
    }
}

TEST_F(ChipLogTest, NothingReadIsMarked)
{
    open();
    ASSERT_TRUE(card(6, 3)->WriteRecord(file));
    ASSERT_TRUE(card(6, 3)->WriteRecord(file));
    for (int recNo : {2, 5, -1}) {
        auto r = record();
        r->RecNo = recNo;
        r->ReadRecord(file);
        EXPECT_EQ(r->SIKartenNr, -5) << recNo;
    }
    // An invalid record reads as not found.
    file.File.seek(ChipLogRecordSize + 35);
    file.File.write("\x01", 1);
    file.File.flush();
    auto r = record();
    r->RecNo = 1;
    r->ReadRecord(file);
    EXPECT_EQ(r->SIKartenNr, -5);
    r->RecNo = 0;
    r->ReadRecord(file);
    EXPECT_EQ(r->SIKartenNr, 503);
}

TEST_F(ChipLogTest, PunchLimitsPerCardSystem)
{
    open();
    ASSERT_TRUE(card(SCEmit, 55)->WriteRecord(file));
    ASSERT_TRUE(card(6, 70)->WriteRecord(file));
    auto r = record();
    r->RecNo = 0;
    r->ReadRecord(file);
    EXPECT_EQ(r->Punches.Count(), 50);
    r->RecNo = 1;
    r->ReadRecord(file);
    EXPECT_EQ(r->Punches.Count(), 64);
}

TEST_F(ChipLogTest, RecordOverwrittenInPlace)
{
    open();
    ASSERT_TRUE(card(6, 3)->WriteRecord(file));
    ASSERT_TRUE(card(6, 4)->WriteRecord(file));
    auto r = card(6, 9);
    r->RecNo = 0;
    ASSERT_TRUE(r->WriteRecord(file));
    EXPECT_EQ(file.RecordCount(), 2);
    auto back = record();
    back->RecNo = 0;
    back->ReadRecord(file);
    EXPECT_EQ(back->SIKartenNr, 509);
}

TEST_F(ChipLogTest, FileOfAnotherSizeIsSetAside)
{
    const QString path = folder.file(QStringLiteral("silog0001.sid"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'x'));
    }
    EXPECT_FALSE(CardFileValid(path));
    open();
    EXPECT_EQ(name, path);
    EXPECT_EQ(file.File.size(), 0);
    EXPECT_EQ(QFileInfo(path + QStringLiteral("V96")).size(), 1000);
    EXPECT_TRUE(CardFileValid(path));
}

// The log is cut off by a crash in the middle of a write, set aside when it
// is opened next, and cut off again later: every copy keeps the cards read
// before its crash, the first under the name "V96", the later ones numbered;
// each copy is on the disk before the log is emptied.
TEST_F(ChipLogTest, EveryCopyOfALogCutOffByACrashIsKept)
{
    constexpr int Crashes = 3;
    QStringList synced;
    paths::setSyncTrace([&synced](const QString &name) { synced << name; });
    const QString path = folder.file(QStringLiteral("silog0001.sid"));
    QList<QByteArray> before; // what the log held at each crash
    for (int crash = 1; crash <= Crashes; ++crash) {
        SCOPED_TRACE(crash);
        open();
        ASSERT_EQ(file.File.size(), 0);
        for (int i = 0; i < crash; ++i)
            ASSERT_TRUE(card(6, 3 + i)->WriteRecord(file));
        file.File.write(QByteArray(17 * crash, 'x')); // the record cut off
        file.File.close();
        QFile log(path);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        before << log.readAll();
        synced.clear();
        open();
        EXPECT_EQ(file.File.size(), 0);
        const QString copy = SetAsideCopyName(path, crash);
        EXPECT_TRUE(synced.contains(copy)) << synced.join(u' ').toStdString();
        EXPECT_TRUE(synced.contains(QFileInfo(copy).absolutePath())) << synced.join(u' ').toStdString();
    }
    paths::setSyncTrace({});
    EXPECT_EQ(QFileInfo(SetAsideCopyName(path, 1)).fileName(), QStringLiteral("silog0001.sidV96"));
    for (int crash = 1; crash <= Crashes; ++crash) {
        QFile copy(SetAsideCopyName(path, crash));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << copy.fileName().toStdString();
        EXPECT_EQ(copy.readAll(), before[crash - 1]) << crash;
    }
    EXPECT_FALSE(QFileInfo::exists(SetAsideCopyName(path, Crashes + 1)));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(ChipLogTest, FileThatCannotBeSetAsideStartsANewNumberedLog)
{
    const QString path = folder.file(QStringLiteral("silog0001R.sid"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'x'));
    }
    for (int k = 1; k <= MaxSetAsideCopies; ++k) // no copy can be made
        ASSERT_TRUE(QDir().mkpath(SetAsideCopyName(path, k) + QStringLiteral("/keep")));
    messages.answer(1, QStringLiteral("silog00011R.sid"));
    name = path;
    OpenCardFile(name, file);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(QFileInfo(name).fileName(), QStringLiteral("silog00011R.sid"));
    EXPECT_EQ(QFileInfo(path).size(), 1000); // the old log is left as it is
    ASSERT_TRUE(card(6, 3)->WriteRecord(file));
    EXPECT_EQ(QFileInfo(name).size(), ChipLogRecordSize);
}

TEST_F(ChipLogTest, WritingBehindABrokenRecordIsRefused)
{
    open();
    ASSERT_TRUE(card(6, 3)->WriteRecord(file));
    file.File.seek(file.File.size());
    file.File.write("xyz", 3);
    file.File.flush();
    messages.answer(1, QStringLiteral("Die Stempel auf dem Chip wurden nicht gespeichert."));
    EXPECT_FALSE(card(6, 3)->WriteRecord(file));
    EXPECT_EQ(file.File.size(), ChipLogRecordSize + 3);
}

// Each record names the event its card was read for, in bytes 43 .. 54
// that records written before left 0: a record with the mark is the record
// without it but for those bytes (so the fields every reader takes stay
// where they were), it reads back with its mark, and whose card it is
// follows from the mark alone. The golden records, written before records
// named their event, read as naming none.
TEST_F(ChipLogTest, ARecordNamesTheEventItWasReadFor)
{
    const QByteArray event = ChipLogEventMark(QStringLiteral("{7d4c3c2e-event-A}"));
    const QByteArray other = ChipLogEventMark(QStringLiteral("{0b1f99aa-event-B}"));
    ASSERT_EQ(event.size(), ChipLogEventMarkSize);
    EXPECT_NE(event, other);
    for (int system : {6, 5, int(SCEmit)}) {
        SCOPED_TRACE(system);
        const QByteArray plain = card(system, 12)->EncodeRecord();
        auto marked = card(system, 12);
        marked->EventMark = event;
        const QByteArray bytes = marked->EncodeRecord();
        ASSERT_EQ(bytes.size(), ChipLogRecordSize);
        EXPECT_EQ(bytes.left(43), plain.left(43));
        EXPECT_EQ(quint8(bytes[43]), 1);
        EXPECT_EQ(bytes.mid(44, ChipLogEventMarkSize), event);
        EXPECT_EQ(bytes.mid(55), plain.mid(55));
        EXPECT_EQ(plain.mid(43, 12), QByteArray(12, '\0'));

        auto back = record(0);
        ASSERT_TRUE(back->DecodeRecord(bytes));
        EXPECT_EQ(back->EventMark, event);
        EXPECT_EQ(back->SIKartenNr, 512);
        EXPECT_EQ(back->Punches.Count(), 12);
        ASSERT_TRUE(back->DecodeRecord(plain));
        EXPECT_TRUE(back->EventMark.isEmpty());

        EXPECT_EQ(ChipLogRecordEvent(bytes, event), TChipLogEvent::ThisEvent);
        EXPECT_EQ(ChipLogRecordEvent(bytes, other), TChipLogEvent::OtherEvent);
        EXPECT_EQ(ChipLogRecordEvent(plain, event), TChipLogEvent::NoEvent);
    }
    for (const char *name : {"chiplog24.hex", "chiplog12.hex"}) {
        auto old = record(0);
        ASSERT_TRUE(old->DecodeRecord(golden(QLatin1String(name))));
        EXPECT_TRUE(old->EventMark.isEmpty()) << name;
        EXPECT_EQ(ChipLogRecordEvent(golden(QLatin1String(name)), event), TChipLogEvent::NoEvent) << name;
    }
}

// An event without identity (made before events had one) has no mark: its
// records name no event, as an older log's do, and so do the records that
// earlier versions wrote with the mark of the empty identity, which every
// such event shared. A record that names an event is never the card of an
// event without identity. Such cards are counted as naming no event, and
// none of them is set aside.
TEST_F(ChipLogTest, AnEventWithoutIdentityMarksNoEvent)
{
    const QByteArray none = ChipLogEventMark(QString());
    EXPECT_TRUE(none.isEmpty());
    const QByteArray event = ChipLogEventMark(QStringLiteral("{7d4c3c2e-event-A}"));
    auto unmarked = card(6, 12);
    unmarked->EventMark = none;
    const QByteArray written = unmarked->EncodeRecord();
    EXPECT_EQ(written.mid(43, 12), QByteArray(12, '\0'));
    // as an earlier version marked the card of an event without identity
    QByteArray earlier = written;
    earlier[43] = 1;
    earlier.replace(44, ChipLogEventMarkSize,
                    QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256).left(ChipLogEventMarkSize));
    auto marked = card(6, 12);
    marked->EventMark = event;
    const QByteArray named = marked->EncodeRecord();

    for (const QByteArray &bytes : {written, earlier}) {
        EXPECT_TRUE(ChipLogRecordMark(bytes).isEmpty());
        auto back = record(0);
        ASSERT_TRUE(back->DecodeRecord(bytes));
        EXPECT_TRUE(back->EventMark.isEmpty());
        EXPECT_EQ(back->SIKartenNr, 512);
        EXPECT_EQ(ChipLogRecordEvent(bytes, event), TChipLogEvent::NoEvent);
        EXPECT_EQ(ChipLogRecordEvent(bytes, none), TChipLogEvent::NoEvent);
    }
    EXPECT_EQ(ChipLogRecordEvent(named, none), TChipLogEvent::OtherEvent);

    open();
    file.File.close();
    QFile log(name);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(written + earlier + named);
    log.close();
    const TChipLogEvents events = ChipLogEvents(name, none);
    EXPECT_EQ(events.ThisEvent, 0);
    EXPECT_EQ(events.NoEvent, (QList<int>{512, 512}));
    EXPECT_EQ(events.OtherEvent, QList<int>{512});
    EXPECT_EQ(ChipLogEvents(name, event).NoEvent.size(), 2);
    EXPECT_TRUE(SetAsideOtherEventsCards(name, event).Chips.isEmpty());
    EXPECT_TRUE(messages.shown().isEmpty());
}

// The cards of other events in a log: counted by whose they are, and set
// aside into a file of their own as they were read, which is on the disk
// before the log drops them; the log keeps its other records in their
// order. A second look finds nothing; cards of other events written later
// go to the next file.
TEST_F(ChipLogTest, TheCardsOfOtherEventsAreSetAsideFromTheLog)
{
    const QByteArray event = ChipLogEventMark(QStringLiteral("this event"));
    const QByteArray other = ChipLogEventMark(QStringLiteral("an event deleted since"));
    open();
    const auto write = [&](int chip, const QByteArray &mark) {
        auto r = card(6, 3);
        r->SIKartenNr = chip;
        r->EventMark = mark;
        ASSERT_TRUE(r->WriteRecord(file));
    };
    // (chip, whose): 1 this event, 2 another event, 0 no event named
    const std::vector<std::pair<int, int>> written = {{101, 2}, {102, 1}, {103, 0}, {104, 2}, {105, 1}};
    for (const auto &[chip, whose] : written)
        write(chip, whose == 1 ? event : whose == 2 ? other : QByteArray());
    file.File.close();
    QFile log(name);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray before = log.readAll();
    log.close();
    const auto records = [](const QByteArray &all, const std::vector<int> &at) {
        QByteArray picked;
        for (int i : at)
            picked += all.mid(i * ChipLogRecordSize, ChipLogRecordSize);
        return picked;
    };

    const TChipLogEvents events = ChipLogEvents(name, event);
    EXPECT_EQ(events.ThisEvent, 2);
    EXPECT_EQ(events.OtherEvent, (QList<int>{101, 104}));
    EXPECT_EQ(events.NoEvent, QList<int>{103});

    QStringList synced;
    paths::setSyncTrace([&synced](const QString &n) { synced << n; });
    const TOtherEventsSetAside aside = SetAsideOtherEventsCards(name, event);
    paths::setSyncTrace({});
    EXPECT_EQ(aside.Chips, (QList<int>{101, 104}));
    EXPECT_EQ(QFileInfo(aside.Copy).fileName(), QStringLiteral("silog0001_alt1.sid"));
    QFile copy(aside.Copy);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), records(before, {0, 3}));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), records(before, {1, 2, 4}));
    log.close();
    // the copy and its name are on the disk before the log is written
    const qsizetype copySynced = synced.indexOf(aside.Copy);
    const qsizetype folderSynced = synced.indexOf(QFileInfo(aside.Copy).absolutePath());
    const qsizetype logSynced = synced.indexOf(name);
    EXPECT_GE(copySynced, 0) << synced.join(u' ').toStdString();
    EXPECT_GT(folderSynced, copySynced) << synced.join(u' ').toStdString();
    EXPECT_GT(logSynced, folderSynced) << synced.join(u' ').toStdString();

    EXPECT_TRUE(SetAsideOtherEventsCards(name, event).Chips.isEmpty());
    open();
    write(106, other);
    file.File.close();
    const TOtherEventsSetAside again = SetAsideOtherEventsCards(name, event);
    EXPECT_EQ(again.Chips, QList<int>{106});
    EXPECT_EQ(QFileInfo(again.Copy).fileName(), QStringLiteral("silog0001_alt2.sid"));
    EXPECT_EQ(ChipLogEvents(name, event).ThisEvent, 2);
    EXPECT_TRUE(ChipLogEvents(name, event).OtherEvent.isEmpty());
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST(ChipLogNames, NumberedNames)
{
    EXPECT_EQ(QFileInfo(NumberedCardFileName(QStringLiteral("/x/SILog/silog0003.sid"), 2)).fileName(),
              QStringLiteral("silog00032.sid"));
    EXPECT_EQ(QFileInfo(NumberedCardFileName(QStringLiteral("/x/SILog/silog00031R.sid"), 2)).fileName(),
              QStringLiteral("silog00032R.sid"));
}

} // namespace
} // namespace rdesk
