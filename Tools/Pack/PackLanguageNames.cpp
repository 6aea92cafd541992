// PackLanguageNames.cpp: fixture string files that hold each interface language's name in that language.
#include "Tools/Pack/Pack.h"

namespace {

// Languages 0..10: English, Korean, French, German, Italian, Spanish, traditional Chinese, simplified
// Chinese, Japanese, Polish, Russian.
const char16_t* const NATIVE_NAMES[] = {
    u"English",
    u"\uD55C\uAD6D\uC5B4",
    u"Fran\u00E7ais",
    u"Deutsch",
    u"Italiano",
    u"Espa\u00F1ol",
    u"\u7E41\u9AD4\u4E2D\u6587",
    u"\u7B80\u4F53\u4E2D\u6587",
    u"\u65E5\u672C\u8A9E",
    u"Polski",
    u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439",
};

} // namespace

const char16_t* PackLanguageNativeName(unsigned language) {
    return language < sizeof(NATIVE_NAMES) / sizeof(NATIVE_NAMES[0]) ? NATIVE_NAMES[language] : nullptr;
}

std::vector<uint8_t> PackLanguageNameFile(unsigned language, uint32_t nameTextId, unsigned stringsPerFile) {
    std::vector<PackString> strings(stringsPerFile);
    const char16_t* name = PackLanguageNativeName(language);
    if (name && stringsPerFile) strings[nameTextId % stringsPerFile].text = name;
    return PackStringFile(strings);
}
