// FrameFont.cpp: the font table the interface registers at start-up, the choice among it by family and
// steps, the fonts loaded per size index, the display step that best matches the display's scale, and the
// UI scale the table gives.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t DEFAULT_FONT_HEIGHT = 14;
constexpr float STEP_GROWTH = 0.15f; // per step beyond the last one registered
constexpr float SMALL_STEP = 0.1f;   // per UI-scale step below 0
constexpr int32_t MIN_UI_SCALE_STEP = -10;

// One font definition; a height of 0 marks an entry that was never registered.
struct FontDef {
    uint32_t flag;
    GrFontDims extents;
    unsigned fileCount;
    unsigned firstName;  // into s_names
    unsigned firstRange; // into s_ranges
    int32_t offset;      // pixels
};
typedef TArray<FontDef> FontSizes; // by size index

TArray<TArray<FontSizes>> s_table; // family, then step
TArray<wchar> s_names;             // the file names one after another, each ended by a 0
TArray<FrameFontRange> s_ranges;   // one per file

// A loaded font; a null font marks a slot not loaded yet.
struct FontSlot {
    HGrFont font;
    uint32_t flag;
    int32_t height; // pixels
    float offset;   // pixels
};
TArray<FontSlot> s_cache; // by size index

int32_t s_family = 0;
int32_t s_uiStep = 0;
int32_t s_textStep = 0;
int32_t s_displayStep = 0;

template <class T> void GrowZeroed(TArray<T>& array, unsigned count) {
    const unsigned before = array.Count();
    if (count <= before) return;
    array.SetCount(count);
    memset((void*)(array.Ptr() + before), 0, (count - before) * sizeof(T));
}

void FlushFontCache() {
    for (unsigned i = 0; i < s_cache.Count(); ++i) HandleCloseIfValid(s_cache[i].font);
    s_cache.Clear();
}

// The size records of (family, step): an unknown or empty family falls back to family 0, a negative step
// counts as 0, a step past the last takes the last, enlarged by *growth. Null when there is nothing.
const FontSizes* StepRecords(int32_t family, int32_t step, float* growth) {
    if (growth) *growth = 1;
    if (family < 0 || (unsigned)family >= s_table.Count() || !s_table[(unsigned)family].Count()) family = 0;
    if (!s_table.Count() || !s_table[(unsigned)family].Count()) return nullptr;
    const TArray<FontSizes>& steps = s_table[(unsigned)family];
    if (step < 0) step = 0;
    const unsigned last = steps.Count() - 1;
    if ((unsigned)step > last) {
        if (growth) *growth = 1 + STEP_GROWTH * (float)((int64_t)step - last);
        step = (int32_t)last;
    }
    return &steps[(unsigned)step];
}

// Pixels truncated toward zero.
int32_t TruncPixels(float value) {
    // Why: a step far past the table (a preference out of range) must not overflow the conversion.
    if (!(value < 65536.0f)) return 65535;
    return value > -65536.0f ? (int32_t)value : -65535;
}

void LoadSlot(FontSlot* slot, const FontDef& def, float growth) {
    int32_t height;
    if (def.fileCount) {
        slot->font = GrFontCreate(0, &def.extents);
        const wchar* name = s_names.Ptr() + def.firstName;
        for (unsigned i = 0; i < def.fileCount; ++i) {
            const FrameFontRange& range = s_ranges[def.firstRange + i];
            // Why: the table's ranges end on their last character; a font range ends before its end.
            const wchar term = (wchar)std::min<uint32_t>(range.last + 1, 0xFFFF);
            if (*name) GrFontAddRange(slot->font, (wchar)range.first, term, name);
            name += StrLen(name) + 1;
        }
        height = (int32_t)GrFontGetSize(slot->font).height;
    } else {
        slot->font = GrFontCreateDefault();
        height = (int32_t)def.extents.height;
    }
    slot->flag = def.flag;
    slot->height = TruncPixels((float)height * growth);
    slot->offset = (float)def.offset * growth;
}

// The slot that serves sizeIndex, loading it (and the definition it falls back to) when needed.
const FontSlot& Slot(unsigned sizeIndex) {
    if (sizeIndex < s_cache.Count() && s_cache[sizeIndex].font) return s_cache[sizeIndex];
    float growth;
    const FontSizes* sizes = StepRecords(s_family, s_uiStep + s_textStep + s_displayStep, &growth);
    if (!sizes || !sizes->Count()) {
        GrowZeroed(s_cache, 1);
        if (!s_cache[0].font) s_cache[0] = {GrFontCreateDefault(), 0, DEFAULT_FONT_HEIGHT, 0};
        return s_cache[0];
    }
    unsigned d = sizeIndex < sizes->Count() ? sizeIndex : sizes->Count() - 1;
    while (!(*sizes)[d].extents.height && d > 0) --d;
    if (!(*sizes)[d].extents.height) ASSERT_TEXT("(*fontDataArray)[fontDataIndex].height != 0");
    GrowZeroed(s_cache, (sizeIndex > d ? sizeIndex : d) + 1);
    if (!s_cache[d].font) LoadSlot(&s_cache[d], (*sizes)[d], growth);
    if (sizeIndex != d) {
        s_cache[sizeIndex] = s_cache[d];
        s_cache[sizeIndex].font = HandleCast<HGrFont>(HandleDuplicate(s_cache[d].font));
    }
    return s_cache[sizeIndex];
}

} // namespace

void FrameFontRegister(unsigned family, unsigned step, unsigned sizeIndex, uint32_t flag,
                       const GrFontDims& extents, unsigned fileCount, const wchar* const* fileNames,
                       const FrameFontRange* charRanges, int32_t offset) {
    if (fileCount && !fileNames) ASSERT_TEXT("!fileCount || filenames");
    if (fileCount && !charRanges) ASSERT_TEXT("!fileCount || charRange");
    if (!extents.height) ASSERT_TEXT("extents.y");
    if (s_table.Count() <= family) s_table.SetCount(family + 1);
    TArray<FontSizes>& steps = s_table[family];
    if (steps.Count() <= step) steps.SetCount(step + 1);
    GrowZeroed(steps[step], sizeIndex + 1);
    FontDef& data = steps[step][sizeIndex];
    if (data.fileCount) ASSERT_TEXT("data->fileCount == 0");
    data = {flag, extents, fileCount, s_names.Count(), s_ranges.Count(), offset};
    for (unsigned i = 0; i < fileCount; ++i) {
        const wchar* name = fileNames[i] ? fileNames[i] : u"";
        s_names.Add(name, StrLen(name) + 1);
        s_ranges.Add(charRanges[i]);
    }
}

void FrameFontGet(unsigned sizeIndex, HGrFont* font, float* height, uint32_t* flag, float* offset) {
    const FontSlot& slot = Slot(sizeIndex);
    const float pixel = FrameGetPixelSize();
    if (font) *font = HandleCast<HGrFont>(HandleDuplicate(slot.font));
    if (height) *height = (float)slot.height * pixel;
    if (flag) *flag = slot.flag;
    if (offset) *offset = MathRoundF(slot.offset / pixel) * pixel;
}

float FrameFontGetUiScale() {
    const int32_t scale = s_displayStep + s_uiStep;
    if (!(scale > MIN_UI_SCALE_STEP)) ASSERT_TEXT("scale > -10");
    if (scale < 0) return 1 + SMALL_STEP * (float)scale;
    float growth;
    const FontSizes* base = StepRecords(0, 0, nullptr);
    const FontSizes* current = StepRecords(s_family, scale, &growth);
    if (base == current) return growth;
    if (!base || !base->Count() || !(*base)[0].extents.height) return growth;
    // A step without a base size says nothing about its scale; a zero scale would make pixels endless.
    if (!current || !current->Count() || !(*current)[0].extents.height) return growth;
    return (float)TruncPixels((float)(*current)[0].extents.height * growth) /
           (float)(*base)[0].extents.height;
}

float FrameGetUiScaleFactor() {
    return FrameFontGetUiScale();
}

void FrameChooseFontStep(float displayScale) {
    if (!s_table.Count()) {
        s_displayStep = 0;
        return;
    }
    const TArray<FontSizes>& steps = s_table[0];
    if (!steps.Count()) ASSERT_TEXT("family 0 has a step 0");
    const float base = steps[0].Count() ? (float)steps[0][0].extents.height : 0;
    int32_t best = 0;
    float bestDiff = fabsf(1 - displayScale);
    for (unsigned i = 1; i < steps.Count(); ++i) {
        if (!steps[i].Count() || !steps[i][0].extents.height) continue;
        const float ratio = (float)steps[i][0].extents.height / base;
        if (fabsf(ratio - displayScale) < bestDiff) {
            best = (int32_t)i;
            bestDiff = fabsf(ratio - displayScale);
        }
        if (ratio > displayScale) break;
    }
    FrameFontSetDisplayStep(best);
}

void FrameFontSetFamily(int32_t family) {
    s_family = family;
    FlushFontCache();
}

void FrameFontSetUiStep(int32_t step) {
    s_uiStep = step;
    FlushFontCache();
}

void FrameFontSetTextStep(int32_t step) {
    if (step == s_textStep) return;
    s_textStep = step;
    FlushFontCache();
}

void FrameFontSetDisplayStep(int32_t step) {
    if (step == s_displayStep) return;
    s_displayStep = step;
    FlushFontCache();
}

unsigned FrameFontFamilyCount() {
    return s_table.Count();
}

void FrameFontShutdown() {
    FlushFontCache();
}

void FrameFontTestReset() {
    FlushFontCache();
    s_table.Clear();
    s_names.Clear();
    s_ranges.Clear();
    s_family = s_uiStep = s_textStep = s_displayStep = 0;
}
