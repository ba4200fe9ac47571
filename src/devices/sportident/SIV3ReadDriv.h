#pragma once
// TSIV3LeseTreiber: the driver that reads SportIdent cards from a station on
// a serial line. It opens a session with the station, reacts to the
// station's card-inserted messages by reading the card's memory, decodes it
// into a `TControlCard`, keeps the read cards and the online punches in lists
// and signals `DrvData` to its owner for each. The owner takes the cards
// (`TakeCards`) and acknowledges the read (`Acknowledge`).
//
// SI-card 6 blocks are taken by the block number each frame carries; a card
// in 192-punch mode is read with the blocks that hold its punches beyond 64.
// A card frame that fails its checksum is refused and read again (three
// tries) before the read is reported as failed.

#include "devices/sportident/SIControlCard.h"
#include "devices/sportident/XstDriv.h"

#include <memory>
#include <vector>

namespace rdesk {

class TSIV3LeseTreiber : public TXstTreiber
{
    Q_OBJECT

public:
    explicit TSIV3LeseTreiber(QWidget *owner);
    ~TSIV3LeseTreiber() override;

    // ---- Hooks ---------------------------------------------------------------
    void ReadCard() override;
    bool IsExtendedCommand(std::uint8_t cmd) const override;
    int LegacyCommandLength(std::uint8_t cmd) const override;
    int ExtendedCommandLength(std::uint8_t cmd, const QByteArray &buf, qsizetype cmdPos) const override;
    bool HandleMessage(const QByteArray &frame) override;
    void ResetBuffers() override;
    void InitDevice() override;
    virtual bool ReplyMatchesRequest(const QByteArray &request, const QByteArray &reply) const;
    virtual bool ReplyMatchesRequestByte(const QByteArray &request, const QByteArray &reply) const;

    // ---- Owners --------------------------------------------------------------
    // Opens the port and checks that a station answers (switching between
    // 38400 and 4800 baud when the first try fails); then cards arrive by
    // themselves. Failures end it silently after their error report.
    void StartSession();
    // NAK when `ok` is false; ACK when true and a card is in the field.
    void Acknowledge(bool ok);
    // Hands the read cards to the caller (the list is empty afterwards).
    std::vector<std::unique_ptr<TControlCard>> TakeCards();

    // ---- Station backup memory ----------------------------------------------
    // Station memory read-out: record counts from the memory top and reads of
    // one reply's worth of records backwards from `address` (0 on the first
    // call); true when the memory is exhausted.
    void SetAccessMode(char access);
    int BackupPunchCount();
    int BackupTimeCount();
    int BackupCardCount();
    bool ReadBackupPunches(std::uint16_t &address, TOnlineStempelList &list);
    bool ReadBackupTimes(std::uint16_t &address, TOnlineStempelList &list);
    bool ReadBackupCardBlock(std::uint16_t &address, QList<QByteArray> &images);
    // Turns stored card images into cards in the read-card list.
    void DecodeBackupCards(const QList<QByteArray> &images);
    QString SystemBlockText() const { return LastSystemBlockText; }

    // ---- State ---------------------------------------------------------------
    std::uint16_t PunchMemTop = 0;
    std::uint16_t PunchMemStop = 0;
    std::uint16_t TimeMemTop = 0;
    std::uint16_t TimeMemStop = 0;
    QList<QByteArray> AFrames;
    std::vector<std::unique_ptr<TControlCard>> ReadCards;
    TOnlineStempelList OnlinePunches;
    QString SI6BlockSelection = QStringLiteral("8");
    bool SI6ReadRunning = false;
    bool ReadEnabled = true;

protected:
    void ReadSI5();
    void ReadSI6();
    // Reads block n (0..7) into the card.
    void ReadBlock(int n, TControlCard &card, bool blocksRead[8]);
    // Reads blocks 0, 6 and 7 in one exchange.
    void ReadBlock8(TControlCard &card, bool blocksRead[8]);
    // Decodes the three frames of blocks 0, 6 and 7; the card number comes
    // from the driver or, with `numberFromCard`, from block 0.
    void DecodeBlockFrames(const QList<QByteArray> &frames, TControlCard &card, bool numberFromCard,
                           bool blocksRead[8]);
    // Reads the blocks beyond 0, 6 and 7 that the card's punches need.
    void ReadPunchBlocks(TControlCard &card, bool blocksRead[8]);
    // The card the station sent on its own ('a' frames without a command).
    void ReadStationSentSI6();
    // A block reply with its command byte removed and padded; empty when the
    // frame fails its checks.
    static QByteArray BlockBody(const QByteArray &reply);
    // True while the owner no longer waits (the operation ends quietly).
    bool Aborting() const;

    std::uint16_t ReadMemoryTop();
    bool m_readingCard = false;
    bool ReadBackupRecords(char cmd, std::uint16_t &address, TOnlineStempelList &list, QList<QByteArray> *images);

public:
    // Reads a whole backup memory from its newest record on: punches ('t'),
    // times ('z') or, with `images`, card images. Returns the number of
    // reads. The number of reads is capped by the memory size: a station
    // that never reports the end gives a read error.
    int ReadAllBackup(char cmd, TOnlineStempelList &out, QList<QByteArray> *images = nullptr);
};

} // namespace rdesk
