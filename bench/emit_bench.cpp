// Cutting an Emit byte stream: a finish with one 250 Reader sends each card's
// 217-byte frame a few times while the card lies on the reader; the MTR sends
// 234-byte records. The stream arrives in the blocks a serial port delivers.

#include "devices/emit/EmitRecords.h"
#include "devices/emit/EmitStream.h"

#include <benchmark/benchmark.h>

using namespace rdesk;

namespace {

QByteArray readerFrame(quint32 cardNo)
{
    QByteArray r(Emit250RecordSize, '\0');
    r[0] = r[1] = char(0xFF);
    r[2] = char(cardNo & 0xFF);
    r[3] = char((cardNo >> 8) & 0xFF);
    r[4] = char((cardNo >> 16) & 0xFF);
    for (int i = 0; i < 20; ++i) {
        r[10 + 3 * i] = char(31 + i);
        r[11 + 3 * i] = char(i * 37);
    }
    quint32 s = 0;
    for (int i = 0; i < 216; ++i)
        s += quint8(r[i]);
    r[216] = char((256 - (s & 0xFF)) & 0xFF);
    return r;
}

QByteArray mtrRecord(quint32 cardNo)
{
    QByteArray r(EmitMTRCardSize, '\0');
    r[0] = r[1] = r[2] = r[3] = char(0xFF);
    r[4] = char(EmitMTRCardData);
    r[5] = 'M';
    r[20] = char(cardNo & 0xFF);
    r[21] = char((cardNo >> 8) & 0xFF);
    r[22] = char((cardNo >> 16) & 0xFF);
    quint32 s = 0;
    for (int i = 0; i < 232; ++i)
        s += quint8(r[i]);
    r[232] = char(s & 0xFF);
    return r;
}

// 1,000 cards, three frames each (one card in 256 ends in 0xFF), in 64-byte
// blocks: cut and decode every frame.
void BM_ReaderStream(benchmark::State &state)
{
    QByteArray stream;
    for (quint32 i = 0; i < 1000; ++i) {
        const QByteArray f = readerFrame(200000 + i * 7);
        stream += f + f + f;
    }
    for (auto _ : state) {
        TEmitStream s(EmitReader250);
        int cards = 0;
        for (qsizetype i = 0; i < stream.size(); i += 64) {
            s.Append(stream.mid(i, 64));
            for (const QByteArray &r : s.Extract())
                cards += DecodeECard(r, {}).CardNo > 0;
        }
        benchmark::DoNotOptimize(cards);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_ReaderStream)->Unit(benchmark::kMillisecond);

// An MTR spooling 1,000 stored records.
void BM_MtrStream(benchmark::State &state)
{
    QByteArray stream;
    for (quint32 i = 0; i < 1000; ++i)
        stream += mtrRecord(200000 + i);
    for (auto _ : state) {
        TEmitStream s(EmitMTR);
        int cards = 0;
        for (qsizetype i = 0; i < stream.size(); i += 64) {
            s.Append(stream.mid(i, 64));
            for (const QByteArray &r : s.Extract())
                cards += DecodeMTRCard(r).CardNo > 0;
        }
        benchmark::DoNotOptimize(cards);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_MtrStream)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
