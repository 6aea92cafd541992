// ScreenshotNumberFuzz.cpp: the screenshot number choice over arbitrary file names: nothing may assert, the
// answer is 0 or a number from 1 to 999, and a number chosen by the search below the largest is one no name
// carries in its last three characters before the extension.
//
// Input: UTF-16 units, little-endian; unit 0 ends a name, so the input is any number of names.
#include "Vq/Ui/UiScreenshot.h"

#include "Base/Rtl/Path.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

int ScreenshotNumberFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    std::vector<wchar> units;
    for (size_t i = 0; i + 1 < size; i += 2) units.push_back((wchar)(data[i] | data[i + 1] << 8));
    units.push_back(0);
    std::vector<const wchar*> names;
    for (size_t start = 0; start < units.size();) {
        names.push_back(&units[start]);
        while (units[start]) ++start;
        ++start;
    }
    const unsigned number = UiScreenshotChooseNumber(names.data(), (unsigned)names.size());
    if (number >= UI_SCREENSHOT_NUMBERS) abort();
    // A name ending in the chosen number's three digits makes it taken.
    for (const wchar* name : names) {
        const wchar* ext = PathFindExtension(name);
        if (ext - name < 3 || !number) continue;
        const unsigned digits[] = {number / 100, number / 10 % 10, number % 10};
        if (ext[-3] == u'0' + digits[0] && ext[-2] == u'0' + digits[1] && ext[-1] == u'0' + digits[2])
            abort();
    }
    return 0;
}
