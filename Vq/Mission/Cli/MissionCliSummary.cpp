// MissionCliSummary.cpp: the character summary codec: the upgrade steps that raise records of versions 3 to
// 7 one version each, the reader of version 8 and its writer.
#include "Vq/Mission/Cli/MissionCliSummary.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Convert.h"

#include <cstring>

namespace {

// The version-4 to version-8 layout (little-endian, unaligned).
constexpr unsigned SUMMARY_AT_MISSION = 2;      // uint16
constexpr unsigned SUMMARY_AT_VALUE_B = 4;      // uint32
constexpr unsigned SUMMARY_AT_WORD0 = 8;        // uint32
constexpr unsigned SUMMARY_AT_GUILD = 12;       // 4 x uint32
constexpr unsigned SUMMARY_AT_BITS = 28;        // uint32 bit field
constexpr unsigned SUMMARY_AT_COUNT = 32;       // uint8
constexpr unsigned SUMMARY_AT_RESERVED = 33;    // uint32
constexpr unsigned SUMMARY_OLD_ENTRY_BYTES = 4; // versions 3 to 5: no third value

// Version 3: a fifth word at 12 pushes words 2 to 5 to 16, no bit field, no reserved word.
constexpr unsigned SUMMARY_V3_AT_GUILD = 16;
constexpr unsigned SUMMARY_V3_AT_ENTRIES = 33; // yet a version-3 record is at least as long as the header

// The bit field: {shift, width} of each value.
struct SummaryBits {
    unsigned shift, width;
};
constexpr SummaryBits SUMMARY_KIND = {0, 4};
constexpr SummaryBits SUMMARY_VALUE_C = {4, 5};
constexpr SummaryBits SUMMARY_FLAG_D = {9, 1};
constexpr SummaryBits SUMMARY_VALUE_E = {10, 4};
constexpr SummaryBits SUMMARY_FLAG_F = {14, 1};
constexpr SummaryBits SUMMARY_FLAG_G = {15, 1};
constexpr SummaryBits SUMMARY_FLAG_H = {16, 1};
constexpr SummaryBits SUMMARY_FLAG_I = {17, 1};
constexpr uint32_t SUMMARY_BITS_UP_TO_H = 0x1FFFF; // what version 7 keeps when it becomes 8

constexpr uint32_t SummaryMask(SummaryBits bits) {
    return ((1u << bits.width) - 1) << bits.shift;
}

uint32_t SummaryField(uint32_t word, SummaryBits bits) {
    return (word & SummaryMask(bits)) >> bits.shift;
}

uint32_t SummaryPlace(uint32_t value, SummaryBits bits) {
    return (value << bits.shift) & SummaryMask(bits);
}

uint32_t SummaryGet16(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

uint32_t SummaryGet32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void SummarySet16(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
}

void SummarySet32(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    p[2] = (uint8_t)(value >> 16);
    p[3] = (uint8_t)(value >> 24);
}

// Whether bytes hold the header and the entries that its count announces, entryBytes each; logs when not.
// Why: every reader checks the length before it reads, so a short record fails instead of reading past it.
bool SummaryHasRoom(unsigned bytes, const uint8_t* record, unsigned headerBytes, unsigned entryBytes) {
    if (bytes < CHAR_SUMMARY_HEADER_BYTES) {
        LogMsg(LOG_ERROR,
               "MissionCliUnpackCharSummary: a version-%u record of %u bytes is shorter than its "
               "header; not read",
               SummaryGet16(record), bytes);
        return false;
    }
    const unsigned count = record[SUMMARY_AT_COUNT];
    if (bytes < headerBytes + entryBytes * count) {
        LogMsg(LOG_ERROR,
               "MissionCliUnpackCharSummary: a version-%u record of %u bytes cannot hold its %u "
               "entries; not read",
               SummaryGet16(record), bytes, count);
        return false;
    }
    return true;
}

// Appends the header and count entries of entryBytes of a version-4 to version-7 record as the next version;
// returns the copy. The caller has checked the room.
uint8_t* SummaryCopyUp(const uint8_t* record, unsigned entryBytes, TArray<uint8_t>* out) {
    const unsigned bytes = CHAR_SUMMARY_HEADER_BYTES + entryBytes * record[SUMMARY_AT_COUNT];
    uint8_t* copy = out->New(bytes);
    memcpy(copy, record, bytes);
    SummarySet16(copy, SummaryGet16(record) + 1);
    return copy;
}

// 3 -> 4: drops the fifth word, gives the new bit field a kind from word 0 and marks the record converted.
bool SummaryUpgrade3(unsigned bytes, const uint8_t* record, void* context, TArray<uint8_t>* out) {
    if (!SummaryHasRoom(bytes, record, SUMMARY_V3_AT_ENTRIES, SUMMARY_OLD_ENTRY_BYTES)) return false;
    const unsigned count = record[SUMMARY_AT_COUNT];
    uint8_t* next = out->New(CHAR_SUMMARY_HEADER_BYTES + SUMMARY_OLD_ENTRY_BYTES * count);
    SummarySet16(next, 4);
    memcpy(next + SUMMARY_AT_MISSION, record + SUMMARY_AT_MISSION, SUMMARY_AT_GUILD - SUMMARY_AT_MISSION);
    memcpy(next + SUMMARY_AT_GUILD, record + SUMMARY_V3_AT_GUILD, SUMMARY_AT_BITS - SUMMARY_AT_GUILD);
    const unsigned group = (SummaryGet32(record + SUMMARY_AT_WORD0) >> 20) & 0xF;
    SummarySet32(next + SUMMARY_AT_BITS, SummaryPlace(group == 7 || group == 8 ? 2 : 1, SUMMARY_KIND));
    next[SUMMARY_AT_COUNT] = (uint8_t)count;
    SummarySet32(next + SUMMARY_AT_RESERVED, 0);
    memcpy(next + CHAR_SUMMARY_HEADER_BYTES, record + SUMMARY_V3_AT_ENTRIES, SUMMARY_OLD_ENTRY_BYTES * count);
    *(uint32_t*)context = 1;
    return true;
}

// 4 -> 5: sets flag F.
bool SummaryUpgrade4(unsigned bytes, const uint8_t* record, void*, TArray<uint8_t>* out) {
    if (!SummaryHasRoom(bytes, record, CHAR_SUMMARY_HEADER_BYTES, SUMMARY_OLD_ENTRY_BYTES)) return false;
    uint8_t* next = SummaryCopyUp(record, SUMMARY_OLD_ENTRY_BYTES, out);
    const uint32_t bits = SummaryGet32(next + SUMMARY_AT_BITS) | SummaryMask(SUMMARY_FLAG_F);
    SummarySet32(next + SUMMARY_AT_BITS, bits);
    return true;
}

// 5 -> 6: each entry gains a third value of 0.
bool SummaryUpgrade5(unsigned bytes, const uint8_t* record, void*, TArray<uint8_t>* out) {
    if (!SummaryHasRoom(bytes, record, CHAR_SUMMARY_HEADER_BYTES, SUMMARY_OLD_ENTRY_BYTES)) return false;
    const unsigned count = record[SUMMARY_AT_COUNT];
    uint8_t* next = out->New(CHAR_SUMMARY_HEADER_BYTES + CHAR_SUMMARY_ENTRY_BYTES * count);
    memcpy(next, record, CHAR_SUMMARY_HEADER_BYTES);
    SummarySet16(next, 6);
    for (unsigned i = 0; i < count; ++i) {
        uint8_t* entry = next + CHAR_SUMMARY_HEADER_BYTES + CHAR_SUMMARY_ENTRY_BYTES * i;
        memcpy(entry, record + CHAR_SUMMARY_HEADER_BYTES + SUMMARY_OLD_ENTRY_BYTES * i,
               SUMMARY_OLD_ENTRY_BYTES);
        entry[SUMMARY_OLD_ENTRY_BYTES] = 0;
    }
    return true;
}

// 6 -> 7: clears flags G and H.
bool SummaryUpgrade6(unsigned bytes, const uint8_t* record, void*, TArray<uint8_t>* out) {
    if (!SummaryHasRoom(bytes, record, CHAR_SUMMARY_HEADER_BYTES, CHAR_SUMMARY_ENTRY_BYTES)) return false;
    uint8_t* next = SummaryCopyUp(record, CHAR_SUMMARY_ENTRY_BYTES, out);
    const uint32_t clear = SummaryMask(SUMMARY_FLAG_G) | SummaryMask(SUMMARY_FLAG_H);
    SummarySet32(next + SUMMARY_AT_BITS, SummaryGet32(next + SUMMARY_AT_BITS) & ~clear);
    return true;
}

// 7 -> 8: keeps bits 0 to 16; flag I and the unused bits start at 0.
bool SummaryUpgrade7(unsigned bytes, const uint8_t* record, void*, TArray<uint8_t>* out) {
    if (!SummaryHasRoom(bytes, record, CHAR_SUMMARY_HEADER_BYTES, CHAR_SUMMARY_ENTRY_BYTES)) return false;
    uint8_t* next = SummaryCopyUp(record, CHAR_SUMMARY_ENTRY_BYTES, out);
    SummarySet32(next + SUMMARY_AT_BITS, SummaryGet32(next + SUMMARY_AT_BITS) & SUMMARY_BITS_UP_TO_H);
    return true;
}

// Indexed by the version a step reads; versions 0 to 2 cannot be read.
constexpr FConverter CHAR_SUMMARY_UPGRADE_TABLE[CHAR_SUMMARY_VERSION] = {
    nullptr,         nullptr,         nullptr,         SummaryUpgrade3,
    SummaryUpgrade4, SummaryUpgrade5, SummaryUpgrade6, SummaryUpgrade7,
};

// Reads a version-8 record into out, which is zero; false, with an Error line, when it does not fit.
bool SummaryRead(unsigned bytes, const uint8_t* record, CharSummary* out) {
    if (bytes >= CHAR_SUMMARY_HEADER_BYTES && record[SUMMARY_AT_COUNT] > CHAR_SUMMARY_MAX_ENTRIES) {
        LogMsg(LOG_ERROR, "MissionCliUnpackCharSummary: a record with %u entries, more than %u; not read",
               record[SUMMARY_AT_COUNT], CHAR_SUMMARY_MAX_ENTRIES);
        return false;
    }
    if (!SummaryHasRoom(bytes, record, CHAR_SUMMARY_HEADER_BYTES, CHAR_SUMMARY_ENTRY_BYTES)) return false;
    out->word0 = SummaryGet32(record + SUMMARY_AT_WORD0);
    for (unsigned i = 0; i < 4; ++i) out->guildWords[i] = SummaryGet32(record + SUMMARY_AT_GUILD + 4 * i);
    out->count = record[SUMMARY_AT_COUNT];
    for (unsigned i = 0; i < out->count; ++i) {
        const uint8_t* entry = record + CHAR_SUMMARY_HEADER_BYTES + CHAR_SUMMARY_ENTRY_BYTES * i;
        out->compositeIds[i] = SummaryGet16(entry);
        out->colours[i] = SummaryGet16(entry + 2);
        out->thirdValues[i] = entry[4];
    }
    out->missionId = SummaryGet16(record + SUMMARY_AT_MISSION);
    out->valueB = SummaryGet32(record + SUMMARY_AT_VALUE_B);
    const uint32_t bits = SummaryGet32(record + SUMMARY_AT_BITS);
    out->kind = SummaryField(bits, SUMMARY_KIND);
    out->valueC = SummaryField(bits, SUMMARY_VALUE_C);
    out->flagD = SummaryField(bits, SUMMARY_FLAG_D);
    out->valueE = SummaryField(bits, SUMMARY_VALUE_E);
    out->flagF = SummaryField(bits, SUMMARY_FLAG_F);
    out->flagH = SummaryField(bits, SUMMARY_FLAG_H);
    out->flagG = SummaryField(bits, SUMMARY_FLAG_G);
    out->flagI = SummaryField(bits, SUMMARY_FLAG_I);
    return true;
}

} // namespace

bool MissionCliUnpackCharSummary(unsigned bytes, const uint8_t* record, CharSummary* out,
                                 uint32_t* converted) {
    ASSERT(out && converted);
    ASSERT(record || !bytes);
    *converted = 0;
    *out = {};
    if (bytes < 2) {
        LogMsg(LOG_ERROR, "MissionCliUnpackCharSummary: a record of %u bytes has no version; not read",
               bytes);
        return false;
    }
    const unsigned version = SummaryGet16(record);
    if (version > CHAR_SUMMARY_VERSION) {
        LogMsg(LOG_ERROR, "MissionCliUnpackCharSummary: version %u is newer than %u; not read", version,
               CHAR_SUMMARY_VERSION);
        return false;
    }
    if (version == CHAR_SUMMARY_VERSION) return SummaryRead(bytes, record, out);

    TArray<uint8_t> upgraded;
    const unsigned reached = ConvertChain(bytes, record, version, CHAR_SUMMARY_VERSION,
                                          CHAR_SUMMARY_UPGRADE_TABLE, converted, &upgraded);
    if (reached != CHAR_SUMMARY_VERSION) {
        LogMsg(LOG_ERROR, "MissionCliUnpackCharSummary: a version-%u record stopped at version %u; not read",
               version, reached);
        return false;
    }
    return SummaryRead(upgraded.Count(), upgraded.Ptr(), out);
}

void MissionCliPackCharSummary(const CharSummary& summary, TArray<uint8_t>* out) {
    ASSERT(out);
    ASSERT(summary.count <= CHAR_SUMMARY_MAX_ENTRIES);
    uint8_t* record = out->New(CHAR_SUMMARY_HEADER_BYTES + CHAR_SUMMARY_ENTRY_BYTES * summary.count);
    SummarySet16(record, CHAR_SUMMARY_VERSION);
    SummarySet16(record + SUMMARY_AT_MISSION, summary.missionId);
    SummarySet32(record + SUMMARY_AT_VALUE_B, summary.valueB);
    SummarySet32(record + SUMMARY_AT_WORD0, summary.word0);
    for (unsigned i = 0; i < 4; ++i) SummarySet32(record + SUMMARY_AT_GUILD + 4 * i, summary.guildWords[i]);
    const uint32_t bits =
        SummaryPlace(summary.kind, SUMMARY_KIND) | SummaryPlace(summary.valueC, SUMMARY_VALUE_C) |
        SummaryPlace(summary.flagD, SUMMARY_FLAG_D) | SummaryPlace(summary.valueE, SUMMARY_VALUE_E) |
        SummaryPlace(summary.flagF, SUMMARY_FLAG_F) | SummaryPlace(summary.flagG, SUMMARY_FLAG_G) |
        SummaryPlace(summary.flagH, SUMMARY_FLAG_H) | SummaryPlace(summary.flagI, SUMMARY_FLAG_I);
    SummarySet32(record + SUMMARY_AT_BITS, bits);
    record[SUMMARY_AT_COUNT] = (uint8_t)summary.count;
    SummarySet32(record + SUMMARY_AT_RESERVED, 0);
    for (unsigned i = 0; i < summary.count; ++i) {
        uint8_t* entry = record + CHAR_SUMMARY_HEADER_BYTES + CHAR_SUMMARY_ENTRY_BYTES * i;
        SummarySet16(entry, summary.compositeIds[i]);
        SummarySet16(entry + 2, summary.colours[i]);
        entry[4] = (uint8_t)summary.thirdValues[i];
    }
}
