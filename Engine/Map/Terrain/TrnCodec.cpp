// TrnCodec.cpp: bit I/O, the canonical Huffman code, the height transform code and the shadow run code.
#include "Engine/Map/Terrain/TrnCodec.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/RtlMath.h"

#include <cstring>

// Moves bits between byte buffers and values, most significant bit first, and decodes heights and
// shadow images. Height decoding passes one reader through all chunks: each chunk supplies two
// base and width pairs, a Huffman table and 64 blocks of 16 coefficients, which an integer
// transform turns into heights. Since nothing but the reader's position marks where a field
// starts, each step has to consume exactly the bits its field occupies. Reads past the end yield
// zeros instead of failing, so the decoders test for exhaustion themselves. The shadow code works
// on whole bytes and uses neither the bit reader nor the writer.
void TrnBitReaderOpen(TrnBitReader* reader, const void* data, unsigned bytes) {
    reader->start = (const uint8_t*)data;
    reader->end = reader->start + bytes;
    reader->pos = 0;
    reader->bits = (uint64_t)bytes * 8;
}

// The 64 bits from the byte holding pos, big-endian, zeros past the end.
static uint64_t Load64(const TrnBitReader* reader, uint64_t byte) {
    const uint64_t bytes = (uint64_t)(reader->end - reader->start);
    uint64_t v = 0;
    if (byte + 8 <= bytes) {
        memcpy(&v, reader->start + byte, 8);
        // The copied bytes form a little-endian word; the swap puts the first byte on top, where
        // TrnBitPeek expects the next bit.
        return __builtin_bswap64(v);
    }
    // Within the last 7 bytes an 8-byte copy would read beyond the buffer, so bytes are taken
    // singly and missing ones count as zero.
    for (unsigned i = 0; i < 8; ++i) v = (v << 8) | (byte + i < bytes ? reader->start[byte + i] : 0);
    return v;
}

uint32_t TrnBitPeek(const TrnBitReader* reader, unsigned bitCount) {
    ASSERT(bitCount);
    ASSERT(bitCount < 32);
    if (reader->pos >= reader->bits) return 0;
    // Shifting out the consumed bits of the first byte leaves at least 57 valid bits, more than
    // the 31 a call may ask for. At pos 13, byte 1 is loaded and shifted by 5, so a 5-bit peek
    // returns bits 13 to 17.
    const uint64_t v = Load64(reader, reader->pos >> 3) << (reader->pos & 7);
    return (uint32_t)(v >> (64 - bitCount));
}

// The position may run past the end here; that is what TrnBitExhausted later detects, so it is not
// clamped.
void TrnBitSkip(TrnBitReader* reader, unsigned bitCount) {
    ASSERT(bitCount < 32);
    reader->pos += bitCount;
}

uint32_t TrnBitRead(TrnBitReader* reader, unsigned bitCount) {
    const uint32_t v = TrnBitPeek(reader, bitCount);
    TrnBitSkip(reader, bitCount);
    return v;
}

void TrnBitAlign(TrnBitReader* reader) {
    // Past the end there is nothing left to align to.
    if (reader->pos < reader->bits) reader->pos = (reader->pos + 7) & ~(uint64_t)7;
}

// A reader at bit 13 has consumed 2 bytes. The minimum is needed because skips can carry pos
// beyond the range.
unsigned TrnBitBytesConsumed(const TrnBitReader* reader) {
    const uint64_t bytes = (reader->pos + 7) / 8;
    const uint64_t all = reader->bits / 8;
    return (unsigned)(bytes < all ? bytes : all);
}

void TrnBitWriterOpen(TrnBitWriter* writer, void* data, unsigned bytes) {
    writer->start = writer->cursor = (uint8_t*)data;
    writer->end = writer->start + bytes;
    writer->acc = 0;
    writer->freeBits = 32;
}

// Pending bits sit at the top of acc, so the oldest byte leaves first. The cursor advances even
// for dropped bytes and is pulled back to end afterwards. freeBits is left to the caller.
static void FlushBytes(TrnBitWriter* writer, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) {
        if (writer->cursor < writer->end) *writer->cursor = (uint8_t)(writer->acc >> 24);
        ++writer->cursor;
        writer->acc <<= 8;
    }
    if (writer->cursor > writer->end) writer->cursor = writer->end;
}

void TrnBitWrite(TrnBitWriter* writer, unsigned bitCount, uint32_t value) {
    ASSERT(bitCount < 32);
    ASSERT(!(value & ~((1u << bitCount) - 1)));
    if (!bitCount) return;
    if (bitCount > writer->freeBits) {
        const unsigned whole = (32 - writer->freeBits) / 8;
        FlushBytes(writer, whole);
        writer->freeBits += whole * 8;
    }
    writer->freeBits -= bitCount;
    writer->acc |= value << writer->freeBits;
}

void TrnBitWriterClose(TrnBitWriter* writer) {
    FlushBytes(writer, (32 - writer->freeBits + 7) / 8);
    writer->acc = 0;
    writer->freeBits = 32;
}

// Only the number of codes per length and the symbols in code order are stored; the codes follow
// by counting upward and doubling at each longer length. A refused table may be partly overwritten
// and must not be used for decoding.
unsigned TrnHuffmanRead(TrnHuffman* table, TrnBitReader* reader, unsigned alphabet) {
    ASSERT(alphabet >= 2 && alphabet <= TRN_HEIGHT_ALPHABET);
    const unsigned width = TrnBitRead(reader, 8) + 1;
    // The stored byte gives widths from 1 to 256, but TrnBitRead takes at most 31 bits.
    if (width >= 32) return 0;
    unsigned counts[TRN_HUFF_MAX_LENGTH + 1] = {};
    uint64_t total = 0, space = 1;
    for (unsigned len = 1; len <= TRN_HUFF_MAX_LENGTH; ++len) {
        counts[len] = TrnBitRead(reader, width);
        total += counts[len];
        // Codes of this length must fit in what the shorter ones left free.
        space *= 2;
        // space is the number of unused codes at this length. One code of length 1 leaves 1 of 2,
        // so length 2 has room for 2. The total check keeps the symbol loop inside table->symbols.
        if (counts[len] > space || total > alphabet) return 0;
        space -= counts[len];
    }
    if (TrnBitExhausted(reader)) return 0;
    table->alphabet = alphabet;
    const unsigned symbolBits = MathHighBitPos(alphabet - 1) + 1;
    for (unsigned i = 0; i < total; ++i) table->symbols[i] = (uint16_t)TrnBitRead(reader, symbolBits);
    // One table object serves many chunks, so entries of the previous code must go; length 0 sends
    // TrnHuffmanDecode to the slow path.
    memset(table->fast, 0, sizeof(table->fast));
    int32_t code = 0;
    unsigned index = 0;
    // With one code of length 1 and two of length 2, the codes are 0, then 10 and 11 in binary:
    // after code 0 the counter is 1, and doubling makes it 2.
    for (unsigned len = 1; len <= TRN_HUFF_MAX_LENGTH; ++len) {
        table->firstIndex[len] = index;
        table->firstCode[len] = code;
        table->lastCode[len] = counts[len] ? code + (int32_t)counts[len] - 1 : -1;
        for (unsigned i = 0; i < counts[len]; ++i, ++index, ++code) {
            if (len > 8) continue;
            // A short code owns every 8-bit value that begins with it. Code 10 of length 2 has a
            // span of 64 and fills entries 128 to 191.
            const unsigned span = 1u << (8 - len);
            for (unsigned j = 0; j < span; ++j)
                table->fast[(unsigned)code * span + j] = {table->symbols[index], (uint8_t)len};
        }
        code *= 2;
    }
    return 1;
}

unsigned TrnHuffmanDecode(const TrnHuffman* table, TrnBitReader* reader) {
    int32_t v = (int32_t)TrnBitPeek(reader, 8);
    const TrnHuffman::Fast& fast = table->fast[v];
    if (fast.length) {
        TrnBitSkip(reader, fast.length);
        return fast.symbol;
    }
    // Longer codes: one look at the next 18 bits, then the prefix of each length in turn.
    const uint32_t bits = TrnBitPeek(reader, TRN_HUFF_MAX_LENGTH);
    for (unsigned len = 9; len <= TRN_HUFF_MAX_LENGTH; ++len) {
        v = (int32_t)(bits >> (TRN_HUFF_MAX_LENGTH - len));
        // No lower bound is needed: codes grow numerically with length, so a prefix that matched
        // no shorter code is at least firstCode[len].
        if (table->lastCode[len] != -1 && v <= table->lastCode[len]) {
            TrnBitSkip(reader, len);
            return table->symbols[table->firstIndex[len] + (unsigned)(v - table->firstCode[len])];
        }
    }
    // The bits match no code. Skipping them still moves the reader on, so a caller's loop reaches
    // the end of the data.
    TrnBitSkip(reader, TRN_HUFF_MAX_LENGTH);
    return 0;
}

static int32_t SignExtend16(uint32_t v) {
    return (int32_t)(int16_t)(uint16_t)v;
}

// The inverse of the 4 x 4 integer transform, columns then rows.
static void Untransform(const int32_t c[4][4], int32_t h[4][4]) {
    // Each pass turns four coefficients into four values: b separates the two halves, x and y the
    // members of each pair. The input 10, 2, 1, 3 gives 7, 9, 9, 15. A block with only c[0][0] set
    // comes out flat at that value.
    int32_t t[4][4];
    for (unsigned col = 0; col < 4; ++col) {
        const int32_t a = c[0][col], b = c[1][col], x = c[2][col], y = c[3][col];
        t[0][col] = a - b - x;
        t[1][col] = a - b + x;
        t[2][col] = a + b - y;
        t[3][col] = a + b + y;
    }
    for (unsigned r = 0; r < 4; ++r) {
        const int32_t a = t[r][0], b = t[r][1], x = t[r][2], y = t[r][3];
        h[r][0] = a - b - x;
        h[r][1] = a - b + x;
        h[r][2] = a + b - y;
        h[r][3] = a + b + y;
    }
}

// The first base and width pair codes c[0][0] of each block, the second the coefficients too large
// for the alphabet. Widths run from 1 to 16 bits. With base1 at -100, a raw 20 means -80.
static unsigned DecodeChunk(TrnBitReader* reader, TrnHuffman* table, float* out) {
    const int32_t base1 = SignExtend16(TrnBitRead(reader, 16));
    const unsigned bits1 = TrnBitRead(reader, 4) + 1;
    const int32_t base2 = SignExtend16(TrnBitRead(reader, 16));
    const unsigned bits2 = TrnBitRead(reader, 4) + 1;
    TrnBitAlign(reader);
    if (!TrnHuffmanRead(table, reader, TRN_HEIGHT_ALPHABET)) return 0;
    for (unsigned by = 0; by < 8; ++by) {
        for (unsigned bx = 0; bx < 8; ++bx) {
            int32_t c[4][4], h[4][4];
            if (TrnBitExhausted(reader)) return 0;
            c[0][0] = (int32_t)TrnBitRead(reader, bits1) + base1;
            for (unsigned k = 1; k < 16; ++k) {
                if (TrnBitExhausted(reader)) return 0;
                const unsigned s = TrnHuffmanDecode(table, reader);
                // The last symbol, 1,023, is an escape followed by a raw value; the others stand
                // for -512 to 510.
                c[k / 4][k % 4] = s == TRN_HEIGHT_ALPHABET - 1 ? (int32_t)TrnBitRead(reader, bits2) + base2
                                                               : (int32_t)s - 512;
            }
            Untransform(c, h);
            // Blocks are stored one after another, but out is row by row over 32 cells: by 1, bx
            // 2, r 3, i 1 lands at 7 * 32 + 9 = 233.
            for (unsigned r = 0; r < 4; ++r)
                for (unsigned i = 0; i < 4; ++i) out[(4 * by + r) * 32 + 4 * bx + i] = (float)h[r][i];
        }
    }
    TrnBitAlign(reader);
    return 1;
}

unsigned TrnHeightDecode(unsigned dimsX, unsigned dimsY, TrnBitReader* reader, float* out) {
    ASSERT(dimsX % 32 == 0);
    ASSERT(dimsY % 32 == 0);
    TrnHuffman* table = new TrnHuffman;
    const uint64_t chunks = (uint64_t)(dimsX / 32) * (dimsY / 32);
    unsigned ok = 1;
    // Chunks have no stored offsets, so the first failure ends the loop: the start of the next
    // chunk would be unknown.
    for (uint64_t i = 0; ok && i < chunks; ++i) ok = DecodeChunk(reader, table, out + i * TRN_CHUNK_CELLS);
    delete table;
    TrnBitAlign(reader);
    return ok;
}

static unsigned GetBit(const uint8_t* row, unsigned i) {
    return (row[i >> 3] >> (7 - (i & 7))) & 1;
}

unsigned TrnShadowEncode(const uint8_t* image, unsigned width, unsigned stride, unsigned rows,
                         uint8_t* output, unsigned capacity, unsigned* length) {
    unsigned n = 0;
    auto put = [&](uint8_t b) {
        if (n < capacity) output[n] = b;
        ++n;
    };
    for (unsigned r = 0; r < rows; ++r) {
        const uint8_t* row = image + (size_t)r * stride;
        if (!width) continue;
        // Runs alternate and each row starts with a clear one, so a row whose first pixel is set
        // needs an empty run in front.
        if (GetBit(row, 0)) put(0);
        unsigned i = 0;
        while (i < width) {
            const unsigned bit = GetBit(row, i);
            unsigned run = 0;
            while (i < width && GetBit(row, i) == bit) ++i, ++run;
            ASSERT(run);
            // 255 means 254 pixels with the same value continuing. A clear row of 272 becomes 255,
            // 18, while a run of 254 stays one byte. The remainder is never 0.
            for (; run >= 255; run -= 254) put(255);
            put((uint8_t)run);
        }
    }
    *length = n < capacity ? n : capacity;
    return 1;
}

// Sets count bits of row from bit 'from' on.
static void SetBits(uint8_t* row, unsigned from, unsigned count) {
    // Single bits lead up to a byte boundary, so the memset below starts on a whole byte. Bits are
    // only set, which relies on the caller having cleared the row.
    while (count && (from & 7)) {
        row[from >> 3] |= (uint8_t)(0x80 >> (from & 7));
        ++from, --count;
    }
    if (count >= 8) {
        memset(row + (from >> 3), 0xFF, count / 8);
        from += count & ~7u;
        count &= 7;
    }
    for (; count; ++from, --count) row[from >> 3] |= (uint8_t)(0x80 >> (from & 7));
}

unsigned TrnShadowDecode(const uint8_t* code, unsigned length, uint8_t* image, unsigned width,
                         unsigned stride, unsigned rows) {
    const uint8_t* p = code;
    const uint8_t* end = code + length;
    const unsigned rowBytes = (width + 7) / 8;
    for (unsigned r = 0; r < rows; ++r) {
        uint8_t* row = image + (size_t)r * stride;
        memset(row, 0, rowBytes);
        unsigned value = 0, sum = 0;
        while (sum < width && p < end) {
            const unsigned b = *p++;
            const unsigned run = b == 255 ? 254 : b;
            if (run > width - sum) return 0; // the run overshoots the row
            if (value) SetBits(row, sum, run);
            sum += run;
            // 255 keeps the value because its run goes on in the next byte; any other byte, 0
            // included, ends the run and flips it.
            if (b != 255) value ^= 1;
        }
        if (sum != width) return 0;
    }
    return 1;
}
