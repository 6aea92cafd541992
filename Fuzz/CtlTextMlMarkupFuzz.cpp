// CtlTextMlMarkupFuzz.cpp: arbitrary text through the marked-up text's layout walk with counting snippet and
// image functions. Nothing may assert; snippets are handed only characters of the text; every log line the
// walk writes stays within 1,024 characters and their number within the text's length.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzFrameContext.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

[[noreturn]] void Fail(const char* what, int line) {
    fprintf(stderr, "CtlTextMlMarkupFuzz: check failed at line %d: %s\ninput:", line, what);
    for (size_t i = 0; i < s_inputSize; ++i) fprintf(stderr, " %02x", s_input[i]);
    fprintf(stderr, "\n");
    abort();
}
#define Check(ok) ((ok) ? (void)0 : Fail(#ok, __LINE__))

void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    static const wchar* const NAMES[1] = {u"Glyphs"};
    static const FrameFontRange RANGES[1] = {{0, 0xffff}};
    FrameFontRegister(0, 0, 0, 0, {5, 10}, 1, NAMES, RANGES, 0);
    FrameFontRegister(0, 0, 1, 0, {10, 20}, 1, NAMES, RANGES, 0);
    FrameTextStyleRegister(0, 0, 0, 0xffffffff, nullptr);
    FrameTextStyleRegister(2, 1, 0, 0xffffffff, u"big");
}

void Stop() {
    CtlTextMlSetBullet(nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0});
    FuzzFrameQuit();
    FrameTextStyleTestReset();
    FrameFontTestReset();
    FuzzFrameClose();
}

unsigned s_lines = 0;
size_t s_longest = 0;
unsigned CountLog(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR) return 0;
    ++s_lines;
    size_t length = 0;
    while (text[length]) ++length;
    if (length > s_longest) s_longest = length;
    return 0;
}

struct Walk {
    const wchar* begin;
    const wchar* end;
    bool half; // snippets place half of what they are offered
    unsigned snippets, images;
};

void CountSnippet(const CtlTextMl::TextStyle&, const MathRect& rect, MathVec2* pen, MathRect* bounds,
                  unsigned* chars, const wchar* text, void* state) {
    Walk* walk = (Walk*)state;
    ++walk->snippets;
    Check(text >= walk->begin && text + *chars <= walk->end);
    Check(rect.x1 >= rect.x0);
    if (walk->half) *chars /= 2;
    const unsigned perLine = 20;
    pen->y -= 12.0f * (float)((unsigned)(pen->x / 5) + *chars) / perLine;
    pen->x = 5.0f * (float)(*chars % perLine);
    *bounds = {rect.x0, rect.y1 + pen->y - 12, rect.x0 + 100, rect.y1};
}

void CountImage(const CtlTextMl::TextStyle&, HGrMaterial, const MathVec2&, const MathVec2& size,
                const MathVec2& artSize, const MathVec2&, const MathVec2& viewSize, void* state) {
    Check(size.x > 0 && size.y > 0 && artSize.x > 0 && viewSize.y > 0);
    ++((Walk*)state)->images;
}

} // namespace

int CtlTextMlMarkupFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 8192) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzFrameStart(StartHandler);
    // Header: bit 0 the text is UTF-16 pairs (else one byte a character), bit 1 snippets place half, bit 2 a
    // list bullet is set; byte 1 the region's height in lines.
    const bool wide = data[0] & 1;
    std::vector<wchar> text;
    if (wide)
        for (size_t i = 2; i + 1 < size; i += 2) text.push_back((wchar)(data[i] | data[i + 1] << 8));
    else
        for (size_t i = 2; i < size; ++i) text.push_back(data[i]);
    text.push_back(0);
    unsigned count = 0;
    while (text[count]) ++count;
    if (data[0] & 4) CtlTextMlSetBullet(nullptr, {16, 16}, {0, 0}, {16, 16}, {0, 3});

    CtlTextMl::TextStyle base = {};
    base.textStyle = FRAME_TEXT_STYLE_DEFAULT;
    const HGrMaterial images[2] = {(HGrMaterial)(uintptr_t)0x10, (HGrMaterial)(uintptr_t)0x20};
    Walk walk = {text.data(), text.data() + count, (data[0] & 2) != 0, 0, 0};
    s_lines = 0;
    s_longest = 0;
    LogAddHandler(CountLog);
    MathRect bounds;
    CtlTextMl::Markup(base, 10, {0, 0, 200, 12.0f * (float)(data[1] + 1)}, &bounds, text.data(), images, 2,
                      CountImage, CountSnippet, &walk);
    LogRemoveHandler(CountLog);
    Check(s_lines <= 2 * count + 2);
    Check(s_longest <= 1024 + 128); // the log's own prefix aside
    Check(walk.snippets <= count + 1);
    Stop();
    return 0;
}
