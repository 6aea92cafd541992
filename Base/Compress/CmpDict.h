// CmpDict.h: the dictionary stage of the compressor: literals, window copies and old-source copies, grouped
// in blocks of Huffman-coded symbols with extra bits, and their encoders and decoders.
#pragma once

#include "Base/Compress/CmpIo.h"

constexpr unsigned MIN_LENGTH = 3;                // shortest window copy
constexpr unsigned CMP_DICT_MIN_OLD_LENGTH = 6;   // shortest old-source copy
constexpr unsigned CMP_DICT_MAX_LENGTH = 258;     // longest window copy
constexpr unsigned CMP_DICT_MAX_OLD_LENGTH = 261; // longest old-source copy
constexpr unsigned CMP_DICT_WINDOW = 32768;       // farthest window copy, in bytes back
constexpr unsigned CMP_DICT_LENGTH_CODES = 29;
constexpr unsigned CMP_DICT_LITLEN_PLAIN = 256 + CMP_DICT_LENGTH_CODES;     // literal/length symbols, plain
constexpr unsigned CMP_DICT_LITLEN_DELTA = 256 + 2 * CMP_DICT_LENGTH_CODES; // and with old-source copies
constexpr unsigned CMP_DICT_DIST_SYMBOLS = 32;                              // window-distance alphabet
constexpr unsigned CMP_DICT_DIST_CODES = 30;      // distance codes that have a meaning (a 32 KiB window)
constexpr unsigned CMP_DICT_OFFSET_SYMBOLS = 124; // old-source offset alphabet
constexpr unsigned CMP_DICT_BLOCK_UNIT = 4096;
constexpr unsigned CMP_DICT_BLOCK_MAX_ITEMS = 65536;
constexpr unsigned CMP_DICT_MAX_ITEM_BYTES = 255 + 16; // longest item a stream can hold: 255 over its minimum
constexpr unsigned CMP_DICT_MIN_GROW_BYTES = 65536;    // a growing output's first step

// A code's base and the number of extra bits that follow it; the value is base + the extra bits.
struct CmpDictExtra {
    uint32_t base;
    uint32_t bits;
};

CmpDictExtra CmpDictLengthExtra(unsigned code);   // code < 29; the value is the length minus the minimum
CmpDictExtra CmpDictDistanceExtra(unsigned code); // code < 30; the value is the distance minus 1
CmpDictExtra
CmpDictOffsetExtra(unsigned symbol);          // symbol < 124; the value is the magnitude, negated when odd
unsigned CmpDictLengthCode(unsigned value);   // value <= 255: length minus the minimum
unsigned CmpDictDistanceCode(uint32_t value); // value < 2^31: distance minus 1, or an offset's magnitude

// Encoders: write the mode's parameter fields and every block after the mode field. Any thread; they allocate
// their work tables. False when the writer reached its limit (they stop early; the caller stores the source).
bool CmpDictEncodePlain(CCmpBitWriter* writer, const uint8_t* source, unsigned sourceBytes);
bool CmpDictEncodeDelta(CCmpBitWriter* writer, const uint8_t* source, unsigned sourceBytes,
                        const uint8_t* old, unsigned oldBytes);

// Where a decoder writes: capacity bytes at data of the total the stream decodes to. With capacity below
// total (and above CMP_DICT_MAX_ITEM_BYTES), grow is called to make the buffer hold at least bytes (<=
// total), keeping what it holds and updating data and capacity; it answers false when it cannot. A grow
// procedure finds its own state by deriving from this.
struct CCmpDictOutput {
    uint8_t* data;
    unsigned capacity;
    unsigned total;
    bool (*grow)(CCmpDictOutput* output, unsigned bytes); // null when capacity is total
};

// Decoders: read from after the mode field until the total is produced. False on corrupt data (the output
// then holds an unspecified prefix); nothing is read or written outside the given buffers. A growing output
// grows only as far as bytes decoded from the input's real bits demand.
bool CmpDictDecodePlain(CCmpBitReader* reader, CCmpDictOutput* output);
bool CmpDictDecodeDelta(CCmpBitReader* reader, CCmpDictOutput* output, const uint8_t* old, unsigned oldBytes);
// The same into a buffer of exactly outputBytes.
bool CmpDictDecodePlain(CCmpBitReader* reader, uint8_t* output, unsigned outputBytes);
bool CmpDictDecodeDelta(CCmpBitReader* reader, uint8_t* output, unsigned outputBytes, const uint8_t* old,
                        unsigned oldBytes);

// Most bytes any stream (mode field included) of streamBytes can decode to: every block after the shortest
// head holds at most CMP_DICT_BLOCK_MAX_ITEMS of the longest items, which may take no bits of their own.
uint64_t CmpDictMaxOutput(unsigned streamBytes);
