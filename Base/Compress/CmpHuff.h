// CmpHuff.h: Huffman codes of the compressed stream: lengths from frequencies, canonical codes, their stored
// form at the start of a block, and table-driven decoding.
#pragma once

#include "Base/Compress/CmpIo.h"

constexpr unsigned CMP_HUFF_MAX_BITS = 31;                 // longest code
constexpr unsigned MAX_POSSIBLE_BITS = 48;                 // deepest tree before the depth limit
constexpr unsigned CMP_HUFF_MAX_SYMBOLS = 314;             // largest alphabet (literal/length in delta mode)
constexpr unsigned CMP_HUFF_RUN_SYMBOLS = 256;             // the fixed code-length code's alphabet
constexpr unsigned CMP_HUFF_LOOKUP_BITS = 11;              // bits resolved by one table lookup
constexpr unsigned HASH_SIZE = 1u << CMP_HUFF_LOOKUP_BITS; // entries of that table
constexpr unsigned CMP_HUFF_BAD = 0xFFFF;                  // CmpHuffDecode: no code matches the input

// Encoder's code: for each of count symbols its length (0: unused, or the only symbol) and canonical code.
struct CCmpHuffCode {
    unsigned count;
    uint8_t length[CMP_HUFF_MAX_SYMBOLS];
    uint32_t code[CMP_HUFF_MAX_SYMBOLS];
};

// Builds the code for symbols frequencies (symbols <= CMP_HUFF_MAX_SYMBOLS), trimmed to the highest used
// symbol; writes the stored form when writer is not null. A tree deeper than MAX_POSSIBLE_BITS is asserted.
void CmpHuffBuild(CCmpHuffCode* code, unsigned symbols, const uint64_t* freq, CCmpBitWriter* writer);

// Canonical codes for count lengths (1..31; 0 unused): shortest codes are the numerically largest, and within
// one length codes fall with increasing symbol. False when the lengths oversubscribe the code space.
bool CmpHuffAssignCodes(const uint8_t* lengths, unsigned count, uint32_t* codes);

// The fixed code that stores code lengths, over the 256 values (run - 1) x 32 + length. Built on first use.
const CCmpHuffCode& CmpHuffRunCode();

// Writes symbol's code (symbol < code.count, asserted with its length and code).
inline void CmpHuffWriteSymbol(const CCmpHuffCode& code, unsigned symbol, CCmpBitWriter* writer) {
    ASSERT(symbol < code.count);
    writer->Write(code.code[symbol], code.length[symbol]);
}

// Decoder's table. Lookup entries hold (length << 16) | symbol for codes up to CMP_HUFF_LOOKUP_BITS; longer
// lengths and prefixes no code covers are marked above that and resolved out of line.
struct CCmpHuffTable {
    struct CRow {
        uint32_t first; // smallest code of the length, moved to the top of 32 bits
        uint16_t index; // position in symbols of that code's symbol; the others follow in increasing code
        uint16_t count; // codes of the length
        uint32_t length;
    };
    uint32_t lookup[HASH_SIZE];
    CRow rows[CMP_HUFF_MAX_BITS];
    unsigned rowCount;
    uint16_t symbols[CMP_HUFF_MAX_SYMBOLS];
};

// Reads a stored code of at most maxSymbols symbols (<= CMP_HUFF_MAX_SYMBOLS) into table. False when the
// stored form is damaged: a count above maxSymbols, a run past symbol 0, or lengths that oversubscribe.
bool CmpHuffRead(CCmpHuffTable* table, unsigned maxSymbols, CCmpBitReader* reader);

// Fills table from count lengths as CmpHuffRead does after reading them (same results, same failures).
bool CmpHuffBuildTable(CCmpHuffTable* table, const uint8_t* lengths, unsigned count);

// Codes longer than the lookup, and damage; w is the reader's next 32 bits.
unsigned CmpHuffDecodeSlow(const CCmpHuffTable& table, CCmpBitReader* reader, uint32_t w);

// The next symbol; CMP_HUFF_BAD (nothing consumed) when the input starts with no code of the table.
inline unsigned CmpHuffDecode(const CCmpHuffTable& table, CCmpBitReader* reader) {
    reader->Refill();
    uint32_t w = reader->Peek32();
    uint32_t entry = table.lookup[w >> (32 - CMP_HUFF_LOOKUP_BITS)];
    unsigned bits = entry >> 16;
    if (bits <= CMP_HUFF_LOOKUP_BITS) {
        reader->Skip(bits);
        return entry & 0xFFFF;
    }
    return CmpHuffDecodeSlow(table, reader, w);
}
