// ChCliMap.cpp: the world map's explored-block grid (sent once run-length coded, then marked around the
// character), the map markers and the six mission completion sets.
#include "Vq/Char/Cli/ChCliMap.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/FileIdCheck.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliLocal.h"

namespace {

// Three kinds of state in the character context are kept here, and each is written by a server
// message receiver and read back through the queries. A grid arrives in steps: CharCliMapInitBegin
// checks the sizes and makes the byte buffer, CharCliMapInitData fills it, and the last byte
// triggers ChCliMapBuild, which decodes band by band into mapBits. Afterwards
// CharCliMapMarkPosition ORs explored blocks into that grid. Markers sit in a table indexed by
// their own id, with id 0 meaning an empty slot. Most receivers change the state first and
// broadcast afterwards, so that a listener which queries back reads the new values.
constexpr unsigned CH_MAP_MARKER_CHUNK = 6;
constexpr uint32_t CH_MAP_MISSION_LIMIT = 65536; // mission ids and set-6 bits are 16-bit on the wire

// ---- Bit sets over arrays of 32-bit words

bool ChCliMapBitIsSet(const TArray<uint32_t>& set, uint32_t bit) {
    // Bit n lives in word n / 32 at position n % 32. A set is only as long as its highest stored
    // bit needed, so a word past the end reads as a clear bit.
    const unsigned word = bit / 32;
    return word < set.Count() && ((set[word] >> (bit % 32)) & 1);
}

void ChCliMapBitSet(TArray<uint32_t>* set, uint32_t bit) {
    const unsigned word = bit / 32, count = set->Count();
    // The set grows on demand and the added words are zeroed before the OR. With one word present,
    // bit 70 needs word 2: the count becomes 3, words 1 and 2 are cleared, then bit 6 of word 2 is
    // set.
    if (word >= count) {
        set->SetCount(word + 1);
        MemZero(set->Ptr() + count, (word + 1 - count) * 4);
    }
    (*set)[word] |= 1u << (bit % 32);
}

void ChCliMapBitClear(TArray<uint32_t>* set, uint32_t bit) {
    const unsigned word = bit / 32;
    // A word past the end already reads as 0, so clearing never grows the set.
    if (word < set->Count()) (*set)[word] &= ~(1u << (bit % 32));
}

// Replaces the set with bytes (byte i holds bits 8i to 8i + 7).
void ChCliMapSetBytes(TArray<uint32_t>* set, const uint8_t* bytes, unsigned count) {
    set->Clear();
    if (!count) return;
    // Rounded up to whole words: 5 bytes take 2 words. The zeroing below is needed because the
    // bytes are ORed in and the last word may be only partly covered.
    set->SetCount((count + 3) / 4);
    MemZero(set->Ptr(), set->Bytes());
    // The lowest byte goes first whatever the host's byte order. Byte 5 lands in word 1 shifted by
    // 8, which is bits 40 to 47 of the set.
    for (unsigned i = 0; i < count; ++i) (*set)[i / 4] |= (uint32_t)bytes[i] << (8 * (i % 4));
}

// The id decides how far ChCliMapBitSet grows a set, so this check must come before it. The
// highest accepted id, 65535, falls in word 2047 and caps a set grown this way at 2048 words.
bool ChCliMapMissionValid(const char* operation, uint32_t mission) {
    if (mission < CH_MAP_MISSION_LIMIT) return true;
    LogMsg(LOG_ERROR, "%s: mission %u is not below %u; dropped", operation, mission, CH_MAP_MISSION_LIMIT);
    return false;
}

// ---- The coded grid

// Writes runs of one bit value into a band's words. A word is stored only once its 32nd bit is written, so the
// words behind a band's last complete word stay as they were (0).
struct ChCliMapBandWriter {
    uint32_t* words;
    unsigned bits; // the band's capacity
    // Bits written so far, never above bits. The word at pos / 32 is still being gathered in
    // current, which is 0 whenever pos is a multiple of 32.
    unsigned pos = 0;
    uint32_t current = 0;

    void Run(unsigned length, bool value) {
        // A run longer than the room left is cut to it, so coded data cannot write behind the
        // band. It also keeps bits - pos from wrapping on the next call.
        if (length > bits - pos) length = bits - pos;
        while (length) {
            const unsigned bit = pos % 32;
            if (!bit && length >= 32) {
                // Why: long runs are most of a grid; whole words need no bit by bit work (a 0 word is there).
                const unsigned whole = length / 32;
                if (value)
                    for (unsigned i = 0; i < whole; ++i) words[pos / 32 + i] = ~0u;
                // A run of zeros only moves pos, which relies on the caller having zeroed the
                // words. What is left of length is below 32 and goes through the partial path.
                pos += whole * 32;
                length -= whole * 32;
                continue;
            }
            const unsigned take = length < 32 - bit ? length : 32 - bit;
            // The mask holds take ones, moved up to the current bit. With pos 3 and a run of 29
            // ones, take is 29 and current becomes 0xFFFFFFF8; pos then reaches 32 and the word is
            // stored.
            if (value) current |= (take == 32 ? ~0u : ((1u << take) - 1)) << bit;
            pos += take;
            length -= take;
            if (!(pos % 32)) {
                words[pos / 32 - 1] = current;
                current = 0;
            }
        }
    }
};

void ChCliMapDecodeBand(const uint8_t* data, unsigned length, uint32_t* words, unsigned wordCount) {
    ChCliMapBandWriter writer{words, wordCount * 32};
    const uint8_t* const end = data + length;
    bool value = false;
    for (bool first = true; data < end && writer.pos < writer.bits; first = false) {
        // The first run may be empty, so that a band can begin with explored blocks. Later runs
        // are coded one shorter than they are, as an empty one would be pointless. The bytes 3, 28
        // mean 3 zeros and then 29 ones.
        unsigned run = first ? 0 : 1;
        uint8_t byte;
        do {
            byte = *data++;
            // A byte of 255 says that the run goes on in the next byte, so 255, 10 adds 265. A run
            // whose continuation is cut off by the end of the band keeps the sum reached so far.
            run += byte;
        } while (byte == 255 && data < end);
        writer.Run(run, value);
        value = !value;
    }
}

// The transfer's bytes decoded into a new grid; the transfer is freed.
void ChCliMapBuild(CharCliContext* context) {
    const uint32_t width = context->accumMapInitDims[0], height = context->accumMapInitDims[1];
    // Rows have to start on a word boundary, since the word count and the band size both come from
    // width / 32. CharCliMapInitBegin has refused other widths before this runs.
    ASSERT(!(width % (8 * sizeof(unsigned))));
    context->mapDims[0] = width;
    context->mapDims[1] = height;
    context->mapBits.Clear();
    // With no words the grid stays empty but its dimensions are still taken over.
    // CharCliMapMarkPosition tests the word count and ignores positions in that case.
    const unsigned words = width / 32 * height;
    if (words) {
        context->mapBits.SetCount(words);
        MemZero(context->mapBits.Ptr(), context->mapBits.Bytes());
        CharCliMapDecodeGrid(context->accumMapInitData.Ptr(), context->accumMapInitData.Count(), width, height,
                             context->mapBits.Ptr());
    }
    // An empty buffer with offset 0 is the state of no transfer: CharCliMapInitData then finds its
    // offset not below the count and drops further words.
    context->accumMapInitData.Clear();
    context->accumMapInitOffset = 0;
}

// ---- Markers

CharCliMapMarker* ChCliMapFindMarker(uint32_t markerId) {
    TArray<CharCliMapMarker>& markers = CharCliGetContext()->markers;
    // Why: id 0 marks an empty slot; a slot that holds no marker is not there to change.
    if (!markerId || markerId >= markers.Count() || markers[markerId].markerId != markerId) return nullptr;
    return &markers[markerId];
}

void ChCliMapMarkerCopy(const CharCliMapMarker& slot, CharCliMarker* out) {
    *out = {slot.markerId, slot.position, slot.value5, slot.value6, slot.value7, slot.text};
}

void ChCliMapMarkerChanged(uint32_t markerId) {
    // Only the id is sent. Callers update the slot first, so a listener that looks the marker up
    // gets the new values, or finds nothing after a removal.
    const CharUiMapMarker msg = {markerId};
    CharCliBroadcast(CHAR_UI_MAP_MARKER, &msg);
}

} // namespace

void CharCliMapDecodeGrid(const uint8_t* data, unsigned bytes, uint32_t width, uint32_t height,
                          uint32_t* words) {
    // Bands are stored one after another, each a fixed number of words. A width of 64 gives 2
    // words a row and so 32 words a band. Rows after the last full band are not coded and keep the
    // caller's zeros.
    const unsigned bandWords = width / 32 * CHAR_MAP_BAND_ROWS;
    const unsigned bands = height / CHAR_MAP_BAND_ROWS;
    unsigned at = 0;
    // Because length is clamped below, at never passes bytes and the unsigned difference cannot
    // wrap. A lone trailing byte is too short for a length and ends the decoding.
    for (unsigned band = 0; band < bands && bytes - at >= 2; ++band) {
        unsigned length = data[at] | (unsigned)data[at + 1] << 8;
        at += 2;
        if (length > bytes - at) length = bytes - at;
        ChCliMapDecodeBand(data + at, length, words + band * bandWords, bandWords);
        // The step uses the band's stated length, not what the decoder consumed, so a band that
        // fills up early does not shift the start of the next one.
        at += length;
    }
}

void ChCliMapReset(CharCliContext* context) {
    context->accumMapInitData.Clear();
    context->accumMapInitDims[0] = context->accumMapInitDims[1] = 0;
    context->accumMapInitOffset = 0;
    // Each slot holds its text as a plain pointer that is released with MemFree, so the texts go
    // before the table that points to them.
    for (unsigned i = 0; i < context->markers.Count(); ++i) MemFree(context->markers[i].text);
    context->markers.Clear();
}

// ---- Queries

const uint32_t* CharCliGetMapDims() {
    return CharCliGetContext()->mapDims;
}

const TArray<uint32_t>* CharCliGetMapBits() {
    return &CharCliGetContext()->mapBits;
}

void CharCliMapMarkSpan(uint32_t x, uint32_t y, uint32_t markSpanCount) {
    CharCliContext* context = CharCliGetContext();
    // Added in 64 bits so that a large x or count cannot wrap round and pass the check.
    ASSERT(x + (uint64_t)markSpanCount <= context->mapDims[0]);
    ASSERT(y < context->mapDims[1]);
    ASSERT(markSpanCount);
    const uint64_t first = x + (uint64_t)y * context->mapDims[0], last = first + markSpanCount - 1;
    ASSERT(last / 32 < context->mapBits.Count());
    // One pass per touched word. In a grid 64 wide, x 30, y 1 and a count of 3 give bits 94 to 96:
    // the first pass sets bits 30 and 31 of word 2, the second sets bit 0 of word 3.
    for (uint64_t bit = first; bit <= last;) {
        const unsigned shift = (unsigned)(bit % 32);
        const unsigned take = (unsigned)(last - bit + 1 < 32 - shift ? last - bit + 1 : 32 - shift);
        // A full word needs its own case, because shifting a 32-bit value by 32 is undefined in
        // C++.
        context->mapBits[(unsigned)(bit / 32)] |= (take == 32 ? ~0u : ((1u << take) - 1)) << shift;
        bit += take;
    }
}

uint32_t CharCliEnumMarkers(unsigned* iterator, CharCliMarker* out) {
    const TArray<CharCliMapMarker>& markers = CharCliGetContext()->markers;
    while (*iterator < markers.Count()) {
        // The iterator is a slot index and moves on before the slot is tested, so it ends one past
        // the marker returned. Removal zeroes a slot without shifting others, so indexes stay good
        // across it.
        const CharCliMapMarker& slot = markers[(*iterator)++];
        if (!slot.markerId) continue;
        ChCliMapMarkerCopy(slot, out);
        return 1;
    }
    return 0;
}

uint32_t CharCliGetMarker(uint32_t markerId, CharCliMarker* out) {
    *out = {};
    const TArray<CharCliMapMarker>& markers = CharCliGetContext()->markers;
    // Slot 0 and removed slots carry id 0 and count as missing; *out has been zeroed by then.
    if (markerId >= markers.Count() || !markers[markerId].markerId) return 0;
    const CharCliMapMarker& marker = markers[markerId];
    ASSERT(marker.markerId == markerId);
    ChCliMapMarkerCopy(marker, out);
    return 1;
}

uint32_t CharCliGetMarkerPoint(uint32_t markerId, MapPoint* point) {
    CharCliMarker marker;
    // The result needs no test before the copy, since CharCliGetMarker zeroes its output when the
    // marker is missing.
    const uint32_t found = CharCliGetMarker(markerId, &marker);
    *point = marker.position;
    return found;
}

uint32_t CharCliMissionGetCompletion(uint32_t mission) {
    const TArray<uint32_t>* sets = CharCliGetContext()->completionSets;
    // The set with the higher index gives the low bit. A mission present only in sets[2] yields 2,
    // one in both sets yields 3.
    return (ChCliMapBitIsSet(sets[3], mission) ? 1 : 0) + (ChCliMapBitIsSet(sets[2], mission) ? 2 : 0);
}

uint32_t CharCliMissionGetBonusCompletion(uint32_t mission) {
    const TArray<uint32_t>* sets = CharCliGetContext()->completionSets;
    return (ChCliMapBitIsSet(sets[1], mission) ? 1 : 0) + (ChCliMapBitIsSet(sets[0], mission) ? 2 : 0);
}

const TArray<uint32_t>* CharCliGetCompletionSet1() {
    return &CharCliGetContext()->completionSets[0];
}

const TArray<uint32_t>* CharCliGetCompletionSet2() {
    return &CharCliGetContext()->completionSets[1];
}

const TArray<uint32_t>* CharCliGetCompletionSet3() {
    return &CharCliGetContext()->completionSets[2];
}

const TArray<uint32_t>* CharCliGetCompletionSet4() {
    return &CharCliGetContext()->completionSets[3];
}

const TArray<uint32_t>* CharCliGetCompletionSet5() {
    return &CharCliGetContext()->completionSets[4];
}

const TArray<uint32_t>* CharCliGetCompletionSet6() {
    return &CharCliGetContext()->completionSetF;
}

// ---- Receivers: the grid

void CharCliMapInitData(unsigned wordCount, const uint32_t* words) {
    CharCliContext* context = CharCliGetContext();
    TArray<uint8_t>& data = context->accumMapInitData;
    // Why: the server may send data with no transfer announced (or after it ended); nothing can take it.
    if (context->accumMapInitOffset >= data.Count()) {
        LogMsg(LOG_ERROR, "%s: %u words with no grid transfer under way; dropped", __func__, wordCount);
        return;
    }
    const unsigned missing = data.Count() - context->accumMapInitOffset;
    // The last word may be needed only in part: with 6 bytes announced, the second word supplies
    // 2. The comparison is made in 64 bits, and the 32-bit product is used only when it is below
    // missing.
    const unsigned bytes = (uint64_t)wordCount * 4 < missing ? wordCount * 4 : missing;
    uint8_t* at = data.Ptr() + context->accumMapInitOffset;
    for (unsigned i = 0; i < bytes; ++i) at[i] = (uint8_t)(words[i / 4] >> (8 * (i % 4)));
    context->accumMapInitOffset += bytes;
    if (context->accumMapInitOffset == data.Count()) ChCliMapBuild(context);
}

void CharCliMapInitBegin(uint32_t width, uint32_t height, uint32_t bytes) {
    // Why: rows must start on a word, and the sizes bound what the grid and the transfer allocate.
    if (width % 32 || width > CHAR_MAP_DIM_MAX || height > CHAR_MAP_DIM_MAX || bytes > CHAR_MAP_INIT_BYTES_MAX) {
        LogMsg(LOG_ERROR, "%s: a grid of %u x %u blocks in %u bytes cannot be taken; dropped", __func__, width,
               height, bytes);
        return;
    }
    CharCliContext* context = CharCliGetContext();
    context->accumMapInitDims[0] = width;
    context->accumMapInitDims[1] = height;
    const unsigned kept = context->accumMapInitData.Count();
    context->accumMapInitData.SetAlloc(bytes, bytes);
    // Bytes left by an unfinished transfer need no clearing, because the build waits until the
    // offset has passed over all of them.
    if (bytes > kept) MemZero(context->accumMapInitData.Ptr() + kept, bytes - kept);
    context->accumMapInitOffset = 0;
    // No data message would complete a transfer of 0 bytes, so the empty grid is built here.
    if (!bytes) ChCliMapBuild(context);
}

void CharCliMapMarkPosition(uint32_t x, uint32_t y) {
    CharCliContext* context = CharCliGetContext();
    // Before a grid exists a position is ignored without a log line; CharCliMapMarkSpan would
    // assert on it.
    if (!context->mapBits.Count()) return;
    const uint32_t width = context->mapDims[0], height = context->mapDims[1];
    if (x >= width || y >= height) {
        LogMsg(LOG_ERROR, "%s: block (%u, %u) outside the grid of %u x %u; dropped", __func__, x, y, width,
               height);
        return;
    }
    // The right edge is exclusive. Block x 5 gives 4 to 7, three blocks; x 0 gives 0 to 2, and the
    // last column is cut at width.
    const uint32_t left = x ? x - 1 : 0, right = x + 2 < width ? x + 2 : width;
    // On an edge one row appears twice, such as 0, 0, 1 for y 0. That does no harm, as marking a
    // span again leaves the same bits.
    const uint32_t rows[3] = {y ? y - 1 : 0, y, y + 1 < height - 1 ? y + 1 : height - 1};
    for (uint32_t row : rows) CharCliMapMarkSpan(left, row, right - left);
    CharCliBroadcast(CHAR_UI_MAP_EXPLORED, nullptr);
}

// ---- Receivers: markers and drawings

void CharCliMarkerSet(uint32_t marker, MathVec2 position, uint32_t plane, uint32_t value5, uint32_t value6,
                      uint32_t value7, const wchar* name) {
    // Why: the id sizes the marker table.
    if (marker >= CHAR_MARKER_ID_LIMIT) {
        LogMsg(LOG_ERROR, "%s: marker %u is not below %u; dropped", __func__, marker, CHAR_MARKER_ID_LIMIT);
        return;
    }
    // Why: the text is shown as a coded string; one that does not validate must not reach the decoder.
    if (name && *name && !TextValidateCoded(name)) {
        LogMsg(LOG_ERROR, "%s (marker %u): Invalid coded string received from server; dropped", __func__,
               marker);
        return;
    }
    // Why: the icon's archive path is made from the id when the compass draws it (0: no icon).
    if (value7 && !FileIdCheck(__func__, value7)) return;
    // Every check stands above this point, so a dropped message neither grows the table nor leaves
    // a half-changed marker.
    TArray<CharCliMapMarker>& markers = CharCliGetContext()->markers;
    markers.SetChunk(CH_MAP_MARKER_CHUNK);
    CharCliMapMarker* slot = CharCliGrow(&markers, marker);
    slot->markerId = marker;
    slot->position = {position.x, position.y, plane, 0};
    slot->value5 = value5;
    slot->value6 = value6;
    slot->value7 = value7;
    CharCliTextSet(&slot->text, name);
    ChCliMapMarkerChanged(marker);
}

void CharCliMarkerRemove(uint32_t marker) {
    CharCliMapMarker* slot = ChCliMapFindMarker(marker);
    if (!slot) return;
    // The text is freed before the slot is zeroed, since zeroing loses the pointer. The slot stays
    // in the table, so that other markers keep their index equal to their id.
    MemFree(slot->text);
    *slot = {};
    ChCliMapMarkerChanged(marker);
}

void CharCliMarkerSetValue5(uint32_t marker, uint32_t value) {
    CharCliMapMarker* slot = ChCliMapFindMarker(marker);
    if (!slot) return;
    slot->value5 = value;
    ChCliMapMarkerChanged(marker);
}

void CharCliMarkerSetValue7(uint32_t marker, uint32_t value) {
    CharCliMapMarker* slot = ChCliMapFindMarker(marker);
    // A value of 0 skips the file id check, because it stands for no icon.
    if (!slot || (value && !FileIdCheck(__func__, value))) return;
    slot->value7 = value;
    ChCliMapMarkerChanged(marker);
}

void CharCliMapNotifyA(uint32_t a, uint32_t b, unsigned knotCount, const uint32_t* knots) {
    // This bound protects the fixed array on the stack below.
    if (knotCount > CHAR_MAP_DRAW_KNOTS_MAX) {
        LogMsg(LOG_ERROR, "%s: %u knots, more than %u; dropped", __func__, knotCount, CHAR_MAP_DRAW_KNOTS_MAX);
        return;
    }
    CharUiMapDrawKnot points[CHAR_MAP_DRAW_KNOTS_MAX];
    // Each half is narrowed to a signed 16-bit number before it widens. The word 0xFFFE0003
    // becomes x 3 and y -2.
    for (unsigned i = 0; i < knotCount; ++i) points[i] = {(int16_t)(knots[i] & 0xFFFF), (int16_t)(knots[i] >> 16)};
    // The message points at the local array, so a listener that needs the knots after the
    // broadcast has to copy them.
    const CharUiMapDraw msg = {a, b, knotCount, points};
    CharCliBroadcast(CHAR_UI_MAP_DRAW, &msg);
}

void CharCliMapNotifyB(uint32_t point, uint32_t value) {
    const CharUiMapPing msg = {(int16_t)(point & 0xFFFF), (int16_t)(point >> 16), value};
    CharCliBroadcast(CHAR_UI_MAP_PING, &msg);
}

// ---- Receivers: completion

void CharCliCompletionSetAll(const unsigned byteCounts[5], const uint8_t* const bytes[5]) {
    TArray<uint32_t>* sets = CharCliGetContext()->completionSets;
    // Each set is replaced as a whole and a byte count of 0 empties it. One broadcast follows once
    // the sets are in place.
    for (unsigned i = 0; i < CHAR_COMPLETION_SETS; ++i) ChCliMapSetBytes(&sets[i], bytes[i], byteCounts[i]);
    CharCliBroadcast(CHAR_UI_COMPLETION, nullptr);
}

void CharCliCompletionSetMission(uint32_t mission, uint32_t flags) {
    if (!ChCliMapMissionValid(__func__, mission)) return;
    // Bit 2 of flags picks the pair: sets[2] and sets[3] when set, sets[0] and sets[1] when clear.
    // Bits 0 and 1 then give the new state of the pair's first and second set. Flags 5 sets the
    // mission in sets[2] and clears it in sets[3], which CharCliMissionGetCompletion reports as 2.
    TArray<uint32_t>* sets = CharCliGetContext()->completionSets + ((flags & 4) ? 2 : 0);
    for (unsigned i = 0; i < 2; ++i) {
        if (flags & (1u << i))
            ChCliMapBitSet(&sets[i], mission);
        else
            ChCliMapBitClear(&sets[i], mission);
    }
    CharCliBroadcast(CHAR_UI_COMPLETION, nullptr);
}

void CharCliCompletionMark5(uint32_t mission, uint32_t value) {
    if (!ChCliMapMissionValid(__func__, mission)) return;
    // This set is only added to here; bits leave it when CharCliCompletionSetAll replaces it.
    ChCliMapBitSet(&CharCliGetContext()->completionSets[4], mission);
    const CharUiCompletionMark5 msg = {mission, value};
    CharCliBroadcast(CHAR_UI_COMPLETION_MARK5, &msg);
}

void CharCliCompletionSet6(unsigned byteCount, const uint8_t* bytes) {
    // Replaces the whole set without a broadcast, unlike CharCliCompletionMark6, which adds one
    // bit and announces it.
    ChCliMapSetBytes(&CharCliGetContext()->completionSetF, bytes, byteCount);
}

void CharCliCompletionMark6(uint32_t bit, uint32_t a, uint32_t b) {
    if (!ChCliMapMissionValid(__func__, bit)) return;
    ChCliMapBitSet(&CharCliGetContext()->completionSetF, bit);
    // The message is a list of one entry. Both records are on the stack and last only as long as
    // the broadcast.
    const CharUiCompletionMark6Entry entry = {4, a, 0, b};
    const CharUiCompletionMark6List msg = {0, 1, &entry};
    CharCliBroadcast(CHAR_UI_COMPLETION_MARK6, &msg);
}
