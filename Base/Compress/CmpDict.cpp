// CmpDict.cpp: match finding, lazy parsing and block writing of the dictionary coder, and its block decoders.
#include "Base/Compress/CmpDict.h"

#include "Base/Compress/CmpHuff.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// ----------------------------------------------------------------------------------------------------------
// Code tables

struct CLengthTables {
    CmpDictExtra extra[CMP_DICT_LENGTH_CODES];
    uint8_t code[256];
};

constexpr CLengthTables MakeLengthTables() {
    CLengthTables t{};
    unsigned code = 0;
    // Eight codes without extra bits, then four codes per extra-bit count 1 to 5, then 255 alone.
    for (unsigned c = 0; c < 8; ++c) t.extra[code++] = {c, 0};
    for (unsigned bits = 1; bits <= 5; ++bits)
        for (unsigned k = 0; k < 4; ++k) t.extra[code++] = {(4 + k) << bits, bits};
    t.extra[code++] = {255, 0};
    for (unsigned x = 0, c = 0; x < 256; ++x) {
        while (c + 1 < CMP_DICT_LENGTH_CODES && t.extra[c + 1].base <= x) ++c;
        t.code[x] = (uint8_t)c;
    }
    return t;
}
constexpr CLengthTables s_lengthTables = MakeLengthTables();
constexpr const uint8_t* s_codeLength = s_lengthTables.code;
constexpr const CmpDictExtra* s_extraBitsLength = s_lengthTables.extra;
static_assert(s_lengthTables.extra[28].base == 255 && s_lengthTables.extra[27].base == 224);
static_assert(s_lengthTables.code[254] == 27 && s_lengthTables.code[255] == 28);

// Codes below 4 are the value itself; above, two codes per power of two, each with half of its range.
constexpr CmpDictExtra MagnitudeExtra(unsigned code) {
    if (code < 4) return {code, 0};
    return {(2u + (code & 1)) << (code / 2 - 1), code / 2 - 1};
}

struct CDistanceTables {
    CmpDictExtra window[CMP_DICT_DIST_CODES];
    CmpDictExtra delta[CMP_DICT_OFFSET_SYMBOLS];
};
constexpr CDistanceTables MakeDistanceTables() {
    CDistanceTables t{};
    for (unsigned c = 0; c < CMP_DICT_DIST_CODES; ++c) t.window[c] = MagnitudeExtra(c);
    for (unsigned k = 0; k < CMP_DICT_OFFSET_SYMBOLS; ++k) t.delta[k] = MagnitudeExtra(k / 2);
    return t;
}
constexpr CDistanceTables s_distanceTables = MakeDistanceTables();
constexpr const CmpDictExtra* s_extraBitsDistance = s_distanceTables.window;
constexpr const CmpDictExtra* s_extraBitsDistanceDelta = s_distanceTables.delta;
static_assert(s_distanceTables.window[29].base == 24576 && s_distanceTables.window[29].bits == 13);
static_assert(s_distanceTables.delta[123].base + (1u << s_distanceTables.delta[123].bits) == 0x80000000u);

constexpr unsigned DistanceCode(uint32_t value) {
    if (value < 4) return value;
    unsigned h = 31 - (unsigned)std::countl_zero(value);
    return 2 * h + ((value >> (h - 1)) & 1);
}

// An old-source copy is "near" the previous one when its start is within this many bytes of it.
constexpr uint32_t NearOld(unsigned minOld) {
    return minOld - 1 + 256;
}

// Cursor after an old-source copy of length at S: a near copy moves the cursor to its end, a far one leaves
// the cursor running on as if the copy had not moved it.
inline uint32_t CursorAfterOld(uint32_t cursor, uint32_t start, uint32_t previous, unsigned length,
                               uint32_t nearOld) {
    if (start - previous > nearOld && previous - start > nearOld) return cursor + length;
    return start + length;
}

// ----------------------------------------------------------------------------------------------------------
// Decoder

constexpr unsigned PARAM_BITS = 4;

struct CDecodeTables {
    CCmpHuffTable litLen;
    CCmpHuffTable dist;
    CCmpHuffTable offset;
};

struct CDecodeState {
    uint8_t* begin;
    uint8_t* cur;
    uint8_t* end;  // end of the buffer decoded into so far
    uint8_t* stop; // items start only before this: end, or one longest item before it while the buffer grows
    size_t total;  // bytes the stream decodes to
    const uint8_t* old;
    unsigned oldBytes;
    unsigned minLength;
    unsigned minOld;
    uint32_t cursor;   // old-source cursor U
    uint32_t previous; // previous old-copy position P
};

// Copies length bytes from distance back; overlapping copies repeat the bytes just written.
inline void CopyWindow(uint8_t* cur, uint8_t* end, unsigned distance, unsigned length) {
    const uint8_t* src = cur - distance;
    if (distance >= 8 && (size_t)(end - cur) >= length + 7) {
        // Eight bytes at a time: each chunk's source ends before its destination starts.
        for (unsigned i = 0; i < length; i += 8) memcpy(cur + i, src + i, 8);
    } else if (distance == 1) {
        memset(cur, src[0], length);
    } else {
        for (unsigned i = 0; i < length; ++i) cur[i] = src[i];
    }
}

// Decodes up to *items items of one block, stopping early at the state's stop. The reader is copied into a
// local so that writes to the output cannot force it back to memory.
template <bool DELTA>
bool DecodeItems(CCmpBitReader* reader, const CDecodeTables& tables, CDecodeState* state,
                 unsigned* itemsLeft) {
    CCmpBitReader r = *reader;
    uint8_t* const begin = state->begin;
    uint8_t* cur = state->cur;
    uint8_t* const end = state->end;
    uint8_t* const stop = state->stop;
    const size_t total = state->total;
    uint32_t cursor = state->cursor;
    uint32_t previous = state->previous;
    unsigned items = *itemsLeft;

    for (; items && cur < stop; --items) {
        unsigned sym = CmpHuffDecode(tables.litLen, &r);
        if (sym < 256) {
            *cur++ = (uint8_t)sym;
            if constexpr (DELTA) ++cursor;
            continue;
        }
        if (sym < CMP_DICT_LITLEN_PLAIN) {
            const CmpDictExtra& le = s_extraBitsLength[sym - 256];
            unsigned length = le.base + r.Read(le.bits) + state->minLength;
            unsigned code = CmpHuffDecode(tables.dist, &r);
            // Why: codes 30 and 31 name distances beyond the 32 KiB window; only damage writes them.
            if (code >= CMP_DICT_DIST_CODES) return false;
            const CmpDictExtra& de = s_extraBitsDistance[code];
            unsigned distance = de.base + r.Read(de.bits) + 1;
            if (length > total - (size_t)(cur - begin) || distance > (size_t)(cur - begin)) return false;
            CopyWindow(cur, end, distance, length);
            cur += length;
            if constexpr (DELTA) cursor += length;
            continue;
        }
        if (!DELTA || sym >= CMP_DICT_LITLEN_DELTA) return false;
        if constexpr (DELTA) {
            const CmpDictExtra& le = s_extraBitsLength[sym - CMP_DICT_LITLEN_PLAIN];
            unsigned length = le.base + r.Read(le.bits) + state->minOld;
            unsigned k = CmpHuffDecode(tables.offset, &r);
            if (k >= CMP_DICT_OFFSET_SYMBOLS) return false;
            const CmpDictExtra& oe = s_extraBitsDistanceDelta[k];
            uint32_t magnitude = oe.base + r.Read(oe.bits);
            uint32_t start = cursor + ((k & 1) ? 0u - magnitude : magnitude);
            // Why: the start is a position in the old source, whatever the offset's sign made of it.
            if (length > total - (size_t)(cur - begin) || (uint64_t)start + length > state->oldBytes)
                return false;
            memcpy(cur, state->old + start, length);
            cur += length;
            cursor = CursorAfterOld(cursor, start, previous, length, NearOld(state->minOld));
            previous = start;
        }
    }

    *reader = r;
    state->cur = cur;
    state->cursor = cursor;
    state->previous = previous;
    *itemsLeft = items;
    return true;
}

// Points the state at the output's buffer, keeping the bytes decoded so far.
void SetBuffer(CDecodeState* state, const CCmpDictOutput& output) {
    const size_t produced = (size_t)(state->cur - state->begin);
    state->begin = output.data;
    state->cur = output.data + produced;
    state->end = output.data + output.capacity;
    // Why: an item starting before the stop fits the buffer even at its longest.
    state->stop = output.capacity == output.total ? state->end : state->end - CMP_DICT_MAX_ITEM_BYTES;
}

// Doubles the output's buffer (up to its total). Why: only bytes decoded from real input prove the length,
// so a stream that already reads past its end gets no more room.
bool Grow(CDecodeState* state, CCmpDictOutput* output, const CCmpBitReader& reader) {
    if (reader.Overran() || !output->grow) return false;
    const uint64_t wanted = std::max<uint64_t>(2ull * output->capacity, CMP_DICT_MIN_GROW_BYTES);
    if (!output->grow(output, (unsigned)std::min<uint64_t>(wanted, output->total))) return false;
    SetBuffer(state, *output);
    return true;
}

template <bool DELTA>
bool DecodeStream(CCmpBitReader* reader, CCmpDictOutput* output, const uint8_t* old, unsigned oldBytes) {
    ASSERT(output->capacity <= output->total);
    ASSERT(output->capacity == output->total || output->capacity > CMP_DICT_MAX_ITEM_BYTES);
    CDecodeState state;
    state.begin = state.cur = output->data;
    SetBuffer(&state, *output);
    state.total = output->total;
    state.old = old;
    state.oldBytes = oldBytes;
    state.minLength = reader->Read(PARAM_BITS) + 1;
    state.minOld = DELTA ? reader->Read(PARAM_BITS) + 1 : 0;
    state.cursor = 0;
    state.previous = 0;

    CDecodeTables* tables = new CDecodeTables;
    bool ok = true;
    auto done = [&] { return (size_t)(state.cur - state.begin) == state.total; };
    while (ok && !done()) {
        // Why: a stream that ran out is corrupt; stop before decoding blocks out of the zero padding.
        ok = !reader->Overran() &&
             CmpHuffRead(&tables->litLen, DELTA ? CMP_DICT_LITLEN_DELTA : CMP_DICT_LITLEN_PLAIN, reader) &&
             CmpHuffRead(&tables->dist, CMP_DICT_DIST_SYMBOLS, reader) &&
             (!DELTA || CmpHuffRead(&tables->offset, CMP_DICT_OFFSET_SYMBOLS, reader));
        unsigned items = ok ? (reader->Read(PARAM_BITS) + 1) * CMP_DICT_BLOCK_UNIT : 0;
        while (ok && items && !done()) {
            if (state.cur >= state.stop) ok = Grow(&state, output, *reader);
            if (ok) ok = DecodeItems<DELTA>(reader, *tables, &state, &items);
        }
    }
    delete tables;
    // Why: the writer stores every bit it wrote, so bits taken from past the end mean a truncated stream.
    return ok && !reader->Overran();
}

// ----------------------------------------------------------------------------------------------------------
// Encoder

constexpr unsigned WINDOW_MASK = CMP_DICT_WINDOW - 1;
constexpr unsigned OLD_HASH_BITS = 18;
constexpr unsigned OLD_HASH_MASK = (1u << OLD_HASH_BITS) - 1;
constexpr int32_t EMPTY_WINDOW = -(int32_t)CMP_DICT_WINDOW - 1; // fails the distance test
constexpr int32_t EMPTY_OLD = -1;
constexpr unsigned CHAIN_FAR = 0xFFFF; // a link's 16 bits; as a link of three, one out of the window
constexpr uint64_t LINK_LANES = 0x0001000100010001ull; // a 16-bit value in each of four lanes
constexpr uint64_t LINK_TOPS = 0x8000 * LINK_LANES;     // each lane's top bit
constexpr uint64_t LINKS_FAR = ~0ull;
constexpr unsigned SEARCH_CHECK = 64;  // candidates between checks of the early stop
constexpr unsigned SEARCH_LIMIT = 256; // candidates at most
constexpr unsigned GOOD_WINDOW = 9;    // a match longer than this ends the search at a check
constexpr unsigned GOOD_OLD = 12;
// Positions of a shifted chain passed in vain before a search gives that chain up.
constexpr unsigned STRAY_LIMIT = 64;
constexpr unsigned COPY_SPLIT_LIMIT = 5119;

// The match rules' hashes are sums of the byte hashes' per-byte words; which copies are found depends on
// them.
inline uint32_t Hash3(const uint8_t* p) {
    return (HASH_TABLE[p[0]] + HASH_TABLE[p[1]] + HASH_TABLE[p[2]]) & WINDOW_MASK;
}
// The index's own chains are keyed by the three bytes themselves, multiplied as one number. Why: a sum puts
// every order of the same bytes (and many other triples) in one chain, which a search would walk in vain;
// these chains hold few positions whose bytes differ.
inline uint32_t Key3(uint32_t bytes) {
    return (bytes * 2654435761u) >> (32 - std::countr_zero(CMP_DICT_WINDOW));
}
inline uint32_t Key4(uint32_t bytes) {
    return (bytes * 0x9E3779B1u) >> (32 - std::countr_zero(CMP_DICT_WINDOW));
}
inline uint32_t Hash6(const uint8_t* p) {
    uint32_t h = 0;
    for (unsigned i = 0; i < CMP_DICT_MIN_OLD_LENGTH; ++i) h += HASH_TABLE[p[i]];
    return h & OLD_HASH_MASK;
}

// Three bytes in memory order, the first in the low bits.
inline uint32_t Load24(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
}

// Four bytes in memory order, the first in the low bits.
inline uint32_t Load32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Equal leading bytes of a and b, at most limit.
inline unsigned MatchLength(const uint8_t* a, const uint8_t* b, unsigned limit) {
    unsigned n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (n + 8 <= limit) {
            uint64_t x, y;
            memcpy(&x, a + n, 8);
            memcpy(&y, b + n, 8);
            if (x != y) return n + (unsigned)std::countr_zero(x ^ y) / 8;
            n += 8;
        }
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

struct CItem {
    uint16_t sym;        // literal/length symbol
    uint8_t lengthExtra; // extra bits of the length
    uint8_t distSym;     // distance or offset symbol
    uint32_t distExtra;  // their extra bits
};

struct CMatch {
    unsigned length; // 0: none
    bool old;        // from the old source
    uint32_t where;  // window: distance; old: position in the old source
    uint32_t cursor; // old-source cursor after the copy
};

// The rules walk the chain of a position's summed hash and count every position in it, whatever its bytes,
// toward the search's limits. The index finds the same copies faster: it chains positions by their three
// bytes (Key3) and by their four (Key4), and counts the positions of each summed hash as they are inserted,
// so a candidate's place in the rules' chain is the count now less the count when it was inserted. Only
// candidates with the same three bytes can match, and they share the summed hash too.
//
// Only copies longer than three bytes can end the search early, so the rules' answer is the longest copy of
// four or more bytes they reach, found along the chains of four; without one it is the newest copy of three
// within the first 256 places, which one step along the chain of three finds.
//
// Positions with the same four-byte key form a chain, newest first. Each position keeps the distances back to
// its previous four in the chain, less one, in four 16-bit lanes, a lane's top bit set for one beyond the
// window. So the search loads one link per four candidates and their bytes can be fetched at the same time
// instead of one after another, and inserting adds the step back to the newest to the newest's lanes at
// once: a sum of a distance within the window and one step cannot pass 16 bits. The chain of three keeps one
// link.
struct CWindowIndex {
    int32_t newest3[CMP_DICT_WINDOW]; // per three-byte key: its newest position
    uint16_t back3[CMP_DICT_WINDOW];  // per position: the distance back to the previous one with its key
    int32_t newest4[CMP_DICT_WINDOW]; // per four-byte key
    uint64_t links4[CMP_DICT_WINDOW]; // read only at positions inserted before, so never cleared
    // Per position: the count of its summed hash before it was inserted. Why 16 bits: only places of
    // candidates in the window are read, at most 32,768, which the difference modulo 2^16 keeps exactly.
    uint16_t place[CMP_DICT_WINDOW];
    // Per summed hash: positions inserted, modulo 2^16.
    uint16_t count[CMP_DICT_WINDOW];
};

// One index kept between calls. Why: most sources (archive streams of a few kilobytes) are far smaller than
// the index's 704 KiB, which a fresh allocation for every call would map and fault in again; with a kept
// index a call clears only the heads its source can reach. Taken and given back atomically, so calls on
// other threads at the same time allocate their own. On the C heap: the index outlives any heap a test sets.
std::atomic<CWindowIndex*> s_spareIndex{nullptr};

CWindowIndex* TakeIndex() {
    CWindowIndex* index = s_spareIndex.exchange(nullptr, std::memory_order_acquire);
    if (index) return index;
    index = (CWindowIndex*)calloc(1, sizeof(CWindowIndex));
    if (!index) MemOutOfMemory(__FILE__, __LINE__);
    return index;
}

void GiveBackIndex(CWindowIndex* index) {
    free(s_spareIndex.exchange(index, std::memory_order_acq_rel));
}

class CCmpDictEncoder {
public:
    CCmpDictEncoder(CCmpBitWriter* writer, const uint8_t* source, unsigned bytes);
    ~CCmpDictEncoder();
    bool RunPlain();
    bool RunDelta(const uint8_t* old, unsigned oldBytes);

private:
    void Insert(unsigned first, unsigned last); // first..last inclusive
    void Chain(unsigned p, uint32_t hash, uint32_t bytes);
    static void Link(int32_t& newest, uint64_t* chain, unsigned p);
    unsigned SparsestShift(int64_t c, unsigned most) const;
    // The rules' copy at p (0 for none), not looked for unless search; then p joins the index.
    unsigned FindWindow(unsigned p, bool search, uint32_t* distance);
    unsigned FindLonger(unsigned p, unsigned limit, uint16_t inserted, uint32_t* distance) const;
    unsigned FindThree(unsigned p, uint16_t inserted, uint32_t* distance) const;
    unsigned FindOld(unsigned p, uint32_t* position) const;
    void EmitLiteral(uint8_t value);
    void EmitWindowCopy(unsigned length, uint32_t distance);
    void EmitOldCopy(unsigned length, int32_t offset);
    void EndItem(bool copy);
    void WriteBlock();

    CCmpBitWriter* m_writer;
    const uint8_t* m_src;
    unsigned m_bytes;
    bool m_delta = false;
    bool m_full = false; // the writer reached its limit

    CWindowIndex* m_index;
    int32_t* m_newest3; // m_index's tables
    uint16_t* m_back3;
    int32_t* m_newest4;
    uint64_t* m_links4;
    uint16_t* m_place;
    uint16_t* m_count;

    const uint8_t* m_old = nullptr;
    unsigned m_oldBytes = 0;
    int32_t* m_oldHead = nullptr;
    int32_t* m_oldChain = nullptr;

    CItem* m_items;
    unsigned m_itemCount = 0;
    unsigned m_copyCount = 0;
    unsigned m_copyNoted = 0;
    uint64_t m_litLenFreq[CMP_DICT_LITLEN_DELTA] = {};
    uint64_t m_distWindowFreq[CMP_DICT_DIST_SYMBOLS] = {};
    uint64_t m_distDeltaFreq[CMP_DICT_OFFSET_SYMBOLS] = {};
    CCmpHuffCode m_litLenCode;
    CCmpHuffCode m_distCode;
    CCmpHuffCode m_offsetCode;
};

CCmpDictEncoder::CCmpDictEncoder(CCmpBitWriter* writer, const uint8_t* source, unsigned bytes)
    : m_writer(writer), m_src(source), m_bytes(bytes), m_index(TakeIndex()), m_newest3(m_index->newest3),
      m_back3(m_index->back3), m_newest4(m_index->newest4), m_links4(m_index->links4), m_place(m_index->place),
      m_count(m_index->count) {
    // Why: heads and counts are read and written only at the keys and hashes of positions with three bytes
    // left, so a short source clears just those; what others hold from an earlier call is never looked at.
    // Counts need no clearing, as only their differences are read, but cleared ones make a source wrap them
    // at the same places whatever came before.
    if (bytes < CMP_DICT_WINDOW) {
        for (unsigned p = 0; p + MIN_LENGTH <= bytes; ++p) {
            m_newest3[Key3(Load24(source + p))] = EMPTY_WINDOW;
            m_count[Hash3(source + p)] = 0;
            if (p + MIN_LENGTH < bytes) m_newest4[Key4(Load32(source + p))] = EMPTY_WINDOW;
        }
    } else {
        std::fill(m_newest3, m_newest3 + CMP_DICT_WINDOW, EMPTY_WINDOW);
        std::fill(m_count, m_count + CMP_DICT_WINDOW, 0);
        std::fill(m_newest4, m_newest4 + CMP_DICT_WINDOW, EMPTY_WINDOW);
    }
    // A block never holds more items than there are source bytes.
    unsigned capacity = bytes < CMP_DICT_BLOCK_MAX_ITEMS ? bytes : CMP_DICT_BLOCK_MAX_ITEMS;
    m_items = (CItem*)MEM_ALLOC((capacity ? capacity : 1) * (unsigned)sizeof(CItem));
}

CCmpDictEncoder::~CCmpDictEncoder() {
    GiveBackIndex(m_index);
    MemFree(m_items);
    MemFree(m_oldHead);
    MemFree(m_oldChain);
}

// Why the index through one local: stores through its tables may alias the members, which would be loaded
// again after each.
inline void CCmpDictEncoder::Chain(unsigned p, uint32_t hash, uint32_t bytes) {
    CWindowIndex& index = *m_index;
    index.place[p & WINDOW_MASK] = index.count[hash]++;
    int32_t& newest = index.newest3[Key3(bytes & 0xFFFFFF)];
    // Why capped: a distance past 16 bits is past the window, which the cap fails just the same.
    index.back3[p & WINDOW_MASK] = (uint16_t)std::min<int64_t>((int64_t)p - newest, CHAIN_FAR);
    newest = (int32_t)p;
    Link(index.newest4[Key4(bytes)], index.links4, p);
}

void CCmpDictEncoder::Insert(unsigned first, unsigned last) {
    // Only positions with four bytes left are chained.
    const unsigned end = std::min(last + 1, m_bytes > MIN_LENGTH ? m_bytes - MIN_LENGTH : 0);
    const uint8_t* const src = m_src;
    for (unsigned p = first; p < end; ++p) Chain(p, Hash3(src + p), Load32(src + p));
}

void CCmpDictEncoder::Link(int32_t& newest, uint64_t* chain, unsigned p) {
    const int64_t back = (int64_t)p - newest;
    uint64_t links = LINKS_FAR;
    if (back <= (int64_t)CMP_DICT_WINDOW) {
        // The newest's first three distances, each one step further, after the step itself. A lane already
        // beyond the window keeps its top bit; one within it (below 2^15) plus the step stays below 2^16.
        // Why the newest's links are still there: a position a window back shares p's slot, read before
        // p's links are written.
        const uint64_t older = chain[newest & WINDOW_MASK] << 16;
        links = ((older & ~LINK_TOPS) + (uint64_t)back * (LINK_LANES << 16) + (uint64_t)(back - 1)) |
                (older & LINK_TOPS);
    }
    chain[p & WINDOW_MASK] = links;
    newest = (int32_t)p;
}

// The shift s (at most most) whose chain is sparsest before position c + s: the one whose four links reach
// back farthest, compared from the fourth. Why: a candidate that beats a match of length best holds the same
// bytes at s to s + 3 for every s up to best - 4, so the search may walk any one of those chains instead,
// looking at the candidate s bytes before each position; the sparsest one passes over the most candidates
// that cannot be longer. Which one is walked never changes the copy found.
unsigned CCmpDictEncoder::SparsestShift(int64_t c, unsigned most) const {
    unsigned shift = 0;
    uint64_t widest = 0;
    for (unsigned s = 0; s <= most; ++s) {
        const uint64_t gaps = m_links4[(c + s) & WINDOW_MASK];
        if (gaps > widest) {
            widest = gaps;
            shift = s;
        }
    }
    return shift;
}

unsigned CCmpDictEncoder::FindWindow(unsigned p, bool search, uint32_t* distance) {
    const unsigned left = m_bytes - p;
    if (left < MIN_LENGTH) return 0;
    const uint32_t hash = Hash3(m_src + p);
    unsigned length = 0;
    if (search) {
        const unsigned limit = left < CMP_DICT_MAX_LENGTH ? left : CMP_DICT_MAX_LENGTH;
        // A candidate's place in the rules' chain, from 1 for the newest, is inserted - its count.
        const uint16_t inserted = m_count[hash];
        length = limit > MIN_LENGTH ? FindLonger(p, limit, inserted, distance) : 0;
        if (!length) length = FindThree(p, inserted, distance);
    }
    if (left > MIN_LENGTH) Chain(p, hash, Load32(m_src + p));
    return length;
}

// The longest copy of four bytes or more that the rules reach, or 0.
unsigned CCmpDictEncoder::FindLonger(unsigned p, unsigned limit, uint16_t inserted, uint32_t* distance) const {
    // Why: locals, not members: the build allows any store to alias them, which would force reloads.
    const uint8_t* const src = m_src;
    const uint64_t* const chains = m_links4;
    const uint16_t* const place = m_place;
    const uint8_t* const cur = src + p;
    const uint32_t head4 = Load32(cur);
    const int64_t first = std::max<int64_t>((int64_t)p - CMP_DICT_WINDOW, 0); // the oldest candidate
    unsigned lastPlace = SEARCH_LIMIT; // candidates placed after this are not looked at
    unsigned best = MIN_LENGTH;        // as if a copy of three were in hand: only longer ones count here
    uint32_t found = 0;
    unsigned atBest = cur[best];

    // The walk: positions of one chain, newest first, each standing for the candidate shift bytes before it.
    int64_t at = m_newest4[Key4(head4)];
    unsigned shift = 0;
    unsigned strays = 0; // positions of a shifted chain whose candidate had other first bytes
    bool shifting = true;
    enum EStep { GO_ON, STOP, JUMP }; // JUMP: the walk goes on from at, on the chain shift names
    // One candidate; checkPlace for the last of a group of links.
    auto visit = [&](int64_t c, bool checkPlace) {
        if (c < first) return STOP;
        const uint8_t* const cand = src + c;
        // Why this byte first: a candidate without it cannot be longer, and unless its place is due for a check
        // nothing else about it matters.
        const bool beats = cand[best] == atBest;
        if (!beats && !checkPlace) return GO_ON;
        // Why four bytes loaded: every candidate and the current position have them.
        if ((Load32(cand) ^ head4) & 0xFFFFFF) {
            // Why a bound: on a shifted chain such positions carry no place in the rules' order, so without
            // one a walk could run to the window's end; past it (counting those looked at here) the search goes
            // back to the best match's own chain.
            if (!shift || ++strays <= STRAY_LIMIT) return GO_ON;
            at = p - found;
            shift = 0;
            shifting = false;
            return JUMP;
        }
        // Candidates with these bytes come in the rules' order, so one placed too far ends the search.
        // Why only these are checked: any other cannot change the result, so its place only tells whether to
        // stop, and a check every sixteen candidates stops soon enough.
        const unsigned placed = (uint16_t)(inserted - place[c & WINDOW_MASK]);
        if (placed > lastPlace) return STOP;
        if (!beats) return GO_ON;
        const unsigned length =
            MIN_LENGTH + MatchLength(cand + MIN_LENGTH, cur + MIN_LENGTH, limit - MIN_LENGTH);
        if (length <= best) return GO_ON;
        best = length;
        found = p - (unsigned)c;
        if (best >= limit) return STOP; // the longest possible, or the end of the source
        atBest = cur[best];
        // A good match ends the search at the next check, after every 64th candidate.
        if (best > GOOD_WINDOW)
            lastPlace = std::min(lastPlace, (placed + SEARCH_CHECK - 1) / SEARCH_CHECK * SEARCH_CHECK);
        if (!shifting) return GO_ON;
        shift = SparsestShift(c, std::min(best - MIN_LENGTH - 1, found - 1));
        at = c + shift;
        return JUMP;
    };
    // The newest candidate, then the positions before at four at a time: one load of links for each four.
    // Places are checked at the end of every fourth group.
    EStep step = visit(at, true);
    for (unsigned group = 1; step != STOP; ++group) {
        const uint64_t links = chains[at & WINDOW_MASK];
        const int64_t base = at - shift - 1; // the lanes hold distances less one
        step = visit(base - (int64_t)(links & CHAIN_FAR), false);
        if (step == GO_ON) step = visit(base - (int64_t)((links >> 16) & CHAIN_FAR), false);
        if (step == GO_ON) step = visit(base - (int64_t)((links >> 32) & CHAIN_FAR), false);
        if (step == GO_ON) step = visit(base - (int64_t)(links >> 48), group % 4 == 0);
        if (step == GO_ON) at -= (int64_t)(links >> 48) + 1;
    }
    if (best == MIN_LENGTH) return 0;
    *distance = found;
    return best;
}

// The newest candidate with the same three bytes, if its place is within the search's limit; or 0.
unsigned CCmpDictEncoder::FindThree(unsigned p, uint16_t inserted, uint32_t* distance) const {
    const uint8_t* const cur = m_src + p;
    const uint32_t head3 = Load24(cur);
    const int64_t first = std::max<int64_t>((int64_t)p - CMP_DICT_WINDOW, 0);
    for (int64_t c = m_newest3[Key3(head3)]; c >= first; c -= m_back3[c & WINDOW_MASK]) {
        // Why four bytes loaded: every candidate has them; the current position may not.
        if ((Load32(m_src + c) & 0xFFFFFF) != head3) continue; // another three bytes with the same key
        if ((uint16_t)(inserted - m_place[c & WINDOW_MASK]) > SEARCH_LIMIT) return 0;
        *distance = p - (unsigned)c;
        return MIN_LENGTH;
    }
    return 0;
}

unsigned CCmpDictEncoder::FindOld(unsigned p, uint32_t* position) const {
    unsigned left = m_bytes - p;
    if (left < CMP_DICT_MIN_OLD_LENGTH) return 0;
    const unsigned common = m_bytes < m_oldBytes ? m_bytes : m_oldBytes;
    const unsigned limit = left < CMP_DICT_MAX_OLD_LENGTH ? left : CMP_DICT_MAX_OLD_LENGTH;
    const uint8_t* cur = m_src + p;
    int32_t cand = m_oldHead[Hash6(cur)];
    unsigned best = CMP_DICT_MIN_OLD_LENGTH - 1;
    unsigned seen = 0;
    while (cand != EMPTY_OLD) {
        unsigned at = (unsigned)cand;
        const uint8_t* c = m_old + at;
        if (at + best < common && c[best] == cur[best] && memcmp(c, cur, CMP_DICT_MIN_OLD_LENGTH) == 0) {
            unsigned oldLeft = m_oldBytes - at;
            unsigned most = oldLeft < limit ? oldLeft : limit;
            unsigned length = CMP_DICT_MIN_OLD_LENGTH + MatchLength(c + CMP_DICT_MIN_OLD_LENGTH,
                                                                    cur + CMP_DICT_MIN_OLD_LENGTH,
                                                                    most - CMP_DICT_MIN_OLD_LENGTH);
            if (length > best) {
                best = length;
                *position = at;
                if (best >= limit) break;
            }
        }
        if (++seen % SEARCH_CHECK == 0 && (best > GOOD_OLD || seen >= SEARCH_LIMIT)) break;
        cand = m_oldChain[at];
    }
    return best >= CMP_DICT_MIN_OLD_LENGTH ? best : 0;
}

void CCmpDictEncoder::EmitLiteral(uint8_t value) {
    m_items[m_itemCount] = {value, 0, 0, 0};
    ++m_litLenFreq[value];
    EndItem(false);
}

void CCmpDictEncoder::EmitWindowCopy(unsigned length, uint32_t distance) {
    ASSERT(length >= MIN_LENGTH && length <= CMP_DICT_MAX_LENGTH && distance >= 1 &&
           distance <= CMP_DICT_WINDOW);
    unsigned x = length - MIN_LENGTH;
    unsigned lc = s_codeLength[x];
    uint32_t v = distance - 1;
    unsigned dc = DistanceCode(v);
    CItem& item = m_items[m_itemCount];
    item.sym = (uint16_t)(256 + lc);
    item.lengthExtra = (uint8_t)(x - s_extraBitsLength[lc].base);
    item.distSym = (uint8_t)dc;
    item.distExtra = v - s_extraBitsDistance[dc].base;
    ++m_litLenFreq[item.sym];
    ++m_distWindowFreq[dc];
    EndItem(true);
}

void CCmpDictEncoder::EmitOldCopy(unsigned length, int32_t offset) {
    ASSERT(length >= CMP_DICT_MIN_OLD_LENGTH && length <= CMP_DICT_MAX_OLD_LENGTH);
    unsigned x = length - CMP_DICT_MIN_OLD_LENGTH;
    unsigned lc = s_codeLength[x];
    uint32_t magnitude = offset >= 1 ? (uint32_t)offset : 0u - (uint32_t)offset;
    unsigned k = 2 * DistanceCode(magnitude) + (offset >= 1 ? 0 : 1);
    ASSERT(k < CMP_DICT_OFFSET_SYMBOLS);
    CItem& item = m_items[m_itemCount];
    item.sym = (uint16_t)(CMP_DICT_LITLEN_PLAIN + lc);
    item.lengthExtra = (uint8_t)(x - s_extraBitsLength[lc].base);
    item.distSym = (uint8_t)k;
    item.distExtra = magnitude - s_extraBitsDistanceDelta[k].base;
    ++m_litLenFreq[item.sym];
    ++m_distDeltaFreq[k];
    EndItem(true);
}

// Blocks end at a multiple of 4,096 items: always at 65,536, earlier when copies have become frequent.
void CCmpDictEncoder::EndItem(bool copy) {
    ++m_itemCount;
    m_copyCount += copy;
    if (m_itemCount % CMP_DICT_BLOCK_UNIT) return;
    if (m_itemCount == CMP_DICT_BLOCK_MAX_ITEMS || 2 * (int64_t)m_copyCount - m_copyNoted > COPY_SPLIT_LIMIT)
        WriteBlock();
    else
        m_copyNoted = m_copyCount;
}

void CCmpDictEncoder::WriteBlock() {
    CmpHuffBuild(&m_litLenCode, m_delta ? CMP_DICT_LITLEN_DELTA : CMP_DICT_LITLEN_PLAIN, m_litLenFreq,
                 m_writer);
    CmpHuffBuild(&m_distCode, CMP_DICT_DIST_SYMBOLS, m_distWindowFreq, m_writer);
    if (m_delta) CmpHuffBuild(&m_offsetCode, CMP_DICT_OFFSET_SYMBOLS, m_distDeltaFreq, m_writer);
    m_writer->Write((m_itemCount + CMP_DICT_BLOCK_UNIT - 1) / CMP_DICT_BLOCK_UNIT - 1, PARAM_BITS);

    for (unsigned i = 0; i < m_itemCount && !m_writer->Overflowed(); ++i) {
        const CItem& item = m_items[i];
        CmpHuffWriteSymbol(m_litLenCode, item.sym, m_writer);
        if (item.sym < 256) continue;
        if (item.sym < CMP_DICT_LITLEN_PLAIN) {
            m_writer->Write(item.lengthExtra, s_extraBitsLength[item.sym - 256].bits);
            CmpHuffWriteSymbol(m_distCode, item.distSym, m_writer);
            m_writer->Write(item.distExtra, s_extraBitsDistance[item.distSym].bits);
        } else {
            m_writer->Write(item.lengthExtra, s_extraBitsLength[item.sym - CMP_DICT_LITLEN_PLAIN].bits);
            CmpHuffWriteSymbol(m_offsetCode, item.distSym, m_writer);
            m_writer->Write(item.distExtra, s_extraBitsDistanceDelta[item.distSym].bits);
        }
    }

    m_full = m_writer->Overflowed();
    m_itemCount = 0;
    m_copyCount = 0;
    m_copyNoted = 0;
    memset(m_litLenFreq, 0, sizeof(m_litLenFreq));
    memset(m_distWindowFreq, 0, sizeof(m_distWindowFreq));
    memset(m_distDeltaFreq, 0, sizeof(m_distDeltaFreq));
}

// The longest copy a search can find with left bytes left.
inline unsigned Longest(unsigned left, unsigned most) {
    return left < most ? left : most;
}

// Lazy parsing: a match found at p waits one position; it is emitted unless p + 1 finds a longer one.
bool CCmpDictEncoder::RunPlain() {
    m_writer->Write(MIN_LENGTH - 1, PARAM_BITS);
    bool pending = false;
    unsigned pendingLength = 0;
    uint32_t pendingDistance = 0;
    unsigned p = 0;
    while (p < m_bytes && !m_full) {
        // Why: a pending copy as long as anything p could give wins anyway, so that search is skipped.
        uint32_t distance = 0;
        const unsigned length =
            FindWindow(p, !pending || pendingLength < Longest(m_bytes - p, CMP_DICT_MAX_LENGTH), &distance);
        if (pending && pendingLength >= length) {
            EmitWindowCopy(pendingLength, pendingDistance);
            Insert(p + 1, p + pendingLength - 2);
            p += pendingLength - 1;
            pending = false;
            continue;
        }
        if (pending)
            EmitLiteral(m_src[p - 1]);
        else if (!length)
            EmitLiteral(m_src[p]);
        pending = length != 0;
        pendingLength = length;
        pendingDistance = distance;
        ++p;
    }
    ASSERT(!pending || m_full);
    if (m_itemCount && !m_full) WriteBlock();
    return !m_full;
}

bool CCmpDictEncoder::RunDelta(const uint8_t* old, unsigned oldBytes) {
    m_delta = true;
    m_old = old;
    m_oldBytes = oldBytes;
    m_writer->Write(MIN_LENGTH - 1, PARAM_BITS);
    m_writer->Write(CMP_DICT_MIN_OLD_LENGTH - 1, PARAM_BITS);

    // Index the old source once; each position links to the previous one with the same hash.
    m_oldHead = (int32_t*)MEM_ALLOC((OLD_HASH_MASK + 1) * (unsigned)sizeof(int32_t));
    for (unsigned i = 0; i <= OLD_HASH_MASK; ++i) m_oldHead[i] = EMPTY_OLD;
    m_oldChain = (int32_t*)MEM_ALLOC((oldBytes ? oldBytes : 1) * (unsigned)sizeof(int32_t));
    for (unsigned q = 0; q + CMP_DICT_MIN_OLD_LENGTH + 1 <= oldBytes; ++q) {
        uint32_t h = Hash6(old + q);
        m_oldChain[q] = m_oldHead[h];
        m_oldHead[h] = (int32_t)q;
    }

    const uint32_t nearOld = NearOld(CMP_DICT_MIN_OLD_LENGTH);
    uint32_t cursor = 0;   // U: as the decoder will have it before the current position
    uint32_t previous = 0; // P
    CMatch pending = {};
    unsigned p = 0;
    while (p < m_bytes && !m_full) {
        // Why: searches that cannot beat the pending copy are skipped; they would not change the outcome.
        unsigned left = m_bytes - p;
        uint32_t oldPos = 0;
        unsigned oldLength =
            pending.length >= Longest(left, CMP_DICT_MAX_OLD_LENGTH) ? 0 : FindOld(p, &oldPos);
        uint32_t distance = 0;
        const unsigned windowLength =
            FindWindow(p, pending.length < Longest(left, CMP_DICT_MAX_LENGTH), &distance);
        unsigned longest = windowLength > oldLength ? windowLength : oldLength;

        if (pending.length && pending.length >= longest) {
            if (pending.old) {
                EmitOldCopy(pending.length, (int32_t)(pending.where - cursor));
                previous = pending.where;
            } else {
                EmitWindowCopy(pending.length, pending.where);
            }
            cursor = pending.cursor;
            Insert(p + 1, p + pending.length - 2);
            p += pending.length - 1;
            pending.length = 0;
            continue;
        }
        // A position passed without a copy is a literal and moves the cursor by one.
        if (pending.length) {
            EmitLiteral(m_src[p - 1]);
            ++cursor;
        } else if (!longest) {
            EmitLiteral(m_src[p]);
            ++cursor;
        }
        if (!longest) {
            pending.length = 0;
        } else if (windowLength >= oldLength) {
            pending = {windowLength, false, distance, cursor + windowLength};
        } else {
            pending = {oldLength, true, oldPos, CursorAfterOld(cursor, oldPos, previous, oldLength, nearOld)};
        }
        ++p;
    }
    ASSERT(!pending.length || m_full);
    if (m_itemCount && !m_full) WriteBlock();
    return !m_full;
}

} // namespace

CmpDictExtra CmpDictLengthExtra(unsigned code) {
    ASSERT(code < CMP_DICT_LENGTH_CODES);
    return s_extraBitsLength[code];
}

CmpDictExtra CmpDictDistanceExtra(unsigned code) {
    ASSERT(code < CMP_DICT_DIST_CODES);
    return s_extraBitsDistance[code];
}

CmpDictExtra CmpDictOffsetExtra(unsigned symbol) {
    ASSERT(symbol < CMP_DICT_OFFSET_SYMBOLS);
    return s_extraBitsDistanceDelta[symbol];
}

unsigned CmpDictLengthCode(unsigned value) {
    ASSERT(value < 256);
    return s_codeLength[value];
}

unsigned CmpDictDistanceCode(uint32_t value) {
    ASSERT(value < 0x80000000u);
    return DistanceCode(value);
}

bool CmpDictEncodePlain(CCmpBitWriter* writer, const uint8_t* source, unsigned sourceBytes) {
    CCmpDictEncoder* encoder = new CCmpDictEncoder(writer, source, sourceBytes);
    bool ok = encoder->RunPlain();
    delete encoder;
    return ok;
}

bool CmpDictEncodeDelta(CCmpBitWriter* writer, const uint8_t* source, unsigned sourceBytes,
                        const uint8_t* old, unsigned oldBytes) {
    CCmpDictEncoder* encoder = new CCmpDictEncoder(writer, source, sourceBytes);
    bool ok = encoder->RunDelta(old, oldBytes);
    delete encoder;
    return ok;
}

uint64_t CmpDictMaxOutput(unsigned streamBytes) {
    // Why: the reader ignores the bytes after the last whole word, and a sound stream reads no bit past it.
    const uint64_t bits = 32ull * (streamBytes / 4);
    const uint64_t headBits = 4 + PARAM_BITS; // the mode and the plain minimum length: the shortest head
    if (bits <= headBits) return 0;
    // The shortest block that copies: a count and one run code for each of two tables, and the item count.
    unsigned runBits = CMP_HUFF_MAX_BITS;
    const CCmpHuffCode& run = CmpHuffRunCode();
    for (unsigned s = 0; s < run.count; ++s) runBits = std::min<unsigned>(runBits, run.length[s]);
    const uint64_t blockBits = 2 * (16 + runBits) + PARAM_BITS;
    // Its items can take no bits at all (one-symbol tables), each writing the longest item.
    return (bits - headBits) / blockBits * CMP_DICT_BLOCK_MAX_ITEMS * CMP_DICT_MAX_ITEM_BYTES;
}

bool CmpDictDecodePlain(CCmpBitReader* reader, CCmpDictOutput* output) {
    return DecodeStream<false>(reader, output, nullptr, 0);
}

bool CmpDictDecodeDelta(CCmpBitReader* reader, CCmpDictOutput* output, const uint8_t* old,
                        unsigned oldBytes) {
    return DecodeStream<true>(reader, output, old, oldBytes);
}

bool CmpDictDecodePlain(CCmpBitReader* reader, uint8_t* output, unsigned outputBytes) {
    CCmpDictOutput out = {output, outputBytes, outputBytes, nullptr};
    return CmpDictDecodePlain(reader, &out);
}

bool CmpDictDecodeDelta(CCmpBitReader* reader, uint8_t* output, unsigned outputBytes, const uint8_t* old,
                        unsigned oldBytes) {
    CCmpDictOutput out = {output, outputBytes, outputBytes, nullptr};
    return CmpDictDecodeDelta(reader, &out, old, oldBytes);
}
