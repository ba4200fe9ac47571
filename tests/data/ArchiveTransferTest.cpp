// Taking clubs over from the archive.

#include "EventFixture.h"

#include "data/NavWKDatenArchiv.h"

#include "platform/MessageService.h"
#include "platform/db/DbError.h"

using namespace rdesk;
using rdesk::test::EventFixture;

namespace {

// Sets up one archive club, 77, with its archive addresses next to an event that holds only club
// 1, then copies the club over and checks the returned number, the copied rows and the message
// boxes. The event and archive tables stay open as four cursors, and the copy works on these same
// cursors, so a test can hook into its writes or read where it left them. Where a result matters,
// row counts are checked too, so a stray or half-finished copy shows up.
class ArchiveTransferTest : public EventFixture
{
protected:
    ArchiveTransferTest()
        : club(table("Club")), adress(table("Adress")), arClub(table("ArClub", {}, true)),
          arAdress(table("ArAdress", {}, true))
    {
        addRow(arAdress, {{"Name", "Anna"}, {"Strasse", "Weg 1"}, {"Ort", "Bern"}, {"EMail", "a@x.ch"}});
        addRow(arAdress, {{"Name", "Carl"}, {"PLZ", "3000"}});
        // addRow sets no IdNr, so the number the row was given is read back from the table.
        carl = idOfLast(arAdress);
        // The three references cover both outcomes: carl - 1 is Anna and carl is Carl, which
        // relies on consecutive numbering, while 999 matches no archive address.
        addRow(arClub, {{"ClubNr", 77}, {"Ort", "Bern"}, {"Abk", "KTV"}, {"Nat", "SUI"}, {"Num1", 5},
                        {"Text1", "t"}, {"AdressIdNr", carl - 1}, {"AdressIdNr2", 999},
                        {"AdressIdNr3", carl}});
        addRow(club, {{"ClubNr", 1}, {"Ort", "Thun"}, {"Abk", ""}});
    }

    static int idOfLast(db::Table &t)
    {
        t.Last();
        return t.FieldByName("IdNr").AsInteger();
    }

    int copy(int n) { return daten().CopyClubFromArchive(n, club, adress, arClub, arAdress); }

    // References to cursors owned by the fixture base, which closes them in its destructor.
    db::Table &club;
    db::Table &adress;
    db::Table &arClub;
    db::Table &arAdress;
    int carl = 0;   // archive address of Carl; Anna's is the one before
};

} // namespace

TEST_F(ArchiveTransferTest, MissingArchiveClubGivesMinus10)
{
    EXPECT_EQ(copy(5), -10);
    EXPECT_EQ(club.RecordCount(), 1);
}

TEST_F(ArchiveTransferTest, CopyTakesTheClubWithItsExistingAddresses)
{
    const int nr = copy(77);
    // Club 1 is the only one in the event, so the copy gets 2 and not its archive number 77.
    EXPECT_EQ(nr, 2);   // the next club number
    ASSERT_TRUE(club.Locate("ClubNr", nr));
    EXPECT_EQ(club.FieldByName("Ort").AsString(), "Bern");
    EXPECT_EQ(club.FieldByName("Abk").AsString(), "KTV");
    EXPECT_EQ(club.FieldByName("Nat").AsString(), "SUI");
    EXPECT_EQ(club.FieldByName("Num1").AsInteger(), 5);
    EXPECT_EQ(club.FieldByName("Num2").AsInteger(), -1);
    EXPECT_EQ(club.FieldByName("Text1").AsString(), "t");
    EXPECT_EQ(club.FieldByName("ArchivIdNr").AsInteger(), 77);
    // the second reference points to no archive address and keeps its default
    EXPECT_EQ(club.FieldByName("AdressIdNr2").AsInteger(), -1);
    const int a1 = club.FieldByName("AdressIdNr").AsInteger();
    const int a3 = club.FieldByName("AdressIdNr3").AsInteger();
    // Three references but only two addresses found, so two rows; they are looked up by the ids
    // now in the club row, not by the archive ids.
    EXPECT_EQ(adress.RecordCount(), 2);
    ASSERT_TRUE(adress.Locate("IdNr", a1));
    EXPECT_EQ(adress.FieldByName("Name").AsString(), "Anna");
    EXPECT_EQ(adress.FieldByName("EMail").AsString(), "a@x.ch");
    ASSERT_TRUE(adress.Locate("IdNr", a3));
    EXPECT_EQ(adress.FieldByName("PLZ").AsString(), "3000");
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(ArchiveTransferTest, ExistingClubIsFoundInsteadOfCopied)
{
    struct Case
    {
        const char *what;
        bool keepNumber;
        int existingNr;        // event club with Ort Bern, Abk KTV
        int expected;
        bool box;
    };
    const Case cases[] = {
        {"same place and abbreviation", false, 5, 5, false},
        {"keep number: other number", true, 5, 5, true},
        {"keep number: archive number present", true, 77, 77, false},
    };
    for (const Case &c : cases) {
        // Removes club 1 or the previous case's club, so that the count of 1 below proves nothing
        // was copied.
        club.EmptyTable();
        addRow(club, {{"ClubNr", c.existingNr}, {"Ort", "Bern"}, {"Abk", "KTV"}});
        cfg().ArchiveCopyClubno = c.keepNumber;
        messages.clear();
        // An answer is scripted only for the case where the archive number 77 is to be kept but
        // the matching club has number 5.
        if (c.box)
            messages.answer(mrOk, "Diese wird verwendet.");

        EXPECT_EQ(copy(77), c.expected) << c.what;

        EXPECT_EQ(club.RecordCount(), 1) << c.what;
        EXPECT_EQ(messages.shown().size(), c.box ? 1 : 0) << c.what;
        if (c.box) {
            EXPECT_EQ(messages.last().caption, "Verein bereits im Wettkampf eingetragen");
            EXPECT_TRUE(messages.last().text.contains("\r\n")) << "line break";
        }
    }
}

TEST_F(ArchiveTransferTest, KeepNumberCopiesUnderTheArchiveNumber)
{
    cfg().ArchiveCopyClubno = true;
    // With the setting on, the copy keeps 77 where it would otherwise get 2.
    EXPECT_EQ(copy(77), 77);
    EXPECT_EQ(club.RecordCount(), 2);
    ASSERT_TRUE(club.Locate("ClubNr", 77));
    EXPECT_EQ(club.FieldByName("Ort").AsString(), "Bern");
    EXPECT_EQ(adress.RecordCount(), 2);
}

TEST_F(ArchiveTransferTest, ADatabaseErrorIsReportedAndNothingIsAdded)
{
    int posts = 0;
    adress.BeforePost.add([&posts](db::DataSet &) {
        // The first address is posted and the second fails, so the address count of 0 below shows
        // that the first one was taken back as well.
        if (++posts == 2)
            throw db::EDBEngineError(db::ErrDiskFull, "Adress", "disk full");
    });
    messages.answer(mrOk, "Platten-Speicher zu klein");
    EXPECT_EQ(copy(77), -10);
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(club.RecordCount(), 1);
    EXPECT_EQ(adress.RecordCount(), 0);
}

TEST_F(ArchiveTransferTest, CopyClubWithAdressesLeavesTheEventClubTableOnTheNewClub)
{
    // CopyClubWithAdresses is given no club number, so the archive cursor has to stand on club 77
    // before the call.
    ASSERT_TRUE(arClub.Locate("ClubNr", 77));
    CopyClubWithAdresses(daten(), club, adress, arClub, arAdress);
    // Read without a Locate, since the cursor's position after the call is what is being tested.
    EXPECT_EQ(club.FieldByName("ArchivIdNr").AsInteger(), 77);
    EXPECT_EQ(club.RecordCount(), 2);
}
