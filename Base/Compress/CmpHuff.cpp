// CmpHuff.cpp: building, storing, reading and decoding the per-block Huffman codes.
#include "Base/Compress/CmpHuff.h"

#include "Base/Rtl/Mem.h"

#include <algorithm>

namespace {

// Lengths of the fixed code that stores code lengths: one row per run of 1 to 8 symbols, one column per
// length 0 to 31. The code is complete (its Kraft sum is exactly 1), so every bit pattern decodes.
const uint8_t s_runLengths[CMP_HUFF_RUN_SYMBOLS] = {
    4,  10, 10, 7,  6,  6,  5,  4,  3,  3,  3,  4,  4,  7,  11, 15,
    15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // run 1
    6,  16, 13, 9,  8,  7,  7,  7,  6,  5,  5,  6,  6,  10, 13, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // run 2
    6,  16, 16, 10, 10, 10, 9,  8,  7,  7,  6,  8,  8,  11, 14, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // run 3
    9,  16, 16, 9,  11, 10, 10, 9,  9,  8,  8,  11, 11, 14, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // run 4
    10, 16, 16, 12, 11, 11, 12, 10, 9,  9,  10, 11, 13, 15, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // run 5
    9,  16, 16, 16, 11, 11, 12, 12, 10, 10, 11, 15, 15, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // run 6
    10, 16, 16, 16, 13, 16, 14, 12, 11, 10, 12, 16, 15, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // run 7
    5,  16, 16, 16, 13, 11, 13, 12, 9,  10, 15, 16, 14, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // run 8
};

constexpr unsigned RUN_MAX = 8;

// Lookup entries that need the slow path: a prefix of longer codes, and a prefix no code covers.
constexpr uint32_t ENTRY_LONG = (CMP_HUFF_LOOKUP_BITS + 1) << 16;
constexpr uint32_t ENTRY_NONE = ((CMP_HUFF_LOOKUP_BITS + 2) << 16) | CMP_HUFF_BAD;

struct CRunTables {
    CCmpHuffCode code;
    CCmpHuffTable table;
};

const CRunTables& RunTables() {
    // Why: a function-local static is built on first use, whatever the order of start-up.
    static const CRunTables s_tables = [] {
        CRunTables tables;
        tables.code.count = CMP_HUFF_RUN_SYMBOLS;
        MemCopy(tables.code.length, s_runLengths, sizeof(s_runLengths));
        bool ok = CmpHuffAssignCodes(tables.code.length, CMP_HUFF_RUN_SYMBOLS, tables.code.code);
        ok = ok && CmpHuffBuildTable(&tables.table, s_runLengths, CMP_HUFF_RUN_SYMBOLS);
        ASSERT(ok);
        return tables;
    }();
    return s_tables;
}

// Counts the leaves at each depth of the Huffman tree over the used symbols (sorted by falling frequency).
// The tree is one array read in order: leaves come from the small end of the sorted list, and the next two
// unconsumed items join whenever their sum is below the next leaf, so a leaf wins a tie with an inner item.
void CountDepths(const uint16_t* sorted, unsigned used, const uint64_t* freq, unsigned* groupCount) {
    uint64_t weight[2 * CMP_HUFF_MAX_SYMBOLS];
    int16_t child[2 * CMP_HUFF_MAX_SYMBOLS]; // first of the two children, -1 for a leaf
    uint8_t depth[2 * CMP_HUFF_MAX_SYMBOLS];

    const unsigned total = 2 * used - 1;
    unsigned items = 0;
    unsigned consumed = 0;
    unsigned leaves = used; // leaves not placed yet: sorted[0 .. leaves - 1]
    while (items < total) {
        bool join = items - consumed >= 2 &&
                    (!leaves || weight[consumed] + weight[consumed + 1] < freq[sorted[leaves - 1]]);
        if (join) {
            weight[items] = weight[consumed] + weight[consumed + 1];
            child[items] = (int16_t)consumed;
            consumed += 2;
        } else {
            ASSERT(leaves);
            weight[items] = freq[sorted[--leaves]];
            child[items] = -1;
        }
        ++items;
    }

    depth[total - 1] = 0;
    for (unsigned i = total; i-- > 0;) {
        if (child[i] < 0) {
            ++groupCount[depth[i]];
            continue;
        }
        unsigned d = depth[i] + 1u;
        ASSERT(d <= MAX_POSSIBLE_BITS);
        depth[child[i]] = (uint8_t)d;
        depth[child[i] + 1] = (uint8_t)d;
    }
}

// Moves leaves deeper than CMP_HUFF_MAX_BITS up while keeping the code complete: two leaves of depth h become
// one of depth h - 1, and the deepest leaf above h - 1 moves one level down beside a new one.
void LimitDepths(unsigned* groupCount) {
    for (unsigned h = MAX_POSSIBLE_BITS; h > CMP_HUFF_MAX_BITS; --h) {
        while (groupCount[h]) {
            ASSERT(groupCount[h] >= 2);
            unsigned j = h - 2;
            while (!groupCount[j]) {
                ASSERT(j > 1);
                --j;
            }
            groupCount[h] -= 2;
            groupCount[h - 1] += 1;
            groupCount[j + 1] += 2;
            groupCount[j] -= 1;
        }
    }
    ASSERT(!groupCount[0]);
}

// Stored form: the count, then runs of equal lengths from the top symbol down, each a value of the fixed
// code.
void WriteStored(const CCmpHuffCode& code, CCmpBitWriter* writer) {
    const CCmpHuffCode& run = RunTables().code;
    writer->Write(code.count, 16);
    unsigned left = code.count;
    while (left) {
        unsigned length = code.length[left - 1];
        unsigned n = 1;
        while (n < RUN_MAX && n < left && code.length[left - 1 - n] == length) ++n;
        CmpHuffWriteSymbol(run, (n - 1) * 32 + length, writer);
        left -= n;
    }
}

void FillLookup(CCmpHuffTable* table, uint32_t entry) {
    for (unsigned i = 0; i < HASH_SIZE; ++i) table->lookup[i] = entry;
}

} // namespace

const CCmpHuffCode& CmpHuffRunCode() {
    return RunTables().code;
}

bool CmpHuffAssignCodes(const uint8_t* lengths, unsigned count, uint32_t* codes) {
    unsigned perLength[CMP_HUFF_MAX_BITS + 1] = {};
    for (unsigned s = 0; s < count; ++s) {
        ASSERT(lengths[s] <= CMP_HUFF_MAX_BITS);
        ++perLength[lengths[s]];
    }
    // The counter starts at 1 and falls by one per code; a code below 0 means too many codes for the space.
    int64_t next[CMP_HUFF_MAX_BITS + 1] = {};
    int64_t counter = 1;
    for (unsigned len = 1; len <= CMP_HUFF_MAX_BITS; ++len) {
        next[len] = counter;
        counter -= perLength[len];
        if (counter < -1) return false;
        counter = counter * 2 + 1;
    }
    for (unsigned s = 0; s < count; ++s) codes[s] = lengths[s] ? (uint32_t)next[lengths[s]]-- : 0;
    return true;
}

void CmpHuffBuild(CCmpHuffCode* code, unsigned symbols, const uint64_t* freq, CCmpBitWriter* writer) {
    ASSERT(symbols <= CMP_HUFF_MAX_SYMBOLS);
    unsigned count = symbols;
    while (count && !freq[count - 1]) --count;
    code->count = count;

    uint16_t sorted[CMP_HUFF_MAX_SYMBOLS];
    unsigned used = 0;
    for (unsigned s = 0; s < count; ++s) {
        code->length[s] = 0;
        code->code[s] = 0;
        if (freq[s]) sorted[used++] = (uint16_t)s;
    }

    // One used symbol keeps length 0: it is the last of the stored count and costs no bits.
    if (used >= 2) {
        std::sort(sorted, sorted + used,
                  [freq](uint16_t a, uint16_t b) { return freq[a] != freq[b] ? freq[a] > freq[b] : a < b; });
        unsigned groupCount[MAX_POSSIBLE_BITS + 1] = {};
        CountDepths(sorted, used, freq, groupCount);
        LimitDepths(groupCount);
        unsigned next = 0;
        for (unsigned len = 1; len <= CMP_HUFF_MAX_BITS; ++len)
            for (unsigned k = 0; k < groupCount[len]; ++k) code->length[sorted[next++]] = (uint8_t)len;
        ASSERT(next == used);
        bool ok = CmpHuffAssignCodes(code->length, count, code->code);
        ASSERT(ok);
    }

    if (writer) WriteStored(*code, writer);
}

bool CmpHuffBuildTable(CCmpHuffTable* table, const uint8_t* lengths, unsigned count) {
    ASSERT(count <= CMP_HUFF_MAX_SYMBOLS);
    table->rowCount = 0;

    unsigned perLength[CMP_HUFF_MAX_BITS + 1] = {};
    for (unsigned s = 0; s < count; ++s) {
        ASSERT(lengths[s] <= CMP_HUFF_MAX_BITS);
        ++perLength[lengths[s]];
    }
    if (perLength[0] == count) {
        // No lengths: the last symbol alone, with no bits; no symbols at all: nothing decodes.
        FillLookup(table, count ? count - 1 : ENTRY_NONE);
        return true;
    }

    uint32_t codes[CMP_HUFF_MAX_SYMBOLS];
    if (!CmpHuffAssignCodes(lengths, count, codes)) return false;

    // Why: a prefix that no code covers stays marked, so damaged tables are caught instead of guessed at.
    FillLookup(table, ENTRY_NONE);
    uint16_t start[CMP_HUFF_MAX_BITS + 1];
    unsigned index = 0;
    for (unsigned len = CMP_HUFF_LOOKUP_BITS + 1; len <= CMP_HUFF_MAX_BITS; ++len) {
        start[len] = (uint16_t)index;
        if (perLength[len]) {
            CCmpHuffTable::CRow& row = table->rows[table->rowCount++];
            row.index = (uint16_t)index;
            row.count = (uint16_t)perLength[len];
            row.length = len;
            index += perLength[len];
        }
    }

    // Within one length codes fall as symbols rise: walking symbols downward visits codes upward, so the
    // row's first symbol is the one with its smallest code.
    for (unsigned s = count; s-- > 0;) {
        unsigned len = lengths[s];
        if (!len) continue;
        if (len <= CMP_HUFF_LOOKUP_BITS) {
            unsigned first = codes[s] << (CMP_HUFF_LOOKUP_BITS - len);
            unsigned n = 1u << (CMP_HUFF_LOOKUP_BITS - len);
            uint32_t entry = (len << 16) | s;
            for (unsigned i = 0; i < n; ++i) table->lookup[first + i] = entry;
        } else {
            table->symbols[start[len]++] = (uint16_t)s;
            table->lookup[codes[s] >> (len - CMP_HUFF_LOOKUP_BITS)] = ENTRY_LONG;
        }
    }
    for (unsigned i = 0; i < table->rowCount; ++i) {
        CCmpHuffTable::CRow& row = table->rows[i];
        unsigned s = table->symbols[row.index];
        row.first = codes[s] << (32 - row.length);
    }
    return true;
}

unsigned CmpHuffDecodeSlow(const CCmpHuffTable& table, CCmpBitReader* reader, uint32_t w) {
    if (table.lookup[w >> (32 - CMP_HUFF_LOOKUP_BITS)] == ENTRY_NONE) return CMP_HUFF_BAD;
    // Longer codes are numerically smaller: the first row (by increasing length) not above w has its length.
    for (unsigned i = 0; i < table.rowCount; ++i) {
        const CCmpHuffTable::CRow& row = table.rows[i];
        if (w < row.first) continue;
        uint32_t k = (w - row.first) >> (32 - row.length);
        // Why: in a damaged, incomplete code w may fall between the codes of two lengths.
        if (k >= row.count) return CMP_HUFF_BAD;
        reader->Skip(row.length);
        return table.symbols[row.index + k];
    }
    return CMP_HUFF_BAD;
}

bool CmpHuffRead(CCmpHuffTable* table, unsigned maxSymbols, CCmpBitReader* reader) {
    ASSERT(maxSymbols <= CMP_HUFF_MAX_SYMBOLS);
    unsigned count = reader->Read(16);
    // Why: a count beyond the alphabet can only come from damage; symbols past it have no meaning.
    if (count > maxSymbols) return false;

    const CCmpHuffTable& run = RunTables().table;
    uint8_t lengths[CMP_HUFF_MAX_SYMBOLS];
    unsigned left = count;
    while (left) {
        unsigned value = CmpHuffDecode(run, reader);
        unsigned n = (value >> 5) + 1;
        if (value >= CMP_HUFF_RUN_SYMBOLS || n > left) return false;
        left -= n;
        MemSet(lengths + left, (unsigned char)(value & 31), n);
    }
    return CmpHuffBuildTable(table, lengths, count);
}
