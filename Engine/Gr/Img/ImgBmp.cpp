// ImgBmp.cpp: BMP files: bottom-up rows padded to four bytes, plain, with channel masks, or 8-bit
// run-length coded, and the run-length codec itself.
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgLocal.h"

#include <cstring>

namespace {

// Turns a BMP file into one tightly packed, top-down image level and back. The probe checks the
// header against the byte count and picks the format and size. The reader parses the header again
// but repeats few of those checks, so it needs data the probe accepted and a buffer sized from the
// probe's answer. Both writers go through one encoder, which reserves room for the plain file, may
// try run-length coding inside that room, and stores the sizes last. The run-length functions know
// nothing of headers: they work on bare bytes and the image's sides.
constexpr unsigned FILE_HEADER_BYTES = 14;
constexpr unsigned INFO_HEADER_BYTES = 40;
constexpr uint32_t COMPRESSION_NONE = 0, COMPRESSION_RLE8 = 1, COMPRESSION_MASKS = 3;
constexpr unsigned PALETTE_ENTRIES = 256;
constexpr uint8_t RLE_FILL = 255; // pixels the code leaves out

// Widening before the multiply keeps a large width from wrapping. Adding 3 and clearing the low
// two bits rounds up: 5 pixels at 24 bits are 15 bytes and give 16.
uint64_t PaddedRow(uint32_t width, unsigned bitCount) {
    return ((uint64_t)width * (bitCount / 8) + 3) & ~(uint64_t)3;
}

// The fields the probe and the reader both need.
struct Header {
    uint32_t offBits;
    uint32_t infoSize;
    unsigned bitCount;
    uint32_t compression;
    uint32_t paletteStart;
};

Header ReadHeader(const uint8_t* d) {
    Header h;
    h.offBits = Load32(d + 10);
    h.infoSize = Load32(d + 14);
    h.bitCount = Load16(d + 28);
    // A header shorter than 40 bytes has no compression field, so it counts as uncompressed.
    h.compression = h.infoSize >= INFO_HEADER_BYTES ? Load32(d + 30) : COMPRESSION_NONE;
    // Behind a 40-byte header the three channel masks take 12 bytes of their own, so the palette
    // starts at 14 + 40 + 12 = 66. Longer headers hold the masks inside themselves and add
    // nothing.
    h.paletteStart = FILE_HEADER_BYTES + h.infoSize +
                     (h.infoSize == INFO_HEADER_BYTES && h.compression == COMPRESSION_MASKS ? 12 : 0);
    return h;
}

// Finds the format whose channel masks equal the file's, or returns GR_FORMATS for none. The
// caller must have at least 66 bytes, as the third mask ends there; the alpha mask is read only
// when the header is long enough to hold it.
unsigned MaskFormat(const uint8_t* d, const Header& h) {
    const ImgFmtMasks masks = {Load32(d + 62), Load32(d + 58), Load32(d + 54),
                               h.infoSize >= 56 ? Load32(d + 66) : 0};
    // Eight-bit pixels with a colour count but no masks at all are palette indices in spite of the
    // compression code.
    if (h.bitCount == 8 && Load32(d + 46) && !(masks.blue | masks.green | masks.red | masks.alpha))
        return GR_FORMAT_P_8;
    for (unsigned format = 0; format < GR_FORMATS; ++format) {
        if (!(ImgFmtClassify(format) & IMG_FMT_PACKED_COLOR)) continue;
        ImgFmtMasks own;
        ImgFmtGetMasks(&own, format);
        if (memcmp(&own, &masks, sizeof(own))) continue;
        // The reader copies the low bytes of each file pixel, so a format may be narrower than the
        // file's pixel but not wider: 565 masks in 32-bit pixels pass, 32-bit masks in 16-bit
        // pixels do not.
        return ImgFmtGetBitCount(format) <= h.bitCount ? format : GR_FORMATS;
    }
    return GR_FORMATS;
}

// Both 24 and 32 bits give RGB 888; the reader then drops the fourth byte of a 32-bit pixel.
unsigned PlainFormat(unsigned bitCount) {
    return bitCount == 8 ? GR_FORMAT_P_8 : bitCount == 16 ? GR_FORMAT_RGB_555 : GR_FORMAT_RGB_888;
}

} // namespace

// Returns 1 for an image that can be read and 0 otherwise. The three results are written only
// after the last check, so a refusal leaves them as they were.
unsigned ImgBmpProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels) {
    ASSERT(data && format && dims && levels);
    const uint8_t* d = (const uint8_t*)data;
    if (bytes < 30) return 0;
    // Why: the header's fields are read where it says they are; it must lie inside the data.
    const uint32_t infoSize = Load32(d + 14);
    if (infoSize < 16 || (uint64_t)FILE_HEADER_BYTES + infoSize > bytes) return 0;
    const Header h = ReadHeader(d);
    // The size stored in the header must equal the byte count exactly, so a file with extra bytes
    // at its end is refused.
    if (d[0] != 'B' || d[1] != 'M' || Load32(d + 2) != bytes || Load32(d + 6)) return 0;
    if ((uint64_t)h.offBits < (uint64_t)h.infoSize + FILE_HEADER_BYTES || Load16(d + 26) != 1) return 0;
    if (h.bitCount != 8 && h.bitCount != 16 && h.bitCount != 24 && h.bitCount != 32) return 0;
    // Why: a negative height (rows top first) is not described here; zero sides hold no image.
    const int32_t width = (int32_t)Load32(d + 18), height = (int32_t)Load32(d + 22);
    if (width <= 0 || height <= 0) return 0;
    const bool rle = h.compression == COMPRESSION_RLE8;
    unsigned fileFormat;
    if (h.compression == COMPRESSION_NONE || (rle && h.bitCount == 8)) {
        fileFormat = PlainFormat(h.bitCount);
    } else if (h.compression == COMPRESSION_MASKS) {
        fileFormat = bytes >= 66 ? MaskFormat(d, h) : PlainFormat(h.bitCount);
    } else {
        return 0;
    }
    if (fileFormat == GR_FORMATS) return 0;
    if (fileFormat == GR_FORMAT_P_8) {
        // The order matters: once offBits is known to be no less than paletteStart, the unsigned
        // subtraction cannot wrap. With a 40-byte plain header and 256 colours the pixels may
        // start at 54 + 1024 = 1078 at the earliest. A colour count of zero asks for no room.
        if (h.infoSize < INFO_HEADER_BYTES || h.offBits < h.paletteStart ||
            h.offBits - h.paletteStart < (uint64_t)Load32(d + 46) * 4)
            return 0;
    }
    const uint32_t sizeImage = Load32(d + 34);
    if ((uint64_t)h.offBits + sizeImage > bytes) return 0;
    // Sides are below 2^31 and pixels at most four bytes, so neither this product nor its sum with
    // offBits reaches 2^64.
    const uint64_t rowsBytes = PaddedRow((uint32_t)width, h.bitCount) * (uint32_t)height;
    // Zero means the size was not given. Run-length data is exempt here and below, as its length
    // does not follow from the sides.
    if (!rle && sizeImage && sizeImage < rowsBytes) return 0;
    // Why: whatever biSizeImage says, the rows must be there to be read.
    if (!rle && h.offBits + rowsBytes > bytes) return 0;
    const Coord2u fileDims = {(uint32_t)width, (uint32_t)height};
    // A few run-length bytes can describe a huge image, so for them this is the check that bounds
    // the decoded size.
    if (!ImgCalcFitsLoadLimits(fileFormat, fileDims, 1)) return 0;
    *format = fileFormat;
    *dims = fileDims;
    *levels = 1;
    return 1;
}

// Fills bits[0] with dims.x * dims.y pixels, without padding between rows. A non-null palette gets
// all 256 entries whatever the format.
void ImgBmpRead(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                void* const* bits, uint32_t* palette) {
    ASSERT(data && bits);
    if (levels != 1) ASSERT_TEXT("levels == 1");
    const uint8_t* d = (const uint8_t*)data;
    const Header h = ReadHeader(d);
    if (palette) {
        // The entry count comes from the gap before the pixels, not from the header's colour
        // count. A gap of 64 bytes gives 16 entries, and the other 240 become opaque black.
        const uint32_t available = h.offBits > h.paletteStart ? (h.offBits - h.paletteStart) / 4 : 0;
        const unsigned count = available < PALETTE_ENTRIES ? available : PALETTE_ENTRIES;
        for (unsigned i = 0; i < PALETTE_ENTRIES; ++i) {
            // Entries lie as blue, green, red and a fourth byte, which is ignored: alpha is set to
            // 255.
            const uint8_t* e = d + h.paletteStart + 4 * i;
            palette[i] = i < count ? 0xFF000000u | e[2] << 16 | e[1] << 8 | e[0] : 0xFF000000u;
        }
    }
    const unsigned destBpp = ImgFmtGetBitCount(format) / 8, sourceBpp = h.bitCount / 8;
    uint8_t* dest = (uint8_t*)bits[0];
    if (h.compression == COMPRESSION_RLE8) {
        if (sourceBpp != 1) ASSERT_TEXT("sourceBpp == 1");
        if (destBpp != 1) ASSERT_TEXT("destBpp == 1");
        ImgBmpDecodeRle8(dest, d + h.offBits, d + bytes, dims);
        return;
    }
    const uint64_t pitch = PaddedRow(dims.x, h.bitCount);
    ASSERT(h.offBits + pitch * dims.y <= bytes);
    const size_t destPitch = (size_t)dims.x * destBpp;
    for (uint32_t y = 0; y < dims.y; ++y) {
        // The file's last row is the top one, so with four rows memory row 0 comes from file row
        // 3.
        const uint8_t* row = d + h.offBits + pitch * (dims.y - 1 - y);
        uint8_t* out = dest + destPitch * y;
        if (sourceBpp == destBpp) {
            memcpy(out, row, destPitch);
            continue;
        }
        // Takes the low destBpp bytes of each file pixel, for example blue, green and red out of
        // four bytes.
        for (uint32_t x = 0; x < dims.x; ++x)
            memcpy(out + (size_t)x * destBpp, row + (size_t)x * sourceBpp, destBpp);
    }
}

// ---- The run-length codec -------------------------------------------------------------------------------

namespace {

// The decoder's position: memory row y (counting down from the last), column x; a row filled without its
// end-of-line code closes the next one until the code arrives.
struct RleCursor {
    uint8_t* dest;
    Coord2u dims;
    uint32_t x = 0;
    // Signed and wider than the height, so that it can step from row 0 to -1, which marks the
    // image as complete.
    int64_t y;
    bool open = true;

    bool Done() const { return y < 0; }
    // Does not check the position: the caller must have seen that Done() is false.
    void Put(uint8_t value) { dest[(size_t)y * dims.x + x] = value; }
    void Advance() {
        if (++x < dims.x) return;
        x = 0;
        --y;
        open = false;
    }
    // Writes value at the position, which moves on only while the row is open.
    void Write(uint8_t value) {
        // In a closed row the value lands in column 0 and the position stays. In an image 4 wide,
        // a run of 6 fills the row, then writes its last two values to the first pixel of the next
        // row, where later codes overwrite them.
        if (Done()) return;
        Put(value);
        if (open) Advance();
    }
    void FillRow() {
        if (!Done()) memset(dest + (size_t)y * dims.x + x, RLE_FILL, dims.x - x);
        x = 0;
        --y;
    }
};

} // namespace

// Fills all of dest, whatever the data holds, and returns the number of bytes used. When pixels
// fill the last row, the loop ends before that row's closing code is read, so the code is not
// counted.
uint32_t ImgBmpDecodeRle8(uint8_t* dest, const uint8_t* data, const uint8_t* dataEnd, const Coord2u& dims) {
    ASSERT(dest && data && data <= dataEnd && dims.x && dims.y);
    RleCursor at{dest, dims, 0, (int64_t)dims.y - 1};
    const uint8_t* p = data;
    // Past the end this yields zeros, which read as end-of-line codes: cut-off data therefore
    // fills the remaining rows and the loop still ends. p keeps counting, which is why the result
    // is capped at dataEnd.
    auto next = [&]() -> uint8_t { return p < dataEnd ? *p++ : (p++, 0); };
    while (!at.Done()) {
        const uint8_t count = next(), value = next();
        if (count) {
            for (unsigned i = 0; i < count; ++i) at.Write(value);
        } else if (value == 0) { // end of line
            // A row that was just filled has already moved the position on, so its end-of-line
            // code only opens the next row. Otherwise the rest of the current row is filled, or
            // all of it when nothing was written.
            if (at.x || at.open) at.FillRow();
            at.open = true;
        } else if (value == 1) { // end of bitmap
            while (!at.Done()) at.FillRow();
        } else if (value == 2) { // delta: dx pixels right, dy rows up; the pixels passed over get index 0
            const uint8_t dx = next(), dy = next();
            // The move is counted in pixels along the rows: width 10 with dx 3 and dy 2 passes
            // over 23. It stops at the end of the image.
            for (uint64_t skip = (uint64_t)dy * dims.x + dx; skip && !at.Done(); --skip) {
                at.Put(0);
                at.Advance();
            }
        } else { // literal run; one that arrives in a closed row is skipped, as it has nowhere to go
            for (unsigned i = 0; i < value; ++i) {
                // The byte is taken even when it has nowhere to go, so that the next code is read
                // from the right place.
                const uint8_t byte = next();
                if (at.open) at.Write(byte);
            }
            // Literal runs are padded to an even length: three pixels are followed by one filler
            // byte.
            if (value & 1) next();
        }
    }
    return (uint32_t)((p < dataEnd ? p : dataEnd) - data);
}

namespace {

// An output that never passes its end: bytes beyond it are dropped, stored stays at the capacity
// and full stays set.
struct RleOut {
    uint8_t* out;
    const uint8_t* end;
    uint32_t stored = 0;
    bool full = false;
    void Byte(uint8_t b) {
        if (out + stored < end)
            out[stored++] = b;
        else
            full = true;
    }
    void Flush(const uint8_t* literal, unsigned n) {
        // A literal count of 0, 1 or 2 would be read as end of line, end of bitmap or delta, so
        // one or two pixels go out as runs of length one. Nothing pending writes nothing.
        if (n >= 3) {
            Byte(0);
            Byte((uint8_t)n);
            for (unsigned i = 0; i < n; ++i) Byte(literal[i]);
            if (n & 1) Byte(0);
        } else {
            for (unsigned i = 0; i < n; ++i) {
                Byte(1);
                Byte(literal[i]);
            }
        }
    }
};

// Encodes and reports whether everything fitted.
uint32_t EncodeRle8(RleOut& o, const uint8_t* source, const Coord2u& dims) {
    for (uint32_t r = 0; r < dims.y; ++r) {
        const uint8_t* row = source + (size_t)(dims.y - 1 - r) * dims.x;
        uint32_t x = 0, literalStart = 0;
        unsigned pending = 0;
        while (x < dims.x) {
            uint32_t run = 1;
            while (x + run < dims.x && run < 255 && row[x + run] == row[x]) ++run;
            // A run inside a literal costs two bytes itself and two more to start the next
            // literal, so three equal pixels gain nothing and stay literal. Longer runs split at
            // 255: 600 equal pixels give 255, 255 and 90.
            if (run >= 4) {
                o.Flush(row + literalStart, pending);
                pending = 0;
                o.Byte((uint8_t)run);
                o.Byte(row[x]);
                x += run;
                continue;
            }
            if (!pending) literalStart = x;
            ++pending;
            ++x;
            // 254 is the largest even count that fits a byte, so a full literal needs no padding.
            // Flushing at the row's end keeps literals from crossing rows.
            if (pending == 254 || x == dims.x) {
                o.Flush(row + literalStart, pending);
                pending = 0;
            }
        }
        o.Byte(0);
        o.Byte(r + 1 == dims.y ? 1 : 0);
    }
    // This is the number of bytes stored; whether everything fitted is told by o.full.
    return o.stored;
}

} // namespace

// A result equal to outEnd - out can mean an exact fit or output that was cut short.
uint32_t ImgBmpEncodeRle8(uint8_t* out, const uint8_t* outEnd, const uint8_t* source, const Coord2u& dims) {
    ASSERT(out && out <= outEnd && source);
    RleOut o{out, outEnd};
    return EncodeRle8(o, source, dims);
}

// ---- The writer -----------------------------------------------------------------------------------------

namespace {

bool Writable(unsigned format) {
    switch (format) {
    case GR_FORMAT_XRGB_8888:
    case GR_FORMAT_RGB_888:
    case GR_FORMAT_RGB_565:
    case GR_FORMAT_RGB_555:
    case GR_FORMAT_BGR_888:
    case GR_FORMAT_P_8:
        return true;
    default:
        return false;
    }
}

// Appends one file to fileData and returns 1, or returns 0 before changing it. A P 8 image needs
// its 256-entry palette.
unsigned ImgBmpEncode(const void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims,
                      unsigned levels, ImgFileData* fileData, bool rleWanted) {
    ASSERT(bits && fileData && format < GR_FORMATS);
    if (levels != 1 || !Writable(format) || !dims.x || !dims.y) return 0;
    const bool paletted = format == GR_FORMAT_P_8;
    ASSERT(palette || !paletted);
    // BGR 888 is stored as plain 24-bit rows with red and blue exchanged: under channel masks it would
    // read back as another format, or not at all.
    const bool masks = format == GR_FORMAT_XRGB_8888 || format == GR_FORMAT_RGB_565;
    const unsigned bitCount = ImgFmtGetBitCount(format), pixelBytes = bitCount / 8;
    const uint32_t headerBytes = 54 + (masks ? 12 : 0) + (paletted ? 1024 : 0);
    // Aligns plain rows: 54 becomes 56, 66 becomes 68 and 1078 becomes 1080.
    const uint32_t dataOffset = (headerBytes + 3) & ~3u;
    const uint64_t pitch = PaddedRow(dims.x, bitCount);
    const uint64_t plainBytes = dataOffset + pitch * dims.y;
    // Why: the file's sizes are 32-bit and its sides signed.
    if (plainBytes > 0x7FFFFFFF || dims.x > 0x7FFFFFFF || dims.y > 0x7FFFFFFF) return 0;
    const unsigned start = fileData->Count();
    // Reserves the plain size first, which is also all the room the run-length try gets; the count
    // is cut down at the end.
    fileData->SetCount(ArrayCheckCount(start + plainBytes, 1));
    uint8_t* d = fileData->Ptr() + start;
    memset(d, 0, dataOffset);
    d[0] = 'B';
    d[1] = 'M';
    Store32(d + 14, INFO_HEADER_BYTES);
    Store32(d + 18, dims.x);
    Store32(d + 22, dims.y);
    Store16(d + 26, 1);
    Store16(d + 28, bitCount);
    if (paletted) {
        Store32(d + 46, PALETTE_ENTRIES);
        Store32(d + 50, PALETTE_ENTRIES);
        for (unsigned i = 0; i < PALETTE_ENTRIES; ++i) {
            uint8_t* e = d + 54 + 4 * i;
            e[0] = (uint8_t)palette[i];
            e[1] = (uint8_t)(palette[i] >> 8);
            e[2] = (uint8_t)(palette[i] >> 16);
        }
    }
    if (masks) {
        ImgFmtMasks m;
        ImgFmtGetMasks(&m, format);
        Store32(d + 54, m.red);
        Store32(d + 58, m.green);
        Store32(d + 62, m.blue);
    }
    uint32_t compression = masks ? COMPRESSION_MASKS : COMPRESSION_NONE;
    uint32_t offBits = dataOffset;
    uint64_t fileBytes = plainBytes;
    if (rleWanted && paletted) {
        offBits = headerBytes;
        // The coded pixels start right behind the palette without the alignment gap, and are kept
        // only if the whole file comes out smaller than the plain one.
        RleOut o{d + offBits, d + plainBytes};
        EncodeRle8(o, (const uint8_t*)bits[0], dims);
        if (!o.full && offBits + o.stored < plainBytes) {
            compression = COMPRESSION_RLE8;
            fileBytes = offBits + o.stored;
        } else {
            offBits = dataOffset;
        }
    }
    if (compression != COMPRESSION_RLE8) {
        memset(d + headerBytes, 0, dataOffset - headerBytes); // a failed run-length try may have used the gap
        const size_t rowBytes = (size_t)dims.x * pixelBytes;
        for (uint32_t r = 0; r < dims.y; ++r) {
            uint8_t* out = d + dataOffset + pitch * r;
            memcpy(out, (const uint8_t*)bits[0] + rowBytes * (dims.y - 1 - r), rowBytes);
            // The padding must be cleared, as a failed run-length try may have written here.
            memset(out + rowBytes, 0, (size_t)(pitch - rowBytes));
            if (format != GR_FORMAT_BGR_888) continue;
            for (size_t i = 0; i < rowBytes; i += 3) {
                const uint8_t t = out[i];
                out[i] = out[i + 2];
                out[i + 2] = t;
            }
        }
    }
    fileData->SetCount(start + (unsigned)fileBytes);
    // The pointer is fetched again after the count changes, before the fields that depend on the
    // chosen coding are stored.
    d = fileData->Ptr() + start;
    Store32(d + 2, (uint32_t)fileBytes);
    Store32(d + 10, offBits);
    Store32(d + 30, compression);
    Store32(d + 34, (uint32_t)(fileBytes - offBits));
    return 1;
}

} // namespace

unsigned ImgBmpWrite(const void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims,
                     unsigned levels, ImgFileData* fileData) {
    return ImgBmpEncode(bits, palette, format, dims, levels, fileData, false);
}

// Formats other than P 8, and images that coding would not shrink, come out as ImgBmpWrite would
// write them.
unsigned ImgBmpWriteRle(const void* const* bits, const uint32_t* palette, unsigned format,
                        const Coord2u& dims, unsigned levels, ImgFileData* fileData) {
    return ImgBmpEncode(bits, palette, format, dims, levels, fileData, true);
}
