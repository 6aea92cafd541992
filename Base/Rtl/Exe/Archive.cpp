// Archive.cpp: reading and writing the archive's header, entries, descriptor and directory records.
#include "Base/Rtl/Exe/Archive.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Product.h"

// Converts the archive's fixed-size records between structs and caller-supplied bytes, and
// computes the checks that tell whether those bytes can be used. The functions keep no state and
// the readers accept whatever values they find, so a header has to go through ArchiveHeaderIsValid
// after it is read. Writers store fields as given: headerCrc must be set from ArchiveHeaderCrc
// before ArchiveHeaderWrite. The program id is part of the magic, so an archive made under a
// different id fails validation.
uint32_t ArchiveMagic() {
    return ARCHIVE_MAGIC_BASE + ExeGetProgramId();
}

void ArchiveHeaderRead(ArchiveHeader* header, const uint8_t* bytes) {
    header->magic = ArchiveGet32(bytes);
    header->headerSize = ArchiveGet32(bytes + 4);
    header->blockSize = ArchiveGet32(bytes + 8);
    header->headerCrc = ArchiveGet32(bytes + 12);
    header->mftOffset = ArchiveGet64(bytes + 16);
    header->mftSize = ArchiveGet32(bytes + 24);
    header->flags = ArchiveGet32(bytes + 28);
}

void ArchiveHeaderWrite(const ArchiveHeader& header, uint8_t* bytes) {
    ArchivePut32(bytes, header.magic);
    ArchivePut32(bytes + 4, header.headerSize);
    ArchivePut32(bytes + 8, header.blockSize);
    ArchivePut32(bytes + 12, header.headerCrc);
    ArchiveHeaderWriteTail(header, bytes + ARCHIVE_HEADER_TAIL_OFFSET);
}

void ArchiveHeaderWriteTail(const ArchiveHeader& header, uint8_t* bytes) {
    ArchivePut64(bytes, header.mftOffset);
    ArchivePut32(bytes + 8, header.mftSize);
    ArchivePut32(bytes + 12, header.flags);
}

// Serialises the fields again instead of hashing the struct, so host byte order cannot alter the
// result. The tail is not covered, so rewriting it in place leaves headerCrc valid.
uint32_t ArchiveHeaderCrc(const ArchiveHeader& header) {
    uint8_t bytes[ARCHIVE_HEADER_CRC_BYTES];
    ArchivePut32(bytes, header.magic);
    ArchivePut32(bytes + 4, header.headerSize);
    ArchivePut32(bytes + 8, header.blockSize);
    return CrcCompute(0, bytes, sizeof(bytes));
}

bool ArchiveHeaderIsValid(const ArchiveHeader& header) {
    const uint32_t block = header.blockSize;
    // Zero needs its own test because it would pass the power-of-two check: 512 & 511 is 0, while
    // 768 & 767 is 512 and is rejected.
    return header.magic == ArchiveMagic() && header.headerSize >= ARCHIVE_HEADER_BYTES && block &&
           !(block & (block - 1)) && block <= ARCHIVE_MAX_BLOCK_SIZE &&
           header.headerCrc == ArchiveHeaderCrc(header);
}

void ArchiveEntryRead(ArchiveEntry* entry, const uint8_t* bytes) {
    entry->offset = ArchiveGet64(bytes);
    entry->size = ArchiveGet32(bytes + 8);
    entry->extraBytes = ArchiveGet16(bytes + 12);
    entry->flags = bytes[14];
    entry->stream = bytes[15];
    entry->nextStream = ArchiveGet32(bytes + 16);
    entry->crc = ArchiveGet32(bytes + 20);
}

void ArchiveEntryWrite(const ArchiveEntry& entry, uint8_t* bytes) {
    ArchivePut64(bytes, entry.offset);
    ArchivePut32(bytes + 8, entry.size);
    ArchivePut16(bytes + 12, entry.extraBytes);
    bytes[14] = entry.flags;
    bytes[15] = entry.stream;
    ArchivePut32(bytes + 16, entry.nextStream);
    ArchivePut32(bytes + 20, entry.crc);
}

// entryCount lies over an entry's extraBytes, flags and stream, so entry 0 must not be interpreted
// through ArchiveEntryRead.
void ArchiveDescriptorRead(ArchiveDescriptor* descriptor, const uint8_t* bytes) {
    descriptor->signature = ArchiveGet32(bytes);
    descriptor->generation = ArchiveGet32(bytes + 4);
    descriptor->reserved0 = ArchiveGet32(bytes + 8);
    descriptor->entryCount = ArchiveGet32(bytes + 12);
    descriptor->reserved1 = ArchiveGet64(bytes + 16);
}

void ArchiveDescriptorWrite(const ArchiveDescriptor& descriptor, uint8_t* bytes) {
    ArchivePut32(bytes, descriptor.signature);
    ArchivePut32(bytes + 4, descriptor.generation);
    ArchivePut32(bytes + 8, descriptor.reserved0);
    ArchivePut32(bytes + 12, descriptor.entryCount);
    ArchivePut64(bytes + 16, descriptor.reserved1);
}

uint32_t ArchiveNextGeneration(uint32_t generation) {
    return generation == 0xFFFFFFFF ? 1 : generation + 1;
}

bool ArchiveGenerationIsNewer(uint32_t candidate, uint32_t best) {
    // The signed difference carries the order across the wrap: 1 - 0xFFFFFFFF is 2, so 1 is newer.
    // Equal generations give 0 and are not newer.
    return !best || (int32_t)(candidate - best) >= 1;
}

uint32_t ArchiveMftChecksum(const uint8_t* mft, unsigned bytes) {
    // Keeps bytes - rest from wrapping below zero.
    ASSERT(bytes >= 4 * ARCHIVE_ENTRY_BYTES);
    const uint32_t crc = CrcCompute(0, mft, INDEX_MFT * ARCHIVE_ENTRY_BYTES);
    const unsigned rest = (INDEX_MFT + 1) * ARCHIVE_ENTRY_BYTES;
    // With 16 entries (384 bytes), this continues the CRC of bytes 0 to 71 over bytes 96 to 383.
    return CrcCompute(crc, mft + rest, bytes - rest);
}

// mftIndex is not range-checked here.
void ArchiveDirRecordRead(ArchiveDirRecord* record, const uint8_t* bytes) {
    record->fileId = ArchiveGet32(bytes);
    record->mftIndex = ArchiveGet32(bytes + 4);
}

void ArchiveDirRecordWrite(const ArchiveDirRecord& record, uint8_t* bytes) {
    ArchivePut32(bytes, record.fileId);
    ArchivePut32(bytes + 4, record.mftIndex);
}
