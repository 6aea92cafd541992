// Archive.h: the bytes of the local archive on disk: the header, the MFT entries and their descriptor, the
// directory records, and the checksums over them, each read and written field by field, little-endian.
#pragma once

#include "Base/Rtl/Types.h"

// ---- Header (offset 0) ----------------------------------------------------------------------------------

constexpr unsigned ARCHIVE_HEADER_BYTES = 32;
constexpr unsigned ARCHIVE_HEADER_CRC_BYTES = 12;   // the header CRC covers bytes 0 to 11
constexpr unsigned ARCHIVE_HEADER_TAIL_OFFSET = 16; // bytes 16 to 31 are rewritten in place, alone
constexpr unsigned ARCHIVE_HEADER_TAIL_BYTES = 16;
constexpr uint32_t ARCHIVE_MAGIC_BASE = 0x1A564332; // plus the program id: "3CV\x1A" for program 1
constexpr unsigned ARCHIVE_BLOCK_SIZE = 512;        // the block size of every archive this program creates
constexpr unsigned ARCHIVE_MAX_BLOCK_SIZE = 65536;  // a reader accepts any power of two up to this

enum : uint32_t {
    HEADER_FLAG_MODIFYING = 1, // changes may be on disk that no durable MFT names yet
    HEADER_FLAG_VERIFY = 2,    // a stream was found corrupt: the next open checks every stream
};

struct ArchiveHeader {
    uint32_t magic;
    uint32_t headerSize;
    uint32_t blockSize;
    uint32_t headerCrc;
    uint64_t mftOffset;
    uint32_t mftSize;
    uint32_t flags;
};

// The magic number of this program's archives.
uint32_t ArchiveMagic();
void ArchiveHeaderRead(ArchiveHeader* header, const uint8_t* bytes);  // 32 bytes in
void ArchiveHeaderWrite(const ArchiveHeader& header, uint8_t* bytes); // 32 bytes out
// Bytes 16 to 31 alone (MFT location and flags), as they are rewritten in place.
void ArchiveHeaderWriteTail(const ArchiveHeader& header, uint8_t* bytes); // 16 bytes out
// CRC-32 of the header's bytes 0 to 11 as they would be written.
uint32_t ArchiveHeaderCrc(const ArchiveHeader& header);
// The magic, sizes and CRC of bytes 0 to 11 are those of a header this program can read.
bool ArchiveHeaderIsValid(const ArchiveHeader& header);

// ---- MFT entries -----------------------------------------------------------------------------------------

constexpr unsigned ARCHIVE_ENTRY_BYTES = 24;

enum : uint8_t {
    FLAG_ENTRY_USED = 0x01,
    FLAG_FIRST_STREAM = 0x02, // the head of a file's chain of streams
};

// Fixed entries; files start at INDEX_FIRST_FILE.
enum : uint32_t {
    INDEX_DESCRIPTOR = 0,
    INDEX_HEADER = 1,
    INDEX_DIRECTORY = 2,
    INDEX_MFT = 3,
    INDEX_FIRST_FILE = 16,
};

struct ArchiveEntry {
    uint64_t offset;     // of the stored bytes; 0 when size is 0
    uint32_t size;       // stored bytes, trailer included
    uint16_t extraBytes; // the trailer's length at the end of the stored bytes
    uint8_t flags;       // FLAG_...
    uint8_t stream;      // 0 to 255
    uint32_t nextStream; // next entry of the same file; 0 ends the chain
    uint32_t crc;        // CRC-32 of the stored bytes; 0 for an empty stream
};

void ArchiveEntryRead(ArchiveEntry* entry, const uint8_t* bytes);  // 24 bytes in
void ArchiveEntryWrite(const ArchiveEntry& entry, uint8_t* bytes); // 24 bytes out

// Entry 0 laid over the same 24 bytes.
constexpr uint32_t MFT_SIGNATURE = 0x1A74664D; // "Mft\x1A"
constexpr uint32_t MFT_MIN_ENTRIES = 16;

struct ArchiveDescriptor {
    uint32_t signature;
    uint32_t generation; // 1 for a new archive's first MFT; 1 follows 0xFFFFFFFF; 0 never stands on disk
    uint32_t reserved0;  // 0
    uint32_t entryCount; // at least 16
    uint64_t reserved1;  // 0
};

void ArchiveDescriptorRead(ArchiveDescriptor* descriptor, const uint8_t* bytes);  // 24 bytes in
void ArchiveDescriptorWrite(const ArchiveDescriptor& descriptor, uint8_t* bytes); // 24 bytes out
// The generation after this one (0xFFFFFFFF is followed by 1).
uint32_t ArchiveNextGeneration(uint32_t generation);
// True when candidate is newer than best by the wrap-around order of generations (best 0: none yet).
bool ArchiveGenerationIsNewer(uint32_t candidate, uint32_t best);

// The MFT checksum over the MFT's bytes (bytes bytes, at least 96): the CRC-32 of entries 0 to 2, continued
// over entries 4 to the last. Entry 3 holds the MFT's own place and checksum, so it is left out.
uint32_t ArchiveMftChecksum(const uint8_t* mft, unsigned bytes);

// ---- Directory -------------------------------------------------------------------------------------------

constexpr unsigned ARCHIVE_DIR_RECORD_BYTES = 8;
constexpr uint32_t FILE_ID_UNUSED = 0;

struct ArchiveDirRecord {
    uint32_t fileId;   // FILE_ID_UNUSED marks a free record
    uint32_t mftIndex; // the file's first-stream entry
};

void ArchiveDirRecordRead(ArchiveDirRecord* record, const uint8_t* bytes);  // 8 bytes in
void ArchiveDirRecordWrite(const ArchiveDirRecord& record, uint8_t* bytes); // 8 bytes out

// ---- Little-endian fields --------------------------------------------------------------------------------

inline uint16_t ArchiveGet16(const uint8_t* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}
inline uint32_t ArchiveGet32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline uint64_t ArchiveGet64(const uint8_t* p) {
    return ArchiveGet32(p) | ((uint64_t)ArchiveGet32(p + 4) << 32);
}
inline void ArchivePut16(uint8_t* p, uint16_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
}
inline void ArchivePut32(uint8_t* p, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) p[i] = (uint8_t)(value >> (8 * i));
}
inline void ArchivePut64(uint8_t* p, uint64_t value) {
    ArchivePut32(p, (uint32_t)value);
    ArchivePut32(p + 4, (uint32_t)(value >> 32));
}
