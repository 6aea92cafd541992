// TrnCodec.h: the terrain's stored-data codecs: a most-significant-bit-first bit reader and writer, the
// canonical Huffman code of the height coefficients, the height code of 32 x 32-cell chunks and the run code
// of one-bit shadow images. Pure functions of their inputs; any thread.
#pragma once

#include "Base/Rtl/Types.h"

// Reads bits most significant first from [start, end); past the end it delivers zero bits.
struct TrnBitReader {
    const uint8_t* start;
    const uint8_t* end;
    uint64_t pos;  // bits consumed from start
    uint64_t bits; // real bits in the range
};

void TrnBitReaderOpen(TrnBitReader* reader, const void* data, unsigned bytes);
uint32_t TrnBitPeek(const TrnBitReader* reader, unsigned bitCount); // 1..31 bits (asserted)
void TrnBitSkip(TrnBitReader* reader, unsigned bitCount);           // below 32 (asserted)
uint32_t TrnBitRead(TrnBitReader* reader, unsigned bitCount);       // 1..31 bits (asserted)
void TrnBitAlign(TrnBitReader* reader);                             // to the next byte boundary
inline bool TrnBitExhausted(const TrnBitReader* reader) {
    return reader->pos >= reader->bits;
}
// Whole bytes consumed, a partly read byte counted; never more than the range.
unsigned TrnBitBytesConsumed(const TrnBitReader* reader);

// Writes bits most significant first into [start, end); bytes that would pass the end are dropped.
struct TrnBitWriter {
    uint8_t* cursor;
    uint8_t* start;
    uint8_t* end;
    uint32_t acc;
    unsigned freeBits; // 32 when the accumulator is empty
};

void TrnBitWriterOpen(TrnBitWriter* writer, void* data, unsigned bytes);
void TrnBitWrite(TrnBitWriter* writer, unsigned bitCount, uint32_t value); // value fits bitCount (asserted)
void TrnBitWriterClose(TrnBitWriter* writer); // flushes the partial byte, zero-padded

constexpr unsigned TRN_HUFF_MAX_LENGTH = 18;
constexpr unsigned TRN_HEIGHT_ALPHABET = 1024;

struct TrnHuffman {
    unsigned alphabet;
    uint16_t symbols[TRN_HEIGHT_ALPHABET];
    struct Fast {
        uint16_t symbol;
        uint8_t length; // 0: the code is longer than 8 bits
    } fast[256];
    unsigned firstIndex[TRN_HUFF_MAX_LENGTH + 1];
    int32_t firstCode[TRN_HUFF_MAX_LENGTH + 1];
    int32_t lastCode[TRN_HUFF_MAX_LENGTH + 1]; // -1: no code of that length
};

// Reads a table for alphabet (at most 1,024) symbols: an 8-bit width field, 18 counts of (width + 1) bits,
// then the symbols in code order. 0 when the reader runs out, a count field would be 32 bits or wider, or
// the counts exceed the alphabet or the code space.
unsigned TrnHuffmanRead(TrnHuffman* table, TrnBitReader* reader, unsigned alphabet);
// One symbol; 0 when no code matches.
unsigned TrnHuffmanDecode(const TrnHuffman* table, TrnBitReader* reader);

constexpr unsigned TRN_CHUNK_CELLS = 32 * 32;

// Decodes the height code of the (dimsX / 32) x (dimsY / 32) chunks of a map into out, chunk after chunk in
// row-major chunk order, each chunk's 1,024 heights row by row; aligns the reader at the end. Dims are
// multiples of 32 (asserted). 0 when the code runs out or a table is refused (out is then partly written).
unsigned TrnHeightDecode(unsigned dimsX, unsigned dimsY, TrnBitReader* reader, float* out);

constexpr unsigned TRN_SHADOW_SIZE = 272;  // pixels across and down a chunk's shadow image
constexpr unsigned TRN_SHADOW_STRIDE = 34; // bytes per row of it

// Run-codes rows of width bits (bit 7 of a byte first) into output; bytes past capacity are dropped and
// length receives the bytes kept. Always 1.
unsigned TrnShadowEncode(const uint8_t* image, unsigned width, unsigned stride, unsigned rows,
                         uint8_t* output, unsigned capacity, unsigned* length);
// 1 when the code fills every row with exactly width bits; 0 when it ends early or a run overshoots a row.
unsigned TrnShadowDecode(const uint8_t* code, unsigned length, uint8_t* image, unsigned width,
                         unsigned stride, unsigned rows);
