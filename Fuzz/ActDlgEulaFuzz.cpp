// ActDlgEulaFuzz.cpp: arbitrary UTF-16 text as a licence text broken into the dialog's lines at an arbitrary
// width, with a fixed-advance font: nothing may assert; no leading byte-order mark is in a line; the lines
// lie inside the text in order and no line passes the width by more than a character.
//
// Input: bytes 0-1 the width in quarter units; the rest the text's UTF-16 units, little-endian.
#include "Fuzz/FuzzFrameContext.h"
#include "Vq/Ui/Account/ActDlgEula.h"

#include "Base/Rtl/Array.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr float EULA_FUZZ_HEIGHT = 10, EULA_FUZZ_ADVANCE = 3;
uint32_t s_eulaFuzzFrame = 0;

[[noreturn]] void EulaFuzzFail(const char* what) {
    fprintf(stderr, "ActDlgEulaFuzz: %s\n", what);
    abort();
}

void EulaFuzzStart(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    static const wchar* const NAMES[1] = {u"Glyphs"};
    static const FrameFontRange RANGES[1] = {{0, 0xffff}};
    FrameFontRegister(0, 0, 0, 0, {5, (uint32_t)EULA_FUZZ_HEIGHT}, 1, NAMES, RANGES, 0);
    s_eulaFuzzFrame = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
}

} // namespace

int ActDlgEulaFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536) return 0;
    s_eulaFuzzFrame = 0;
    FuzzFrameStart(EulaFuzzStart);
    if (!s_eulaFuzzFrame) EulaFuzzFail("no frame");
    const float width = (float)(data[0] | data[1] << 8) / 4;
    std::vector<wchar> text;
    for (size_t i = 2; i + 1 < size; i += 2) text.push_back((wchar)(data[i] | data[i + 1] << 8));
    const unsigned chars = (unsigned)text.size();
    text.push_back(0);

    unsigned leading = 0;
    while (leading < chars && text[leading] == 0xFEFF) ++leading;
    TArray<FrameTextLine> lines;
    ActDlgEulaBreakLines(s_eulaFuzzFrame, text.data(), chars, width, &lines);
    const wchar* previous = text.data();
    for (unsigned i = 0; i < lines.Count(); ++i) {
        const FrameTextLine& line = lines[i];
        if (line.start < previous || line.start + line.chars > text.data() + chars) EulaFuzzFail("a line outside the text");
        if (line.start < text.data() + leading) EulaFuzzFail("a leading mark is shown");
        if (line.chars && line.width > width + 2 * EULA_FUZZ_ADVANCE) EulaFuzzFail("a line wider than the width");
        previous = line.start;
    }
    FuzzFrameQuit();
    FrameFontTestReset();
    FuzzFrameClose();
    return 0;
}
