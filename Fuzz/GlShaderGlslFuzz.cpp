// GlShaderGlslFuzz.cpp: the GL ES 3 back end's translator of shader bytecode over arbitrary token streams:
// it must end, read nothing past the stream (an exact heap copy, so the address sanitiser sees any read
// beyond it), and write a text bounded by the stream's length.
//
// Input: the tokens, little-endian, as they stand; a trailing partial token is dropped.
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Gles3/Gles3Local.h"

#include <cstdint>
#include <cstring>
#include <vector>

int GlShaderGlslFuzzOneInput(const uint8_t* data, size_t size) {
    const uint32_t count = (uint32_t)(size / 4);
    std::vector<uint32_t> tokens(count);
    if (count) memcpy(tokens.data(), data, count * 4);
    // The constants a generated skinned program names.
    static const char* const names[] = {"grWorldViewProj", "grWorld", "grLightAmbient", "grBones"};
    static const uint32_t words[] = {0 | (4 << 16), 4 | (3 << 16), 7 | (1 << 16), 53 | (12 << 16)};
    std::string text;
    if (IGles3::IGlShaderGlslTranslate(tokens.data(), count, {4, names, words}, 0x307, 0x3, 0x5, &text)) {
        // Why: every token adds a bounded amount of text; a matrix of four registers is the most.
        ASSERT(text.size() <= 8192 + 2048 * (size_t)count);
    }
    return 0;
}
