// DdiDrawBatch.cpp: the items of a draw batch and the per-item rules both back ends share.
#include "Engine/Gr/DdiDrawBatch.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

namespace {

// Four chains of items, each holding one vertex format; the fourth takes every format the first three miss.
struct Chains {
    // One list per vertex format within the current group. Links are indices into items, not
    // pointers, so they hold even if the array's storage moves as it grows.
    struct Chain {
        uint32_t key;
        int32_t first, last;
    } chain[4];
    // Clear leaves tail alone, which is how one group's items are joined to those of the group
    // before.
    int32_t tail = -1; // the last item linked into draw order
    int32_t* head;
    TArray<DdiBatchItem>* items;

    // Key 0 marks a chain as free to take, and first -1 marks it as empty.
    void Clear() {
        for (Chain& c : chain) c = {0, -1, -1};
    }
    // Appends the chains, in chain order, to the draw order and empties them. Formats A, B, A, C
    // added in turn are drawn as A, A, B, C, which saves a change of format. The very first chain
    // flushed sets head instead of a next link.
    void Flush() {
        for (Chain& c : chain) {
            if (c.first < 0) continue;
            if (tail < 0)
                *head = c.first;
            else
                (*items)[(unsigned)tail].next = c.first;
            tail = c.last;
        }
        Clear();
    }
    void Add(int32_t index, uint32_t key) {
        // Stops at the chain that already has this key or at the first free one, and falls through
        // to the fourth when three other formats hold the rest. That chain keeps its items in the
        // order they came, so formats D, E, D stay as D, E, D there.
        unsigned n = 0;
        while (n < 3 && chain[n].key != key && chain[n].key != 0) ++n;
        Chain& c = chain[n];
        // In the fourth chain the key is just that of the latest item; the search never compares
        // it.
        c.key = key;
        if (c.last < 0)
            c.first = index;
        else
            (*items)[(unsigned)c.last].next = index;
        c.last = index;
    }
};

// Answers false so that DdiBatchBuild can log and leave in one statement. The offset counts from
// the start of the batch record.
bool Refuse(const char* why, uint32_t offset) {
    LogMsg(LOG_ERROR, "DRAW_BATCH: %s at byte %u; the batch is not drawn\n", why, offset);
    return false;
}

} // namespace

// Checks all sub-commands in a first pass, then builds buffers and links items in a second. The
// items keep pointers into batch, so the batch memory must outlive them. After a refusal items is
// empty and head is -1.
bool DdiBatchBuild(const DdiCmdDrawBatch& batch, FDdiBatchBuild build, void* backEnd,
                   TArray<DdiBatchItem>* items, int32_t* head) {
    items->Clear();
    *head = -1;
    const uint8_t* base = (const uint8_t*)&batch;
    const uint32_t end = batch.batchBytes;
    // Why: the records are checked whole before any buffer is built, so a malformed batch leaves nothing half
    // done behind.
    const DdiCmdBatchSetState* state = nullptr;
    for (uint32_t at = sizeof(DdiCmdDrawBatch); at < end;) {
        const DdiCmd* cmd = (const DdiCmd*)(base + at);
        // The subtraction cannot wrap because at is below end. The header size is tested first, so
        // cmd->bytes is read only when it lies inside the batch; the minimum of one header also
        // keeps the loop advancing.
        if (end - at < sizeof(DdiCmd) || cmd->bytes < sizeof(DdiCmd) || cmd->bytes > end - at ||
            cmd->bytes % 4)
            return Refuse("a sub-command runs past the batch", at);
        const bool draw = cmd->type == DDI_CMD_BATCH_DRAW_DYNAMIC || cmd->type == DDI_CMD_BATCH_DRAW_STATIC;
        // Types not named here need only a whole header; the second pass steps over them.
        const uint32_t need = draw                                      ? sizeof(DdiCmdBatchDraw)
                              : cmd->type == DDI_CMD_BATCH_SET_STATE    ? sizeof(DdiCmdBatchSetState)
                              : cmd->type == DDI_CMD_BATCH_SET_TEXTURES ? sizeof(DdiCmdBatchSetTextures)
                                                                        : sizeof(DdiCmd);
        if (cmd->bytes < need) return Refuse("a sub-command is shorter than its type", at);
        if (cmd->type == DDI_CMD_BATCH_SET_STATE) state = (const DdiCmdBatchSetState*)cmd;
        // The second pass reads state->shaderFlags for each draw without a null test and relies on
        // this check. Textures have no such rule, so an item's textures may be null.
        if (draw && !state) return Refuse("a draw comes before any state", at);
        if ((cmd->type == DDI_CMD_BATCH_SET_STATE || cmd->type == DDI_CMD_BATCH_SET_TEXTURES) &&
            at + cmd->bytes == end)
            return Refuse("a state or texture sub-command ends the batch", at);
        at += cmd->bytes;
    }
    Chains chains;
    chains.head = head;
    chains.items = items;
    chains.Clear();
    const DdiCmdBatchSetTextures* textures = nullptr;
    // The first pass left state at the batch's last state record, so it is reset and followed
    // again, giving each draw the state in force at its own place.
    state = nullptr;
    uint32_t group = 0;
    for (uint32_t at = sizeof(DdiCmdDrawBatch); at < end;) {
        const DdiCmd* cmd = (const DdiCmd*)(base + at);
        at += cmd->bytes;
        if (cmd->type == DDI_CMD_BATCH_SET_STATE) state = (const DdiCmdBatchSetState*)cmd;
        if (cmd->type == DDI_CMD_BATCH_SET_TEXTURES) textures = (const DdiCmdBatchSetTextures*)cmd;
        if (cmd->type != DDI_CMD_BATCH_DRAW_DYNAMIC && cmd->type != DDI_CMD_BATCH_DRAW_STATIC) continue;
        const DdiCmdBatchDraw& draw = *(const DdiCmdBatchDraw*)cmd;
        // A new sequence value closes the group, so sorting by format never moves an item across a
        // sequence change. Draws with sequences 1, 1, 2 flush once here and once after the loop.
        if (items->Count() && draw.sequence != group) chains.Flush();
        group = draw.sequence;
        DdiDrawBuffers buffers = {};
        build(backEnd, state->shaderFlags, draw, &buffers);
        // The trailing -1 is the next link: the end of the list until a chain or a flush links
        // another item behind it.
        DdiBatchItem item = {&draw,
                             textures,
                             state,
                             buffers.outputWord | buffers.dynamicVertices,
                             buffers.vertex,
                             buffers.index,
                             buffers.vertexCount,
                             buffers.format,
                             -1};
        // Taken before Add, so it is the index the new item will have.
        const int32_t index = (int32_t)items->Count();
        items->Add(item);
        chains.Add(index, buffers.format);
    }
    // The last group has no following draw to flush it; without this its items would never be
    // reached from head.
    chains.Flush();
    return true;
}

// Fills out with pointers into lights, which must hold 32 entries and stay in place while out is
// used.
void DdiDrawCollectLights(const DdiLight* lights, uint32_t lightMask, uint32_t itemFlags,
                          DrawLightList* out) {
    out->dirCount = out->pointCount = 0;
    out->ambient[0] = out->ambient[1] = out->ambient[2] = 0;
    // Higher slots go first, so when a list is full it is the lights in lower slots that are left
    // out of it. Their ambient is still added below.
    for (int slot = 31; slot >= 0; --slot) {
        if (!(lightMask >> slot & 1)) continue;
        const DdiLight& light = lights[slot];
        if (light.type == 0) {
            // An item without diffuse loses its directional lights but keeps their ambient; omni
            // lights are not affected.
            if (out->dirCount < DRAW_MAX_LIGHTS && !(itemFlags & DRAW_ITEM_NO_DIFFUSE))
                out->dir[out->dirCount++] = &light;
        } else {
            ASSERT(light.type == 1);
            if (out->pointCount < DRAW_MAX_LIGHTS) out->point[out->pointCount++] = &light;
        }
        // The stored ambient colour is blue, green, red.
        out->ambient[0] += light.ambient[2];
        out->ambient[1] += light.ambient[1];
        out->ambient[2] += light.ambient[0];
    }
}

// Translates each stage's slot into a texture id of the material's set. Entries of ids past
// stageCount are left as they were.
void DdiDrawStageTextures(const DdiServiceTable& services, const ShaderPassOutputs& pass,
                          const DdiCmdBatchSetTextures* textures, uint32_t* ids, uint32_t capacity) {
    uint32_t layerCount = 0;
    const uint32_t* layers = nullptr;
    if (textures) services.materialGetTextures(textures->textureSetId, &layerCount, &layers);
    ASSERT(pass.stageCount <= capacity);
    for (uint32_t s = 0; s < pass.stageCount; ++s) {
        const uint32_t slot = pass.textureSlots[s];
        // With textures null layerCount stays 0, so any stage that names a slot ends in this
        // assertion rather than reading layers through null.
        if (slot != DDI_INVALID_ID && slot >= layerCount) ASSERT_TEXT("layer < layerCount");
        ids[s] = slot == DDI_INVALID_ID ? DDI_INVALID_ID : layers[slot];
    }
}

uint32_t DdiDrawVertexShaderFlags(const ShaderKeyInfo& key, uint32_t materialFlags, uint32_t hazeOn,
                                  uint32_t heightHazeOn, const DrawLightList& lights) {
    const uint32_t haze = DrawHazeMode(hazeOn, heightHazeOn, materialFlags);
    return DrawShaderFlags(key.keyInfo, materialFlags, haze, lights);
}

// Bit 8 is alpha and 15 adds the three colour bits below it. DRAW_PASS_NO_COLOUR wins when both
// flags are set.
uint32_t DdiDrawColourMask(uint32_t passFlags) {
    if (passFlags & DRAW_PASS_NO_COLOUR) return 0;
    return (passFlags & DRAW_PASS_ALPHA_ONLY) ? 8 : 15;
}

DrawDepth DdiDrawDepthRule(bool noDepthBuffer, uint32_t pass, uint32_t passFlags, uint32_t stateFlags,
                           uint32_t itemFlags) {
    DrawDepth depth = {DRAW_DEPTH_ALWAYS, 0, 1, 0};
    if (!noDepthBuffer) {
        // Pass 0 lays down depth, while later passes default to EQUAL and so touch only pixels
        // whose depth matches what is stored.
        const bool lessEqual =
            pass == 0 || (passFlags & DRAW_PASS_LESS_EQUAL) || (itemFlags & DRAW_ITEM_LESS_EQUAL);
        depth.func = lessEqual ? DRAW_DEPTH_LESS_EQUAL : DRAW_DEPTH_EQUAL;
        // Without DRAW_STATE_WRITE_RULE depth is written. With it, DRAW_STATE_WRITE_ON is needed
        // and the item must not be depth sorted: an item with DDI_SORT_CENTRE does not write.
        depth.write = !(stateFlags & DRAW_STATE_WRITE_NEVER) &&
                      (!(stateFlags & DRAW_STATE_WRITE_RULE) ||
                       ((stateFlags & DRAW_STATE_WRITE_ON) && !(itemFlags & DDI_SORT_MASK)));
        // Comes after the choice above so that it overrides LESS_EQUAL, even in pass 0.
        if (itemFlags & DRAW_ITEM_DEPTH_EQUAL) depth.func = DRAW_DEPTH_EQUAL;
    }
    // Stands after the block so that either flag overrides the write rule.
    if ((stateFlags & DRAW_STATE_NO_DEPTH_WRITE) || (passFlags & DRAW_PASS_NO_DEPTH_WRITE)) depth.write = 0;
    depth.test = !(stateFlags & DRAW_STATE_NO_DEPTH_TEST) && !(passFlags & DRAW_PASS_NO_DEPTH_TEST);
    // The bias grows with the pass number: 0 in pass 0, 2 in pass 2.
    depth.bias = pass && (stateFlags & DRAW_STATE_DEPTH_BIAS) ? pass : 0;
    return depth;
}
