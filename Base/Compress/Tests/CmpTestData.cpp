// CmpTestData.cpp: generated inputs for the compressor tests, a block lister and a writer of hand-made
// streams.
#include "Base/Compress/Tests/CmpTestData.h"

#include "Base/Compress/CmpDict.h"
#include "Base/Rtl/Hash.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// Builds test inputs from a size and a seed, and takes compressed streams apart or puts them
// together without the real encoder and decoder. CmpTestParse turns a stream into blocks of items,
// CCmpTestStream writes a stream from raw codes, and CMatchModel works out the items straight from
// the source bytes. Parser and model share one item form, in which an old-source copy is an offset
// from a moving cursor, so their lists can be compared. A hand-made stream needs Block() before
// its items, as the code tables are built there, and Finish() last.
const char* const s_words[] = {
    "the",    "of",       "and",    "to",      "a",        "in",       "is",      "it",     "you",
    "that",   "he",       "was",    "for",     "on",       "are",      "with",    "as",     "his",
    "they",   "be",       "at",     "one",     "have",     "this",     "from",    "or",     "had",
    "by",     "word",     "but",    "what",    "some",     "we",       "can",     "out",    "other",
    "were",   "all",      "there",  "when",    "sword",    "shield",   "dragon",  "castle", "quest",
    "guild",  "armour",   "potion", "goblin",  "market",   "harbour",  "winter",  "silver", "ranger",
    "temple", "river",    "forest", "village", "merchant", "captain",  "ancient", "broken", "hidden",
    "golden", "northern", "bright", "quiet",   "restless", "faithful", "distant",
};

// Picks small indexes far more often than large ones, as word use does.
unsigned Zipf(std::mt19937& random, unsigned count) {
    // Cubing x crowds the results towards 0: for 70 words, x = 0.5 gives 70 * 0.125 = 8, so half
    // of all draws fall on the first nine words. The remainder keeps the index in range should
    // rounding bring x up to 1.
    std::uniform_real_distribution<double> u(0.0, 1.0);
    double x = u(random);
    return (unsigned)(count * x * x * x) % count;
}

// Codes go in pairs that share a width: 4 and 5 take 1 extra bit, 6 and 7 take 2, and those below
// 4 take none.
unsigned MagnitudeBits(unsigned code) {
    return code < 4 ? 0 : code / 2 - 1;
}

} // namespace

Bytes CmpTestText(size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    std::string text;
    size_t line = 0;
    bool start = true;
    while (text.size() < bytes) {
        std::string word = s_words[Zipf(random, sizeof(s_words) / sizeof(s_words[0]))];
        // Works by plain subtraction because the words in s_words all start with a lowercase
        // letter.
        if (start) word[0] = (char)(word[0] - 'a' + 'A');
        start = false;
        text += word;
        line += word.size();
        unsigned r = random() % 20;
        if (r == 0) {
            text += ". ";
            start = true;
        } else if (r == 1) {
            text += ", ";
        } else if (r == 2) {
            text += " " + std::to_string(random() % 1000) + " ";
        } else {
            text += ' ';
        }
        // line counts letters of words only, not separators or numbers, so the lines come out
        // longer than 70 characters.
        if (line > 70) {
            text += '\n';
            line = 0;
        }
    }
    // The loop stops at or past the wanted size, so the cut may fall inside a word.
    text.resize(bytes);
    return Bytes(text.begin(), text.end());
}

// Makes 32-byte records whose fields change little from one to the next: a rising id, a few types,
// flags and colours, and a slowly drifting position. Matches are therefore short and often one
// record apart.
Bytes CmpTestBinary(size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes data;
    float pos[3] = {100.0f, 20.0f, -50.0f};
    for (uint32_t id = 1000; data.size() < bytes; ++id) {
        uint8_t record[32] = {};
        uint16_t type = (uint16_t)(random() % 6);
        uint16_t flags = (uint16_t)((random() % 4 == 0) ? 0x8001 : 0x0001);
        uint32_t color = 0xFF000000u | (uint32_t)(random() % 3) * 0x404040u;
        // Steps are multiples of 1/64, from -100/64 to 99/64, so a position stays near its last
        // value.
        for (float& p : pos) p += (float)((int)(random() % 200) - 100) / 64.0f;
        memcpy(record, &id, 4);
        memcpy(record + 4, &type, 2);
        memcpy(record + 6, &flags, 2);
        memcpy(record + 8, pos, 12);
        memcpy(record + 20, &color, 4);
        for (unsigned i = 24; i < 32; ++i) record[i] = (uint8_t)(random() % 8);
        data.insert(data.end(), record, record + 32);
    }
    data.resize(bytes);
    return data;
}

Bytes CmpTestRandom(size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes data(bytes);
    for (uint8_t& b : data) b = (uint8_t)random();
    return data;
}

// Neighbouring runs may draw the same value and merge, so a run can be longer than 3000 bytes.
Bytes CmpTestRuns(size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    const uint8_t values[] = {0, 0xFF, 0x20, 0x7E};
    Bytes data;
    while (data.size() < bytes) data.insert(data.end(), 1 + random() % 3000, values[random() % 4]);
    data.resize(bytes);
    return data;
}

// Applies up to 24 edits one after another, each placed in the result of those before it.
// Insertions and deletions shift all that follows, so the unchanged parts end up at new offsets
// from the old source.
Bytes CmpTestEdit(const Bytes& old, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes data = old;
    for (unsigned edit = 0; edit < 24 && !data.empty(); ++edit) {
        size_t at = random() % data.size();
        unsigned n = 1 + random() % 200;
        switch (random() % 3) {
        case 0: { // insertion
            Bytes insert = CmpTestText(n, random());
            data.insert(data.begin() + (ptrdiff_t)at, insert.begin(), insert.end());
            break;
        }
        case 1: // deletion
            data.erase(data.begin() + (ptrdiff_t)at, data.begin() + (ptrdiff_t)std::min(data.size(), at + n));
            break;
        default: // change in place
            // Changes n / 4 bytes, so at most 50, and none when n is below 4.
            for (size_t i = at; i < std::min(data.size(), at + n / 4); ++i) data[i] = (uint8_t)random();
            break;
        }
    }
    return data;
}

// Uses its own generator and integer arithmetic, not a library distribution, whose results may
// differ between implementations. PinnedStreams checks lengths and CRCs made from this text, so
// changing the constants, the order of the draws or s_words changes those values.
Bytes CmpTestFixedText(size_t bytes, uint32_t seed) {
    uint32_t state = seed;
    auto next = [&state](unsigned range) {
        state = state * 1664525u + 1013904223u;
        // Scales the upper 24 bits of state to 0..range-1; the low bits of such a generator repeat
        // after short periods. The product needs 64 bits. Seed 1 gives state 1015568748, shifted
        // 3967065, and for a range of 70 the result is 16.
        return (unsigned)((uint64_t)(state >> 8) * range >> 24);
    };
    const unsigned words = sizeof(s_words) / sizeof(s_words[0]);
    Bytes text;
    while (text.size() < bytes) {
        const unsigned pick = next(words);
        // Multiplies before dividing: a pick of 16 and a second draw of 35 give 560 / 70 = 8. The
        // highest index reached is 69 * 69 / 70 = 68, so the last word is never used.
        const char* word = s_words[pick * next(words) / words]; // small indexes more often
        text.insert(text.end(), word, word + strlen(word));
        const unsigned r = next(16);
        if (r == 0) {
            text.push_back('.');
            text.push_back('\n');
        } else if (r == 1) {
            text.push_back(',');
            text.push_back(' ');
        } else {
            text.push_back(' ');
        }
    }
    text.resize(bytes);
    return text;
}

// Moves the second quarter of old to the end, behind the added bytes. For 6000 old and 3000 added
// bytes the result is old 0..1499, old 3000..5999, the added bytes, then old 1500..2999. A
// remainder of the division stays with the last quarter.
Bytes CmpTestMovedBlock(const Bytes& old, const Bytes& added) {
    const ptrdiff_t quarter = (ptrdiff_t)old.size() / 4;
    Bytes data(old.begin(), old.begin() + quarter);
    data.insert(data.end(), old.begin() + 2 * quarter, old.end());
    data.insert(data.end(), added.begin(), added.end());
    data.insert(data.end(), old.begin() + quarter, old.begin() + 2 * quarter);
    return data;
}

Bytes CmpTestConcat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Reads the bytes as a coded stream and has no test for the stored form, so a plain copy must not
// be passed. Blocks are appended to *blocks, and a block that fails at a symbol is still added
// with the items read before it.
bool CmpTestParse(const uint8_t* stream, size_t bytes, unsigned outputBytes,
                  std::vector<CmpTestBlock>* blocks, std::string* error) {
    CCmpBitReader reader;
    reader.Init(stream, (unsigned)bytes);
    unsigned mode = reader.Read(4);
    if (mode > 1) {
        *error = "mode " + std::to_string(mode);
        return false;
    }
    bool delta = mode == 1;
    unsigned minLength = reader.Read(4) + 1;
    // Present in delta streams only; reading it in a plain one would shift everything after it by
    // four bits.
    unsigned minOld = delta ? reader.Read(4) + 1 : 0;

    // Errors inside the loop leave by break, not return, so that the delete[] below is reached.
    CCmpHuffTable* tables = new CCmpHuffTable[3];
    uint64_t done = 0;
    bool ok = true;
    while (ok && done < outputBytes) {
        // The tables must be read in the order Block() writes them, and the third exists only in
        // delta mode.
        if (!CmpHuffRead(&tables[0], delta ? CMP_DICT_LITLEN_DELTA : CMP_DICT_LITLEN_PLAIN, &reader) ||
            !CmpHuffRead(&tables[1], CMP_DICT_DIST_SYMBOLS, &reader) ||
            (delta && !CmpHuffRead(&tables[2], CMP_DICT_OFFSET_SYMBOLS, &reader))) {
            *error = "bad table in block " + std::to_string(blocks->size());
            ok = false;
            break;
        }
        CmpTestBlock block;
        // An upper bound, not a count: a code of 15 announces 16 units, but the last block ends as
        // soon as the output is full.
        block.announced = (reader.Read(4) + 1) * CMP_DICT_BLOCK_UNIT;
        while (ok && block.items.size() < block.announced && done < outputBytes) {
            // One alphabet carries three kinds of item: literals below 256, then window lengths,
            // then old-source lengths, which are valid only in delta mode.
            unsigned sym = CmpHuffDecode(tables[0], &reader);
            CmpTestItem item = {};
            if (sym < 256) {
                item = {CmpTestItem::LITERAL, sym, 0, 0};
            } else if (sym < CMP_DICT_LITLEN_PLAIN) {
                CmpDictExtra le = CmpDictLengthExtra(sym - 256);
                item.kind = CmpTestItem::WINDOW;
                item.value = le.base + reader.Read(le.bits) + minLength;
                item.symbol = CmpHuffDecode(tables[1], &reader);
                // The table has CMP_DICT_DIST_SYMBOLS symbols, but only those below
                // CMP_DICT_DIST_CODES are accepted as distances, so this comes before the lookup
                // of the extra bits.
                if (item.symbol >= CMP_DICT_DIST_CODES) {
                    ok = false;
                    break;
                }
                CmpDictExtra de = CmpDictDistanceExtra(item.symbol);
                // Distances are stored less one, so a stored 0 means the byte just before.
                item.where = de.base + reader.Read(de.bits) + 1;
            } else if (delta && sym < CMP_DICT_LITLEN_DELTA) {
                CmpDictExtra le = CmpDictLengthExtra(sym - CMP_DICT_LITLEN_PLAIN);
                item.kind = CmpTestItem::OLD;
                item.value = le.base + reader.Read(le.bits) + minOld;
                item.symbol = CmpHuffDecode(tables[2], &reader);
                if (item.symbol >= CMP_DICT_OFFSET_SYMBOLS) {
                    ok = false;
                    break;
                }
                CmpDictExtra oe = CmpDictOffsetExtra(item.symbol);
                // The lowest bit of the symbol is the sign. The magnitude is held as a signed
                // 64-bit value so that it can be negated without wrapping.
                int64_t magnitude = oe.base + reader.Read(oe.bits);
                item.where = (item.symbol & 1) ? -magnitude : magnitude;
            } else {
                ok = false;
                break;
            }
            // value is the byte itself for a literal and the length for a copy, hence the two
            // cases.
            done += item.kind == CmpTestItem::LITERAL ? 1 : item.value;
            block.items.push_back(item);
        }
        // Must come before the push, while blocks->size() is still the index of this block.
        if (!ok) *error = "bad symbol in block " + std::to_string(blocks->size());
        blocks->push_back(std::move(block));
    }
    delete[] tables;
    // Asked once at the end: each item adds at least 1 to done, so the loops finish even on a cut
    // stream. An earlier error keeps its own text.
    if (ok && reader.Overran()) {
        *error = "read past the end";
        ok = false;
    }
    return ok;
}

// The writer works directly in m_buffer, so the buffer must keep its size and place while the
// stream is being written; its 1 MiB is the room for the whole stream.
CCmpTestStream::CCmpTestStream(bool delta) : m_buffer(1 << 20), m_delta(delta) {
    m_writer.Init(m_buffer.data(), (unsigned)m_buffer.size());
    m_writer.Write(delta ? 1 : 0, 4);
    m_writer.Write(MIN_LENGTH - 1, 4);
    if (delta) m_writer.Write(CMP_DICT_MIN_OLD_LENGTH - 1, 4);
}

// Builds the code tables from the symbol counts and writes them in the same step; the item methods
// use them until the next Block(). The number of items is up to the caller and has to fit
// totalCode, as nothing here counts them.
void CCmpTestStream::Block(std::vector<uint64_t> litLen, std::vector<uint64_t> dist,
                           std::vector<uint64_t> offset, unsigned totalCode) {
    // A longer literal/length list is kept: damaged streams name symbols beyond the mode's alphabet.
    litLen.resize(std::max<size_t>(litLen.size(), m_delta ? CMP_DICT_LITLEN_DELTA : CMP_DICT_LITLEN_PLAIN));
    // Unlike the literal/length list, these two are cut as well as padded to their alphabet.
    dist.resize(CMP_DICT_DIST_SYMBOLS);
    offset.resize(CMP_DICT_OFFSET_SYMBOLS);
    CmpHuffBuild(&m_litLen, (unsigned)litLen.size(), litLen.data(), &m_writer);
    CmpHuffBuild(&m_dist, (unsigned)dist.size(), dist.data(), &m_writer);
    if (m_delta) CmpHuffBuild(&m_offset, (unsigned)offset.size(), offset.data(), &m_writer);
    m_writer.Write(totalCode, 4);
}

void CCmpTestStream::Literal(unsigned value) {
    CmpHuffWriteSymbol(m_litLen, value, &m_writer);
}

// Takes raw codes, not a length and a distance: the copied length is the code's base plus
// lengthExtra plus MIN_LENGTH. MagnitudeBits gives a width for any number, including distance
// codes that CmpTestParse rejects.
void CCmpTestStream::Window(unsigned lengthCode, unsigned lengthExtra, unsigned distCode,
                            unsigned distExtra) {
    CmpHuffWriteSymbol(m_litLen, 256 + lengthCode, &m_writer);
    m_writer.Write(lengthExtra, CmpDictLengthExtra(lengthCode).bits);
    CmpHuffWriteSymbol(m_dist, distCode, &m_writer);
    m_writer.Write(distExtra, MagnitudeBits(distCode));
}

// For delta streams only, since Block() builds m_offset for no other. Halving the symbol drops its
// sign bit: symbol 13 is magnitude code 6, with 2 extra bits, and negative.
void CCmpTestStream::Old(unsigned lengthCode, unsigned lengthExtra, unsigned offsetSymbol,
                         unsigned offsetExtra) {
    CmpHuffWriteSymbol(m_litLen, CMP_DICT_LITLEN_PLAIN + lengthCode, &m_writer);
    m_writer.Write(lengthExtra, CmpDictLengthExtra(lengthCode).bits);
    CmpHuffWriteSymbol(m_offset, offsetSymbol, &m_writer);
    m_writer.Write(offsetExtra, MagnitudeBits(offsetSymbol / 2));
}

Bytes CCmpTestStream::Finish() {
    m_writer.Flush();
    return Bytes(m_buffer.begin(), m_buffer.begin() + m_writer.Bytes());
}

namespace {

// Serves both as hash mask and as ring index for m_chain, which needs CMP_DICT_WINDOW to be a
// power of two.
constexpr unsigned MODEL_WINDOW_MASK = CMP_DICT_WINDOW - 1;
constexpr unsigned MODEL_OLD_MASK = (1u << 18) - 1;

// The match rules as they read: hashes summed from the byte words, one chain link per position, candidates
// counted one by one. Slow and plain on purpose, so the encoder's faster search has something to agree with.
class CMatchModel {
public:
    CMatchModel(const Bytes& source, const Bytes* old) : m_src(source), m_old(old) {
        // An empty head must look out of reach from every position: at p = 0 its distance is
        // CMP_DICT_WINDOW + 1, which ends the search at once. A value of -1 would pass as distance
        // 1.
        m_head.assign(CMP_DICT_WINDOW, -(int64_t)CMP_DICT_WINDOW - 1);
        m_chain.assign(CMP_DICT_WINDOW, 0);
        if (!old) return;
        m_oldHead.assign(MODEL_OLD_MASK + 1, -1);
        m_oldChain.assign(old->size(), -1);
        // The last position at which CMP_DICT_MIN_OLD_LENGTH bytes still fit is left out. Going
        // upwards makes each chain run from the highest old position to the lowest.
        for (size_t q = 0; q + CMP_DICT_MIN_OLD_LENGTH + 1 <= old->size(); ++q) {
            uint32_t h = Sum(old->data() + q, CMP_DICT_MIN_OLD_LENGTH) & MODEL_OLD_MASK;
            m_oldChain[q] = m_oldHead[h];
            m_oldHead[h] = (int64_t)q;
        }
    }

    std::vector<CmpTestItem> Run();

private:
    // A sum ignores the order of the bytes, so "ab" and "ba" share a chain; the searches therefore
    // compare the bytes themselves.
    static uint32_t Sum(const uint8_t* p, unsigned n) {
        uint32_t h = 0;
        for (unsigned i = 0; i < n; ++i) h += HASH_TABLE[p[i]];
        return h;
    }
    // Positions must be inserted in rising order, and only once the search at them is done. The
    // slot of a position exactly CMP_DICT_WINDOW back is then still intact when the search reads
    // it.
    void Insert(size_t q) {
        if (q + MIN_LENGTH >= m_src.size()) return;
        uint32_t h = Sum(&m_src[q], MIN_LENGTH) & MODEL_WINDOW_MASK;
        m_chain[q & MODEL_WINDOW_MASK] = m_head[h];
        m_head[h] = (int64_t)q;
    }
    unsigned Window(size_t p, int64_t* distance) const;
    unsigned Old(size_t p, int64_t* position) const;

    const Bytes& m_src;
    const Bytes* m_old;
    std::vector<int64_t> m_head, m_chain, m_oldHead, m_oldChain;
};

// Returns the longest match at p, or 0 and leaves *distance alone. The chain runs from near to far
// and only a longer match replaces the best, so the nearest of equal ones wins.
unsigned CMatchModel::Window(size_t p, int64_t* distance) const {
    const size_t left = m_src.size() - p;
    if (left < MIN_LENGTH) return 0;
    const unsigned limit = (unsigned)std::min<size_t>(left, CMP_DICT_MAX_LENGTH);
    unsigned best = MIN_LENGTH - 1, seen = 0;
    const uint8_t* cur = &m_src[p];
    for (int64_t c = m_head[Sum(cur, MIN_LENGTH) & MODEL_WINDOW_MASK]; (int64_t)p - c <= CMP_DICT_WINDOW;
         c = m_chain[c & MODEL_WINDOW_MASK]) {
        const uint8_t* at = &m_src[(size_t)c];
        // A candidate that differs at index best cannot be longer than the best so far, so it is
        // dropped early.
        if (at[best] == cur[best] && memcmp(at, cur, MIN_LENGTH) == 0) {
            unsigned length = MIN_LENGTH;
            while (length < limit && at[length] == cur[length]) ++length;
            if (length > best) {
                best = length;
                *distance = (int64_t)p - c;
                if (best >= limit) break;
            }
        }
        // Rejected candidates count too. The search may stop only at multiples of 64: with a best
        // of 10 it ends at 64, with a best of 9 it goes on, and at 256 it ends in any case.
        if (++seen % 64 == 0 && (best > 9 || seen >= 256)) break;
    }
    return best >= MIN_LENGTH ? best : 0;
}

unsigned CMatchModel::Old(size_t p, int64_t* position) const {
    const size_t left = m_src.size() - p;
    if (left < CMP_DICT_MIN_OLD_LENGTH) return 0;
    const Bytes& old = *m_old;
    const size_t common = std::min(m_src.size(), old.size());
    const unsigned limit = (unsigned)std::min<size_t>(left, CMP_DICT_MAX_OLD_LENGTH);
    unsigned best = CMP_DICT_MIN_OLD_LENGTH - 1, seen = 0;
    const uint8_t* cur = &m_src[p];
    for (int64_t c = m_oldHead[Sum(cur, CMP_DICT_MIN_OLD_LENGTH) & MODEL_OLD_MASK]; c != -1;
         c = m_oldChain[(size_t)c]) {
        const uint8_t* at = &old[(size_t)c];
        // The bound is the shorter of the two lengths, not the end of the old source. With a
        // source of 100 bytes, an old one of 200 and best at 6, a candidate at 95 is passed over
        // because 101 is not below 100. It still counts in seen.
        if ((size_t)c + best < common && at[best] == cur[best] &&
            memcmp(at, cur, CMP_DICT_MIN_OLD_LENGTH) == 0) {
            // Once accepted, a match may run to the real end of the old source, past common.
            const unsigned most = (unsigned)std::min<size_t>(limit, old.size() - (size_t)c);
            unsigned length = CMP_DICT_MIN_OLD_LENGTH;
            while (length < most && at[length] == cur[length]) ++length;
            if (length > best) {
                best = length;
                *position = c;
                if (best >= limit) break;
            }
        }
        if (++seen % 64 == 0 && (best > 12 || seen >= 256)) break;
    }
    return best >= CMP_DICT_MIN_OLD_LENGTH ? best : 0;
}

// Holds each match back for one position: if the next position has a longer one, the byte before
// it becomes a literal, otherwise the held match is emitted. With matches of two bytes or more, p
// cannot reach the end while one is held, so nothing is left over after the loop.
std::vector<CmpTestItem> CMatchModel::Run() {
    struct Pending {
        unsigned length; // 0: none
        bool old;
        int64_t where;   // window: distance; old: position in the old source
        uint32_t cursor; // the old-source cursor after the copy
    };
    std::vector<CmpTestItem> items;
    // cursor is where the next old-source copy is expected; literals and window copies move it on
    // by their length, so text replaced by as many new bytes leaves the next offset at 0. previous
    // is the old position of the last emitted old-source copy.
    uint32_t cursor = 0, previous = 0;
    Pending pending = {};
    for (size_t p = 0; p < m_src.size();) {
        int64_t distance = 0, position = 0;
        const unsigned window = Window(p, &distance);
        const unsigned old = m_old ? Old(p, &position) : 0;
        const unsigned longest = std::max(window, old);
        if (pending.length && pending.length >= longest) {
            if (pending.old) {
                // Taken against the cursor before this copy moves it: a position of 340 with the
                // cursor at 100 gives 240.
                items.push_back({CmpTestItem::OLD, pending.length, pending.where - (int64_t)cursor, 0});
                previous = (uint32_t)pending.where;
            } else {
                items.push_back({CmpTestItem::WINDOW, pending.length, pending.where, 0});
            }
            cursor = pending.cursor;
            // The match began at p - 1, which is already inserted. One of length 5 found at 10 is
            // emitted at p = 11, inserts 11 to 14 and continues at 15.
            for (size_t q = p; q <= p + pending.length - 2; ++q) Insert(q);
            p += pending.length - 1;
            pending.length = 0;
            continue;
        }
        if (pending.length || !longest) {
            // Either the held match was beaten and its first byte, at p - 1, goes out, or nothing
            // matched and the byte at p does. The cursor must move before the new pending cursor
            // is computed from it.
            items.push_back({CmpTestItem::LITERAL, m_src[pending.length ? p - 1 : p], 0, 0});
            ++cursor;
        }
        if (!longest) {
            pending.length = 0;
        } else if (window >= old) {
            pending = {window, false, distance, cursor + window};
        } else {
            // The unsigned differences wrap, so both exceed near only when start is further than
            // near from previous in either direction. From 1000 to 1100 is near, and the cursor
            // follows the copy; from 1000 to 5000 is far, and the cursor moves on as if the copy
            // had been literals.
            const uint32_t start = (uint32_t)position, near = CMP_DICT_MIN_OLD_LENGTH - 1 + 256;
            const bool far = start - previous > near && previous - start > near;
            pending = {old, true, position, far ? cursor + old : start + old};
        }
        // After the search, or p would find itself at distance 0.
        Insert(p);
        ++p;
    }
    return items;
}

} // namespace

// Uses the old source whenever one is given, whatever the two lengths, and leaves symbol at 0 in
// each item, so that field cannot be compared with parsed items.
std::vector<CmpTestItem> CmpTestModelItems(const Bytes& source, const Bytes* old) {
    return CMatchModel(source, old).Run();
}
