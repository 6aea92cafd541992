// DdiDispatch.cpp: the walk's error line, the records' smallest sizes, the thread binding and context table
// of a back end, and the storing of lights and haze.
#include "Engine/Gr/DdiDispatch.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Platform/Kernel/PlatThread.h"

namespace {

// Rows are indexed by the type number, so their order must follow the numbering of the command
// types; a row put in or left out in the middle shifts every later minimum. Types 19 and 31 hold
// just the record header.
constexpr uint32_t MIN_BYTES[DDI_CMDS] = {
    sizeof(DdiCmdClear),
    sizeof(DdiCmdSetClipPlanes),
    sizeof(DdiCmd),
    sizeof(DdiCmdId),
    sizeof(DdiCmdSetCursor),
    sizeof(DdiCmd),
    sizeof(DdiCmdValue),
    sizeof(DdiCmd),
    sizeof(DdiCmdGetWindow),
    sizeof(DdiCmdSetHaze),
    sizeof(DdiCmdSetHazeHeight),
    sizeof(DdiCmdIme),
    sizeof(DdiCmdCreateContext),
    sizeof(DdiCmd),
    sizeof(DdiCmdValue),
    sizeof(DdiCmdValue),
    sizeof(DdiCmdReadBackBuffer),
    sizeof(DdiCmdValue),
    sizeof(DdiCmdSetRenderTarget),
    sizeof(DdiCmd),
    sizeof(DdiCmdSetViewport),
    sizeof(DdiCmdDrawBatch),
    sizeof(DdiCmdBatchSetTextures),
    sizeof(DdiCmdBatchDraw),
    sizeof(DdiCmdBatchDraw),
    sizeof(DdiCmdBatchSetState),
    sizeof(DdiCmdGetAdapter),
    sizeof(DdiCmdGetDisplayMode),
    sizeof(DdiCmdRelease),
    sizeof(DdiCmdSetLight),
    sizeof(DdiCmdUpdatePerfGraph),
    sizeof(DdiCmd),
    sizeof(DdiCmdId),
    sizeof(DdiCmdTouchTextures),
    sizeof(DdiCmdUpdateTextureRect),
};
static_assert(sizeof(MIN_BYTES) / sizeof(MIN_BYTES[0]) == DDI_CMDS);

// The smallest end - start that haze divides by.
constexpr float HAZE_MIN_RANGE = 1e-6f;

} // namespace

// Wraps the function pointer and param in a lambda for DdiWalkWith, which does the stepping and
// checking. An empty buffer dispatches nothing and answers DDI_STATUS_OK.
uint32_t DdiWalk(const void* buffer, uint32_t bytes, FDdiDispatch dispatch, void* param) {
    return DdiWalkWith(buffer, bytes, [&](const DdiCmd& cmd) { return dispatch(cmd, param); });
}

// Both failure exits of DdiWalkWith pass bytes - remaining as offset, the start of the bad record;
// the records before it have already been carried out.
void DdiWalkEnded(uint32_t offset, uint32_t bytes) {
    LogMsg(LOG_ERROR,
           "DdiWalk: a record at byte %u runs past the buffer of %u bytes or is malformed; walk ended",
           offset, bytes);
}

uint32_t DdiCmdMinBytes(uint32_t type) {
    ASSERT(type < DDI_CMDS);
    return MIN_BYTES[type];
}

bool DdiCmdAcceptable(const char* entry, const DdiCmd& cmd) {
    // The range test must come before DdiCmdMinBytes, which asserts on a type outside the table.
    // These refusals log nothing, unlike a short record.
    if (cmd.type >= DDI_CMDS || cmd.type == 19 || cmd.type == 31) return false;
    if (cmd.bytes >= DdiCmdMinBytes(cmd.type)) return true;
    LogMsg(LOG_ERROR, "%s: record of type %u has %u bytes, below %u; skipped", entry, cmd.type, cmd.bytes,
           DdiCmdMinBytes(cmd.type));
    return false;
}

void CDdiContextTable::Enter(uint32_t index) {
    const uint64_t threadId = PlatThreadCurrentTid();
    // A thread id of 0 means unbound; Trim sets it back once no context is left.
    if (!m_threadId)
        m_threadId = threadId;
    else if (m_threadId != threadId)
        ASSERT_TEXT("s_threadId == threadId");
    const unsigned count = m_contexts.Count();
    if (count > index) return;
    // Existing contexts keep their index. With a count of 1 and index 3 the table grows to 4 and
    // entries 1 to 3 are nulled, because Get and Trim read them as "no context".
    m_contexts.SetCount(index + 1);
    for (unsigned i = count; i <= index; ++i) m_contexts[i] = nullptr;
}

void* CDdiContextTable::Get(uint32_t index) const {
    return index < m_contexts.Count() ? m_contexts[index] : nullptr;
}

void CDdiContextTable::Set(uint32_t index, void* context) {
    // Set does not grow the table, so Enter must have run for this index first. The old pointer is
    // overwritten without being freed.
    ASSERT(index < m_contexts.Count());
    m_contexts[index] = context;
}

// Drops only trailing nulls, since contexts are found by index: {A, null, B, null} shrinks to
// three entries and B stays at 2.
void CDdiContextTable::Trim() {
    unsigned count = m_contexts.Count();
    while (count && !m_contexts[count - 1]) --count;
    m_contexts.Trim(count);
    if (!count) m_threadId = 0;
}

void DdiLightStore(DdiLight* lights, const DdiCmdSetLight& cmd) {
    ASSERT(cmd.slot < DDI_LIGHT_SLOTS);
    DdiLight& light = lights[cmd.slot];
    light.type = cmd.lightType;
    for (unsigned i = 0; i < 3; ++i) {
        light.vector[i] = cmd.vector[i];
        // Index 2 - i reverses the three colour components; DdiDrawCollectLights relies on this
        // order and turns ambient back.
        light.diffuse[i] = cmd.diffuse[2 - i];
        light.ambient[i] = cmd.ambient[2 - i];
    }
    light.diffuse[3] = light.ambient[3] = 0.0f;
    // Uses the distance before the cap below: 64 gives 0.5, and a huge distance gives a scale near
    // 0.
    light.farScale = 32.0f / cmd.farDist;
    // The cap's square, 1e38, still fits a float.
    light.farDist = cmd.farDist < 1e19f ? cmd.farDist : 1e19f;
}

bool DdiHazeCompute(const DdiCmdSetHaze& cmd, float colour[4], float params[4]) {
    // The negated comparison also turns haze off when start or end is NaN.
    if (cmd.end == 0.0f || !(cmd.start <= cmd.end)) return false;
    const uint32_t c = cmd.colour;
    colour[0] = (float)(c >> 16 & 0xFF) / 255.0f;
    colour[1] = (float)(c >> 8 & 0xFF) / 255.0f;
    colour[2] = (float)(c & 0xFF) / 255.0f;
    colour[3] = 1.0f;
    // Why: end == start turns haze on; its range must stay finite for the shaders' constants.
    const float range = cmd.end - cmd.start > HAZE_MIN_RANGE ? cmd.end - cmd.start : HAZE_MIN_RANGE;
    // With start 100 and end 300 the range is 200 and params are {100, 300, 0.005, 1.5}, so
    // params[3] - d * params[2] falls from 1 at start to 0 at end.
    params[0] = cmd.start;
    params[1] = cmd.end;
    params[2] = 1.0f / range;
    params[3] = cmd.end / range;
    return true;
}

bool DdiHazeHeightCompute(const DdiCmdSetHazeHeight& cmd, float params[4]) {
    // Equal bounds and NaN are refused here, so range is above 0 for the divisions below. For min
    // 10 and max 30 params become {10, 0.025, 0.05, 1.5}.
    if (!(cmd.max > cmd.min)) return false;
    const float range = cmd.max - cmd.min;
    params[0] = cmd.min;
    params[1] = 1.0f / (2.0f * range);
    params[2] = 1.0f / range;
    params[3] = cmd.max / range;
    return true;
}
