// FrameFormFuzz.cpp: form files read by FrameLoadFormFile, applied to frames named after their keys and
// laid out in parents of changing sizes; every rectangle must stay finite.
//
// Input: 8 bytes of four 16-bit little-endian numbers (two parent sizes, in eighths of a unit), then the
// bytes of the form file.
#include "Base/Services/Profile.h"
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzFolder.h"
#include "Fuzz/FuzzFrameContext.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Bounds on what one input makes, so that each run stays short.
constexpr unsigned MAX_FORMS = 8;
constexpr unsigned MAX_CONTROLS = 64;

void Started(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
}

// Ends the frame system and its context, so that what is left at exit is what an input leaked.
void Stop() {
    FuzzFrameQuit();
    FuzzFrameClose();
}

// The frame system on a context created once, outside the worker pool.
void StartOnce() {
    static bool s_started = [] {
        FuzzFrameStart(Started);
        atexit(Stop);
        return true;
    }();
    (void)s_started;
}

const std::string& FormPath() {
    static const std::string s_path = FuzzFolder("FrameFormFuzz") + "Forms.ini";
    return s_path;
}

std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

bool Finite(const MathRect& rect) {
    return std::isfinite(rect.x0) && std::isfinite(rect.y0) && std::isfinite(rect.x1) &&
           std::isfinite(rect.y1);
}

void CheckFinite(uint32_t frameId) {
    const CFrameRect& rect = FrameFromId(frameId)->rect;
    if (!Finite(rect.m_windowRect) || !Finite(rect.m_clientRect) || !Finite(rect.m_clipRect)) abort();
}

} // namespace

int FrameFormFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    StartOnce();
    float sizes[4];
    for (unsigned i = 0; i < 4; ++i) sizes[i] = (float)(data[2 * i] | (data[2 * i + 1] << 8)) / 8;
    FILE* file = fopen(FormPath().c_str(), "wb");
    if (!file) return 0;
    fwrite(data + 8, 1, size - 8, file);
    fclose(file);

    const std::u16string path = Wide(FormPath());
    FrameLoadFormFile(path.c_str());

    // Frames named after the file's sections and keys, each section's form applied to its own parent.
    HProfile profile = ProfileCreate();
    std::vector<uint32_t> frames;
    std::vector<uint32_t> parents;
    if (ProfileLoad(profile, path.c_str())) {
        HProfSectionEnum sections = ProfSectionEnumCreate(profile);
        while (const wchar* form = ProfSectionEnumNext(sections)) {
            if (parents.size() == MAX_FORMS) break;
            const uint32_t parent = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
            parents.push_back(parent);
            frames.push_back(parent);
            HProfKeyEnum keys = ProfKeyEnumCreate(profile, form);
            unsigned count = 0;
            while (const wchar* key = ProfKeyEnumNext(keys)) {
                if (count++ == MAX_CONTROLS) break;
                const uint32_t child = FrameCreate(parent, 0, count, nullptr, 0, key);
                frames.push_back(child);
                // A form of the same name on the child as well: forms inside forms.
                FrameApplyForm(child, form);
            }
            HandleClose(keys);
            FrameApplyForm(parent, form);
        }
        HandleClose(sections);
    }
    HandleClose(profile);

    for (unsigned pass = 0; pass < 2; ++pass) {
        for (uint32_t parent : parents)
            FrameSetRect(parent, {sizes[0] / 4, sizes[1] / 4}, {sizes[2 * pass], sizes[2 * pass + 1]});
        FrameRectLayoutPass();
        for (uint32_t frame : frames) CheckFinite(frame);
    }
    for (uint32_t parent : parents) FrameDestroy(parent);
    // Why: no time step runs here to free the ids of destroyed frames; without it the id table only grows.
    FrameIdsRecycle();
    FrameFormTestReset();
    return 0;
}
