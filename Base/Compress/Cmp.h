// Cmp.h: the program's compressor: plain and delta (against an old version) streams, and their stored form.
#pragma once

#include "Base/Rtl/Types.h"

// Compresses sourceBytes of source into output, which holds sourceBytes bytes and overlaps neither source nor
// the old source. With an old source at most twice as long or as short as the source, writes a delta stream
// (decodable only with that old source). *outputBytes receives the stream's length, or sourceBytes when the
// stream is not at least 4 bytes shorter: output then holds a plain copy. Any thread. flags must be 0.
// Misuse (nonzero flags, overlapping buffers, a null buffer with a length) is a fatal assertion.
void CmpCompress(void* output, unsigned* outputBytes, const void* source, unsigned sourceBytes,
                 const void* oldSourceData, unsigned oldSourceBytes, unsigned flags);

// Decompresses into exactly outputBytes of output. Equal lengths mean a plain copy. A delta stream needs the
// old source it was made against. Any thread. Answers false, logging "CmpDecompress(): corrupt data" at
// Error, when the data is damaged; output then holds an unspecified prefix. Asserts compressedBytes <=
// outputBytes, a null old source only with 0 bytes, and no overlap of output with the inputs.
bool CmpDecompress(void* output, unsigned outputBytes, const void* compressed, unsigned compressedBytes,
                   const void* oldSourceData, unsigned oldSourceBytes);

// Most bytes a stream of compressedBytes can decompress to (a plain copy included): what the format's densest
// blocks give. A declared length above it is damage.
uint64_t CmpMaxDecompressedBytes(unsigned compressedBytes);

// CmpDecompress without an old source into a new block (MemAlloc) of headBytes, then the outputBytes of
// output, then tailBytes (those around the output left for the caller). Why: the length comes with the data
// and is not trusted; it is checked against CmpMaxDecompressedBytes, and the block grows only as decoding
// proves the length, so damaged data costs memory in proportion to what it decoded. Null (logged like
// CmpDecompress) when the data is damaged. Any thread; asserts compressedBytes <= outputBytes.
void* CmpDecompressAlloc(unsigned outputBytes, const void* compressed, unsigned compressedBytes,
                         unsigned headBytes, unsigned tailBytes);
