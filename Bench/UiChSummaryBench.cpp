// UiChSummaryBench.cpp: the character summary's read (stored bytes to fields) and write (fields to stored
// bytes) beside msgpack-c unpacking and packing the same fields (the thirteen values and the five equipment
// triples) into and out of the same field record. Both sides reuse their output buffers across iterations.
#include "Bench/BenchRatio.h"
#include "Vq/Ui/Char/UiChSummary.h"

#include <msgpack.h>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// A summary as the select screen meets it most: full equipment, a guild hall, every flag.
UiChSummary ChSummaryBenchFields() {
    UiChSummary s;
    s.appearance = 0x12345678;
    s.chapter = 3;
    // Each byte differs from its neighbours (0x40, 0x41 and so on), so a shifted or partial copy
    // shows up in ChSummaryBenchSame.
    for (unsigned i = 0; i < UI_CH_SUMMARY_GUILD_BYTES; ++i) s.guildHall[i] = (uint8_t)(0x40 + i);
    s.equipmentCount = UI_CH_SUMMARY_MAX_EQUIPMENT;
    // No two triples are alike: the first is {300, 0x1122, 5}, the second {301, 0x1123, 6}.
    // Entries read back in the wrong order therefore fail the comparison.
    for (unsigned i = 0; i < UI_CH_SUMMARY_MAX_EQUIPMENT; ++i) s.equipment[i] = {300 + i, 0x1122 + i, 5 + i};
    s.level = 20;
    s.map = 148;
    s.district = 77;
    s.pvp = 1;
    s.secondary = 6;
    s.flagA = s.flagB = s.flagC = s.flagD = 1;
    return s;
}

bool ChSummaryBenchSame(const UiChSummary& a, const UiChSummary& b) {
    // The counts are compared first, so the loop below can index both arrays by one count. Entries
    // past the count are not compared, because the msgpack reader leaves them untouched.
    if (a.equipmentCount != b.equipmentCount) return false;
    for (unsigned i = 0; i < a.equipmentCount; ++i)
        if (memcmp(&a.equipment[i], &b.equipment[i], sizeof(a.equipment[i])) != 0) return false;
    return a.appearance == b.appearance && a.chapter == b.chapter &&
           memcmp(a.guildHall, b.guildHall, sizeof(a.guildHall)) == 0 && a.level == b.level &&
           a.map == b.map && a.district == b.district && a.pvp == b.pvp && a.secondary == b.secondary &&
           a.flagA == b.flagA && a.flagB == b.flagB && a.flagC == b.flagC && a.flagD == b.flagD;
}

// msgpack: [appearance, chapter, guild hall (bin 16), [[id, colour, extra] x n], level, map, district, pvp,
// secondary, flag A, flag B, flag C, flag D].
void ChSummaryBenchPack(msgpack_packer* pk, const UiChSummary& s) {
    // The header only announces the length, so exactly 13 elements must follow: two numbers, the
    // guild hall, the equipment array (one element, however many triples it holds) and nine more
    // numbers.
    msgpack_pack_array(pk, 13);
    // msgpack picks the shortest encoding by value: this appearance takes five bytes, while
    // chapter 3 takes one.
    msgpack_pack_uint32(pk, s.appearance);
    msgpack_pack_uint32(pk, s.chapter);
    msgpack_pack_bin(pk, sizeof(s.guildHall));
    msgpack_pack_bin_body(pk, s.guildHall, sizeof(s.guildHall));
    msgpack_pack_array(pk, s.equipmentCount);
    for (unsigned i = 0; i < s.equipmentCount; ++i) {
        msgpack_pack_array(pk, 3);
        msgpack_pack_uint32(pk, s.equipment[i].itemId);
        msgpack_pack_uint32(pk, s.equipment[i].colour);
        msgpack_pack_uint32(pk, s.equipment[i].extra);
    }
    // This order is the format: ChSummaryBenchUnpack's words table must list the same nine fields
    // in the same sequence.
    for (uint32_t v : {s.level, s.map, s.district, s.pvp, s.secondary, s.flagA, s.flagB, s.flagC, s.flagD})
        msgpack_pack_uint32(pk, v);
}

// The fields of a packed object, with the checks a reader of outside data needs; false when it does not fit.
bool ChSummaryBenchUnpack(const msgpack_object& o, UiChSummary* s) {
    // The length check comes first because the code below indexes elements up to 12 directly.
    if (o.type != MSGPACK_OBJECT_ARRAY || o.via.array.size != 13) return false;
    const msgpack_object* f = o.via.array.ptr;
    uint32_t* words[] = {&s->level, &s->map,   &s->district, &s->pvp,  &s->secondary,
                         &s->flagA, &s->flagB, &s->flagC,    &s->flagD};
    // Elements 2 and 3 are left out, being the guild hall and the equipment, which have their own
    // checks below. msgpack widens every non-negative integer to 64 bits, so the upper bound keeps
    // the later casts from dropping bits.
    for (unsigned i : {0u, 1u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u})
        if (f[i].type != MSGPACK_OBJECT_POSITIVE_INTEGER || f[i].via.u64 > 0xFFFFFFFFu) return false;
    if (f[2].type != MSGPACK_OBJECT_BIN || f[2].via.bin.size != sizeof(s->guildHall)) return false;
    // The bound is tested before the size becomes equipmentCount, which keeps the loop below
    // inside the fixed equipment array.
    if (f[3].type != MSGPACK_OBJECT_ARRAY || f[3].via.array.size > UI_CH_SUMMARY_MAX_EQUIPMENT) return false;
    s->appearance = (uint32_t)f[0].via.u64;
    s->chapter = (uint32_t)f[1].via.u64;
    // The unpacked object only points at these bytes in the packed input, so they are copied to
    // make the record independent of that buffer.
    memcpy(s->guildHall, f[2].via.bin.ptr, sizeof(s->guildHall));
    s->equipmentCount = f[3].via.array.size;
    for (unsigned i = 0; i < s->equipmentCount; ++i) {
        const msgpack_object& e = f[3].via.array.ptr[i];
        // A failure from here on returns false with part of the record already overwritten, so
        // callers may use the fields only after true.
        if (e.type != MSGPACK_OBJECT_ARRAY || e.via.array.size != 3) return false;
        uint32_t* item[] = {&s->equipment[i].itemId, &s->equipment[i].colour, &s->equipment[i].extra};
        for (unsigned k = 0; k < 3; ++k) {
            if (e.via.array.ptr[k].type != MSGPACK_OBJECT_POSITIVE_INTEGER) return false;
            *item[k] = (uint32_t)e.via.array.ptr[k].via.u64;
        }
    }
    // Element 4 goes to words[0], the level, and element 12 to words[8], flag D.
    for (unsigned i = 0; i < 9; ++i) *words[i] = (uint32_t)f[4 + i].via.u64;
    return true;
}

void BM_UiChSummaryRead(benchmark::State& state) {
    TArray<uint8_t> bytes;
    ChSummaryBenchFields().Write(&bytes);
    UiChSummary out;
    uint32_t outdated = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(out.Read(bytes.Count(), bytes.Ptr(), &outdated));
        benchmark::ClobberMemory();
    }
    // The comparison stays outside the timed loop and judges what the last iteration left in the
    // record.
    if (!ChSummaryBenchSame(out, ChSummaryBenchFields())) state.SkipWithError("the read fields differ");
}

void BM_MsgpackSummaryRead(benchmark::State& state) {
    msgpack_sbuffer buffer;
    msgpack_sbuffer_init(&buffer);
    msgpack_packer pk;
    msgpack_packer_init(&pk, &buffer, msgpack_sbuffer_write);
    ChSummaryBenchPack(&pk, ChSummaryBenchFields());
    msgpack_unpacked unpacked;
    msgpack_unpacked_init(&unpacked);
    UiChSummary out;
    bool ok = true;
    for (auto _ : state) {
        // msgpack_unpack_next starts at this offset and advances it past the object, so without
        // the reset the second iteration would find no input left.
        size_t offset = 0;
        // The &= lets one failed iteration mark the whole run while later iterations still do the
        // full work. The fields are taken only after a successful unpack, since only then does the
        // object hold a value.
        ok &= msgpack_unpack_next(&unpacked, buffer.data, buffer.size, &offset) == MSGPACK_UNPACK_SUCCESS &&
              ChSummaryBenchUnpack(unpacked.data, &out);
        benchmark::ClobberMemory();
    }
    if (!ok || !ChSummaryBenchSame(out, ChSummaryBenchFields()))
        state.SkipWithError("the read fields differ");
    // Each msgpack_unpack_next call releases the previous result itself, so only the last one
    // remains to be freed here.
    msgpack_unpacked_destroy(&unpacked);
    msgpack_sbuffer_destroy(&buffer);
}

void BM_UiChSummaryWrite(benchmark::State& state) {
    const UiChSummary fields = ChSummaryBenchFields();
    TArray<uint8_t> bytes;
    for (auto _ : state) {
        bytes.SetCount(0);
        fields.Write(&bytes);
        benchmark::DoNotOptimize(bytes.Ptr());
        benchmark::ClobberMemory();
    }
    UiChSummary back;
    uint32_t outdated = 0;
    if (!back.Read(bytes.Count(), bytes.Ptr(), &outdated) || !ChSummaryBenchSame(back, fields))
        state.SkipWithError("the written bytes do not read back");
}

void BM_MsgpackSummaryWrite(benchmark::State& state) {
    const UiChSummary fields = ChSummaryBenchFields();
    msgpack_sbuffer buffer;
    msgpack_sbuffer_init(&buffer);
    msgpack_packer pk;
    msgpack_packer_init(&pk, &buffer, msgpack_sbuffer_write);
    for (auto _ : state) {
        // Clearing resets the size but keeps the allocation. Without it each pass would append
        // another record and the buffer would grow with the iteration count.
        msgpack_sbuffer_clear(&buffer);
        ChSummaryBenchPack(&pk, fields);
        benchmark::DoNotOptimize(buffer.data);
        benchmark::ClobberMemory();
    }
    msgpack_unpacked unpacked;
    msgpack_unpacked_init(&unpacked);
    size_t offset = 0;
    UiChSummary back;
    // The checks run left to right and stop at the first failure, so the comparison never sees a
    // record that did not unpack.
    if (msgpack_unpack_next(&unpacked, buffer.data, buffer.size, &offset) != MSGPACK_UNPACK_SUCCESS ||
        !ChSummaryBenchUnpack(unpacked.data, &back) || !ChSummaryBenchSame(back, fields))
        state.SkipWithError("the packed fields do not unpack back");
    msgpack_unpacked_destroy(&unpacked);
    msgpack_sbuffer_destroy(&buffer);
}

BENCHMARK(BM_UiChSummaryRead);
BENCHMARK(BM_MsgpackSummaryRead);
BENCHMARK(BM_UiChSummaryWrite);
BENCHMARK(BM_MsgpackSummaryWrite);

// Each string must match a name registered above, with the project's own benchmark first and its
// msgpack peer second.
const BenchPair CH_SUMMARY_BENCH_PAIRS[] = {
    {"BM_UiChSummaryRead", "BM_MsgpackSummaryRead"},
    {"BM_UiChSummaryWrite", "BM_MsgpackSummaryWrite"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(CH_SUMMARY_BENCH_PAIRS)
