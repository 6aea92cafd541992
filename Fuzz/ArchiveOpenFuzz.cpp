// ArchiveOpenFuzz.cpp: the archive storage opening a made-up image over an in-memory disk (validation,
// repair, or a new archive), then reading every stream it kept, changing a few, flushing, closing, and
// opening the result again, which must need no repair.
//
// Input: one flag byte (bit 0: open writable), then the image. Every read the storage asks for must lie
// within the image: one that does not ends the run, as the I/O layer underneath would end the process.
#include "Base/Rtl/Exe/ArcStore.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

class CFuzzDisk {
public:
    explicit CFuzzDisk(std::vector<uint8_t> image) : m_image(std::move(image)) {}

    ArchiveStore* Open(bool writable) {
        const ArchiveStoreProcs procs = {Flush, ReadSync, ReadSync, Marker, Write, Write};
        m_store = ArchiveStoreOpen(m_image.size(), writable, procs, this, nullptr);
        return m_store;
    }
    void Pump() {
        while (!m_queue.empty()) {
            const unsigned code = m_queue.front();
            m_queue.pop_front();
            ArchiveStoreIoDone(m_store, code);
        }
    }
    void Close() {
        Pump();
        uint64_t end = 0;
        ArchiveStoreClose(m_store, &end);
        m_store = nullptr;
        m_image.resize(end);
    }
    ArchiveStore* Store() const { return m_store; }
    std::vector<uint8_t>& Image() { return m_image; }

private:
    static void Flush(void* owner) { ((CFuzzDisk*)owner)->m_queue.push_back(ARCHIVE_IO_FLUSHED); }
    static void Marker(void* owner) { ((CFuzzDisk*)owner)->m_queue.push_back(ARCHIVE_IO_MARKER); }
    static void ReadSync(void* owner, uint64_t offset, void* buffer, unsigned bytes) {
        const std::vector<uint8_t>& image = ((CFuzzDisk*)owner)->m_image;
        if (offset > image.size() || bytes > image.size() - offset) abort();
        memcpy(buffer, image.data() + offset, bytes);
    }
    static void Write(void* owner, uint64_t offset, const void* data, unsigned bytes) {
        std::vector<uint8_t>& image = ((CFuzzDisk*)owner)->m_image;
        if (image.size() < offset + bytes) image.resize(offset + bytes);
        memcpy(image.data() + offset, data, bytes);
    }

    std::vector<uint8_t> m_image;
    ArchiveStore* m_store = nullptr;
    std::deque<unsigned> m_queue;
};

unsigned s_repairs = 0;

unsigned CountRepairs(unsigned, const wchar* text) {
    if (StrStr(text, u"Repairing")) ++s_repairs;
    return 0;
}

void ReadAll(ArchiveStore* store) {
    TArray<ArchiveStreamRecord> records;
    ArchiveStoreListStreams(store, &records);
    for (unsigned i = 0; i < records.Count(); ++i) {
        uint32_t index = 0, size = 0, extra = 0;
        if (!ArchiveStoreGetStream(store, records[i].lowestId, records[i].stream, &index, &size, &extra))
            abort();
        uint8_t* buffer = (uint8_t*)malloc(size ? size : 1);
        uint32_t crc = 0;
        ArchiveStoreRead(store, index, buffer, &crc);
        free(buffer);
    }
}

} // namespace

int ArchiveOpenFuzzOneInput(const uint8_t* data, size_t size) {
    static bool s_installed = false;
    if (!s_installed) {
        LogAddHandler(CountRepairs);
        s_installed = true;
    }
    if (size < 1) return 0;
    const bool writable = data[0] & 1;
    CFuzzDisk disk(std::vector<uint8_t>(data + 1, data + size));
    if (!disk.Open(writable)) return 0;
    disk.Pump();
    ReadAll(disk.Store());
    if (!writable) {
        disk.Close();
        return 0;
    }

    // Changes over whatever survived: a new file, a rewrite, a link and a delete.
    const uint8_t bytes[40] = {1, 2, 3, 4, 5};
    uint32_t index = 0;
    ArchiveStoreWrite(disk.Store(), 0x7777, 0, &index, bytes, sizeof(bytes), 0);
    ArchiveStoreWrite(disk.Store(), 0x7777, 3, &index, bytes, 8, 8);
    ArchiveStoreLink(disk.Store(), 0x80007777, 0x7777);
    TArray<ArchiveStreamRecord> records;
    ArchiveStoreListStreams(disk.Store(), &records);
    if (records.Count()) ArchiveStoreDelete(disk.Store(), records[0].highestId);
    disk.Close();

    // What this program wrote and closed opens as it is.
    CFuzzDisk again(disk.Image());
    s_repairs = 0;
    if (!again.Open(false) || s_repairs) abort();
    ReadAll(again.Store());
    again.Close();
    return 0;
}
