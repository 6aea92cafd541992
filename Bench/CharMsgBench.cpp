// CharMsgBench.cpp: the character messages' senders through the real encoder: 100,000 walking messages (61,
// through the walk request's packing), position reports (71) and skill uses (70, through the choice by skill
// type) a pass into an encrypted connection's send buffer, which is enciphered and dropped whenever it fills,
// as the game connection's is sent. No standard component speaks this wire form: each figure stands beside
// its target of 200 MB/s of wire bytes, with a memcpy of the same messages' bytes into a buffer of the send
// buffer's size as its floor (labelled so, never a ratio's peer).
#include "Bench/BenchRatio.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/Peers.h"
#include "Vq/Char/CharMsg.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

unsigned CharMsgBenchSends() {
    return BenchSmoke() ? 1000 : 100000;
}

// The game channel with the character tables, and an encrypted connection on no socket as the senders'.
MsgConn* CharMsgBenchConn() {
    static MsgConn* const s_conn = [] {
        static PeerKeyMaterial s_material;
        PeerKeyMaterialMake(&s_material);
        PeerKeyMaterialInstall(&s_material);
        CharMsgRegister();
        MsgConn* conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
        const uint8_t key[20] = {7};
        MsgConnStartCipher(conn, key);
        CharMsgTestSetConn(conn);
        return conn;
    }();
    return s_conn;
}

// The senders of the three rows, message i of a pass.
void CharMsgBenchWalk(unsigned i) {
    CharMsgSendMoveDirection({(float)i, 2000.0f - (float)i}, 1, {0.9f, 1.2f},
                             CharMsgWalkCode(1, (int)(i % 3) - 1));
}
void CharMsgBenchReport(unsigned i) {
    CharMsgSendPositionReport({(float)i, 2000.0f - (float)i}, 1);
}
void CharMsgBenchSkillUse(unsigned i) {
    CharMsgSendSkillUseOfType(i % 20, 300 + i % 8, i % 3, 4000 + i % 50, 1);
}

// The wire bytes of one message of a sender.
std::string CharMsgBenchWire(void (*send)(unsigned)) {
    MsgConn* conn = CharMsgBenchConn();
    MsgConnFlushPending(conn);
    send(1);
    const std::string wire((const char*)conn->sendBuffer, conn->sendBytes);
    MsgConnFlushPending(conn);
    return wire;
}

void CharMsgBenchSend(benchmark::State& state, void (*send)(unsigned)) {
    MsgConn* conn = CharMsgBenchConn();
    const unsigned sends = CharMsgBenchSends();
    const size_t bytes = CharMsgBenchWire(send).size();
    for (auto _ : state) {
        for (unsigned i = 0; i < sends; ++i) send(i);
        benchmark::DoNotOptimize(conn->sendBuffer);
    }
    MsgConnFlushPending(conn);
    state.SetBytesProcessed((int64_t)state.iterations() * sends * (int64_t)bytes);
    state.counters["target_MBps"] = 200;
    state.counters["wire_bytes"] = (double)bytes;
    state.SetLabel("no peer");
}

void BM_CharMsgSendWalk(benchmark::State& state) {
    CharMsgBenchSend(state, CharMsgBenchWalk);
}
void BM_CharMsgSendPositionReport(benchmark::State& state) {
    CharMsgBenchSend(state, CharMsgBenchReport);
}
void BM_CharMsgSendSkillUse(benchmark::State& state) {
    CharMsgBenchSend(state, CharMsgBenchSkillUse);
}

// The floor of a row: its message's bytes copied message by message into a buffer of the send buffer's size,
// starting over where the next would not fit (where the encoder flushes).
void CharMsgBenchMemcpy(benchmark::State& state, void (*send)(unsigned)) {
    const std::string wire = CharMsgBenchWire(send);
    const unsigned sends = CharMsgBenchSends();
    uint8_t buffer[MSG_SEND_BUFFER_BYTES];
    for (auto _ : state) {
        size_t used = 0;
        for (unsigned i = 0; i < sends; ++i) {
            if (used + wire.size() > sizeof(buffer)) used = 0;
            memcpy(buffer + used, wire.data(), wire.size());
            used += wire.size();
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * sends * (int64_t)wire.size());
    state.SetLabel("floor: memcpy");
}

void BM_CharMsgMemcpyWalk(benchmark::State& state) {
    CharMsgBenchMemcpy(state, CharMsgBenchWalk);
}
void BM_CharMsgMemcpyPositionReport(benchmark::State& state) {
    CharMsgBenchMemcpy(state, CharMsgBenchReport);
}
void BM_CharMsgMemcpySkillUse(benchmark::State& state) {
    CharMsgBenchMemcpy(state, CharMsgBenchSkillUse);
}

} // namespace

BENCHMARK(BM_CharMsgSendWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CharMsgMemcpyWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CharMsgSendPositionReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CharMsgMemcpyPositionReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CharMsgSendSkillUse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CharMsgMemcpySkillUse)->Unit(benchmark::kMillisecond);

BENCH_MAIN_WITHOUT_PEERS()
