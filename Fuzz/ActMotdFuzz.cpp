// ActMotdFuzz.cpp: arbitrary bytes as the message-of-the-day file, loaded as the panel loads it, through the
// token lists and the item building for an arbitrary viewer and moment: nothing may assert; every item comes
// with readable strings; only the first item starts expanded; the token parser agrees with itself and sets
// no flag outside its table.
//
// Input: bytes 0-3 the seconds since 2001, bytes 4-5 the territory (signed 16-bit), byte 6 the language, byte 7
// the weekly keys; the rest the file's bytes as they stand.
#include "Fuzz/FuzzFolder.h"
#include "Vq/Ui/Account/ActMotd.h"

#include "Base/Rtl/Log.h"
#include "Base/Services/Profile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void MotdFuzzFail(const char* what) {
    fprintf(stderr, "ActMotdFuzz: %s\n", what);
    abort();
}

unsigned MotdFuzzDrop(unsigned, const wchar*) {
    return 1;
}

} // namespace

int ActMotdFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 65536) return 0;
    static const std::string s_path = FuzzFolder("ActMotdFuzz") + "Motd.txt";
    static const std::u16string s_widePath(s_path.begin(), s_path.end());
    uint32_t seconds;
    memcpy(&seconds, data, 4);
    const int32_t territory = (int16_t)(data[4] | data[5] << 8);
    const unsigned language = data[6];
    const unsigned weekA = data[7] & 0x0F ? 12 + (data[7] & 0x0F) : 12, weekB = data[7] >> 4;
    std::ofstream(s_path, std::ios::binary | std::ios::trunc).write((const char*)data + 8, (std::streamsize)(size - 8));

    LogAddHandler(MotdFuzzDrop);
    HProfile profile = ProfileCreate();
    ProfileLoad(profile, s_widePath.c_str());
    const uint32_t viewer = ActMotdViewerFlags(territory, language);
    std::vector<ActMotdItem> items;
    ActMotdCollect(profile, viewer, seconds, weekA, weekB, &items);
    for (size_t i = 0; i < items.size(); ++i) {
        const ActMotdItem& item = items[i];
        if (!item.header || !item.body) MotdFuzzFail("an item without its strings");
        if ((item.expanded != 0) != (i == 0)) MotdFuzzFail("an item other than the first starts expanded");
        // The strings stay readable while the profile lives (ASan sees a read past them).
        if (std::u16string(item.header).size() > size || std::u16string(item.body).size() > size)
            MotdFuzzFail("an item string longer than the file");
    }
    HProfSectionEnum sections = ProfSectionEnumCreate(profile);
    while (const wchar* section = ProfSectionEnumNext(sections)) {
        uint32_t exact = 0, again = 0;
        const wchar* value = ProfileGetString(profile, section, u"exact", u"", 0);
        const bool ok = ActMotdParseFlags(value, &exact);
        if (ok != ActMotdParseFlags(value, &again) || exact != again) MotdFuzzFail("the parser disagrees with itself");
        if (!ok && exact) MotdFuzzFail("a refused list left flags");
        if (exact & ~0x7F07FFu) MotdFuzzFail("a flag outside the table");
    }
    HandleClose(sections);
    HandleClose(profile);
    LogRemoveHandler(MotdFuzzDrop);
    return 0;
}
