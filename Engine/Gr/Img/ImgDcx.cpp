// ImgDcx.cpp: DCX files: PCX pages behind a table of page offsets, each page the next mip level (half the
// size of the one before).
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgLocal.h"

namespace {

// Stores a mip chain as a row of PCX pages and leaves the pixels to the PCX functions. The probe
// walks the offset table, probes each page and holds it to the first page's format and to half the
// size of the page before. The reader halves the sizes again without checking them, so it needs
// data the probe accepted. The writer reserves the table, appends the pages and fills in each
// offset as its page begins.
constexpr uint32_t DCX_MAGIC = 0x3ADE68B1;
constexpr unsigned MAX_PAGES = 1024;

// A side stops at 1, so 8 x 2 goes on as 4 x 1, 2 x 1 and 1 x 1.
Coord2u Half(const Coord2u& d) {
    return {d.x / 2 ? d.x / 2 : 1, d.y / 2 ? d.y / 2 : 1};
}

// Pages in the table (0 when the table itself is malformed); offsets are checked to increase.
unsigned CountPages(const uint8_t* d, uint32_t bytes) {
    unsigned pages = 0;
    uint32_t previous = 0;
    while (pages < MAX_PAGES) {
        const uint64_t at = 4 + 4ull * pages;
        // Each entry must lie inside the data before it is read. A zero entry ends the table,
        // except that a table of 1024 pages is full and has none.
        if (at + 4 > bytes) return 0;
        const uint32_t offset = Load32(d + at);
        if (!offset) break;
        if (pages && offset <= previous) return 0;
        previous = offset;
        ++pages;
    }
    return pages;
}

// Pages store no length: each ends where the next one starts, and the last at the end of the data.
uint32_t PageEnd(const uint8_t* d, uint32_t bytes, unsigned page, unsigned pages) {
    return page + 1 < pages ? Load32(d + 4 + 4 * (page + 1)) : bytes;
}

} // namespace

unsigned ImgDcxProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels) {
    ASSERT(data && format && dims && levels);
    const uint8_t* d = (const uint8_t*)data;
    if (bytes < 12 || Load32(d) != DCX_MAGIC || !Load32(d + 4)) return 0;
    const unsigned pages = CountPages(d, bytes);
    if (!pages) return 0;
    unsigned fileFormat = GR_FORMATS;
    Coord2u fileDims = {}, expected = {};
    for (unsigned page = 0; page < pages; ++page) {
        const uint32_t offset = Load32(d + 4 + 4 * page), end = PageEnd(d, bytes, page, pages);
        // The table's size is counted without its closing zero, so the first page may not start
        // before the last entry ends.
        if (offset < 4 + 4ull * pages || offset >= end || end > bytes) return 0;
        unsigned pageFormat, pageLevels;
        Coord2u pageDims;
        if (!ImgPcxProbe(d + offset, end - offset, &pageFormat, &pageDims, &pageLevels) || pageLevels != 1)
            return 0;
        if (page == 0) {
            fileFormat = pageFormat;
            fileDims = pageDims;
        } else if (pageFormat != fileFormat || pageDims.x != expected.x || pageDims.y != expected.y) {
            return 0;
        }
        expected = Half(pageDims);
    }
    // Why: image memory holds at most the full chain; pages of 1 x 1 past it have no level to go to.
    const unsigned chain = ImgCalcLevelCount(fileDims);
    const unsigned count = pages < chain ? pages : chain;
    if (!ImgCalcFitsLoadLimits(fileFormat, fileDims, count)) return 0;
    *format = fileFormat;
    *dims = fileDims;
    *levels = count;
    return 1;
}

void ImgDcxRead(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                void* const* bits, uint32_t* palette) {
    ASSERT(data && bits);
    const uint8_t* d = (const uint8_t*)data;
    const unsigned pages = CountPages(d, bytes);
    ASSERT(levels <= pages);
    Coord2u pageDims = dims;
    for (unsigned level = 0; level < levels; ++level) {
        const uint32_t offset = Load32(d + 4 + 4 * level);
        void* const page[1] = {bits[level]};
        ImgPcxRead(d + offset, PageEnd(d, bytes, level, pages) - offset, format, pageDims, 1, page, palette);
        pageDims = Half(pageDims);
    }
}

unsigned ImgDcxWrite(const void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims,
                     unsigned levels, ImgFileData* fileData) {
    ASSERT(bits && fileData);
    if (!levels || levels > MAX_PAGES) return 0;
    const unsigned start = fileData->Count();
    // Leaves room for the magic number, one offset per level and the closing zero, which a full
    // table does without.
    const unsigned tableBytes = 4 + 4 * levels + (levels < MAX_PAGES ? 4 : 0);
    fileData->SetCount(start + tableBytes);
    uint8_t* d = fileData->Ptr() + start;
    Store32(d, DCX_MAGIC);
    if (levels < MAX_PAGES) Store32(d + 4 + 4 * levels, 0);
    Coord2u pageDims = dims;
    for (unsigned level = 0; level < levels; ++level) {
        // The pointer is fetched anew for each page, because appending can move the buffer.
        // Offsets count from this file's start, not from the start of fileData.
        Store32(fileData->Ptr() + start + 4 + 4 * level, fileData->Count() - start);
        const void* const page[1] = {bits[level]};
        if (!ImgPcxWrite(page, palette, format, pageDims, 1, fileData)) {
            // Drops the table and the pages already written, so a failure leaves fileData at its
            // old length.
            fileData->SetCount(start);
            return 0;
        }
        pageDims = Half(pageDims);
    }
    return 1;
}
