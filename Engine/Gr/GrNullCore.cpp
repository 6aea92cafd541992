// GrNullCore.cpp: the headless graphics core's transforms and fonts, which record their calls and answer
// as a working core would without keeping matrices or glyphs.
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrNullLocal.h"

#include "Base/Rtl/Array.h"
#include "Platform/Kernel/PlatCritSect.h"

#include <atomic>

namespace {

constexpr uint32_t GR_FONT_KEY = HANDLE_KEY('g', 'r', 'f', 'n');

// Why: tests read the record on their own thread while the game thread may still make calls.
CPlatCritSect& Lock() {
    static CPlatCritSect s_lock;
    return s_lock;
}
TArray<GrNullCoreCall> s_calls;
uint32_t s_nextFont = 1;
std::atomic<unsigned> s_liveFonts{0};

void Record(uint32_t call, uint32_t target, float v0 = 0, float v1 = 0, float v2 = 0, float v3 = 0,
            float v4 = 0, float v5 = 0) {
    CPlatCritSectScope scope(Lock());
    s_calls.Add({call, target, {v0, v1, v2, v3, v4, v5}});
}

class CGrNullFont : public CRefObject {
public:
    explicit CGrNullFont(const GrFontDims& dims) : m_dims(dims) {
        CPlatCritSectScope scope(Lock());
        m_number = s_nextFont++;
        ++s_liveFonts;
    }
    ~CGrNullFont() override { --s_liveFonts; }

    GrFontDims m_dims;
    uint32_t m_number = 0;
};

CGrNullFont* Font(HGrFont font) {
    ASSERT(font);
    return static_cast<CGrNullFont*>(HandleGetObject(font, GR_FONT_KEY));
}

HGrFont NewFont(const GrFontDims& dims) {
    return HandleCast<HGrFont>(HandleCreate(new CGrNullFont(dims), "HGrFont", GR_FONT_KEY, nullptr, nullptr));
}

} // namespace

// ---- Fonts ----

HGrFont GrFontCreate(unsigned flags, const GrFontDims* extents) {
    ASSERT(!flags);
    ASSERT(extents);
    if (!extents->height) ASSERT_TEXT("extents.y");
    HGrFont font = NewFont(*extents);
    Record(GR_NULL_CALL_FONT_CREATE, Font(font)->m_number, (float)extents->width, (float)extents->height);
    return font;
}

void GrFontAddRange(HGrFont font, wchar firstChar, wchar termChar, const wchar* fileName) {
    ASSERT(fileName);
    Record(GR_NULL_CALL_FONT_ADD_RANGE, Font(font)->m_number, (float)firstChar, (float)termChar);
}

HGrFont GrFontCreateDefault() {
    HGrFont font = NewFont(GR_NULL_DEFAULT_FONT_DIMS);
    Record(GR_NULL_CALL_FONT_CREATE_DEFAULT, Font(font)->m_number);
    return font;
}

GrFontDims GrFontGetSize(HGrFont font) {
    const CGrNullFont* object = Font(font);
    Record(GR_NULL_CALL_FONT_GET_SIZE, object->m_number);
    return object->m_dims;
}

void GrFontMeasureText(HGrFont font, const wchar* text, unsigned length, float maxWidth, float height,
                       unsigned, unsigned* chars, float* width) {
    ASSERT(text && (chars || width));
    if (!(height > 0)) ASSERT_TEXT("height > 0");
    const CGrNullFont* object = Font(font);
    Record(GR_NULL_CALL_FONT_MEASURE_TEXT, object->m_number, (float)length, height, maxWidth);
    const float advance = (float)object->m_dims.width * height / (float)object->m_dims.height;
    unsigned count = 0;
    float used = 0;
    while (count < length && text[count] && used + advance <= maxWidth) {
        used += advance;
        ++count;
    }
    if (chars) *chars = count;
    if (width) *width = used;
}

// ---- The record ----

unsigned GrNullCoreGetCalls(GrNullCoreCall* calls, unsigned count) {
    ASSERT(calls || !count);
    CPlatCritSectScope scope(Lock());
    const unsigned recorded = s_calls.Count();
    if (count > recorded) count = recorded;
    ArrayCopy(calls, s_calls.Ptr(), count);
    return recorded;
}

void GrNullCoreReset() {
    CPlatCritSectScope scope(Lock());
    s_calls.Clear();
    s_nextFont = 1;
}

unsigned GrNullFontLiveCount() {
    return s_liveFonts.load();
}

uint32_t GrNullFontNumber(HGrFont font) {
    return Font(font)->m_number;
}

void GrNullCoreRecord(uint32_t call, uint32_t target, float v0, float v1, float v2, float v3, float v4,
                      float v5) {
    Record(call, target, v0, v1, v2, v3, v4, v5);
}
