// Card reading latency: from the last byte of a card's frame on the line to
// the card image handed to its owner, with a simulated station on a
// pseudo-terminal sending at full speed. Reports the median and the 99th
// percentile of every card read; the wire time of the same card at 38400
// baud is given for comparison (an SI-card 5 read takes about 37 ms on the
// wire).

#include "devices/sportident/SIV3ReadDriv.h"
#include "platform/Paths.h"

#include "devices/sportident/SIStationSim.h" // the simulated station of the tests
#include "support/PseudoTerminal.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace rdesk;
using namespace rdesk::test;

namespace {

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A plausible card: SI-card 5 with 30 punches / SI-card 6 with 64 punches.
QByteArray si5Image()
{
    QByteArray img(128, 0);
    img[4] = 0x30;
    img[5] = 0x39;
    img[6] = 4;
    img[23] = 31;
    img[24] = 'V';
    img[27] = 40;
    for (int i = 1; i <= 30; ++i) {
        const int b = (i - 1) / 5 + 2, p = i % 5 == 0 ? 5 : i % 5;
        const int c = 16 * b + 3 * p - 2;
        img[c] = char(31 + i);
        img[c + 1] = char(0x90);
        img[c + 2] = char(i);
    }
    return img;
}

std::array<QByteArray, 8> si6Blocks(std::int32_t number)
{
    std::array<QByteArray, 8> blocks;
    for (auto &b : blocks)
        b = QByteArray(128, char(0xEE));
    QByteArray &b0 = blocks[0];
    b0[10] = char(number >> 24);
    b0[11] = char(number >> 16);
    b0[12] = char(number >> 8);
    b0[13] = char(number);
    b0[18] = 64;
    for (int block : {6, 7})
        for (int i = 0; i < 32; ++i) {
            blocks[block][4 * i] = 0x06;
            blocks[block][4 * i + 1] = char(31 + i);
            blocks[block][4 * i + 2] = char(0x8B);
            blocks[block][4 * i + 3] = char(i);
        }
    return blocks;
}

double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const auto i = std::size_t(q * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

void readCards(benchmark::State &state, bool si6)
{
    QTemporaryDir dir;
    paths::setProgramFolder(dir.path());
    PseudoTerminal pty;
    SIStationSim station(pty);
    QWidget owner;
    TXstTreiberPtr driver(new TSIV3LeseTreiber(&owner));
    auto *reader = static_cast<TSIV3LeseTreiber *>(driver.get());
    reader->ComPort().Port = cp::PortCustom;
    reader->ComPort().PortName = pty.devicePath();
    reader->ComPort().BaudRate = cp::Baud38400;
    reader->StartSession();
    if (!reader->ComPort().Connected()) {
        state.SkipWithError("no station");
        return;
    }
    std::vector<double> latencies;
    QEventLoop loop;
    std::int64_t handedNs = 0;
    QObject::connect(reader, &TXstTreiber::DrvData, [&] {
        handedNs = nowNs();
        reader->TakeCards();
        loop.quit();
    });
    const QByteArray image = si5Image();
    const auto blocks = si6Blocks(2005331);
    for (auto _ : state) {
        handedNs = 0;
        if (si6)
            station.insertSI6(blocks, 2005331);
        else
            station.insertSI5(image);
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        if (handedNs == 0) {
            state.SkipWithError("card not read");
            break;
        }
        const double ms = double(handedNs - station.lastFrameSentNs()) / 1e6;
        latencies.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        reader->Acknowledge(true);
        // The station takes the card out after the ACK.
        QDeadlineTimer removed(2000);
        while (reader->CardInField && !removed.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!latencies.empty()) {
        state.counters["median_ms"] = percentile(latencies, 0.5);
        state.counters["p99_ms"] = percentile(latencies, 0.99);
        // Bytes of the card's frames at 10 bits a byte and 38400 baud.
        const double bytes = si6 ? 3 * 135.0 : 134.0;
        state.counters["wire_ms"] = bytes * 10.0 / 38400.0 * 1000.0;
    }
    driver.reset();
    paths::setProgramFolder({});
}

void BM_ReadSICard5(benchmark::State &state) { readCards(state, false); }
void BM_ReadSICard6(benchmark::State &state) { readCards(state, true); }

} // namespace

BENCHMARK(BM_ReadSICard5)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSICard6)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
