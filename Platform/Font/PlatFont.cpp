// PlatFont.cpp: FreeType rendering of the DejaVu Sans faces that the setup installs.
#include "Platform/Font/PlatFont.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

// Loads a regular or bold face through FreeType, then measures text, blends it into an image or
// hands out single glyph bitmaps. PlatFontCreate starts the shared library on first use and
// returns a font that owns its face until PlatFontDestroy. Measuring and drawing both step through
// the text with Decode and round advances alike, so widths agree with drawn positions. Loading a
// character overwrites the face's glyph slot, which is why that work runs under s_libraryLock.
struct PlatFont {
    FT_Face face;
    unsigned height;
    unsigned ascent;
    bool underline;
};

namespace {

const char* const FACE_REGULAR = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const FACE_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Why: one library serves every font; FreeType objects of one library are not used from two threads at
// once, so creation and use are serialised.
std::mutex s_libraryLock;
// Null until a PlatFontCreate call starts it, then kept for later fonts; read and written under
// s_libraryLock.
FT_Library s_library;

// Decodes one character: its code point and byte length.
unsigned Decode(const unsigned char* text, uint32_t* code) {
    const unsigned lead = text[0];
    unsigned length = lead < 0x80             ? 1
                      : (lead & 0xE0) == 0xC0 ? 2
                      : (lead & 0xF0) == 0xE0 ? 3
                      : (lead & 0xF8) == 0xF0 ? 4
                                              : 0;
    uint32_t value = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (unsigned i = 1; i < length; ++i) {
        // A terminator is no continuation byte either, so a character cut off by the end of the
        // string stops here, before anything past it is read.
        if ((text[i] & 0xC0) != 0x80) {
            length = 0;
            break;
        }
        value = value << 6 | (text[i] & 0x3F);
    }
    // Smallest value allowed for each length: C3 A9 gives 0xE9 and passes, while the overlong C0
    // 80 gives 0, below 0x80, and is taken as the single byte 0xC0.
    static const uint32_t s_min[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!length || value < s_min[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        *code = lead; // a stray byte stands for itself
        return 1;
    }
    *code = value;
    return length;
}

// Advances are in 1/64 pixel, so adding 32 rounds to the nearest pixel: 480 (7.5 pixels) becomes
// 8. A character that fails to load counts as 0, and PlatFontDraw does not move the pen for it
// either.
int Advance(FT_Face face, uint32_t code) {
    if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0) return 0;
    return (int)((face->glyph->advance.x + 32) >> 6);
}

} // namespace

HPlatFont PlatFontCreate(int height, bool bold, bool underline) {
    std::lock_guard<std::mutex> hold(s_libraryLock);
    if (!height) {
        LogMsg(LOG_ERROR, "PlatFontCreate: height 0; no font");
        return nullptr;
    }
    if (!s_library && FT_Init_FreeType(&s_library) != 0) {
        s_library = nullptr;
        LogMsg(LOG_ERROR, "PlatFontCreate: FreeType cannot start; no font");
        return nullptr;
    }
    FT_Face face;
    const char* path = bold ? FACE_BOLD : FACE_REGULAR;
    if (FT_New_Face(s_library, path, 0, &face) != 0) {
        LogMsg(LOG_ERROR, "PlatFontCreate: cannot load '%s'; no font", path);
        return nullptr;
    }
    FT_Size_RequestRec request{};
    request.type = height > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
    // The size goes to FreeType in 1/64 pixel: 16 and -16 both become 1024, and only the request
    // type tells cell from em height.
    request.height = (FT_Long)(height > 0 ? height : -height) << 6;
    if (FT_Request_Size(face, &request) != 0) {
        FT_Done_Face(face);
        LogMsg(LOG_ERROR, "PlatFontCreate: height %d cannot be set; no font", height);
        return nullptr;
    }
    PlatFont* font = (PlatFont*)MemAlloc(sizeof(PlatFont), 0, __FILE__, __LINE__);
    font->face = face;
    // Ascent and descent both round up to whole pixels: an ascender of 909/64 becomes 15. The
    // descender is negative below the baseline, hence the sign change.
    font->ascent = (unsigned)((face->size->metrics.ascender + 63) >> 6);
    const unsigned descent = (unsigned)((-face->size->metrics.descender + 63) >> 6);
    font->height = font->ascent + descent;
    font->underline = underline;
    return font;
}

void PlatFontDestroy(HPlatFont font) {
    if (!font) return;
    std::lock_guard<std::mutex> hold(s_libraryLock);
    FT_Done_Face(font->face);
    MemFree(font);
}

unsigned PlatFontGetHeight(HPlatFont font) {
    return font->height;
}

unsigned PlatFontGetAscent(HPlatFont font) {
    return font->ascent;
}

unsigned PlatFontCharBytes(const char* text) {
    if (!*text) return 0;
    uint32_t code;
    return Decode((const unsigned char*)text, &code);
}

int PlatFontMeasure(HPlatFont font, const char* text, unsigned bytes, int maxWidth, unsigned* fitBytes) {
    std::lock_guard<std::mutex> hold(s_libraryLock);
    int width = 0;
    unsigned fit = 0;
    bool fitting = true;
    for (unsigned at = 0; at < bytes && text[at];) {
        uint32_t code;
        unsigned length = Decode((const unsigned char*)text + at, &code);
        // A character cut by the byte limit is neither counted nor measured.
        if (at + length > bytes) break;
        width += Advance(font->face, code);
        at += length;
        // Once one character passes maxWidth the fit is frozen, while the width goes on over the
        // whole text: advances 7, 7, 7 with maxWidth 15 fit two characters and return 21.
        if (fitting && width <= maxWidth)
            fit = at;
        else
            fitting = false;
    }
    if (fitBytes) *fitBytes = fit;
    return width;
}

void PlatFontDraw(HPlatFont font, const PlatImage& image, const PlatClip& clip, int x, int top,
                  const char* text, unsigned bytes, const uint8_t colour[3]) {
    std::lock_guard<std::mutex> hold(s_libraryLock);
    // The clip is cut to the image, so the pixel addresses below stay inside it.
    const int left = clip.left > 0 ? clip.left : 0;
    const int right = clip.right < (int)image.width ? clip.right : (int)image.width;
    const int upper = clip.top > 0 ? clip.top : 0;
    const int lower = clip.bottom < (int)image.height ? clip.bottom : (int)image.height;
    const int baseline = top + (int)font->ascent;
    const int startX = x;
    for (unsigned at = 0; at < bytes && text[at];) {
        uint32_t code;
        unsigned length = Decode((const unsigned char*)text + at, &code);
        if (at + length > bytes) break;
        at += length;
        // The offset has already moved on, so skipping a failed character cannot repeat it.
        if (FT_Load_Char(font->face, code, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot glyph = font->face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int py = baseline - glyph->bitmap_top + (int)row;
            if (py < upper || py >= lower) continue;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int px = x + glyph->bitmap_left + (int)column;
                if (px < left || px >= right) continue;
                const unsigned coverage = bitmap.buffer[row * (unsigned)bitmap.pitch + column];
                uint8_t* pixel = image.pixels + (unsigned)py * image.stride + (unsigned)px * 3;
                // Rounded mix of ink and background: colour 255 over 0 at coverage 128 gives
                // (32640 + 127) / 255 = 128; coverage 0 keeps the pixel.
                for (unsigned c = 0; c < 3; ++c)
                    pixel[c] = (uint8_t)((colour[c] * coverage + pixel[c] * (255 - coverage) + 127) / 255);
            }
        }
        x += (int)((glyph->advance.x + 32) >> 6);
    }
    if (!font->underline) return;
    const int py = baseline + 1;
    if (py < upper || py >= lower) return;
    // By now x stands after the last character, so the line spans the text's advances, cut to the
    // clip.
    for (int px = startX < left ? left : startX; px < x && px < right; ++px)
        for (unsigned c = 0; c < 3; ++c)
            image.pixels[(unsigned)py * image.stride + (unsigned)px * 3 + c] = colour[c];
}

bool PlatFontRenderGlyph(HPlatFont font, uint32_t code, PlatGlyph* glyph, uint8_t* coverage,
                         unsigned coverageBytes) {
    std::lock_guard<std::mutex> hold(s_libraryLock);
    if (FT_Load_Char(font->face, code, FT_LOAD_RENDER) != 0) {
        LogMsg(LOG_ERROR, "PlatFontRenderGlyph: character 0x%x could not be rendered", (unsigned)code);
        return false;
    }
    const FT_GlyphSlot slot = font->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // Checked before glyph or coverage is written, so a refusal leaves both untouched.
    if ((size_t)bitmap.width * bitmap.rows > coverageBytes) {
        LogMsg(LOG_ERROR, "PlatFontRenderGlyph: character 0x%x needs %u x %u pixels", (unsigned)code,
               bitmap.width, bitmap.rows);
        return false;
    }
    glyph->width = bitmap.width;
    glyph->height = bitmap.rows;
    glyph->left = slot->bitmap_left;
    glyph->top = slot->bitmap_top;
    glyph->advance = (int)((slot->advance.x + 32) >> 6);
    // Source rows are pitch bytes apart, which can exceed the width; the copy packs them without
    // padding.
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned column = 0; column < bitmap.width; ++column)
            coverage[row * bitmap.width + column] = bitmap.buffer[row * (unsigned)bitmap.pitch + column];
    return true;
}
