// CinematicScriptFuzz.cpp: any bytes as a compiled cut-scene script: parsed, given three character tokens
// (agent 1 with a view, agent 2 without, one for an agent that never existed), started, and every scene
// played to its end on the script's own clock (frames of 50 ms, then one long step, then frames again), with
// the sound engine's subtitle signal between them. The neighbours are inert stand-ins (Fuzz/FuzzCinematic.h),
// the spoken lines go through the real text formatter. Every camera handed out is finite with a field of
// view in the camera's range; the timed events stay within the repeats' bound; stopping empties every track.
// The script's destructor frees the rest (LeakSanitizer checks).
#include "Base/Rtl/Prop.h"
#include "Fuzz/FuzzCinematic.h"

#include <cstdint>

namespace {

void CinematicScriptFuzzFrame(CiCliScript* script, float seconds) {
    script->Advance(seconds);
    float position[3], lookAt[3], fov;
    uint32_t flags = 0;
    script->GetCamera(position, lookAt, &fov, &flags);
    FuzzCinematicCheckCamera(position, lookAt, fov);
    FUZZ_CINEMATIC_CHECK((flags & ~(uint32_t)CINEMATIC_CAMERA_LOOK_MOVING) == 0);
}

} // namespace

int CinematicScriptFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    PropContext* process = PropContextGet();
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(prop);
    g_cinematicCliCalls = FUZZ_CINEMATIC_CALLS;
    CiCliScript* script = new CiCliScript(data, (unsigned)size);
    script->SetCharacterToken(1, 1, u"One");
    script->SetCharacterToken(2, 2, u"Two\x01");
    script->SetCharacterToken(3, 77, u"");
    script->Start();
    const unsigned scenes = script->SceneCount();
    for (unsigned scene = 0; scene < scenes && scene < 64; ++scene) {
        script->PlayScene(scene);
        for (unsigned frame = 0; frame < 40; ++frame) CinematicScriptFuzzFrame(script, 0.05f);
        script->ShowPendingSubtitle();
        CinematicScriptFuzzFrame(script, 5000000.0f);
        for (unsigned frame = 0; frame < 4; ++frame) CinematicScriptFuzzFrame(script, 0.05f);
        FUZZ_CINEMATIC_CHECK(script->TimedCount() <= script->StatementCount() + CINE_REPEAT_EVENT_LIMIT);
    }
    script->Stop();
    FUZZ_CINEMATIC_CHECK(script->TimedEmpty());
    CinematicScriptFuzzFrame(script, 0.05f);
    delete script;
    g_cinematicCliCalls = CINEMATIC_CLI_CALLS_REAL;
    PropContextSet(process);
    PropContextDestroy(prop);
    return 0;
}
