// MissionSummaryBench.cpp: the character summary codec: a version-3 record with five entries unpacked (its
// five upgrade steps and the read) and the summary packed again as version 8, beside protobuf's coded
// streams encoding the same 31 words as a message of 31 varint fields and decoding it by tag.
#include "Bench/BenchRatio.h"
#include "Vq/Mission/Cli/MissionCliSummary.h"

#include <benchmark/benchmark.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned SUMMARY_WORDS = 31;

// A version-3 record of five entries whose values fill their fields the way a character's do.
std::vector<uint8_t> BenchSummaryRecord() {
    std::vector<uint8_t> bytes(33 + 4 * CHAR_SUMMARY_MAX_ENTRIES);
    auto put = [&bytes](unsigned at, uint32_t value, unsigned size) {
        for (unsigned i = 0; i < size; ++i) bytes[at + i] = (uint8_t)(value >> 8 * i);
    };
    put(0, 3, 2);
    put(2, 212, 2);         // the mission
    put(4, 0x00C80019, 4);  // value B
    put(8, 0x05734211, 4);  // word 0, group 7
    put(12, 0x12345678, 4); // the fifth word that version 4 drops
    for (unsigned i = 0; i < 4; ++i) put(16 + 4 * i, 0x9A000000u + 0x01010101u * i, 4);
    bytes[32] = CHAR_SUMMARY_MAX_ENTRIES;
    for (unsigned i = 0; i < CHAR_SUMMARY_MAX_ENTRIES; ++i) {
        put(33 + 4 * i, 4000 + 37 * i, 2);
        put(35 + 4 * i, 0x1C40 + i, 2);
    }
    return bytes;
}

const uint32_t* BenchSummaryWords(const CharSummary& summary) {
    return &summary.word0;
}

// The message as generated code writes it: fields 1 to 31 in order, each a varint, zero values left out.
unsigned BenchProtoEncode(const uint32_t* words, uint8_t* buffer, unsigned room) {
    google::protobuf::io::ArrayOutputStream stream(buffer, (int)room);
    google::protobuf::io::CodedOutputStream out(&stream);
    for (unsigned field = 1; field <= SUMMARY_WORDS; ++field) {
        if (!words[field - 1]) continue;
        out.WriteTag(field << 3);
        out.WriteVarint32(words[field - 1]);
    }
    out.Trim();
    return (unsigned)out.ByteCount();
}

// The message read as generated code reads it: each tag dispatched to its field, unknown ones skipped.
bool BenchProtoDecode(const uint8_t* buffer, unsigned bytes, uint32_t* words) {
    memset(words, 0, SUMMARY_WORDS * sizeof(uint32_t));
    google::protobuf::io::CodedInputStream in(buffer, (int)bytes);
    while (const uint32_t tag = in.ReadTag()) {
        const uint32_t field = tag >> 3;
        if ((tag & 7) != 0 || field < 1 || field > SUMMARY_WORDS) {
            if (!google::protobuf::internal::WireFormatLite::SkipField(&in, tag)) return false;
            continue;
        }
        if (!in.ReadVarint32(&words[field - 1])) return false;
    }
    return in.ConsumedEntireMessage();
}

// The record, the summary it unpacks to, and the check that both sides carry the same words: the peer's
// round trip gives back what ours unpacked, and ours packs a record that unpacks to it again.
struct BenchSummaryData {
    std::vector<uint8_t> record = BenchSummaryRecord();
    CharSummary summary;
    BenchSummaryData() {
        uint32_t converted;
        if (!MissionCliUnpackCharSummary((unsigned)record.size(), record.data(), &summary, &converted))
            abort();
        uint8_t buffer[SUMMARY_WORDS * 6];
        uint32_t decoded[SUMMARY_WORDS];
        const unsigned bytes = BenchProtoEncode(BenchSummaryWords(summary), buffer, sizeof(buffer));
        if (!BenchProtoDecode(buffer, bytes, decoded) ||
            memcmp(decoded, BenchSummaryWords(summary), sizeof(decoded)))
            abort();
        TArray<uint8_t> packed;
        MissionCliPackCharSummary(summary, &packed);
        CharSummary again;
        if (!MissionCliUnpackCharSummary(packed.Count(), packed.Ptr(), &again, &converted) ||
            memcmp(&again, &summary, sizeof(again)))
            abort();
    }
};

const BenchSummaryData& BenchSummaryShared() {
    static const BenchSummaryData s_data;
    return s_data;
}

void BM_MissionSummaryUnpackPack(benchmark::State& state) {
    const BenchSummaryData& data = BenchSummaryShared();
    TArray<uint8_t> packed;
    packed.SetAlloc(CHAR_SUMMARY_HEADER_BYTES + CHAR_SUMMARY_ENTRY_BYTES * CHAR_SUMMARY_MAX_ENTRIES);
    for (auto _ : state) {
        CharSummary summary;
        uint32_t converted;
        if (!MissionCliUnpackCharSummary((unsigned)data.record.size(), data.record.data(), &summary,
                                         &converted))
            state.SkipWithError("unpack failed");
        packed.Trim(0);
        MissionCliPackCharSummary(summary, &packed);
        benchmark::DoNotOptimize(packed.Ptr());
    }
}

void BM_ProtobufSummaryEncodeDecode(benchmark::State& state) {
    const BenchSummaryData& data = BenchSummaryShared();
    const uint32_t* words = BenchSummaryWords(data.summary);
    uint8_t buffer[SUMMARY_WORDS * 6];
    uint32_t decoded[SUMMARY_WORDS];
    for (auto _ : state) {
        const unsigned bytes = BenchProtoEncode(words, buffer, sizeof(buffer));
        if (!BenchProtoDecode(buffer, bytes, decoded)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded);
    }
}

BENCHMARK(BM_MissionSummaryUnpackPack);
BENCHMARK(BM_ProtobufSummaryEncodeDecode);

const BenchPair s_pairs[] = {
    {"BM_MissionSummaryUnpackPack", "BM_ProtobufSummaryEncodeDecode"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
