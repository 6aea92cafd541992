// BitIo.h: a reader and a writer of values of 0 to 32 bits over byte arrays, least significant bit first.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Reads values from bytes it does not own; the first value starts at bit 0 of the first byte. Reading past
// the end never fails: the missing bits read as 0 and the error flag is set, for the caller to check once
// after a sequence of reads. One thread at a time.
class CBitReader {
public:
    CBitReader(); // no source: every read of more than 0 bits sets the error flag

    // Points the reader at the bytes (kept by the caller while reading) and clears the rack and the flag.
    void Initialize(const TArray<uint8_t>& byteArray);
    void Initialize(const void* data, unsigned bytes); // null data needs bytes 0

    uint32_t Read(unsigned bitCount); // bitCount 0 to 32; the value in the low bits
    unsigned GetBytesRead() const;    // bytes taken from the source (bits waiting in the rack count as taken)
    bool IsAtEnd() const;             // no bits waiting and every byte taken
    bool HasError() const { return m_error != 0; } // a read ran past the end

private:
    uint32_t m_error;
    unsigned m_rackBitCount;
    uint64_t m_rackData;
    const uint8_t* m_cursor;
    const uint8_t* m_start;
    const uint8_t* m_end;
};

// Appends values to a byte array it does not own, whole bytes as they fill. One thread at a time.
class CBitWriter {
public:
    CBitWriter(); // no target: writing is a fatal assertion until Initialize

    void Initialize(TArray<uint8_t>* targetArray); // clears the rack; the array is kept by the caller

    // bitCount 0 to 32; value has no bits at or above bitCount.
    void Write(unsigned bitCount, uint32_t value);
    // Appends the last partial byte, its high bits 0; nothing when no bits wait.
    void Flush();

private:
    unsigned m_rackBitCount;
    uint64_t m_rackData;
    TArray<uint8_t>* m_targetArray;
};
