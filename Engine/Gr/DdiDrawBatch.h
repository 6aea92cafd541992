// DdiDrawBatch.h: what both back ends do the same way with a DRAW_BATCH record: the items built from its
// sub-commands and regrouped by vertex format, the walk that draws each run of items of one state pass by
// pass, and the per-item rules (lights of an item, colour writes, depth, fog word) that each back end then
// sends to its own device.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/DdiBuffer.h"
#include "Engine/Gr/DdiDrawConst.h"

#include <cstdint>

// Shader flags of BATCH_SET_STATE the draws read.
constexpr uint32_t DRAW_STATE_NO_DEPTH_TEST = 0x80, DRAW_STATE_NO_DEPTH_WRITE = 0x100;
constexpr uint32_t DRAW_STATE_FACTOR_COLOUR = 0x20000, DRAW_STATE_FACTOR_ZERO = 0x40000,
                   DRAW_STATE_LIT = 0x80000;
constexpr uint32_t DRAW_STATE_WRITE_ON = 0x400000, DRAW_STATE_WRITE_NEVER = 0x3800000;
constexpr uint32_t DRAW_STATE_WRITE_RULE = 0x4000000, DRAW_STATE_DEPTH_BIAS = 0x40000000;
// Pass flags.
constexpr uint32_t DRAW_PASS_NO_COLOUR = 0x4, DRAW_PASS_ALPHA_ONLY = 0x8, DRAW_PASS_LESS_EQUAL = 0x10;
constexpr uint32_t DRAW_PASS_NO_DEPTH_TEST = 0x20, DRAW_PASS_NO_DEPTH_WRITE = 0x40, DRAW_PASS_BUMP = 0x400;
constexpr uint32_t DRAW_PASS_TEX_TRANSFORM = 0x800;
// Item flags beyond DdiDrawConst.h's.
constexpr uint32_t DRAW_ITEM_DEPTH_EQUAL = 0x4, DRAW_ITEM_LESS_EQUAL = 0x40, DRAW_ITEM_NO_MULTISAMPLE = 0x200;

// One draw sub-command with the state and textures in force and its buffers.
struct DdiBatchItem {
    const DdiCmdBatchDraw* draw;
    const DdiCmdBatchSetTextures* textures; // null when none came before it
    const DdiCmdBatchSetState* state;
    uint32_t preTransformed; // the buffer code transformed the vertices already
    DdiBufferAlloc* vertex;  // null: the fill failed, the item is skipped
    DdiBufferAlloc* index;   // null: unindexed
    uint32_t vertexCount;
    uint32_t format; // the vertex allocation's format word, the regrouping key
    int32_t next;    // the next item in draw order, -1 after the last
};

// What making a pass of a back end's shader object current tells the draw code; a draw selection keeps it as
// its current pass.
struct ShaderPassOutputs {
    const TArray<uint32_t>* constMap; // the pass's extra constant map, or null
    uint32_t stageCount;              // texture stages
    const uint32_t* textureSlots;     // per stage: the material's texture slot, -1 for none
    const uint32_t* texGen;           // per stage: the texture-coordinate word
    const uint32_t* transforms;       // per stage: the texture-transform word
    uint32_t passFlags;
};
// What the vertex program of a pass is picked by.
struct ShaderKeyInfo {
    uint32_t vertexProgramId; // 0xFFFFFFFF: generated
    uint32_t keyInfo;
    uint32_t texGenCount;
    const uint32_t* texGen;
};

// The DDI texture of each of the pass's stages for an item's texture sub-command (null: none), into ids
// (capacity entries of room, which the stage count must not pass; DDI_INVALID_ID for a stage without a
// texture); asserts that every slot lies in the material's texture set.
void DdiDrawStageTextures(const DdiServiceTable& services, const ShaderPassOutputs& pass,
                          const DdiCmdBatchSetTextures* textures, uint32_t* ids, uint32_t capacity);
// The shader flags an item's vertex program is picked by, from its pass's key information.
uint32_t DdiDrawVertexShaderFlags(const ShaderKeyInfo& key, uint32_t materialFlags, uint32_t hazeOn,
                                  uint32_t heightHazeOn, const DrawLightList& lights);

// Fills out for one draw sub-command under the state flags in force (a back end's geoset or dynaset build).
using FDdiBatchBuild = void (*)(void* backEnd, uint32_t stateFlags, const DdiCmdBatchDraw& draw,
                                DdiDrawBuffers* out);

// Builds the items of batch (its sub-commands inside its batch bytes) into items, linked in draw order from
// *head (-1 when none): within a group, up to three vertex formats drawn format by format in arrival order,
// the rest after them in arrival order. False, with an Error line and no items, for sub-commands that do not
// fit the batch, a draw before any state, or a state or texture sub-command that ends the batch.
bool DdiBatchBuild(const DdiCmdDrawBatch& batch, FDdiBatchBuild build, void* backEnd,
                   TArray<DdiBatchItem>* items, int32_t* head);

// The lights of a lit item: the set bits of lightMask from the highest slot down; directional lights join
// while the list has room and the item does not ignore them, omni lights while theirs has room; every visited
// light's ambient colour is summed.
void DdiDrawCollectLights(const DdiLight* lights, uint32_t lightMask, uint32_t itemFlags, DrawLightList* out);

// Colour writes of a pass as the bits red 1, green 2, blue 4, alpha 8.
uint32_t DdiDrawColourMask(uint32_t passFlags);

enum EDrawDepthFunc : uint32_t {
    DRAW_DEPTH_ALWAYS,
    DRAW_DEPTH_LESS_EQUAL,
    DRAW_DEPTH_EQUAL,
    DRAW_DEPTH_LESS
};
struct DrawDepth {
    uint32_t func; // EDrawDepthFunc
    uint32_t write, test;
    uint32_t bias; // depth-bias units: the pass number on later passes of a biased state, else 0
};
DrawDepth DdiDrawDepthRule(bool noDepthBuffer, uint32_t pass, uint32_t passFlags, uint32_t stateFlags,
                           uint32_t itemFlags);

// The fog and multisampling word: the item flags with the no-haze bit while haze is off.
inline uint32_t DdiDrawFogWord(uint32_t itemFlags, bool hazeOn) {
    return itemFlags | (hazeOn ? 0 : DRAW_ITEM_NO_HAZE);
}

// Counts a batch adds to the performance counters.
struct DdiBatchCounts {
    uint32_t draws, materials, passes;
};

// The walk: every run of consecutive items sharing one state sub-command, pass by pass. B offers
//   bool Stop();  the device was lost or a resource failed
//   bool ApplyPass(const DdiCmdBatchSetState& state, uint32_t pass, bool* isLast);  false: no passes
//   void Draw(const DdiBatchItem& item, uint32_t pass, bool changed, DdiBatchCounts* counts);
template <class B>
void DdiBatchWalk(B& backEnd, const TArray<DdiBatchItem>& items, int32_t head, DdiBatchCounts* counts) {
    int32_t current = head, runStart = -1;
    const DdiCmdBatchSetState* currentState = nullptr;
    uint32_t pass = 0;
    bool newShader = true;
    while (!backEnd.Stop()) {
        bool changed = false;
        if (current < 0 || items[(unsigned)current].state != currentState) {
            changed = true;
            if (!newShader) {
                ++pass;
                current = runStart;
            } else {
                if (current < 0) return;
                currentState = items[(unsigned)current].state;
                pass = 0;
                runStart = current;
            }
            bool isLast = true;
            if (!backEnd.ApplyPass(*currentState, pass, &isLast)) {
                // A shader without passes: its items are passed over one by one.
                newShader = true;
                currentState = nullptr;
                current = items[(unsigned)runStart].next;
                continue;
            }
            newShader = isLast;
        }
        const DdiBatchItem& item = items[(unsigned)current];
        if (item.vertex) backEnd.Draw(item, pass, changed, counts);
        current = item.next;
    }
}
