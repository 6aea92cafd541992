// Lang.cpp: the language tables and the choosers' list.
#include "Vq/Lang/Lang.h"

#include "Base/Os/Win32/OsSysInfo.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Types.h"

namespace {

constexpr uint32_t FIXED_ORDER[LANG_ENUM_COUNT] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};

struct LangEnumLut {
    bool built;
    uint32_t system;
    uint32_t ids[LANG_ENUM_COUNT];
    uint32_t names[LANG_ENUM_COUNT];
};
LangEnumLut s_langEnumLUT;

// The fixed order with the system's language (the first entry when it is not listed) moved to the front.
void Build(uint32_t system) {
    unsigned front = 0;
    for (unsigned i = 0; i < LANG_ENUM_COUNT; ++i)
        if (FIXED_ORDER[i] == system) front = i;
    unsigned out = 0;
    s_langEnumLUT.ids[out++] = FIXED_ORDER[front];
    for (unsigned i = 0; i < LANG_ENUM_COUNT; ++i)
        if (i != front) s_langEnumLUT.ids[out++] = FIXED_ORDER[i];
    for (unsigned i = 0; i < LANG_ENUM_COUNT; ++i)
        s_langEnumLUT.names[i] = LangGetNameTextId(s_langEnumLUT.ids[i]);
    s_langEnumLUT.system = system;
    s_langEnumLUT.built = true;
}

const LangEnumLut& Lut() {
    // Why built on first use: the locale is read on the main thread after start-up, not in static order.
    if (!s_langEnumLUT.built) Build(OsGetUserLanguage());
    return s_langEnumLUT;
}

} // namespace

uint32_t LangIsTextLanguage(uint32_t language) {
    return language <= 5 || language == 7;
}

uint32_t LangValidate(uint32_t language) {
    if (LangIsTextLanguage(language)) return language;
    const uint32_t system = LangGetSystemLanguage();
    return LangIsTextLanguage(system) ? system : 0;
}

uint32_t LangGetEnumCount() {
    return LANG_ENUM_COUNT;
}

uint32_t LangGetEnum(uint32_t index) {
    if (index >= LANG_ENUM_COUNT) ASSERT_TEXT("index < arrsize(s_langEnumLUT)");
    return Lut().ids[index];
}

uint32_t LangGetNameTextId(uint32_t language) {
    if (language <= 7) return 2563 + language;
    switch (language) {
    case 8:
        return 57795;
    case 9:
        return 44179;
    case 10:
        return 58781;
    case 17:
        return 2572;
    default:
        return LANG_NO_TEXT;
    }
}

uint32_t LangGetAudioNameTextId(uint32_t language) {
    if (language <= 9) return 57796 + language;
    switch (language) {
    case 10:
        return 58782;
    case 17:
        return 57806;
    default:
        return LANG_NO_TEXT;
    }
}

uint32_t LangGetSystemLanguage() {
    return Lut().system;
}

void LangSetSystemLanguageForTest(uint32_t language) {
    Build(language);
}
