#include "data/ArchiveCheck.h"

#include "data/Allgemein.h"
#include "data/DamagedFile.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "platform/Errors.h"
#include "platform/GuardedDepth.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/FileCopy.h"
#include "platform/db/WriteGate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <system_error>
#include <thread>

namespace rdesk {

namespace {

// How often a question that is due looks again for a safe moment.
constexpr int kRetryMs = 100;

bool modalWindowOpen()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QGuiApplication::modalWindow();
}

class TArchiveCheck
{
public:
    enum class Verdict { Pending, Passed, Damaged, Undecided, Interrupted };

    TArchiveCheck(std::unique_ptr<TFileReading> reading, std::function<void(bool writeRefused)> damaged)
        : m_reading(std::move(reading)), m_check(std::make_unique<db::CopyCheck>(*m_reading->CopyRead())),
          m_damaged(std::move(damaged))
    {
        m_file = m_reading->CopyRead()->file(); // as the file's connections name it
        m_retry.setInterval(kRetryMs);
        QObject::connect(&m_retry, &QTimer::timeout, &m_context, [this] { askWhenSafe(); });
        const auto check = [this] {
            m_outcome = m_check->run();
            QMetaObject::invokeMethod(&m_context, [this] { runGuarded([this] { settle(); }); }, Qt::QueuedConnection);
        };
        try {
            m_worker = std::thread(check);
        } catch (const std::system_error &) {
            check(); // no thread to be had: the check runs here, as it did before
        }
        db::NoteWholeCheck(m_reading->CopyRead()->file());
    }
    ~TArchiveCheck() { Stop(); }
    TArchiveCheck(const TArchiveCheck &) = delete;
    TArchiveCheck &operator=(const TArchiveCheck &) = delete;

    bool Pending() const { return m_verdict == Verdict::Pending || m_questionDue; }
    bool QuestionDue() const { return m_questionDue; }
    const QString &File() const { return m_file; }

    // Waits for the thread and settles its verdict now.
    void Wait()
    {
        if (m_verdict == Verdict::Pending)
            settle();
    }

    void Stop()
    {
        if (m_check)
            m_check->interrupt();
        join();
        if (m_verdict == Verdict::Pending)
            m_verdict = Verdict::Interrupted;
        m_questionDue = false;
        m_retry.stop();
        m_check.reset();
        m_reading.reset();
    }

    // Before a write of the archive: the verdict first; damage keeps the
    // write from happening, with the engine's error of a damaged file (the
    // caller says that it was not stored), and the question that follows at
    // a safe moment says so too.
    void BeforeWrite()
    {
        Wait(); // a short wait: the check has been running since the opening
        if (m_questionDue) {
            m_writeRefused = true;
            throw db::EDBEngineError(db::ErrFileCorrupt, m_file,
                                     QStringLiteral("Das Archiv ist beschaedigt: was in das Archiv geschrieben werden "
                                                    "sollte, wurde nicht gespeichert."));
        }
    }

    // Asks the question now when the moment is safe.
    void askWhenSafe()
    {
        if (!m_questionDue || modalWindowOpen() || GuardedDepth() > 0)
            return;
        m_questionDue = false;
        m_retry.stop();
        const std::function<void(bool)> damaged = m_damaged; // this may go while it runs
        const bool refused = std::exchange(m_writeRefused, false);
        runGuarded([&] { damaged(refused); });
    }

private:
    void join()
    {
        if (m_worker.joinable())
            m_worker.join();
    }

    void settle()
    {
        if (m_verdict != Verdict::Pending)
            return;
        join();
        switch (m_outcome) {
        case db::CopyCheck::Outcome::Intact:
            m_verdict = Verdict::Passed;
            break;
        case db::CopyCheck::Outcome::Damaged:
            m_verdict = Verdict::Damaged;
            break;
        case db::CopyCheck::Outcome::Interrupted:
            m_verdict = Verdict::Interrupted;
            break;
        case db::CopyCheck::Outcome::Failed:
            // a check the engine cannot run on the file is damage; a fault of
            // the machine leaves the file unjudged (and unrecorded)
            m_verdict = IsCheckDamageError(m_check->code()) ? Verdict::Damaged : Verdict::Undecided;
            break;
        }
        if (m_verdict == Verdict::Passed || m_verdict == Verdict::Damaged)
            m_reading->PagesChecked(m_verdict == Verdict::Passed);
        m_check.reset();
        m_reading.reset(); // the copy, and the connection to the file a repair needs gone
        if (m_verdict == Verdict::Damaged) {
            m_questionDue = true;
            m_retry.start();
        }
    }

    std::unique_ptr<TFileReading> m_reading;
    std::unique_ptr<db::CopyCheck> m_check;
    std::function<void(bool writeRefused)> m_damaged;
    QString m_file;
    std::thread m_worker;
    db::CopyCheck::Outcome m_outcome = db::CopyCheck::Outcome::Interrupted; // the thread's, read after join
    Verdict m_verdict = Verdict::Pending;
    bool m_questionDue = false;
    bool m_writeRefused = false; // a write met the damage and was not stored
    QObject m_context; // the verdict's and the timer's receiver: what is queued for it goes with it
    QTimer m_retry;
};

std::unique_ptr<TArchiveCheck> g_check;

bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void installGate()
{
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    db::SetWriteGate([](const QString &file) {
        if (!g_check || !g_check->Pending() || !onMainThread())
            return;
        if (file == g_check->File())
            g_check->BeforeWrite();
    });
    // the program's end interrupts a check that still runs
    if (QCoreApplication::instance())
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { g_check.reset(); });
}

} // namespace

void StartArchiveCheck(std::unique_ptr<TFileReading> reading, std::function<void(bool writeRefused)> damaged)
{
    g_check.reset();
    if (!reading || !reading->PagesLeft() || !reading->CopyRead())
        return;
    installGate();
    g_check = std::make_unique<TArchiveCheck>(std::move(reading), std::move(damaged));
}

void StopArchiveCheck()
{
    if (g_check)
        g_check->Stop();
}

bool ArchiveCheckPending()
{
    return g_check && g_check->Pending();
}

ArchiveCheckState CurrentArchiveCheck()
{
    if (!g_check || !g_check->Pending())
        return ArchiveCheckState::None;
    return g_check->QuestionDue() ? ArchiveCheckState::QuestionDue : ArchiveCheckState::Running;
}

void FinishArchiveCheck()
{
    if (!g_check)
        return;
    g_check->Wait();
    if (g_check && g_check->QuestionDue())
        g_check->askWhenSafe();
}

} // namespace rdesk
