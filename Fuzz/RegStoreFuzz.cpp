// RegStoreFuzz.cpp: the registry store's reader on made-up store files, followed by a change that writes
// the store back; the value written must then read back, whatever else the file held.
//
// Input: the bytes of the store file.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Fuzz/FuzzFolder.h"
#include "Platform/Registry/PlatRegistry.h"
#include "Platform/Registry/PlatRegistryLocal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string& Folder() {
    static const std::string& s_folder = []() -> const std::string& {
        const std::string& path = FuzzFolder("RegStoreFuzz");
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, path.c_str());
        return path;
    }();
    return s_folder;
}

} // namespace

int RegStoreFuzzOneInput(const uint8_t* data, size_t size) {
    std::string store = Folder() + "Registry.txt";
    FILE* file = fopen(store.c_str(), "wb");
    if (!file) return 0;
    fwrite(data, 1, size, file);
    fclose(file);

    wchar text[64];
    unsigned chars = 0;
    uint32_t number = 0;
    PlatRegValueGet(PLAT_REG_CURRENT_USER, u"K", u"v", text, 64, &chars, &number);
    PlatRegKeyExists(PLAT_REG_CURRENT_USER, u"A\\B");
    if (PlatRegKeyCreate(PLAT_REG_CURRENT_USER, u"Fuzz\\Key") &&
        PlatRegValueSetString(PLAT_REG_CURRENT_USER, u"Fuzz\\Key", u"Name", u"a \"quoted\" \\ value\n")) {
        unsigned type =
            PlatRegValueGet(PLAT_REG_CURRENT_USER, u"Fuzz\\Key", u"name", text, 64, &chars, nullptr);
        ASSERT(type == PLAT_REG_SZ && !StrCmp(text, u"a \"quoted\" \\ value\n"));
    }
    PlatRegKeyDelete(PLAT_REG_CURRENT_USER, u"Fuzz\\Key");
    return 0;
}
