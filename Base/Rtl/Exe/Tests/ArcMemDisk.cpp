// ArcMemDisk.cpp: the in-memory disk, the image editor and the model of the storage's tests.
#include "Base/Rtl/Exe/Tests/ArcMemDisk.h"

#include "Base/Rtl/Crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

// ---- The disk ----

CArcMemDisk::~CArcMemDisk() {
    // Close pumps before it closes, so completions still queued reach a live store. Passing false
    // leaves the image at its full length.
    if (m_store) Close(false);
}

ArchiveStore* CArcMemDisk::Open(bool writable, FArchiveProgress progress, bool readOnly) {
    EXPECT_EQ(m_store, nullptr);
    // The image as it stands now becomes the base that ImageAfter and ImageWith replay onto, so
    // the write log and the barriers restart with it; kept entries would replay writes the base
    // already holds. m_flushes is not reset and counts on across opens.
    m_initial = m_image;
    m_writes.clear();
    m_barriers.clear();
    ArchiveStoreProcs procs = {Flush, ReadActive, ReadSync, Marker, Write, WriteSync};
    if (readOnly) procs = {nullptr, ReadActive, ReadSync, nullptr, nullptr, nullptr};
    // The store gets this object as its owner pointer, and the static procedures cast it back, so
    // the disk must stay at one address while the store is open.
    m_store = ArchiveStoreOpen(m_image.size(), writable, procs, this, progress);
    return m_store;
}

void CArcMemDisk::Pump() {
    while (!m_queue.empty()) {
        const unsigned code = m_queue.front();
        // The code leaves the queue before the store hears of it, because ArchiveStoreIoDone may
        // call Flush or Marker and append new codes during the call. The loop tests the queue
        // again each time and so completes those as well.
        m_queue.pop_front();
        if (code == ARCHIVE_IO_FLUSHED) ++m_flushes;
        ArchiveStoreIoDone(m_store, code);
    }
}

uint64_t CArcMemDisk::Close(bool cut) {
    Pump();
    uint64_t end = 0;
    ArchiveStoreClose(m_store, &end);
    m_store = nullptr;
    if (cut) m_image.resize(end);
    return end;
}

Bytes CArcMemDisk::ImageAfter(size_t count, size_t partial) const {
    Bytes image = m_initial;
    // The bound includes index count itself, the write that may be applied in part. With count 2
    // and partial 5, writes 0 and 1 go in whole, then the first 5 bytes of write 2; with partial 0
    // that last step is skipped. partial must not exceed the size of that write.
    for (size_t i = 0; i <= count && i < m_writes.size(); ++i) {
        const ArcWriteRec& write = m_writes[i];
        const size_t bytes = i < count ? write.data.size() : partial;
        if (!bytes) continue;
        if (image.size() < write.offset + bytes) image.resize(write.offset + bytes);
        memcpy(image.data() + write.offset, write.data.data(), bytes);
    }
    return image;
}

Bytes CArcMemDisk::ImageWith(const std::vector<size_t>& writes) const {
    Bytes image = m_initial;
    // Where two listed writes overlap, the one listed later wins. Every index must be below the
    // number of logged writes.
    for (size_t index : writes) {
        const ArcWriteRec& write = m_writes[index];
        if (image.size() < write.offset + write.data.size()) image.resize(write.offset + write.data.size());
        memcpy(image.data() + write.offset, write.data.data(), write.data.size());
    }
    return image;
}

void CArcMemDisk::Apply(uint64_t offset, const void* data, unsigned bytes) {
    if (m_image.size() < offset + bytes) m_image.resize(offset + bytes);
    memcpy(m_image.data() + offset, data, bytes);
    // The log keeps its own copy of the bytes, so a replay does not depend on the caller's buffer.
    // The header flag needs both the exact offset and the exact length; a longer write covering
    // the same bytes is not flagged.
    m_writes.push_back({offset, Bytes((const uint8_t*)data, (const uint8_t*)data + bytes),
                        offset == ARCHIVE_HEADER_TAIL_OFFSET && bytes == ARCHIVE_HEADER_TAIL_BYTES});
}

void CArcMemDisk::Flush(void* owner) {
    CArcMemDisk* disk = (CArcMemDisk*)owner;
    // Recorded at the request, not at completion: with 7 writes issued the barrier is 7, meaning
    // that indexes 0 to 6 came before this flush.
    disk->m_barriers.push_back(disk->m_writes.size());
    disk->m_queue.push_back(ARCHIVE_IO_FLUSHED);
}

void CArcMemDisk::Marker(void* owner) {
    ((CArcMemDisk*)owner)->m_queue.push_back(ARCHIVE_IO_MARKER);
}

void CArcMemDisk::ReadActive(void* owner, uint64_t offset, void* buffer, unsigned bytes) {
    // The buffer is filled before the call returns, and no completion code is queued for Pump.
    ReadSync(owner, offset, buffer, bytes);
}

void CArcMemDisk::ReadSync(void* owner, uint64_t offset, void* buffer, unsigned bytes) {
    const Bytes& image = ((CArcMemDisk*)owner)->m_image;
    // The layer underneath ends the process on a read past the end: the storage must never ask for one.
    if (offset + bytes > image.size()) {
        ADD_FAILURE() << "read of " << bytes << " bytes at " << offset << " past the end " << image.size();
        // Zeros give the store defined bytes to go on with; the test has already failed by then.
        memset(buffer, 0, bytes);
        return;
    }
    memcpy(buffer, image.data() + offset, bytes);
}

void CArcMemDisk::Write(void* owner, uint64_t offset, const void* data, unsigned bytes) {
    ((CArcMemDisk*)owner)->Apply(offset, data, bytes);
}

void CArcMemDisk::WriteSync(void* owner, uint64_t offset, const void* data, unsigned bytes) {
    ((CArcMemDisk*)owner)->Apply(offset, data, bytes);
}

// ---- The image editor ----

CArcImage::CArcImage(Bytes image) : m_image(std::move(image)) {
    // Each early return leaves Ok() false, with whatever was read up to that point still in the
    // members.
    if (m_image.size() < ARCHIVE_HEADER_BYTES) return;
    ArchiveHeaderRead(&header, m_image.data());
    if (header.mftOffset + header.mftSize > m_image.size() || header.mftSize < 16 * ARCHIVE_ENTRY_BYTES)
        return;
    const uint8_t* mft = m_image.data() + header.mftOffset;
    ArchiveDescriptorRead(&descriptor, mft);
    entries.resize(header.mftSize / ARCHIVE_ENTRY_BYTES);
    // Slot 0 of the table holds the descriptor, read above in its own format, so the entries start
    // at 1.
    for (size_t i = 1; i < entries.size(); ++i) ArchiveEntryRead(&entries[i], mft + i * ARCHIVE_ENTRY_BYTES);
    const ArchiveEntry& dir = entries[INDEX_DIRECTORY];
    if (dir.offset + dir.size > m_image.size()) return;
    records.resize(dir.size / ARCHIVE_DIR_RECORD_BYTES);
    for (size_t i = 0; i < records.size(); ++i)
        ArchiveDirRecordRead(&records[i], m_image.data() + dir.offset + i * ARCHIVE_DIR_RECORD_BYTES);
    m_ok = true;
}

void CArcImage::Put() {
    // The order follows what depends on what: the directory's size and checksum go into its entry,
    // the entries go into the MFT, and the MFT's size goes into the header, which is written last.
    ArchiveEntry& dir = entries[INDEX_DIRECTORY];
    Bytes dirBytes(records.size() * ARCHIVE_DIR_RECORD_BYTES);
    for (size_t i = 0; i < records.size(); ++i)
        ArchiveDirRecordWrite(records[i], dirBytes.data() + i * ARCHIVE_DIR_RECORD_BYTES);
    // The directory goes back to its old offset, so more records than it had room for would run
    // into whatever follows it. Fewer records are fine and only shrink its size.
    if (dirBytes.size() > dir.size && dir.size) ADD_FAILURE() << "the directory grew";
    dir.size = (uint32_t)dirBytes.size();
    dir.crc = CrcCompute(0, dirBytes.data(), (unsigned)dirBytes.size());
    if (!dirBytes.empty()) memcpy(m_image.data() + dir.offset, dirBytes.data(), dirBytes.size());

    descriptor.entryCount = (uint32_t)entries.size();
    header.mftSize = entries[INDEX_MFT].size = (uint32_t)(entries.size() * ARCHIVE_ENTRY_BYTES);
    if (m_image.size() < header.mftOffset + header.mftSize) m_image.resize(header.mftOffset + header.mftSize);
    Bytes mft(entries.size() * ARCHIVE_ENTRY_BYTES);
    ArchiveDescriptorWrite(descriptor, mft.data());
    for (size_t i = 1; i < entries.size(); ++i)
        ArchiveEntryWrite(entries[i], mft.data() + i * ARCHIVE_ENTRY_BYTES);
    // The checksum is taken over the serialized table, so the other entries must be final by now.
    // The MFT's own entry is then serialized a second time to carry the result.
    entries[INDEX_MFT].crc = ArchiveMftChecksum(mft.data(), (unsigned)mft.size());
    ArchiveEntryWrite(entries[INDEX_MFT], mft.data() + INDEX_MFT * ARCHIVE_ENTRY_BYTES);
    memcpy(m_image.data() + header.mftOffset, mft.data(), mft.size());
    ArchiveHeaderWrite(header, m_image.data());
}

// ---- The model ----

void CArcModel::Write(uint32_t id, unsigned stream, const Bytes& data) {
    // Linked ids share one File, so a write under one id shows under the others too. An unknown id
    // gets a new, unlinked file.
    std::shared_ptr<File>& file = m_ids[id];
    if (!file) file = std::make_shared<File>();
    (*file)[stream] = data;
}

bool CArcModel::Delete(uint32_t id) {
    // Only this id goes; the file lives on while another id still points to it.
    return m_ids.erase(id) != 0;
}

bool CArcModel::Link(uint32_t linkId, uint32_t existingId) {
    auto found = m_ids.find(existingId);
    if (found == m_ids.end()) return false;
    // Copies the pointer, not the streams. If linkId named another file before, it leaves that
    // file, which is dropped when no other id holds it.
    m_ids[linkId] = found->second;
    return true;
}

bool ArcReadStream(CArcMemDisk& disk, uint32_t id, unsigned stream, Bytes* data) {
    uint32_t index = 0, size = 0, extra = 0;
    // When the stream is absent, *data is left untouched.
    if (!ArchiveStoreGetStream(disk.Store(), id, stream, &index, &size, &extra)) return false;
    data->assign(size, 0);
    uint32_t crc = 0;
    ArchiveStoreRead(disk.Store(), index, data->data(), &crc);
    EXPECT_EQ(crc, CrcCompute(0, data->data(), size)) << "file " << id << " stream " << stream;
    return true;
}

std::string ArcCompare(CArcMemDisk& disk, const CArcModel& model) {
    // Every id of the model, with every stream.
    for (const auto& [id, file] : model.Ids()) {
        // Probing all 256 stream numbers, not just those in the model, also catches a stream the
        // storage should not have.
        for (unsigned stream = 0; stream < 256; ++stream) {
            Bytes data;
            const bool present = ArcReadStream(disk, id, stream, &data);
            auto expected = file->find(stream);
            if (present != (expected != file->end()))
                return "file " + std::to_string(id) + " stream " + std::to_string(stream) +
                       (present ? " should be absent" : " is missing");
            if (present && data != expected->second)
                return "file " + std::to_string(id) + " stream " + std::to_string(stream) + " differs";
        }
    }
    // No other file, and linked ids name one file. Why one array kept for every call: the listing grows its
    // array by 65,536 records ahead, and the crash cases compare thousands of images; a fresh 2 MiB block
    // each time cost most of their run under the sanitizers.
    static TArray<ArchiveStreamRecord> records;
    // Records of an earlier call must not count as this disk's. Because the array is static, two
    // threads must not compare at the same time.
    records.SetCount(0);
    ArchiveStoreListStreams(disk.Store(), &records);
    std::set<uint32_t> listed;
    for (unsigned i = 0; i < records.Count(); ++i) {
        const ArchiveStreamRecord& record = records[i];
        for (uint32_t id : {record.lowestId, record.highestId}) {
            auto found = model.Ids().find(id);
            if (found == model.Ids().end()) return "file " + std::to_string(id) + " should be absent";
            listed.insert(id);
        }
        // This compares pointers, not contents: two separate files with equal bytes still count as
        // not linked.
        if (model.Ids().at(record.lowestId) != model.Ids().at(record.highestId))
            return "files " + std::to_string(record.lowestId) + " and " + std::to_string(record.highestId) +
                   " should not be linked";
    }
    // The expected id range of each file, keyed by its identity. Ids 3, 8 and 11 of one file take
    // its range from {3, 3} to {3, 8} and then {3, 11}.
    std::map<const CArcModel::File*, std::pair<uint32_t, uint32_t>> ranges;
    for (const auto& [id, file] : model.Ids()) {
        auto found = ranges.find(file.get());
        if (found == ranges.end())
            ranges[file.get()] = {id, id};
        else
            found->second = {std::min(found->second.first, id), std::max(found->second.second, id)};
    }
    for (const auto& [id, file] : model.Ids()) {
        uint32_t lowest = 0, highest = 0;
        ArchiveStoreGetIdRange(disk.Store(), id, &lowest, &highest);
        // The listing gives only the two ends of a range, so an id between them is checked through
        // its ends: for 3, 8 and 11, id 8 passes when 3 and 11 are listed.
        if (!listed.count(lowest) || !listed.count(highest))
            return "file " + std::to_string(id) + " is not listed";
        if (std::make_pair(lowest, highest) != ranges[file.get()])
            return "the id range of " + std::to_string(id) + " is wrong";
    }
    return "";
}

Bytes ArcPattern(size_t bytes, uint32_t seed) {
    Bytes data(bytes);
    // The arithmetic wraps modulo 2^32, so the same seed gives the same bytes on every run, and a
    // shorter pattern is a prefix of a longer one.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < bytes; ++i) {
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of such a generator repeat after very short
        // periods. Seed 0 starts x at 1; the first step makes it 1103527590, which gives the byte
        // 198.
        data[i] = (uint8_t)(x >> 16);
    }
    return data;
}
