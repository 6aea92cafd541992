// CmpTestData.h: the compressor tests' shared inputs (text, binary, runs, random, file versions) and a stream
// reader that lists the items of each block.
#pragma once

#include "Base/Compress/CmpHuff.h"
#include "Base/Compress/CmpIo.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

Bytes CmpTestText(size_t bytes, uint32_t seed);   // sentences over a small vocabulary
Bytes CmpTestBinary(size_t bytes, uint32_t seed); // records of small numbers, floats and ids
Bytes CmpTestRandom(size_t bytes, uint32_t seed);
Bytes CmpTestRuns(size_t bytes, uint32_t seed);     // long runs of a few values
Bytes CmpTestEdit(const Bytes& old, uint32_t seed); // a later version: a few insertions, deletions, changes
// Text whose bytes are the same with every compiler and library (integer steps only), for pinned streams.
Bytes CmpTestFixedText(size_t bytes, uint32_t seed);
// A later version of old: its second quarter moved to the end, with added before it.
Bytes CmpTestMovedBlock(const Bytes& old, const Bytes& added);
Bytes CmpTestConcat(std::initializer_list<Bytes> parts);

// One item of a stream, as the decoder sees it.
struct CmpTestItem {
    enum EKind { LITERAL, WINDOW, OLD } kind;
    unsigned value;  // literal: the byte; copies: the length
    int64_t where;   // window: distance; old: the offset as stored
    unsigned symbol; // window: distance code; old: offset symbol
};
struct CmpTestBlock {
    unsigned announced; // (totalCode + 1) x 4096
    std::vector<CmpTestItem> items;
};

// The items the encoder must choose for source (against old when given), found the plainest way: the match
// rules walked candidate by candidate, without the encoder's indexes and shortcuts.
std::vector<CmpTestItem> CmpTestModelItems(const Bytes& source, const Bytes* old = nullptr);

// Reads a whole stream (mode field included) and lists its blocks until outputBytes bytes are described.
// False, with the reason in *error, when the stream is not well formed.
bool CmpTestParse(const uint8_t* stream, size_t bytes, unsigned outputBytes,
                  std::vector<CmpTestBlock>* blocks, std::string* error);

// Writes hand-made streams: codes from frequencies, then items with any values the format can hold.
class CCmpTestStream {
public:
    explicit CCmpTestStream(bool delta); // writes the mode and the parameter fields
    // Starts a block: the codes from these frequencies (missing entries are 0) and totalCode.
    void Block(std::vector<uint64_t> litLen, std::vector<uint64_t> dist, std::vector<uint64_t> offset,
               unsigned totalCode);
    void Literal(unsigned value);
    void Window(unsigned lengthCode, unsigned lengthExtra, unsigned distCode, unsigned distExtra);
    void Old(unsigned lengthCode, unsigned lengthExtra, unsigned offsetSymbol, unsigned offsetExtra);
    void Bits(uint32_t value, unsigned bits) { m_writer.Write(value, bits); }
    Bytes Finish(); // the stream's words

private:
    Bytes m_buffer;
    CCmpBitWriter m_writer;
    bool m_delta;
    CCmpHuffCode m_litLen, m_dist, m_offset;
};
