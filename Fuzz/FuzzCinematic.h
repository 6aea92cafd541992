// FuzzCinematic.h: what the cut-scene fuzzers share: the module's neighbours as inert stand-ins that keep
// count of the cut-scene modes (the map's, the agent views' and the downloader's pause, each begun at most
// once and ended only after it began), a game camera that answers the query, two agents (1 with a view, 2
// without), and the real text formatter for spoken lines; and the check that a camera handed out is finite.
#pragma once

#include "Vq/Cinematic/Cli/CiCliLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace FuzzCinematicLocal {
inline int s_mapDepth, s_viewDepth, s_pauseDepth;
inline uintptr_t s_nextSound = 0x1000;

[[noreturn]] inline void Fail(const char* what, int line) {
    fprintf(stderr, "FuzzCinematic: check failed at line %d: %s\n", line, what);
    abort();
}
} // namespace FuzzCinematicLocal
#define FUZZ_CINEMATIC_CHECK(ok) ((ok) ? (void)0 : FuzzCinematicLocal::Fail(#ok, __LINE__))

inline void FuzzCinematicBroadcast(uint32_t msgId, uintptr_t param) {
    if (msgId == UI_MSG_CAMERA_QUERY) {
        const auto* query = (const CinematicUiCameraQuery*)param;
        const float position[3] = {300, -200, -150}, lookAt[3] = {10, 20, 30};
        for (unsigned i = 0; i < 3; ++i) {
            query->position[i] = position[i];
            query->lookAt[i] = lookAt[i];
        }
        *query->fov = 1.2f;
        return;
    }
    // A window reads the records' texts.
    if (msgId == UI_MSG_CINEMATIC_SUBTITLE)
        for (const wchar* t = ((const CinematicUiSubtitle*)param)->text; *t; ++t) {}
    if (msgId == UI_MSG_CINEMATIC_078) {
        for (const wchar* t = ((const CinematicUiTexts*)param)->first; *t; ++t) {}
        for (const wchar* t = ((const CinematicUiTexts*)param)->second; *t; ++t) {}
    }
}

inline HSound FuzzCinematicSound() {
    return (HSound)FuzzCinematicLocal::s_nextSound++;
}

inline const CinematicCliCalls FUZZ_CINEMATIC_CALLS = {
    FuzzCinematicBroadcast,
    [] { return 1u; },
    [] { FUZZ_CINEMATIC_CHECK(++FuzzCinematicLocal::s_mapDepth == 1); },
    [] { FUZZ_CINEMATIC_CHECK(--FuzzCinematicLocal::s_mapDepth == 0); },
    [] { return 3u; },
    [](float, float) { return 12.5f; },
    [](uint32_t, uint32_t, float) {},
    [](unsigned) {},
    [] { return 3u; },
    [] { FUZZ_CINEMATIC_CHECK(++FuzzCinematicLocal::s_viewDepth == 1); },
    [] { FUZZ_CINEMATIC_CHECK(--FuzzCinematicLocal::s_viewDepth == 0); },
    [](uint32_t agent) { return agent == 1; },
    [](uint32_t agent) {
        FUZZ_CINEMATIC_CHECK(agent == 1);
        return MathVec3{40, 50, 60};
    },
    [](uint32_t agent) {
        FUZZ_CINEMATIC_CHECK(agent == 1);
        return 90.0f;
    },
    [](uint32_t, float opacity, uint32_t) { FUZZ_CINEMATIC_CHECK(opacity >= 0); },
    [](uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](uint32_t) {},
    [](uint32_t, uint32_t, uint32_t mode) { FUZZ_CINEMATIC_CHECK(mode == 4 || mode == 12); },
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t, float) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, HSound sound) { FUZZ_CINEMATIC_CHECK(sound); },
    [](uint32_t) {},
    [](unsigned type) {
        FUZZ_CINEMATIC_CHECK(type < CINE_SOUND_TYPES);
        return 0.8f;
    },
    [](unsigned type, float) { FUZZ_CINEMATIC_CHECK(type < CINE_SOUND_TYPES); },
    // The sound engine asserts on a type or scale out of range.
    [](unsigned type, float scale, uint32_t) {
        FUZZ_CINEMATIC_CHECK(type < CINE_SOUND_TYPES && scale >= 0 && scale <= 1);
    },
    [](const wchar* path, uint32_t) {
        FUZZ_CINEMATIC_CHECK(path[0] >= 256 && path[1] >= 256 && !path[2]);
        return FuzzCinematicSound();
    },
    [](const wchar* path, uint32_t, const float p[3]) {
        FUZZ_CINEMATIC_CHECK(path[0] >= 256 && path[1] >= 256 && !path[2]);
        FUZZ_CINEMATIC_CHECK(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
        return FuzzCinematicSound();
    },
    [](HSound, float volume) { FUZZ_CINEMATIC_CHECK(volume >= 0 && volume < 1); },
    [](HSound, uint32_t) {},
    [](HSound) {},
    [](uint32_t, int32_t) {},
    [](FSndCallback, uint32_t, void*) {},
    [](uint32_t) {},
    [](float) {},
    [](float) {},
    [](float) {},
    [](float, float) {},
    [](float, const uint32_t* color, float) { FUZZ_CINEMATIC_CHECK(color); },
    [](uint32_t paused) {
        FuzzCinematicLocal::s_pauseDepth += paused ? 1 : -1;
        FUZZ_CINEMATIC_CHECK(FuzzCinematicLocal::s_pauseDepth == 0 || FuzzCinematicLocal::s_pauseDepth == 1);
    },
    CINEMATIC_CLI_CALLS_REAL.formatSpoken,
};

// No cut-scene mode is left on.
inline void FuzzCinematicCheckModesOff() {
    using namespace FuzzCinematicLocal;
    FUZZ_CINEMATIC_CHECK(s_mapDepth == 0 && s_viewDepth == 0 && s_pauseDepth == 0);
}

inline void FuzzCinematicCheckCamera(const float position[3], const float lookAt[3], float fov) {
    for (unsigned i = 0; i < 3; ++i)
        FUZZ_CINEMATIC_CHECK(std::isfinite(position[i]) && std::isfinite(lookAt[i]));
    FUZZ_CINEMATIC_CHECK(fov >= CINE_FOV_TRACK_MIN && fov <= CINE_FOV_CAMERA_MAX);
}
