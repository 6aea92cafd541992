// GrStageAssign.cpp: the stage compiler: fits the layers of a fixed-function material into passes of as
// many texture stages as a back end offers, pass by pass.
#include "Engine/Gr/GrMaterialLocal.h"

namespace {

constexpr uint32_t NO_OP = GR_TEXOPS;
constexpr unsigned MAX_LAYERS = 32;

// Per op 0..15: the op with its two inputs swapped (NO_OP: none), whether layers of that op may be applied
// in any order, and whether they may also when the group does not start with a loading layer.
constexpr uint32_t s_texOpReversed[GR_TEXOP_FIRST_EFFECT] = {0,  18, 17, 3,  20, 19, 6,  22,
                                                             21, 10, 9,  12, 11, 13, 14, NO_OP};
constexpr uint8_t s_texOpReorderable[GR_TEXOP_FIRST_EFFECT] = {0, 0, 0, 1, 1, 0, 1, 0,
                                                               0, 0, 0, 0, 0, 1, 0, 0};
constexpr uint8_t s_texOpReorderableNoLoad[GR_TEXOP_FIRST_EFFECT] = {0, 0, 0, 1, 0, 0, 0, 0,
                                                                     0, 0, 0, 0, 0, 1, 0, 0};
static_assert(sizeof(s_texOpReversed) / sizeof(s_texOpReversed[0]) == GR_TEXOP_FIRST_EFFECT);

constexpr uint32_t FLAG_ARG_ADD = 0x1;
constexpr uint32_t FLAG_ARG_MODULATE = 0x2;

// The op a layer's flags add as a further argument, NO_OP when none.
uint32_t ArgOp(uint32_t flags) {
    if (flags & FLAG_ARG_ADD) return 3;
    if (flags & GR_TEXFLAG_DXTL) return 7;
    if (flags & FLAG_ARG_MODULATE) return 13;
    if (flags & GR_TEXFLAG_MODULATE_2X_ARG) return 14;
    return NO_OP;
}

bool NeedsAlpha(uint32_t op) {
    if (op >= GR_TEXOP_FIRST_EFFECT) return true;
    return s_texOpReversed[op] >= GR_TEXOP_FIRST_EFFECT || op == 11 || op == 12;
}

unsigned LowBit(uint32_t bits) {
    return (unsigned)__builtin_ctz(bits);
}

// The layers of the current group still to place; bit i is layer base + i.
struct Bits {
    uint32_t texture = 0;
    uint32_t identity = 0;
    uint32_t argColor = 0;
    uint32_t nonCommutativeColor = 0;
};

struct AssignState {
    // Inputs.
    unsigned layerCount;
    const uint32_t* texOp;
    const uint32_t* layerFlags;
    unsigned pass;
    uint32_t* stageCount;
    GrStageDef* stages;
    // Progress.
    unsigned currentPass = 0;
    unsigned currentStage = 0;
    unsigned layerBase = 0;
    unsigned groupSize = 0;
    uint32_t passOp = 0;
    uint32_t loadReversedOp = 0; // 0: none
    bool passBreak = false;
    uint32_t carry = 0; // layer flags 0x80000 (kept for the run) and 0x400000 (kept until the pass closes)
    Bits bits;
};

uint32_t Capacity(const AssignState& s) {
    return s.stageCount[s.currentPass];
}

// The longest run of layers from layerBase that can share one group.
void ScanGroup(AssignState& s) {
    const unsigned base = s.layerBase;
    const unsigned m = s.layerCount - base;
    if (!m) ASSERT_TEXT("layerCount");
    s.passBreak = false;
    s.bits = {};
    const unsigned lead = GrStageIsLoadOp(s.texOp[base]) ? 1 : 0;
    const uint32_t ref = lead < m ? s.texOp[base + lead] : NO_OP;
    bool argTaken = false;
    unsigned size = 0;
    for (unsigned i = 0; i < m; ++i) {
        const uint32_t flags = s.layerFlags[base + i];
        const uint32_t op = s.texOp[base + i];
        if (i > 0 && (flags & GR_TEXFLAG_PASS_BREAK)) {
            s.passBreak = true;
            break;
        }
        const uint32_t a = ArgOp(flags);
        const bool folds = a != NO_OP && lead < m && a == ref && s_texOpReorderable[a];
        bool argLayer = false;
        if (a != NO_OP && !folds) {
            if (argTaken) break;
            if (i > 0 && s_texOpReversed[op] == NO_OP) break;
            argTaken = argLayer = true;
        }
        if (i > lead && !(op == ref && s_texOpReorderable[op] && (lead == 1 || s_texOpReorderableNoLoad[op])))
            break;
        const uint32_t bit = 1u << i;
        if (flags & GR_TEXFLAG_TEXTURE_IDENTITY) {
            if (a == NO_OP) ASSERT_TEXT("colorOp != GR_TEXOPS");
            s.bits.identity |= bit;
        } else {
            s.bits.texture |= bit;
            if (a != NO_OP) s.bits.argColor |= bit;
            if (argLayer) s.bits.nonCommutativeColor |= bit;
        }
        size = i + 1;
    }
    s.groupSize = size;
}

// Counts a stage, writing it when it belongs to the pass asked for.
void PlaceStage(AssignState& s, uint32_t colorOp, uint32_t alphaOp, uint32_t flags, int32_t layer) {
    if (s.currentPass == s.pass) {
        GrStageDef& stage = s.stages[s.currentStage];
        stage.colorOp = colorOp;
        stage.alphaOp = alphaOp;
        stage.texFlags = flags | s.carry;
        stage.texLayer = layer;
        stage.pixelProgramId = -1;
    }
    ++s.currentStage;
    s.carry |= flags & (GR_TEXFLAG_CARRY | GR_TEXFLAG_PASS_BREAK);
}

// At the start of a pass, a layer with an argument op goes first.
void PlaceFirst(AssignState& s) {
    Bits& b = s.bits;
    if (s.currentStage || !(b.texture & b.argColor)) return;
    uint32_t chosen;
    if (b.nonCommutativeColor) {
        if (b.nonCommutativeColor != (b.nonCommutativeColor & (0u - b.nonCommutativeColor)))
            ASSERT_TEXT("bits->nonCommutativeColor == MathLowBitValue(bits->nonCommutativeColor)");
        if (!(b.nonCommutativeColor & b.texture)) ASSERT_TEXT("bits->nonCommutativeColor & bits->texture");
        chosen = b.nonCommutativeColor;
    } else {
        chosen = 1u << LowBit(b.texture & b.argColor);
    }
    const unsigned layer = s.layerBase + LowBit(chosen);
    bool reversed = false;
    // Why: only a loading layer still to place follows reversed; one an earlier pass placed is already in
    // the frame buffer, and reserving the next stage for it would leave that stage to nothing.
    const bool loadPending = ((b.texture | b.identity) & 1u) != 0;
    if (layer != s.layerBase && GrStageIsLoadOp(s.texOp[s.layerBase]) && loadPending) {
        const uint32_t r = s_texOpReversed[s.texOp[layer]];
        if (r == NO_OP) ASSERT_TEXT("loadReversedOp != GR_TEXOPS");
        if (r >= GR_TEXOP_FIRST_EFFECT && Capacity(s) < 2) return;
        s.loadReversedOp = r;
        reversed = true;
    }
    const uint32_t flags = s.layerFlags[layer];
    const uint32_t colorOp = ArgOp(flags);
    const bool alpha = (reversed && NeedsAlpha(s.loadReversedOp)) || NeedsAlpha(s.passOp);
    PlaceStage(s, colorOp, alpha ? colorOp : GR_TEXOP_KEEP, flags, (int32_t)layer);
    b.texture &= ~chosen;
    b.argColor &= ~chosen;
    b.nonCommutativeColor &= ~chosen;
}

// The next layer with a texture (or an identity layer) in order.
bool PlaceNext(AssignState& s) {
    Bits& b = s.bits;
    const uint32_t candidates = (b.texture | b.identity) & ~b.nonCommutativeColor;
    if (s.currentStage + 1 == Capacity(s) || !candidates) return false;
    const uint32_t bit = 1u << LowBit(candidates);
    const unsigned layer = s.layerBase + LowBit(bit);
    const bool textured = (b.texture & bit) != 0;
    uint32_t colorOp, alphaOp;
    if (!s.currentStage) {
        colorOp = GR_TEXOP_LOAD;
        alphaOp = NeedsAlpha(s.passOp) ? GR_TEXOP_LOAD : GR_TEXOP_KEEP;
    } else {
        const uint32_t op = s.texOp[layer];
        colorOp = op == GR_TEXOP_LOAD ? s.loadReversedOp : op;
        if (!GrStageIsLoadOp(op) && s.currentStage == 1 && s.loadReversedOp && !GrStageIsLoadOp(colorOp))
            ASSERT_TEXT(
                "CheckLoadOp(colorOp) || state->currentStage != 1 || state->loadReversedOp == GR_TEXOP_LOAD");
        alphaOp = GR_TEXOP_KEEP;
    }
    PlaceStage(s, colorOp, alphaOp, s.layerFlags[layer], textured ? (int32_t)layer : -1);
    if (textured)
        b.texture &= ~bit;
    else
        b.identity &= ~bit;
    return true;
}

// A stage without texture that applies a layer's argument op.
bool PlaceArgument(AssignState& s) {
    Bits& b = s.bits;
    const uint32_t open = b.argColor & ~b.nonCommutativeColor;
    if (s.currentStage + 1 == Capacity(s) || (b.texture & ~b.nonCommutativeColor) || !open ||
        (s.loadReversedOp && s.currentStage == 1))
        return false;
    const uint32_t bit = 1u << LowBit(open);
    const uint32_t flags = s.layerFlags[s.layerBase + LowBit(bit)];
    uint32_t colorOp, alphaOp;
    if (!s.currentStage) {
        s.passOp = ArgOp(flags);
        if (s.passOp == NO_OP) {
            if (!(flags & GR_TEXFLAG_MODULATE_2X_ARG)) ASSERT_TEXT("layerFlags & GR_TEXFLAG_MODULATE_2X_ARG");
            s.passOp = 14;
        }
        colorOp = GR_TEXOP_LOAD;
        alphaOp = NeedsAlpha(s.passOp) ? GR_TEXOP_LOAD : GR_TEXOP_KEEP;
    } else {
        colorOp = ArgOp(flags);
        alphaOp = GR_TEXOP_KEEP;
    }
    PlaceStage(s, colorOp, alphaOp, flags, -1);
    b.identity &= ~bit;
    b.argColor &= ~bit;
    b.nonCommutativeColor &= ~bit;
    return true;
}

bool GroupReachesEnd(const AssignState& s) {
    return s.layerBase + s.groupSize == s.layerCount;
}

bool ShouldClose(const AssignState& s) {
    const Bits& b = s.bits;
    const uint32_t rem = b.argColor | b.texture;
    const unsigned next = s.currentStage + 1;
    return next == Capacity(s) || (b.nonCommutativeColor && !(rem & ~b.nonCommutativeColor)) ||
           (!GrStageIsLoadOp(s.passOp) && (!s_texOpReorderableNoLoad[s.passOp] || !rem)) ||
           (GroupReachesEnd(s) && !rem) || (s.passBreak && !rem) || (s.carry & GR_TEXFLAG_PASS_BREAK);
}

// Writes the terminator of the current pass and starts the next one; true when the run is over.
bool ClosePass(AssignState& s, uint32_t* done) {
    const unsigned next = s.currentStage + 1;
    if (s.currentPass != s.pass && next != Capacity(s))
        ASSERT_TEXT(
            "(state.currentPass == state.pass) || (state.currentStage == stageCount[state.currentPass])");
    if (next > Capacity(s)) ASSERT_TEXT("state.currentStage <= stageCount[state.currentPass]");
    if (s.currentPass == s.pass) {
        GrStageDef& stage = s.stages[s.currentStage];
        stage.colorOp = s.passOp;
        stage.alphaOp = GR_TEXOPS;
        stage.texFlags = s.carry;
        stage.texLayer = -1;
        stage.pixelProgramId = -1;
        s.stageCount[s.pass] = next;
    }
    s.bits.identity &= ~1u;
    const uint32_t rem = s.bits.argColor | s.bits.texture;
    s.currentStage = 0;
    s.loadReversedOp = 0;
    s.carry &= ~GR_TEXFLAG_PASS_BREAK;
    s.passBreak = false;
    s.passOp = s.texOp[s.layerBase + s.groupSize - 1];
    *done = !rem && GroupReachesEnd(s);
    const bool closedAsked = s.currentPass == s.pass;
    ++s.currentPass;
    return closedAsked || *done;
}

bool AnyLeft(const Bits& b) {
    return b.texture | b.identity | b.argColor | b.nonCommutativeColor;
}

} // namespace

bool GrStageIsLoadOp(uint32_t op) {
    return op == GR_TEXOP_LOAD || op == 1 || op == 2;
}

void GrStageAssign(unsigned layerCount, const uint32_t* texOp, const uint32_t* layerFlags, unsigned pass,
                   uint32_t* stageCount, GrStageDef* stages, uint32_t* done) {
    ASSERT(texOp && layerFlags && stageCount && stages && done);
    if (!layerCount || layerCount > MAX_LAYERS) ASSERT_TEXT("layerCount <= 32");
    if (stageCount[pass] < 2) ASSERT_TEXT("stageCount[pass] >= 2");
    for (unsigned i = 0; i < layerCount; ++i)
        if (texOp[i] >= GR_TEXOP_FIRST_EFFECT) ASSERT_TEXT("texOp[layer] < GR_TEXOP_FIRST_EFFECT");

    AssignState s{layerCount, texOp, layerFlags, pass, stageCount, stages};
    *done = 0;
    for (;;) {
        // A new group.
        ScanGroup(s);
        if (!s.currentStage) s.passOp = s.texOp[s.layerBase];
        s.loadReversedOp = 0;
        // Steps until the group is placed.
        while (AnyLeft(s.bits)) {
            const unsigned before = s.currentStage;
            PlaceFirst(s);
            PlaceNext(s);
            PlaceArgument(s);
            if (ShouldClose(s)) {
                if (ClosePass(s, done)) return;
                continue;
            }
            // Why: a step that places nothing and does not close would repeat for ever.
            if (s.currentStage == before) ASSERT_TEXT("stage assignment made no progress");
        }
        s.layerBase += s.groupSize;
        if (s.layerBase >= s.layerCount) ASSERT_TEXT("state.layerBase < layerCount");
    }
}
