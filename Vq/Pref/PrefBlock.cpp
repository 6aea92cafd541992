// PrefBlock.cpp: the account and character preference blocks: the writer, the reader that keeps every
// section within its stated length, and the conversion of older account blocks.
#include "Vq/Pref/PrefLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/BitIo.h"
#include "Vq/Const/ConstKey.h"

#include <cmath>
#include <initializer_list>

namespace {

// Turns the preferences of one location into a block of bytes and applies a received block to
// them. A block is a 16-bit version followed by sections, each a letter, a 16-bit length and a
// body, with 16-bit numbers stored low byte first. PrBuildBlock runs the section writers in turn;
// PrReadBlock checks the version, lifts an older account block to the current layout and gives
// each section's bytes to its reader. Flags, values and windows are named by key through a
// presence bit set and follow in ascending key order, and both sides find the row through Keys().
// A writer and its reader must therefore change together.
constexpr uint16_t VERSION_ACCT = 8;
// Raising this number makes PrReadBlock ignore stored character blocks of the earlier versions,
// since only account blocks are converted.
constexpr uint16_t VERSION_CHAR = 5;

// Reads byte by byte, so p needs no alignment; the caller must have checked that two bytes are
// there.
uint16_t Get16(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
// A template so that it serves both CBlockOut and the converters' TArray. Bits above the low 16
// are dropped, so callers check larger values first.
template <class Out> void Put16(Out* out, uint32_t value) {
    out->Add((uint8_t)value);
    out->Add((uint8_t)(value >> 8));
}

// The block being written, in a buffer of the largest block. Why not a growable array: a block is written
// byte by byte, and a call per byte into the array's growth made the writer several times slower.
class CBlockOut {
public:
    void Add(uint8_t byte) {
        ASSERT(m_count < PREF_BLOCK_MAX_BYTES);
        m_bytes[m_count++] = byte;
    }
    void Add(const uint8_t* data, unsigned bytes) {
        // Compares with the room left instead of adding to m_count, so a huge byte count can't
        // wrap around and pass.
        ASSERT(bytes <= PREF_BLOCK_MAX_BYTES - m_count);
        MemCopy(m_bytes + m_count, data, bytes);
        m_count += bytes;
    }
    // Reserves room and returns its start. The bytes are not cleared, so the callers zero them
    // before setting bits; the pointer stays good because the buffer never moves.
    uint8_t* New(unsigned bytes) {
        ASSERT(bytes <= PREF_BLOCK_MAX_BYTES - m_count);
        m_count += bytes;
        return m_bytes + m_count - bytes;
    }
    unsigned Count() const { return m_count; }
    uint8_t* Ptr() { return m_bytes; }
    uint8_t& operator[](unsigned index) { return m_bytes[index]; }

private:
    uint8_t m_bytes[PREF_BLOCK_MAX_BYTES];
    unsigned m_count = 0;
};

// Bytes of a bit set by key, whole 32-bit words enough for highest (none: 0).
unsigned BitSetBytes(int highest) {
    // Key 31 still fits 4 bytes, while key 32 needs 8.
    return highest < 0 ? 0 : ((unsigned)highest / 32 + 1) * 4;
}
// Key 10 is bit 2 of byte 1. The bit is only added, so the set must have been zeroed before.
void SetBit(uint8_t* bits, uint32_t k) {
    bits[k / 8] |= (uint8_t)(1u << (k % 8));
}
bool GetBit(const uint8_t* bits, uint32_t k) {
    return (bits[k / 8] >> (k % 8)) & 1;
}

// The row of each (location, key) in each kind, -1 for none; built once from the tables. Why: the blocks
// walk keys in order, and a search of the tables per key made a block cost tens of microseconds.
constexpr unsigned KEY_SLOTS = 256;
// The first index is the location, 0 for the account and 1 for the character; the local copy isn't
// written as a block and has no table.
struct KeyIndex {
    int16_t flag[2][KEY_SLOTS];
    int16_t value[2][KEY_SLOTS];
    int16_t window[2][KEY_SLOTS];
};

const KeyIndex& Keys() {
    static const KeyIndex s_index = [] {
        KeyIndex index;
        // Every slot starts at -1 because 0 is a valid row.
        for (auto* table : {&index.flag, &index.value, &index.window})
            for (auto& row : *table)
                for (int16_t& slot : row) slot = -1;
        auto add = [](int16_t(*table)[KEY_SLOTS], uint32_t location, uint32_t key, uint32_t pref) {
            ASSERT(key < KEY_SLOTS);
            // Rows kept locally are passed over, as the table has only two locations. Two rows
            // with the same location and key would leave only the later one to be found.
            if (location < 2) table[location][key] = (int16_t)pref;
        };
        for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref)
            add(index.flag, s_flagInfo[pref].location, s_flagInfo[pref].key, pref);
        for (uint32_t pref = 0; pref < PREF_VALUES; ++pref)
            add(index.value, s_valueInfo[pref].location, s_valueInfo[pref].key, pref);
        for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref)
            add(index.window, s_windowInfo[pref].location, s_windowInfo[pref].key, pref);
        return index;
    }();
    return s_index;
}

// The row of key in a table of Keys() (keys beyond the slots have none).
int Row(const int16_t* table, uint32_t key) {
    // A reader's bit set can be 255 bytes long and so name keys up to 2039, far beyond the 256
    // slots; the test keeps such keys out of the table.
    return key < KEY_SLOTS ? table[key] : -1;
}

// ---- Writing ----

// A section {letter, u16 length, body}; the length is filled in at the end.
class CSection {
public:
    // Writes a zero length and remembers where it stands, since the size of the body isn't known
    // yet.
    CSection(CBlockOut* out, char letter) : m_out(out) {
        out->Add((uint8_t)letter);
        m_lengthAt = out->Count();
        Put16(out, 0);
    }
    // Runs when the writer function returns, so everything added during its scope counts. The 2
    // taken off is the length field itself.
    ~CSection() {
        const unsigned length = m_out->Count() - m_lengthAt - 2;
        ASSERT(length <= 0xFFFF);
        (*m_out)[m_lengthAt] = (uint8_t)length;
        (*m_out)[m_lengthAt + 1] = (uint8_t)(length >> 8);
    }

private:
    CBlockOut* m_out;
    unsigned m_lengthAt;
};

void WriteFlags(CBlockOut* out, uint32_t location) {
    // The body is the byte n, then n bytes of presence bits, then n bytes of values. With a
    // highest key of 40, n is 8 and 16 bytes of bits follow.
    CSection section(out, 'f');
    int highest = -1;
    for (const PrefFlagInfo& info : s_flagInfo)
        if (info.location == location && (int)info.key > highest) highest = (int)info.key;
    const unsigned n = BitSetBytes(highest);
    out->Add((uint8_t)n);
    uint8_t* bits = out->New(2 * n);
    MemZero(bits, 2 * n);
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        if (s_flagInfo[pref].location != location) continue;
        // Presence is set for false flags too, so the reader can tell a flag that is off from one
        // the block doesn't mention.
        SetBit(bits, s_flagInfo[pref].key);
        if (PrGetFlag(pref)) SetBit(bits + n, s_flagInfo[pref].key);
    }
}

void WriteKeys(CBlockOut* out) {
    CSection section(out, 'K');
    const uint32_t* keys = PrefKeys();
    const uint32_t* defaults = ConstKeyGetDefaultBindings();
    // The count stands before the pairs but is known only after the loop, so its place is kept and
    // filled in at the end.
    const unsigned countAt = out->Count();
    Put16(out, 0);
    unsigned count = 0;
    for (uint32_t i = 0; i < PREF_KEYS; ++i) {
        // Only bindings that differ from the default are written, as pairs of index and code; two
        // changed keys make a body of 2 + 8 bytes.
        if (keys[i] == defaults[i]) continue;
        // A code has 16 bits in the block, and Put16 would silently cut a larger one.
        if (keys[i] > 0xFFFF) ASSERT_TEXT("*keyPtr <= (word)-1");
        Put16(out, i);
        Put16(out, keys[i]);
        ++count;
    }
    (*out)[countAt] = (uint8_t)count;
    (*out)[countAt + 1] = (uint8_t)(count >> 8);
}

void WriteStrings(CBlockOut* out, uint32_t location) {
    CSection section(out, 's');
    // Strings carry no key. ReadStrings walks the same rows in the same order, so adding or moving
    // a string row shifts what follows.
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        if (s_stringInfo[pref].location != location) continue;
        const wchar* text = PrGetString(pref);
        const unsigned chars = StrLen(text);
        // The count includes the terminator: a text of three characters gives 4, followed by 8
        // bytes.
        out->Add((uint8_t)(chars + 1));
        for (unsigned i = 0; i <= chars; ++i) Put16(out, i < chars ? text[i] : 0);
    }
}

void WriteValues(CBlockOut* out, uint32_t location) {
    CSection section(out, 'v');
    int highest = -1;
    for (const PrefValueInfo& info : s_valueInfo)
        if (info.location == location && (int)info.key > highest) highest = (int)info.key;
    const unsigned n = BitSetBytes(highest);
    out->Add((uint8_t)n);
    const unsigned bitsAt = out->Count();
    MemZero(out->New(n), n);
    // The presence set goes first as whole bytes; the codes follow as one stream of bits in which
    // nothing marks where a key begins.
    for (const PrefValueInfo& info : s_valueInfo)
        if (info.location == location) SetBit(out->Ptr() + bitsAt, info.key);
    TArray<uint8_t> packed;
    CBitWriter writer;
    writer.Initialize(&packed);
    for (int key = 0; key <= highest; ++key) {
        const int pref = Row(Keys().value[location], (uint32_t)key);
        if (pref < 0) continue;
        const uint32_t code = PrefCodeOfValue((uint32_t)pref);
        // Two bits choose a width of 4, 8, 16 or 32 bits. Code 5 takes 2 + 4 bits, while 200 is
        // past the limit of 128 for 8 bits and takes 2 + 16.
        const unsigned c = code < 8 ? 0 : code < 128 ? 1 : code < 32768 ? 2 : 3;
        writer.Write(2, c);
        writer.Write(4u << c, code);
    }
    // Codes of 6, 10, 18 or 34 bits in all need not end on a byte boundary, so the stream is
    // flushed before its bytes are copied.
    writer.Flush();
    out->Add(packed.Ptr(), packed.Count());
}

bool WindowPresent(const PrWindow& record) {
    // A window that is visible, at its default placement and without bit 6 gets no record. A
    // hidden one at its default placement still does.
    return (record.flags & 0x43) != 3;
}

// One coordinate pair: pos and ext by the anchoring bits, the short form when it fits.
void PackPair(float lo, float hi, bool anchorLo, bool anchorHi, int16_t* pos, int16_t* ext) {
    // Fractions are lost here. With the low side anchored, (100, 340) becomes pos 100 and ext 240;
    // with only the high side, (50, 10) becomes pos 10 and ext 40; with neither, (60, 80) becomes
    // pos 60 and the sum 140. If both sides are anchored, the low one decides.
    const int16_t v1 = (int16_t)std::lround(lo), v2 = (int16_t)std::lround(hi);
    if (anchorLo) {
        *pos = v1;
        *ext = (int16_t)(v2 - v1);
    } else if (anchorHi) {
        *pos = v2;
        *ext = (int16_t)(v1 - v2);
    } else {
        *pos = v1;
        *ext = (int16_t)(v1 + v2);
    }
    // The reader takes ext as unsigned, so -1 would come back as 255 or 65535.
    if (*ext < 0) *ext = 0;
}

bool IsShort(int16_t pos, int16_t ext) {
    // The short form is two bytes instead of four, for pos from -126 to 126 and ext up to 254.
    // WriteWindows uses this same test for the bits that tell the reader which form follows, so
    // the two can't disagree.
    return ext < 255 && pos > -127 && pos < 127;
}

void PutPair(CBlockOut* out, int16_t pos, int16_t ext) {
    if (IsShort(pos, ext)) {
        out->Add((uint8_t)(int8_t)pos);
        out->Add((uint8_t)ext);
    } else {
        Put16(out, (uint16_t)pos);
        Put16(out, (uint16_t)ext);
    }
}

void WriteWindows(CBlockOut* out, uint32_t location) {
    CSection section(out, 'w');
    int highest = -1;
    // All records are fetched before anything is written, because the size of the bit set depends
    // on the highest key that has a record.
    PrWindow records[PREF_WINDOWS];
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref) {
        PrGetWindow(pref, &records[pref]);
        if (s_windowInfo[pref].location == location && WindowPresent(records[pref]) &&
            (int)s_windowInfo[pref].key > highest)
            highest = (int)s_windowInfo[pref].key;
    }
    const unsigned n = BitSetBytes(highest);
    out->Add((uint8_t)n);
    const unsigned bitsAt = out->Count();
    MemZero(out->New(n), n);
    for (int key = 0; key <= highest; ++key) {
        const int pref = Row(Keys().window[location], (uint32_t)key);
        if (pref < 0 || !WindowPresent(records[pref])) continue;
        const PrWindow& r = records[pref];
        SetBit(out->Ptr() + bitsAt, (uint32_t)key);
        int16_t hPos, hExt, vPos, vExt;
        PackPair(r.a, r.c, r.flags & 4, r.flags & 16, &hPos, &hExt);
        PackPair(r.b, r.d, r.flags & 8, r.flags & 32, &vPos, &vExt);
        // Bit 0 stays, flag bits 2 to 5 move to 1 to 4, and flag bit 6 moves to 7, which leaves 5
        // and 6 free for the short forms. Flags 0x45 give 0x83. Flag bit 1, the default placement,
        // is not carried.
        uint8_t p = (uint8_t)((r.flags & 1) | (r.flags >> 1 & 0x1E) | (r.flags << 1 & 0x80));
        if (IsShort(hPos, hExt)) p |= 0x20;
        if (IsShort(vPos, vExt)) p |= 0x40;
        out->Add(p);
        PutPair(out, hPos, hExt);
        PutPair(out, vPos, vExt);
    }
}

// ---- Reading: a cursor that never passes the end of its section ----

struct CCursor {
    // The bytes still unread, with p never past end. Byte and Word don't check, so a Has must come
    // before them. Readers get the cursor by value and don't move the caller's.
    const uint8_t* p;
    const uint8_t* end;
    bool Has(unsigned bytes) const { return (unsigned)(end - p) >= bytes; }
    uint8_t Byte() { return *p++; }
    uint16_t Word() {
        uint16_t v = Get16(p);
        p += 2;
        return v;
    }
};

bool ReadFlags(CCursor c, uint32_t location) {
    if (!c.Has(1)) return false;
    const unsigned n = c.Byte();
    // Both bit sets must fit before the first flag is set, so a section that is too short changes
    // nothing.
    if (!c.Has(2 * n)) return false;
    const uint8_t* presence = c.p;
    const uint8_t* values = c.p + n;
    for (uint32_t k = 0; k < 8 * n; ++k) {
        if (!GetBit(presence, k)) continue;
        // A key without a row in this location is passed over, and the other flags still apply.
        const int pref = Row(Keys().flag[location], k);
        if (pref >= 0) PrefSetFlagInternal((uint32_t)pref, GetBit(values, k), false);
    }
    return true;
}

// Reads both forms: wide has 16-bit counts, indices and codes, the older one single bytes.
bool ReadKeys(CCursor c, uint32_t location, bool wide) {
    if (!c.Has(wide ? 2 : 1)) return false;
    const unsigned count = wide ? c.Word() : c.Byte();
    uint32_t keys[PREF_KEYS];
    // Works on a copy, so a bad pair leaves the whole map as it was. Keys the section doesn't name
    // keep their present code, and the writer leaves out defaults, so the map must stand at its
    // defaults beforehand to come back as saved.
    MemCopy(keys, PrefKeys(), sizeof(keys));
    for (unsigned i = 0; i < count; ++i) {
        if (!c.Has(wide ? 4 : 2)) return false;
        const unsigned index = wide ? c.Word() : c.Byte();
        const uint32_t code = wide ? c.Word() : c.Byte();
        // Without this test an index of 117 or more would write past the local array.
        if (index >= PREF_KEYS) return false;
        keys[index] = code;
    }
    // A key section in a character block is still parsed and checked, but not applied.
    if (location == PREF_LOCATION_ACCT) PrefSetKeysInternal(keys);
    return true;
}

bool ReadStrings(CCursor c, uint32_t location) {
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        if (s_stringInfo[pref].location != location) continue;
        if (!c.Has(1)) return false;
        const unsigned length = c.Byte();
        // A zero count has no characters after it and leaves the string as it is.
        if (!length) continue;
        if (!c.Has(2 * length)) return false;
        wchar text[PREF_STRING_CHARS];
        for (unsigned i = 0; i < length; ++i) text[i] = c.Word();
        // The last character is overwritten with the terminator whatever the block held. A count
        // is at most 255, so the text fits the 256 characters.
        text[length - 1] = 0;
        PrefSetStringInternal(pref, text, false);
    }
    return true;
}

bool ReadValues(CCursor c, uint32_t location) {
    if (!c.Has(1)) return false;
    const unsigned n = c.Byte();
    if (!c.Has(n)) return false;
    const uint8_t* presence = c.p;
    CBitReader reader;
    // The codes start right after the presence set and may run to the end of the section.
    reader.Initialize(c.p + n, (unsigned)(c.end - c.p) - n);
    for (uint32_t k = 0; k < 8 * n; ++k) {
        if (!GetBit(presence, k)) continue;
        const unsigned size = reader.Read(2);
        // The code is read before the row is looked up, so a key without a row still uses up its
        // bits and later codes stay in step. A failed read stops here, with the earlier values
        // already applied.
        const uint32_t code = reader.Read(4u << size);
        if (reader.HasError()) return false;
        const int pref = Row(Keys().value[location], k);
        if (pref >= 0) PrefSetValueByCode((uint32_t)pref, code, false);
    }
    return true;
}

// pos is signed and ext unsigned in both forms: the short bytes F6 F6 give pos -10 and ext 246.
bool ReadPair(CCursor* c, bool isShort, int32_t* pos, int32_t* ext) {
    if (isShort) {
        if (!c->Has(2)) return false;
        *pos = (int8_t)c->Byte();
        *ext = c->Byte();
    } else {
        if (!c->Has(4)) return false;
        *pos = (int16_t)c->Word();
        *ext = c->Word();
    }
    return true;
}

void UnpackPair(int32_t pos, int32_t ext, bool anchorLo, bool anchorHi, float* lo, float* hi) {
    // The inverse of PackPair, so the anchors must be tested in the same order: pos 10 and ext 40
    // with only the high side anchored give back hi 10 and lo 50.
    if (anchorLo) {
        *lo = (float)pos;
        *hi = (float)(pos + ext);
    } else if (anchorHi) {
        *hi = (float)pos;
        *lo = (float)(pos + ext);
    } else {
        *lo = (float)pos;
        *hi = (float)(ext - pos);
    }
}

bool ReadWindows(CCursor c, uint32_t location) {
    if (!c.Has(1)) return false;
    const unsigned n = c.Byte();
    if (!n) return true;
    if (!c.Has(n)) return false;
    const uint8_t* presence = c.p;
    c.p += n;
    for (uint32_t k = 0; k < 8 * n; ++k) {
        if (!GetBit(presence, k)) continue;
        if (!c.Has(1)) return false;
        const uint8_t p = c.Byte();
        int32_t hPos, hExt, vPos, vExt;
        // The form bits make a record 5, 7 or 9 bytes long, so the next one can be found only by
        // reading this one, even when its key has no row.
        if (!ReadPair(&c, p & 0x20, &hPos, &hExt) || !ReadPair(&c, p & 0x40, &vPos, &vExt)) return false;
        PrWindow r = {};
        // Undoes the packing in WriteWindows: 0x83 becomes flags 0x45. The two form bits are left
        // out.
        r.flags = (p & 1) | (uint32_t)(p & 0x1E) << 1 | (uint32_t)(p & 0x80) >> 1;
        UnpackPair(hPos, hExt, r.flags & 4, r.flags & 16, &r.a, &r.c);
        UnpackPair(vPos, vExt, r.flags & 8, r.flags & 32, &r.b, &r.d);
        const int pref = Row(Keys().window[location], k);
        if (pref >= 0) PrefSetWindowInternal((uint32_t)pref, r, false, true);
    }
    return true;
}

bool ReadSection(char letter, CCursor body, uint32_t location) {
    switch (letter) {
    case 'f':
        return ReadFlags(body, location);
    case 'K':
        return ReadKeys(body, location, true);
    // Convert3To4 passes on key maps with this letter, so converted blocks need it.
    case 'k':
        return ReadKeys(body, location, false);
    case 's':
        return ReadStrings(body, location);
    case 'v':
        return ReadValues(body, location);
    case 'w':
        return ReadWindows(body, location);
    default:
        return true; // unknown letters are skipped by their length
    }
}

// ---- Conversion of older account blocks, one version at a time ----

// Copies a key-map section of the older form {byte count, pairs}; false when it does not fit.
bool CopyOldKeys(CCursor* c, TArray<uint8_t>* out, bool withLength) {
    // The letter has been read already and the cursor stands at the count. Three pairs make 1 + 6
    // = 7 bytes. Nothing is copied unless all of them are there.
    if (!c->Has(1)) return false;
    const unsigned count = c->p[0];
    if (!c->Has(1 + 2 * count)) return false;
    out->Add((uint8_t)'k');
    // Sections have lengths from version 4 on, so only that step asks for one.
    if (withLength) Put16(out, 1 + 2 * count);
    out->Add(c->p, 1 + 2 * count);
    c->p += 1 + 2 * count;
    return true;
}

bool Convert1To2(CCursor c, TArray<uint8_t>* out) {
    while (c.Has(1)) {
        const char letter = (char)c.Byte();
        if (letter == 'f') {
            if (!c.Has(2)) return false;
            const uint16_t bits = c.Word();
            out->Add((uint8_t)'f');
            // The single word of version 1 becomes a presence word and a value word. Presence 0x78
            // names keys 3 to 6; bits 3 to 5 keep their value and bit 6 is inverted, so a word of
            // 0 gives 0x40.
            Put16(out, 0x0078);
            Put16(out, (bits & 0x38) | (~bits & 0x40));
        } else if (letter != 'k' || !CopyOldKeys(&c, out, false)) {
            return false;
        }
    }
    return true;
}

bool Convert2To3(CCursor c, TArray<uint8_t>* out) {
    while (c.Has(1)) {
        const char letter = (char)c.Byte();
        if (letter == 'f') {
            if (!c.Has(4)) return false;
            out->Add((uint8_t)'f');
            // Puts the size of each bit set, two bytes, before the presence and value words, which
            // is the form ReadFlags expects.
            out->Add(2);
            out->Add(c.p, 4);
            c.p += 4;
        } else if (letter != 'k' || !CopyOldKeys(&c, out, false)) {
            return false;
        }
    }
    return true;
}

// The window row of a key in the account location, or -1.
int AccountWindowOfKey(uint32_t key) {
    return Row(Keys().window[PREF_LOCATION_ACCT], key);
}

bool Convert3To4(CCursor c, TArray<uint8_t>* out) {
    while (c.Has(1)) {
        const char letter = (char)c.Byte();
        // Marks the start of the body, so that it can be copied whole once its length has been
        // worked out.
        const uint8_t* start = c.p;
        if (letter == 'k') {
            if (!CopyOldKeys(&c, out, true)) return false;
            continue;
        }
        if (!c.Has(1)) return false;
        const unsigned n = c.Byte();
        if (letter == 'f' || letter == 's') {
            // Flags have two sets of n bytes and a string has n characters of two bytes, so one
            // formula serves both.
            if (!c.Has(2 * n)) return false;
            c.p += 2 * n;
        } else if (letter == 'w') {
            if (!c.Has(n)) return false;
            const uint8_t* presence = c.p;
            c.p += n;
            out->Add((uint8_t)'w');
            const unsigned lengthAt = out->Count();
            Put16(out, 0);
            out->Add(start, 1 + n);
            // The section has no stated length in version 3, so each record is walked to find the
            // end.
            for (uint32_t k = 0; k < 8 * n; ++k) {
                if (!GetBit(presence, k)) continue;
                if (!c.Has(1)) return false;
                uint8_t p = c.p[0];
                const unsigned recordBytes = 1 + (p & 0x20 ? 2 : 4) + (p & 0x40 ? 2 : 4);
                if (!c.Has(recordBytes)) return false;
                const int pref = AccountWindowOfKey(k);
                // Windows of rows 44 to 72 lose their visible bit; their placement is kept.
                if (pref >= 44 && pref <= 72) p &= (uint8_t)~1;
                out->Add(p);
                out->Add(c.p + 1, recordBytes - 1);
                c.p += recordBytes;
            }
            const unsigned length = out->Count() - lengthAt - 2;
            (*out)[lengthAt] = (uint8_t)length;
            (*out)[lengthAt + 1] = (uint8_t)(length >> 8);
            continue;
        } else {
            // An unknown letter can't be passed over here, because without a length its end can't
            // be found.
            return false;
        }
        out->Add((uint8_t)letter);
        Put16(out, (unsigned)(c.p - start));
        out->Add(start, (unsigned)(c.p - start));
    }
    return true;
}

// Converts an account block of version (1..7) to the current version; false when it cannot be.
bool ConvertAccount(const uint8_t* data, unsigned bytes, TArray<uint8_t>* block) {
    block->Assign(data, bytes);
    // Each pass turns the block into the next version, so a block of version 1 goes through all
    // the steps. The result is built in next, because body still points into block.
    for (uint16_t version = Get16(data); version < VERSION_ACCT; ++version) {
        TArray<uint8_t> next;
        Put16(&next, version + 1u);
        CCursor body = {block->Ptr() + 2, block->Ptr() + block->Count()};
        bool converted = true;
        switch (version) {
        case 1:
            converted = Convert1To2(body, &next);
            break;
        case 2:
            converted = Convert2To3(body, &next);
            break;
        case 3:
            converted = Convert3To4(body, &next);
            break;
        default:
            // Versions 4 to 7 share the current layout, so only the number changes.
            next.Add(body.p, (unsigned)(body.end - body.p));
            break;
        }
        if (!converted) return false;
        block->Assign(next.Ptr(), next.Count());
    }
    if (Get16(block->Ptr()) != VERSION_ACCT) ASSERT_TEXT("*filteredVersionPtr == version");
    return true;
}

void ResetWindowsOfVersion(uint16_t version) {
    static const struct {
        uint16_t version;
        uint32_t window;
    } resets[] = {{4, 19}, {4, 59}, {5, 7}, {6, 76}, {7, 58}};
    // A block of version 4 puts windows 19 and 59 back to their defaults, and one of version 7
    // puts back window 58. No entry matches the current version, so a current block resets
    // nothing.
    for (const auto& reset : resets)
        if (reset.version == version)
            PrefSetWindowInternal(reset.window, PrefDefaultWindow(reset.window), false, true);
}

} // namespace

unsigned PrBuildBlock(uint32_t location, uint8_t* dest, unsigned destBytes) {
    if (location != PREF_LOCATION_ACCT && location != PREF_LOCATION_CHAR)
        ASSERT_TEXT("location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    CBlockOut out;
    Put16(&out, location == PREF_LOCATION_ACCT ? VERSION_ACCT : VERSION_CHAR);
    WriteFlags(&out, location);
    // The character block has no key section, as ReadKeys applies one only for the account.
    if (location == PREF_LOCATION_ACCT) WriteKeys(&out);
    WriteStrings(&out, location);
    WriteValues(&out, location);
    WriteWindows(&out, location);
    // The block is complete in its own buffer by now, so its size is compared with dest before
    // anything is copied there.
    if (out.Count() > destBytes) ASSERT_TEXT("bytes <= destBytes");
    MemCopy(dest, out.Ptr(), out.Count());
    return out.Count();
}

uint32_t PrWriteBlock(uint32_t location) {
    uint8_t block[PREF_BLOCK_MAX_BYTES];
    const unsigned bytes = PrBuildBlock(location, block, sizeof(block));
    const PrefSeams& seams = PrefGetSeams();
    return location == PREF_LOCATION_ACCT ? seams.sendAccount(bytes, block)
                                          : seams.sendCharacter(bytes, block);
}

uint32_t PrReadBlock(uint32_t location, uint32_t bytes, const void* data) {
    if (location != PREF_LOCATION_ACCT && location != PREF_LOCATION_CHAR)
        ASSERT_TEXT("location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    // An empty block returns 0 without a log entry; a single byte or a null pointer with a size is
    // logged.
    if (bytes < 2 || !data) {
        if (bytes) LogMsg(LOG_ERROR, "PrReadBlock: a block of %u bytes is too short; ignored", bytes);
        return 0;
    }
    const uint8_t* raw = static_cast<const uint8_t*>(data);
    const uint16_t version = Get16(raw);
    const uint16_t current = location == PREF_LOCATION_ACCT ? VERSION_ACCT : VERSION_CHAR;
    // A version of 0 or newer than this code is refused before any preference changes.
    if (version > current || !version) {
        LogMsg(LOG_ERROR, "PrReadBlock: block version %u of location %u is not known; ignored", version,
               location);
        return 0;
    }
    TArray<uint8_t> block;
    if (version < current) {
        // Why: the older character blocks' converters write sections without the length the reader needs.
        if (location == PREF_LOCATION_CHAR) {
            LogMsg(LOG_ERROR, "PrReadBlock: character block version %u is too old; ignored", version);
            return 0;
        }
        if (!ConvertAccount(raw, bytes, &block)) {
            LogMsg(LOG_ERROR, "PrReadBlock: account block version %u cannot be converted; ignored", version);
            return 0;
        }
    } else {
        block.Assign(raw, bytes);
    }
    CCursor c = {block.Ptr() + 2, block.Ptr() + block.Count()};
    bool complete = true;
    while (c.Has(1)) {
        const char letter = (char)c.Byte();
        // Why within the stated length: a section's parse must never read into the next one or past the end.
        if (!c.Has(2) || !c.Has(2u + Get16(c.p))) {
            complete = false;
            break;
        }
        // The check above covered the length field and the whole body. A stated length of 10 with
        // only 6 bytes left ends the reading.
        const unsigned length = c.Word();
        const CCursor body = {c.p, c.p + length};
        // Moves on by the stated length and not by what the reader used, so extra bytes at the end
        // of a body are skipped.
        c.p += length;
        if (!ReadSection(letter, body, location)) {
            complete = false;
            break;
        }
    }
    if (!complete)
        LogMsg(LOG_ERROR,
               "PrReadBlock: a malformed section ends the block of location %u; what came before stays",
               location);
    // Runs after the sections, since their window records would otherwise overwrite the defaults.
    // It takes the version as received, because the converted block already carries the current
    // one, and it runs even when a bad section ended the reading.
    if (location == PREF_LOCATION_ACCT) ResetWindowsOfVersion(version);
    return complete;
}
