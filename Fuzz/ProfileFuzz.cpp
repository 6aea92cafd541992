// ProfileFuzz.cpp: the profile parser on made-up files, read through the file layer's text conversion:
// every section, key and value is enumerated and read as text and numbers, and the profile is saved and
// the saved file parsed again.
//
// Input: the bytes of a profile file.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Profile.h"
#include "Fuzz/FuzzFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string& Folder() { return FuzzFolder("ProfileFuzz"); }

std::u16string Wide(const std::string& path) {
    return std::u16string(path.begin(), path.end());
}

// Every section and key name, in order, with each key's value count.
std::vector<std::u16string> Outline(HProfile profile) {
    std::vector<std::u16string> outline;
    HProfSectionEnum sections = ProfSectionEnumCreate(profile);
    while (const wchar* section = ProfSectionEnumNext(sections)) {
        outline.push_back(u"[" + std::u16string(section));
        HProfKeyEnum keys = ProfKeyEnumCreate(profile, section);
        while (const wchar* key = ProfKeyEnumNext(keys)) {
            unsigned count = ProfileGetValueCount(profile, section, key);
            outline.push_back(std::u16string(key) + u"=" + (char16_t)(u'0' + (count > 9 ? 9 : count)));
            for (unsigned i = 0; i < count && i < 8; ++i) {
                ProfileGetString(profile, section, key, u"", i);
                ProfileGetInt(profile, section, key, 0, i);
                ProfileGetUnsigned(profile, section, key, 0, i);
                ProfileGetFloat(profile, section, key, 0, i);
            }
        }
        HandleClose(keys);
    }
    HandleClose(sections);
    return outline;
}

} // namespace

int ProfileFuzzOneInput(const uint8_t* data, size_t size) {
    // Why a new name each time: the file layer shares an object per path, and a closed file may still be
    // finishing when the next input arrives.
    static unsigned s_run = 0;
    const std::string input = Folder() + std::to_string(++s_run) + ".ini";
    const std::string saved = Folder() + std::to_string(s_run) + ".saved.ini";
    std::ofstream(input, std::ios::binary).write((const char*)data, (std::streamsize)size);

    HProfile profile = ProfileCreate();
    ASSERT(ProfileLoad(profile, Wide(input).c_str()));
    Outline(profile);
    ASSERT(ProfileSave(profile, Wide(saved).c_str()));
    HandleClose(profile);

    // Names holding "]", "=" or line ends cannot be written back, so only the parser's safety is checked
    // on the saved file; the open is shared by the load.
    unsigned error = 0;
    HFile held = FileOpen(Wide(saved).c_str(), FILE_OPEN_READ, &error);
    ASSERT(held);
    HProfile reloaded = ProfileCreate();
    ASSERT(ProfileLoad(reloaded, Wide(saved).c_str()));
    Outline(reloaded);
    HandleClose(reloaded);
    HandleClose(held);
    remove(input.c_str());
    remove(saved.c_str());
    return 0;
}
