#pragma once
// TSIV3LeseTreiber: the driver that reads SportIdent cards from a station on
// a serial line. It opens a session with the station, reacts to the
// station's card-inserted messages by reading the card's memory, decodes it
// into a `TControlCard`, keeps the read cards and the online punches in lists
// and signals `DrvData` to its owner for each. The owner takes the cards
// (`TakeCards`) and acknowledges the read (`Acknowledge`).
//
// SI-card 6 blocks are taken by the block number each frame carries; a card
// in 192-punch mode is read with the blocks that hold its punches beyond 64,
// taken from the station's answer of all eight blocks or asked for one by
// one. A card frame that fails its checksum is refused and read again (three
// tries) before the read is reported as failed.
//
// A card pulled during its read ends the read at once (a read error); a card
// announced meanwhile is read as soon as that read has ended. A station that
// stops answering during a read leaves the lamp red, and the port is opened
// again a few times (see ReopenTries) before "nicht bereit" is reported.

#include "devices/sportident/SIControlCard.h"
#include "devices/sportident/XstDriv.h"

#include <functional>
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
    // After the station stopped answering during a read, the port is opened
    // again (checked with the station's 'q') every ReopenIntervalMs, at most
    // ReopenTries times; then "nicht bereit" is reported.
    int ReopenIntervalMs = 2000;
    int ReopenTries = 5;
    bool Reopening() const;
    // True when an answer of blocks (SI-card 6 'a' frames) holds blocks 0, 6
    // and 7 (or eight frames).
    static bool BlockAnswerComplete(const QList<QByteArray> &frames);
    // True when block 0 says more than 64 punches and not all eight blocks
    // of the 192-punch answer are there yet.
    static bool Mode192BlocksMissing(const QList<QByteArray> &frames);
    // How long an answer of blocks (0, 6 and 7, or all eight) is waited for.
    static constexpr int BlockWaitMs = 5000;
    // How long the rest of a 192-punch answer is waited for once blocks 0, 6
    // and 7 are there.
    static constexpr int Mode192GraceMs = 400;
    // The block number an 'a' frame carries; -1 for other frames.
    static int FrameBlock(const QByteArray &frame);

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
    // True when the card in the field was pulled or another one announced
    // since the running read began.
    bool CardChanged() const;
    // A card report ('F', 'f') taken as the reply is put back for after the
    // read; true when the reply was one.
    bool PutBackCardFrame(const QByteArray &reply);
    // The end of every card read: the lamp, automatic mode, and the card
    // reports that came meanwhile; with `portLost` the port is reopened.
    void EndRead(bool portLost);
    // Waits for an answer of blocks (see BlockAnswerComplete and
    // Mode192BlocksMissing); `frameCheck` collects the frames and tells
    // whether blocks 0, 6 and 7 are there; with `watchCard` the wait ends
    // when the card in the field changes.
    void WaitForBlockAnswer(const std::function<bool()> &frameCheck, bool watchCard);
    // "Lesefehler" for the card being read.
    void ReportReadError();
    void StartReopen();
    void ReopenPort();
    bool m_readingCard = false;
    bool m_readPending = false;
    int m_readCardEvents = 0;
    QTimer *m_reopenTimer = nullptr;
    int m_reopenAttempts = 0;
    bool m_reopenRunning = false;
    bool ReadBackupRecords(char cmd, std::uint16_t &address, TOnlineStempelList &list, QList<QByteArray> *images);

public:
    // Reads a whole backup memory from its newest record on: punches ('t'),
    // times ('z') or, with `images`, card images. Returns the number of
    // reads. The number of reads is capped by the memory size: a station
    // that never reports the end gives a read error.
    int ReadAllBackup(char cmd, TOnlineStempelList &out, QList<QByteArray> *images = nullptr);
};

} // namespace rdesk
