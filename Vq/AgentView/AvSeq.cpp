// AvSeq.cpp: the sequence fallback table (an open-addressing hash laid out at compile time), the variant ids
// the model engine receives at start-up, and a model's sequence choice, durations and event times.
#include "Vq/AgentView/AvSeq.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Random.h"
#include "Engine/Model/MdlFile.h"

#include <array>
#include <iterator>
#include <limits>

namespace {

constexpr uint32_t AV_SEQ_N = AV_SEQ_NONE;

struct AvSeqRow {
    uint32_t id;
    uint32_t fallbacks[SEQ_FALLBACKS];
    uint32_t variantTarget; // the sequence the model engine plays for the id's letter variants
};

constexpr AvSeqRow AV_SEQ_ROWS[] = {
    {0x337C96C1, {0x3712868A, AV_SEQ_N}, 0x9F04883F},   {0x34D2901F, {0x337C96C1, 0x3712868A}, 0x9F04883F},
    {0x30213BC4, {0x3001EFF5, AV_SEQ_N}, 0x9F04883F},   {0x3001DCFE, {0x337C96C1, 0x3712868A}, 0x9F04883F},
    {0x33E47BF0, {AV_SEQ_N, AV_SEQ_N}, AV_SEQ_N},       {0x3001EFF5, {0x338019B5, AV_SEQ_N}, 0x9F04883F},
    {0x37128598, {0x3712868A, 0x33E46F23}, AV_SEQ_N},   {0x33E46E31, {0x33E46F23, AV_SEQ_N}, AV_SEQ_N},
    {0x370D234D, {0x33E48D3C, AV_SEQ_N}, AV_SEQ_N},     {0x372F7BDC, {0x33E48DF5, AV_SEQ_N}, AV_SEQ_N},
    {0x30022D0D, {0x3001CE8E, AV_SEQ_N}, AV_SEQ_N},     {0x3001CE8E, {0x3001EFF5, AV_SEQ_N}, 0x9F04883F},
    {0x3011E7B1, {0x337C96C1, AV_SEQ_N}, 0x9F04883F},   {0x35B1C59C, {0x33E46F23, AV_SEQ_N}, AV_SEQ_N},
    {0x365BD0E4, {0x365BEA51, 0x365BE353}, 0x9F04883F}, {0x37136D6F, {0x371386DC, 0x365BEA51}, 0x9F04883F},
    {0x372D0C35, {0x372D25A2, 0x365BEA51}, 0x9F04883F}, {0x35A3BF31, {0x365BE353, 0x365BEA51}, 0x9F04883F},
    {0x365BEA51, {0x37316AC3, 0x365BE353}, 0x9F04883F}, {0x371386DC, {0x365BEA51, 0x365BE353}, 0x9F04883F},
    {0x372D25A2, {0x365BEA51, 0x365BE353}, 0x9F04883F}, {0x304ED229, {0x365BEA51, 0x365BE353}, 0x9F04883F},
    {0x304FEF53, {0x365BEA51, 0x365BE353}, 0x9F04883F}, {0x37316AC3, {0x365BEA51, 0x365BE353}, 0x9F04883F},
    {0x300025FB, {0x33E46F23, AV_SEQ_N}, AV_SEQ_N},     {0x33E48D3C, {0x33E46F23, AV_SEQ_N}, AV_SEQ_N},
    {0x305EA15B, {0x30321B82, 0x3158BD67}, 0x9F04883F}, {0x34249693, {0x35731EB7, 0x305009BE}, 0x9F04883F},
    {0x30398267, {0x305009BE, 0x337C96C1}, 0x9F04883F}, {0x3160244C, {0x30398267, 0x305009BE}, 0x9F04883F},
    {0x305009BE, {0x3176ABA3, 0x337C96C1}, 0x9F04883F}, {0x3176ABA3, {0x305009BE, 0x337C96C1}, 0x9F04883F},
    {0x3869A0D8, {0x3712868A, AV_SEQ_N}, AV_SEQ_N},     {0x37306E37, {0x305009BE, 0x337C96C1}, 0x9F04883F},
    {0x30500FF1, {0x37306E37, 0x337C96C1}, 0x9F04883F}, {0x35621277, {0x35731EB7, 0x305009BE}, 0x9F04883F},
    {0x30321B82, {0x3158BD67, 0x3712868A}, 0x9F04883F}, {0x3158BD67, {0x30321B82, 0x3712868A}, 0x9F04883F},
    {0x36557AF2, {0x30321B82, 0x3158BD67}, 0x9F04883F}, {0x3719E6E0, {0x30321B82, 0x33E46F23}, 0x9F04883F},
    {0x300F0B66, {0x3712868A, AV_SEQ_N}, AV_SEQ_N},     {0x3712868A, {0x33E46F23, AV_SEQ_N}, AV_SEQ_N},
    {0x33D7112B, {0x300F0B66, 0x3712868A}, AV_SEQ_N},   {0x33E46F23, {0x3712868A, AV_SEQ_N}, AV_SEQ_N},
    {0x370D243F, {0x33D7112B, AV_SEQ_N}, AV_SEQ_N},     {0x372F7CCE, {0x370D243F, AV_SEQ_N}, AV_SEQ_N},
    {0x338019B5, {AV_SEQ_N, AV_SEQ_N}, AV_SEQ_N},       {0x36FF1A97, {0x304FEF10, 0x33E46F23}, 0x9F04883F},
    {0x304FEF10, {0x36FF1A97, 0x33E46F23}, 0x9F04883F}, {0x33E48DF5, {0x33E48D3C, 0x33E46F23}, AV_SEQ_N},
    {0x36738A6D, {0x338019B5, AV_SEQ_N}, AV_SEQ_N},     {0x31B7057B, {0x300025FB, 0x33E46F23}, AV_SEQ_N},
    {0x33BBD495, {0x300F0B66, 0x305009BE}, 0x9F04883F}, {0x337428C9, {0x365BE353, AV_SEQ_N}, 0x9F04883F},
    {0x3712C1C2, {0x365BE353, AV_SEQ_N}, 0x9F04883F},   {0x372C6088, {0x365BE353, AV_SEQ_N}, 0x9F04883F},
    {0x365BE353, {0x365BEA51, 0x337428C9}, 0x9F04883F},
};
constexpr unsigned AV_SEQ_ROW_COUNT = (unsigned)std::size(AV_SEQ_ROWS);

// Twice the smallest power of two above the row count: the table stays at most half full, so every probe
// meets an empty slot.
constexpr unsigned AvSeqCapacity() {
    unsigned power = 1;
    while (power <= AV_SEQ_ROW_COUNT) power <<= 1;
    return 2 * power;
}
constexpr unsigned AV_SEQ_CAPACITY = AvSeqCapacity();
constexpr unsigned AV_SEQ_MASK = AV_SEQ_CAPACITY - 1;

// HashData of the key: its four bytes, lowest first, stepped from the data seed.
constexpr uint32_t AvSeqBuildHash(uint32_t key) {
    uint32_t h = HASH_DATA_SEED;
    for (unsigned i = 0; i < 4; ++i) h = HashStep(h, (uint8_t)(key >> (8 * i)));
    return h;
}

struct AvSeqSlot {
    uint32_t key; // AV_SEQ_NONE: empty
    uint32_t fallbacks[SEQ_FALLBACKS];
};
struct AvSeqTable {
    AvSeqSlot slots[AV_SEQ_CAPACITY];
};

constexpr AvSeqTable AvSeqBuildTable() {
    AvSeqTable table = {};
    for (AvSeqSlot& slot : table.slots) slot = {AV_SEQ_NONE, {AV_SEQ_NONE, AV_SEQ_NONE}};
    for (const AvSeqRow& row : AV_SEQ_ROWS) {
        unsigned at = AvSeqBuildHash(row.id) & AV_SEQ_MASK;
        while (table.slots[at].key != AV_SEQ_NONE) at = (at + 1) & AV_SEQ_MASK;
        table.slots[at] = {row.id, {row.fallbacks[0], row.fallbacks[1]}};
    }
    return table;
}
// Why at compile time: the rows are constant, and a table in read-only data is complete before any code of
// the program runs, static initialisers included.
constexpr AvSeqTable AV_SEQ_TABLE = AvSeqBuildTable();

// The letters of the variants the model engine falls back from, then the plain variant (the terminator).
constexpr char AV_SEQ_VARIANT_LETTERS[] = "bhwsutpd";
constexpr unsigned AV_SEQ_VARIANTS_PER_ROW = (unsigned)std::size(AV_SEQ_VARIANT_LETTERS); // with the 0

constexpr unsigned AvSeqVariantRows() {
    unsigned count = 0;
    for (const AvSeqRow& row : AV_SEQ_ROWS) count += row.variantTarget != AV_SEQ_NONE;
    return count;
}
constexpr unsigned AV_SEQ_VARIANT_COUNT = AvSeqVariantRows() * AV_SEQ_VARIANTS_PER_ROW;

constexpr std::array<ModelSequenceFallback, AV_SEQ_VARIANT_COUNT> AvSeqBuildVariants() {
    std::array<ModelSequenceFallback, AV_SEQ_VARIANT_COUNT> pairs = {};
    unsigned n = 0;
    for (const AvSeqRow& row : AV_SEQ_ROWS) {
        if (row.variantTarget == AV_SEQ_NONE) continue;
        // The letter as a signed byte: the terminator gives the plain variant.
        for (char c : AV_SEQ_VARIANT_LETTERS)
            pairs[n++] = {AvSeqLetterId(row.id, (signed char)c), (int32_t)row.variantTarget};
    }
    return pairs;
}
constexpr std::array<ModelSequenceFallback, AV_SEQ_VARIANT_COUNT> AV_SEQ_VARIANTS = AvSeqBuildVariants();

// Why a static initialiser: the model engine takes its fallback table once per process (a second call
// asserts) and keeps it to the exit, ModelShutdown included; a view may play a variant id before it asks
// anything of this file, so "at first use" here could come too late.
const bool s_avSeqVariantsInstalled =
    (ModelSetSequenceFallbacks(AV_SEQ_VARIANT_COUNT, AV_SEQ_VARIANTS.data()), true);

} // namespace

uint32_t AvSeqFallback(uint32_t id, unsigned attempt) {
    // Attempt 0 wraps to the largest value: one test keeps both it and a bad attempt off the lookup's path.
    if (attempt - 1 >= SEQ_FALLBACKS) {
        if (attempt) ASSERT_TEXT("attempt <= SEQ_FALLBACKS");
        return id;
    }
    unsigned at = HashData(id) & AV_SEQ_MASK;
    // A row comes before the first empty slot of its run: the empty slot ends the search.
    while (AV_SEQ_TABLE.slots[at].key != id) {
        if (AV_SEQ_TABLE.slots[at].key == AV_SEQ_NONE) return AV_SEQ_NONE;
        at = (at + 1) & AV_SEQ_MASK;
    }
    return AV_SEQ_TABLE.slots[at].fallbacks[attempt - 1];
}

int AvSeqChoose(HModel model, uint32_t animationId, unsigned variant) {
    unsigned count = 0, first = 0;
    ModelFindSequences(model, animationId, &count, &first);
    if (!count) return SEQ_INDEX_UNDEFINED;
    if (count == 1) return (int)first;
    const uint32_t pick = variant ? variant - 1 : RandomUnsigned();
    return (int)(first + pick % count);
}

float AvSeqGetDuration(HModel model, int sequenceIndex) {
    if (sequenceIndex == SEQ_INDEX_UNDEFINED) return 1.0f;
    ModelSequenceInfo info;
    ModelGetSequenceInfo(model, (unsigned)sequenceIndex, &info);
    return info.seconds;
}

float AvSeqGetEventTime(HModel model, int sequenceIndex, uint32_t eventKey) {
    if (sequenceIndex != SEQ_INDEX_UNDEFINED) {
        unsigned count = 0;
        const MdlEvent* events = ModelGetSequenceEvents(model, (unsigned)sequenceIndex, &count);
        for (unsigned i = 0; i < count; ++i)
            if (events[i].kind == eventKey) return events[i].seconds;
    }
    return std::numeric_limits<float>::infinity();
}
