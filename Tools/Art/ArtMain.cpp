// ArtMain.cpp: ThArt, the generator of the downloader's window art.
//   ThArt OUTPUT.cpp
// draws the pictures (a progressive JPEG background, PNG logo and bar fill, BC1 header images, folder icon
// and corner mark) and writes them as byte arrays of a C++ source that the downloader compiles in.
#include "Base/Compress/Cmp.h"
#include "Platform/File/PlatFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#if __has_include(<stb/stb_image_write.h>)
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define TH_ART_STB_WRITE 1
#else
#define TH_ART_STB_WRITE 0
#include <zlib.h>
#endif

namespace {

// Paints each picture procedurally into an RGBA buffer, encodes it, and prints the encoded bytes
// as C++ arrays with a record beside each. The splash goes out as JPEG and the logo and bar as
// PNG, through WriteBytesRecord; the header, folder and mark images become BC1 blocks that are
// compressed again by WriteImageRecord. PNG encoding uses stb when its header is found at build
// time and otherwise a small writer over zlib. Everything is written to a temporary file that main
// moves over the requested output only after all writes have succeeded.
typedef std::vector<uint8_t> Bytes;

// An RGBA picture, rows top-down.
struct Picture {
    unsigned width, height;
    std::vector<uint8_t> rgba;
    // The buffer starts as zeros, that is transparent black. The size_t cast makes the product
    // wide before it can overflow unsigned.
    Picture(unsigned w, unsigned h) : width(w), height(h), rgba((size_t)w * h * 4) {}
    // Coordinates are not checked; callers must keep x below width and y below height.
    uint8_t* At(unsigned x, unsigned y) { return &rgba[((size_t)y * width + x) * 4]; }
    // Channels are rounded and clamped, so painters may overshoot 0..1: 0.5 becomes 128 and 1.2
    // becomes 255. Alpha is stored beside the colour, which is not multiplied by it.
    void Set(unsigned x, unsigned y, float r, float g, float b, float a = 1.0f) {
        uint8_t* p = At(x, y);
        p[0] = (uint8_t)std::clamp(r * 255.0f + 0.5f, 0.0f, 255.0f);
        p[1] = (uint8_t)std::clamp(g * 255.0f + 0.5f, 0.0f, 255.0f);
        p[2] = (uint8_t)std::clamp(b * 255.0f + 0.5f, 0.0f, 255.0f);
        p[3] = (uint8_t)std::clamp(a * 255.0f + 0.5f, 0.0f, 255.0f);
    }
};

float Mix(float a, float b, float t) {
    return a + (b - a) * t;
}

// An S-curve from 0 at edge0 to 1 at edge1: a quarter of the way gives 0.15625, half way gives
// 0.5. The edges must differ, as their difference is the divisor.
float Smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A ridge line of the background's hills: height in 0..1 at u in 0..1.
float Ridge(float u, float phase, float scale) {
    // The amplitudes add up to 0.42, so the value stays within 0.08 and 0.92.
    return 0.5f + 0.25f * std::sin(u * 6.1f * scale + phase) +
           0.12f * std::sin(u * 17.3f * scale + phase * 2.0f) +
           0.05f * std::sin(u * 41.0f * scale + phase * 3.0f);
}

// Night sky over three ranges of hills, a glow low on the left.
Picture Background(unsigned width, unsigned height) {
    Picture picture(width, height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const float u = (float)x / (float)width, v = (float)y / (float)height;
            float r = Mix(0.05f, 0.20f, v), g = Mix(0.06f, 0.16f, v), b = Mix(0.16f, 0.28f, v);
            // The glow peaks at a quarter of the width and 62% of the height, and falls off faster
            // vertically (20) than horizontally (8), which makes it a wide oval. It is added
            // before the hills so that they cover it.
            const float glow =
                std::exp(-((u - 0.25f) * (u - 0.25f) * 8.0f + (v - 0.62f) * (v - 0.62f) * 20.0f));
            r += 0.45f * glow;
            g += 0.30f * glow;
            b += 0.12f * glow;
            // Each row holds the base height, the ridge phase, the grey level and the blue level.
            // The order is far to near, because each later range paints over the earlier ones.
            const float ranges[3][4] = {
                {0.55f, 0.7f, 0.10f, 0.14f}, {0.68f, 1.3f, 0.08f, 0.10f}, {0.80f, 2.1f, 0.05f, 0.07f}};
            for (const float* range : ranges) {
                // v grows downwards, so a larger base puts a range lower. The ridge moves the top
                // by at most about 0.05 of the height either way.
                const float top = range[0] + 0.12f * (Ridge(u, range[1], 1.0f) - 0.5f);
                // Fades over 0.004 of the height, about five rows of a 1322-row picture, so the
                // ridge has no jagged edge.
                const float inside = Smooth(top - 0.002f, top + 0.002f, v);
                r = Mix(r, range[2], inside);
                g = Mix(g, range[2] + 0.01f, inside);
                b = Mix(b, range[3], inside);
            }
            picture.Set(x, y, r, g, b);
        }
    return picture;
}

// A ring around a four-pointed star, gold on transparent, soft-edged.
Picture Emblem(unsigned width, unsigned height, bool mirrored) {
    Picture picture(width, height);
    const float cx = width * (mirrored ? 0.62f : 0.38f), cy = height * 0.5f, radius = height * 0.36f;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            // Half a pixel is added to measure from pixel centres.
            const float dx = (float)x + 0.5f - cx, dy = (float)y + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Full within 6% of the radius on either side of the circle, then fading out over 1.5
            // pixels.
            const float ring = 1.0f - Smooth(radius * 0.06f, radius * 0.06f + 1.5f, std::fabs(d - radius));
            // The product |dx| * |dy| is small near both axes, so limiting it leaves four points
            // along them. On an axis it is 0 and the star would never end, hence the cut at 0.85
            // of the radius below.
            const float star =
                1.0f - Smooth(0.0f, 1.5f, std::fabs(dx) * std::fabs(dy) / radius - radius * 0.08f);
            const float inStar = d < radius * 0.85f ? star : 0.0f;
            // A bar to the side, where a name would stand.
            const float barX = mirrored ? width * 0.08f : width * 0.62f;
            const float bar =
                (x >= barX && x < barX + width * 0.3f && std::fabs(dy) < height * 0.05f) ? 1.0f : 0.0f;
            // The largest of the three coverages becomes the alpha, so overlapping shapes do not
            // add up. Transparent pixels still carry the gold colour.
            const float a = std::max(std::max(ring, inStar), bar);
            const float shade = 0.85f + 0.15f * (1.0f - (float)y / (float)height);
            picture.Set(x, y, 0.95f * shade, 0.78f * shade, 0.36f * shade, a);
        }
    return picture;
}

// Gold to amber with a light line along the top.
Picture BarFill(unsigned width, unsigned height) {
    Picture picture(width, height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const float u = (float)x / (float)width, v = (float)y / (float)height;
            // Darkens towards the bottom, with the third row lifted by 0.25. At 25 rows that row
            // has light 1.214, which takes red past 1.0 and relies on the clamp in Set.
            const float light = 1.0f - 0.45f * v + (y == 2 ? 0.25f : 0.0f);
            picture.Set(x, y, Mix(0.85f, 0.95f, u) * light, Mix(0.55f, 0.70f, u) * light,
                        Mix(0.15f, 0.20f, u) * light);
        }
    return picture;
}

// A yellow folder with a darker tab, on transparent.
Picture Folder() {
    Picture picture(16, 16);
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x) {
            // The tab is 6 by 2 pixels and sits directly on the 14 by 10 body; all edges are hard,
            // so every alpha is either 0 or 255.
            const bool tab = y >= 2 && y < 4 && x >= 1 && x < 7;
            const bool body = y >= 4 && y < 14 && x >= 1 && x < 15;
            if (tab)
                picture.Set(x, y, 0.80f, 0.62f, 0.15f);
            else if (body)
                picture.Set(x, y, 0.98f, 0.82f, 0.30f);
            else
                picture.Set(x, y, 0.0f, 0.0f, 0.0f, 0.0f);
        }
    return picture;
}

// The corner mark: grey diagonal facets whose channels lie between the shine's key colours, so that the
// moving band of light shows on it.
Picture Mark(unsigned width, unsigned height) {
    Picture picture(width, height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const float cx = (float)x - width * 0.5f, cy = (float)y - height * 0.5f;
            // The sum is 1 on the rim of a diamond reaching 45% of each dimension from the centre:
            // 36 pixels sideways and 28.8 up and down at 80 by 64.
            const float diamond = std::fabs(cx) / (width * 0.45f) + std::fabs(cy) / (height * 0.45f);
            if (diamond > 1.0f) {
                picture.Set(x, y, 0.0f, 0.0f, 0.0f, 0.0f);
                continue;
            }
            // The product's sign separates the quadrants, so diagonally opposite facets share a
            // shade. On the centre lines the product is 0 and the 0x60 shade is taken.
            const float grey = (cx * cy > 0 ? 0x4C : 0x60) / 255.0f;
            picture.Set(x, y, grey, grey, grey);
        }
    return picture;
}

// ---- Encoders ----

#if TH_ART_STB_WRITE
void WriteBytes(void* context, void* data, int size) {
    // Appends, so the picture comes out whole however many pieces the encoder delivers.
    Bytes* out = (Bytes*)context;
    out->insert(out->end(), (uint8_t*)data, (uint8_t*)data + size);
}

Bytes Png(const Picture& picture) {
    Bytes out;
    stbi_write_png_to_func(WriteBytes, &out, (int)picture.width, (int)picture.height, 4, picture.rgba.data(),
                           (int)picture.width * 4);
    return out;
}
#else
void PutBig32(Bytes* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back((uint8_t)(value >> shift));
}

void PngChunk(Bytes* out, const char type[4], const Bytes& data) {
    PutBig32(out, (uint32_t)data.size());
    // A PNG chunk's checksum covers its type and data but not its length, so the start is noted
    // after the length has been written.
    const size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    PutBig32(out, (uint32_t)crc32(0, out->data() + start, (uInt)(out->size() - start)));
}

// RGBA, 8 bits a channel, every row with filter 0, through zlib.
Bytes Png(const Picture& picture) {
    Bytes raw;
    for (unsigned y = 0; y < picture.height; ++y) {
        // PNG puts a filter byte before each row; 0 means the row is stored as it is.
        raw.push_back(0);
        const uint8_t* row = &picture.rgba[(size_t)y * picture.width * 4];
        raw.insert(raw.end(), row, row + (size_t)picture.width * 4);
    }
    // This is the worst-case size; compress2 replaces it with the real one, and the buffer is then
    // cut to that.
    uLongf packedBytes = compressBound((uLong)raw.size());
    Bytes packed(packedBytes);
    compress2(packed.data(), &packedBytes, raw.data(), (uLong)raw.size(), 9);
    packed.resize(packedBytes);
    Bytes header;
    PutBig32(&header, picture.width);
    PutBig32(&header, picture.height);
    // Eight bits per channel, colour type 6 (RGBA), then the standard compression and filter
    // methods and no interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PngChunk(&out, "IHDR", header);
    PngChunk(&out, "IDAT", packed);
    PngChunk(&out, "IEND", {});
    return out;
}
#endif

Bytes ProgressiveJpeg(const Picture& picture, int quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = picture.width;
    info.image_height = picture.height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that must be set first; quality and
    // progression then alter the defaults and must come after them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(picture.width * 3);
    while (info.next_scanline < info.image_height) {
        const uint8_t* src = &picture.rgba[(size_t)info.next_scanline * picture.width * 4];
        // JPEG has no alpha, so three of each four bytes are copied.
        for (unsigned x = 0; x < picture.width; ++x) memcpy(&row[x * 3], &src[x * 4], 3);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing flushes the last data and stores the final buffer and size, so both may be read
    // only after it.
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    // The library allocated this buffer with malloc, because it was given a null one, and leaves
    // freeing it to the caller.
    free(buffer);
    return out;
}

// Drops the low bits: (255, 128, 0) becomes 0xFC00, which From565 turns back into (255, 129, 0).
uint16_t To565(const uint8_t* p) {
    return (uint16_t)((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
}

void From565(uint16_t c, int out[3]) {
    out[0] = ((c >> 11) & 31) * 255 / 31;
    out[1] = ((c >> 5) & 63) * 255 / 63;
    out[2] = (c & 31) * 255 / 31;
}

// One BC1 block from 16 RGBA pixels: the darkest and the lightest opaque pixel as end points; a block with
// transparent pixels takes the three-colour form with index 3 transparent.
void Bc1Block(const uint8_t pixels[16][4], uint8_t out[8]) {
    int lo = -1, hi = -1, loSum = 1 << 30, hiSum = -1;
    bool transparent = false;
    for (int i = 0; i < 16; ++i) {
        if (pixels[i][3] < 128) {
            transparent = true;
            continue;
        }
        // Weights red, green and blue 3:6:1 as a cheap brightness; only the ordering matters.
        const int sum = pixels[i][0] * 3 + pixels[i][1] * 6 + pixels[i][2];
        if (sum < loSum) loSum = sum, lo = i;
        if (sum > hiSum) hiSum = sum, hi = i;
    }
    uint16_t c0 = lo < 0 ? 0 : To565(pixels[hi]), c1 = lo < 0 ? 0 : To565(pixels[lo]);
    // The order of the end points selects the BC1 form: c0 above c1 means four colours, otherwise
    // three colours plus transparent.
    if (transparent ? c0 > c1 : c0 < c1) std::swap(c0, c1);
    // A block of one flat colour has equal end points, so c1 is lowered by one: 0xFFFF pairs with
    // 0xFFFE. Pure black cannot go lower and stays in the three-colour form, where the search
    // below never picks index 3 for its opaque pixels.
    if (!transparent && c0 == c1) c1 = c0 ? (uint16_t)(c0 - 1) : 0; // still four-colour when it can be
    int ends[2][3];
    From565(c0, ends[0]);
    From565(c1, ends[1]);
    int palette[4][3];
    const bool four = c0 > c1;
    for (int k = 0; k < 3; ++k) {
        palette[0][k] = ends[0][k];
        palette[1][k] = ends[1][k];
        // Adding 1 before the division by 3 rounds to nearest: ends 0 and 255 give (255 + 1) / 3 =
        // 85.
        palette[2][k] = four ? (2 * ends[0][k] + ends[1][k] + 1) / 3 : (ends[0][k] + ends[1][k] + 1) / 2;
        palette[3][k] = four ? (ends[0][k] + 2 * ends[1][k] + 1) / 3 : 0;
    }
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        // Transparent pixels skip the search and keep index 3.
        unsigned best = 3;
        if (pixels[i][3] >= 128 || four) {
            int bestDistance = 1 << 30;
            for (unsigned k = 0; k < (four ? 4u : 3u); ++k) {
                int distance = 0;
                for (int c = 0; c < 3; ++c)
                    distance += (pixels[i][c] - palette[k][c]) * (pixels[i][c] - palette[k][c]);
                // The strict comparison keeps the lowest index on a tie.
                if (distance < bestDistance) bestDistance = distance, best = k;
            }
        }
        // Two bits per pixel, the top-left pixel lowest; the loop at the end stores the word low
        // byte first.
        indices |= best << (2 * i);
    }
    out[0] = (uint8_t)c0;
    out[1] = (uint8_t)(c0 >> 8);
    out[2] = (uint8_t)c1;
    out[3] = (uint8_t)(c1 >> 8);
    for (int k = 0; k < 4; ++k) out[4 + k] = (uint8_t)(indices >> (8 * k));
}

// Each 4 by 4 block takes 8 bytes, so a 448 by 128 picture gives 112 * 32 * 8 = 28672. Blocks that
// overhang the right or bottom edge repeat the last column or row.
Bytes Bc1(Picture& picture) {
    Bytes out;
    for (unsigned by = 0; by < picture.height; by += 4)
        for (unsigned bx = 0; bx < picture.width; bx += 4) {
            uint8_t pixels[16][4];
            for (unsigned i = 0; i < 16; ++i)
                memcpy(pixels[i],
                       picture.At(std::min(bx + i % 4, picture.width - 1),
                                  std::min(by + i / 4, picture.height - 1)),
                       4);
            uint8_t block[8];
            Bc1Block(pixels, block);
            out.insert(out.end(), block, block + 8);
        }
    return out;
}

// ---- Output ----

void WriteArray(FILE* file, const char* name, const Bytes& bytes) {
    fprintf(file, "static const uint8_t %s[%zu] = {", name, bytes.size());
    // Breaks the line before every 32nd value, starting with the first; the comma after the last
    // value is legal in an initialiser.
    for (size_t i = 0; i < bytes.size(); ++i) fprintf(file, "%s%u,", i % 32 ? "" : "\n", bytes[i]);
    fprintf(file, "\n};\n");
}

void WriteBytesRecord(FILE* file, const char* name, const Bytes& bytes) {
    const std::string data = std::string("s_") + name;
    WriteArray(file, data.c_str(), bytes);
    fprintf(file, "const DnArtBytes %s = {%s, %zu};\n\n", name, data.c_str(), bytes.size());
}

// The block-compressed picture record: the BC1 blocks through the program's compressor.
void WriteImageRecord(FILE* file, const char* name, Picture picture) {
    const Bytes blocks = Bc1(picture);
    Bytes packed(blocks.size());
    unsigned packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, blocks.data(), (unsigned)blocks.size(), nullptr, 0, 0);
    packed.resize(packedBytes);
    const std::string data = std::string("s_") + name;
    WriteArray(file, data.c_str(), packed);
    // Both sizes are recorded, first the packed and last the unpacked one, so a reader can size
    // its buffer before unpacking.
    fprintf(file, "const DnImageRecord %s = {%u, %u, %u, %s, %zu};\n\n", name, picture.width, picture.height,
            packedBytes, data.c_str(), blocks.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: ThArt OUTPUT.cpp\n");
        return 2;
    }
    const std::string temporary = std::string(argv[1]) + ".tmp";
    FILE* file = fopen(temporary.c_str(), "w");
    if (!file) {
        fprintf(stderr, "ThArt: cannot write %s\n", temporary.c_str());
        return 1;
    }
    fprintf(file, "// Made by ThArt (Tools/Art) at build time; not edited by hand.\n");
    fprintf(file, "#include \"Vq/Download/DnArt.h\"\n\n");
    WriteBytesRecord(file, "DN_ART_SPLASH", ProgressiveJpeg(Background(2000, 1322), 85));
    WriteBytesRecord(file, "DN_ART_LOGO", Png(Emblem(1024, 512, false)));
    WriteBytesRecord(file, "DN_ART_BAR", Png(BarFill(1165, 25)));
    WriteImageRecord(file, "DN_ART_HEADER", Emblem(448, 128, false));
    WriteImageRecord(file, "DN_ART_HEADER_CHT", Emblem(448, 128, true));
    WriteImageRecord(file, "DN_ART_FOLDER", Folder());
    WriteImageRecord(file, "DN_ART_MARK", Mark(80, 64));
    const bool written = !ferror(file);
    // fclose stands first so that it always runs, and its result counts because buffered data may
    // fail to reach the disk only then. Earlier write errors were collected by ferror, which needs
    // the file still open. On any failure the old output stays in place and the temporary file is
    // deleted.
    if (fclose(file) != 0 || !written || !PlatFileReplace(temporary.c_str(), argv[1])) {
        fprintf(stderr, "ThArt: cannot write %s\n", argv[1]);
        PlatFileDelete(temporary.c_str());
        return 1;
    }
    return 0;
}
