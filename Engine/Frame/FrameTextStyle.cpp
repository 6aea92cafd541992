// FrameTextStyle.cpp: the table of text styles the interface registers at start-up (font size index, font
// flags, colour, markup tag), the lookup that every text goes through, and the line height of a style.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Str.h"

namespace {

constexpr uint32_t WHITE = 0xffffffff;
// What an empty table answers.
constexpr FrameTextStyle DEFAULT_STYLE = {0, 0, WHITE, nullptr};

TArray<FrameTextStyle> s_styles;

bool HasAlpha(uint32_t colour) {
    return (colour >> 24) != 0;
}

} // namespace

void FrameTextStyleRegister(int32_t style, unsigned fontSizeIndex, uint32_t styleFlags, uint32_t colour,
                            const wchar* markupTag) {
    if (style < 0) ASSERT_TEXT("style >= 0");
    if (!HasAlpha(colour)) ASSERT_TEXT("color.a != 0");
    while (s_styles.Count() <= (unsigned)style) s_styles.Add({0, 0, WHITE, nullptr});
    s_styles[(unsigned)style] = {fontSizeIndex, styleFlags, colour, markupTag};
}

int32_t FrameTextStyleFind(const wchar* markupTag) {
    if (!markupTag) ASSERT_TEXT("textMlFontTag");
    for (unsigned i = 0; i < s_styles.Count(); ++i)
        if (s_styles[i].markupTag && !StrCmpI(s_styles[i].markupTag, markupTag)) return (int32_t)i;
    return -1;
}

const FrameTextStyle* FrameTextStyleGet(int32_t style) {
    if (!s_styles.Count()) return &DEFAULT_STYLE;
    unsigned index = (unsigned)style;
    if (index >= s_styles.Count()) index = s_styles.Count() - 1;
    while (!HasAlpha(s_styles[index].colour) && index > 0) --index;
    if (!HasAlpha(s_styles[index].colour)) ASSERT_TEXT("s_styleData[style].color.a != 0");
    return &s_styles[index];
}

float FrameGetTextStyleHeight(int32_t style) {
    if (style == FRAME_TEXT_STYLE_DEFAULT) ASSERT_TEXT("style != FRAME_TEXT_STYLE_DEFAULT");
    float height = 0;
    FrameFontGet(FrameTextStyleGet(style)->fontSizeIndex, nullptr, &height, nullptr, nullptr);
    return height;
}

void FrameTextStyleTestReset() {
    s_styles.Clear();
}
