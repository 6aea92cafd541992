// AvDecal.cpp: the ground decals, their class table and their fades.
#include "Vq/AgentView/AvDecal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gr.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Ages marks on the ground and drives their overlays by a class table. AvDecalAdd keeps its own
// handle to the overlay, hides it and notes which steps the class needs; each AvDecalUpdate adds
// the elapsed time, lets DecalStep apply the steps still pending, and closes the decals past their
// lifetime. AvDecalShutdown closes what is left.
constexpr uint32_t DECAL_TEXTURE_FLAGS = 32;
constexpr uint32_t DECAL_STEP_SHOW = 1, DECAL_STEP_FADE_IN = 2, DECAL_STEP_FADE_OUT = 4,
                   DECAL_STEP_RESIZE = 8;

// Times are ages in seconds. A resize or fade in whose end equals its start is left out, but each
// decal gets the fade out, which divides by its span, so fadeOutEnd must lie beyond fadeOutStart.
struct DecalClass {
    float showTime, lifetime;
    float resizeStart, resizeEnd;
    float fadeInStart, fadeInEnd;
    float fadeOutStart, fadeOutEnd;
    float startSize, endSize;
    uint8_t fullAlpha;
    uint32_t textureFile; // 0: none
};

const DecalClass DECAL_CLASSES[AV_DECAL_CLASSES] = {
    {0, 180, 0, 0, 0, 1, 160, 180, 1, 1, 255, 0},
    {0, 30, 0, 0, 0, 0, 20, 30, 1, 1, 128, 0},
};

// Owns its overlay handle. steps holds the bits of what is still to be done; DecalStep clears a
// bit once that step is finished.
struct Decal {
    uint32_t decalClass;
    HMapOverlay overlay;
    float age;
    uint32_t steps;
};

std::vector<Decal> s_decals;
HGrTexture s_decalTextures[AV_DECAL_CLASSES];

// Clamped first, because a float outside 0 to 255 has no defined conversion to a byte.
uint8_t DecalAlpha(float alpha) {
    return (uint8_t)std::lround(std::clamp(alpha, 0.0f, 255.0f));
}

// The class's pending steps for the decal's age.
void DecalStep(Decal* decal) {
    const DecalClass& c = DECAL_CLASSES[decal->decalClass];
    const float age = decal->age;
    if (decal->steps & DECAL_STEP_RESIZE) {
        // Once the age passes a step's end, the exact final value is set and the bit cleared, so a
        // long frame that jumps over the whole span still ends right.
        if (age > c.resizeEnd) {
            MapOverlaySetScale(decal->overlay, std::min(1.0f, c.endSize));
            decal->steps &= ~DECAL_STEP_RESIZE;
        } else if (age >= c.resizeStart) {
            const float size = c.startSize + (age - c.resizeStart) / (c.resizeEnd - c.resizeStart) *
                                                 (c.endSize - c.startSize);
            MapOverlaySetScale(decal->overlay, std::min(1.0f, size));
        }
    }
    if (decal->steps & DECAL_STEP_FADE_IN) {
        if (age > c.fadeInEnd) {
            MapOverlaySetAlpha(decal->overlay, c.fullAlpha);
            decal->steps &= ~DECAL_STEP_FADE_IN;
        } else if (age >= c.fadeInStart) {
            MapOverlaySetAlpha(decal->overlay, DecalAlpha(c.fullAlpha * (age - c.fadeInStart) /
                                                          (c.fadeInEnd - c.fadeInStart)));
        }
    }
    if (decal->steps & DECAL_STEP_FADE_OUT) {
        if (age > c.fadeOutEnd) {
            MapOverlayHide(decal->overlay);
            decal->steps &= ~DECAL_STEP_FADE_OUT;
        } else if (age >= c.fadeOutStart) {
            // Class 0 at age 170 is halfway from 160 to 180: 255 * (1 - 10 / 20) = 127.5, rounded
            // to 128.
            MapOverlaySetAlpha(
                decal->overlay,
                DecalAlpha(c.fullAlpha * (1 - (age - c.fadeOutStart) / (c.fadeOutEnd - c.fadeOutStart))));
        }
    }
    // Comes after the fades so that the overlay already has the alpha for its age when it appears.
    // The test is strict: a show time of 0 waits for the first update with time elapsed.
    if ((decal->steps & DECAL_STEP_SHOW) && age > c.showTime) {
        MapOverlayShow(decal->overlay);
        decal->steps &= ~DECAL_STEP_SHOW;
    }
}

} // namespace

void AvDecalLoadTextures() {
    for (unsigned i = 0; i < AV_DECAL_CLASSES; ++i) {
        if (!DECAL_CLASSES[i].textureFile) continue;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(DECAL_CLASSES[i].textureFile, path);
        s_decalTextures[i] = GrTextureCreateFromFile(path, DECAL_TEXTURE_FLAGS);
    }
}

bool AvDecalAdd(uint32_t decalClass, HMapOverlay overlay) {
    if (decalClass >= AV_DECAL_CLASSES || !overlay) {
        LogMsg(LOG_ERROR, "AvDecalAdd: class %u%s; no decal", decalClass,
               overlay ? " is past the decal classes" : " without an overlay");
        return false;
    }
    const DecalClass& c = DECAL_CLASSES[decalClass];
    uint32_t steps = DECAL_STEP_SHOW | DECAL_STEP_FADE_OUT;
    if (c.fadeInEnd > c.fadeInStart) steps |= DECAL_STEP_FADE_IN;
    if (c.resizeEnd > c.resizeStart) steps |= DECAL_STEP_RESIZE;
    // Taken only after the checks, so a refused call leaves no handle to close.
    HMapOverlay kept = HandleCast<HMapOverlay>(HandleDuplicate(overlay));
    // Hidden until its show time; a fade in starts clear.
    MapOverlayHide(kept);
    if (steps & DECAL_STEP_FADE_IN)
        MapOverlaySetAlpha(kept, 0);
    else
        MapOverlaySetAlpha(kept, c.fullAlpha);
    s_decals.push_back({decalClass, kept, 0, steps});
    return true;
}

void AvDecalUpdate(float elapsed) {
    const unsigned before = (unsigned)s_decals.size();
    unsigned count = before;
    // Removal does not keep the order: if the first of three decals expires, the third takes place
    // 0, count falls to 2 and i stays at 0.
    for (unsigned i = 0; i < count;) {
        Decal& decal = s_decals[i];
        if (!(decal.decalClass < AV_DECAL_CLASSES)) ASSERT_TEXT("ptr->decalClass < arrsize(s_decalClass)");
        decal.age += elapsed;
        DecalStep(&decal);
        if (decal.age > DECAL_CLASSES[decal.decalClass].lifetime) {
            HandleClose(decal.overlay);
            // The last decal moves into the place and is examined next, in this same pass.
            s_decals[i] = s_decals[--count];
            continue;
        }
        ++i;
    }
    if (count != before) s_decals.resize(count);
}

void AvDecalShutdown() {
    for (Decal& decal : s_decals) HandleClose(decal.overlay);
    s_decals.clear();
    s_decals.shrink_to_fit();
    for (HGrTexture& texture : s_decalTextures) {
        HandleCloseIfValid(texture);
        // Nulled so that a second shut-down does not close the same handle again.
        texture = nullptr;
    }
}

unsigned AvDecalCount() {
    return (unsigned)s_decals.size();
}
