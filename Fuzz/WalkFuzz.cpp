// WalkFuzz.cpp: the walking input driven by random keys, buttons, mouse points, stick vectors and time steps
// over a character and camera whose facings, view directions, positions and ground hits come from the input
// (zero vectors, NaN and infinities included). Nothing may assert, and no direction that is not a finite
// non-zero vector, no distance that is not finite, no facing that is not finite and no turning rate outside
// -1 .. 1 may reach the character module.
//
// Input: bytes read in order (missing ones 0): an operation byte, then its operands as little-endian 32-bit
// words (floats as their bits) or bytes.
#include "Fuzz/FuzzFrameContext.h"
#include "Vq/Ui/Game/GmWalk.h"
#include "Vq/Ui/Game/GmWalkLocal.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct WalkFuzzWorld {
    MapPoint position = {0, 0, 0, 0};
    MathVec2 facing = {0, 1};
    MathVec3 view = {0, 1, 0};
    bool hits = false;
    MapPoint hit = {0, 0, 0, 0};
    uint32_t held = 0; // bit i: walking key code 145 + i held
    bool freeLook = false, locked = false;
};
WalkFuzzWorld s_walkFuzz;
PropContext* s_walkFuzzContext;

void WalkFuzzCheck(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "WalkFuzz: %s\n", what);
    abort();
}

bool WalkFuzzFinite(MathVec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

struct WalkFuzzReader {
    const uint8_t* data;
    size_t size, pos = 0;
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    uint32_t Word() {
        uint32_t w = 0;
        for (unsigned i = 0; i < 4; ++i) w |= (uint32_t)Byte() << (8 * i);
        return w;
    }
    float Float() {
        const uint32_t w = Word();
        float f;
        memcpy(&f, &w, sizeof f);
        return f;
    }
    MathVec2 Vec2() { return {Float(), Float()}; }
    bool More() const { return pos < size; }
};

GmWalkCalls WalkFuzzCalls() {
    GmWalkCalls c = {};
    c.playerAgent = [](uint32_t player) { return player ? 5u : 0u; };
    c.charFacing = [] { return s_walkFuzz.facing; };
    c.charMovementLocked = [] { return s_walkFuzz.locked; };
    c.charMoveDirection = [](MathVec2 unit, float distance, int forward, int side, bool) {
        WalkFuzzCheck(WalkFuzzFinite(unit) && (unit.x != 0 || unit.y != 0), "a direction that is not finite or zero");
        WalkFuzzCheck(std::isfinite(distance), "a distance that is not finite");
        WalkFuzzCheck(forward >= -1 && forward <= 1 && side >= -2 && side <= 2, "a sign out of range");
    };
    c.charMoveToPoint = [](const MapPoint&) {};
    c.charStop = [] {};
    c.charSetRotation = [](float rate) {
        WalkFuzzCheck(rate >= -1.0f && rate <= 1.0f, "a turning rate outside -1 .. 1");
    };
    c.charFaceDirection = [](MathVec2 d) { WalkFuzzCheck(WalkFuzzFinite(d), "a facing that is not finite"); };
    c.charSendMapClick = [](const MapPoint&) {};
    c.avValidate = [](uint32_t agent) { return agent == 5; };
    c.agentPosition = [](MapPoint* p, uint32_t) { *p = s_walkFuzz.position; };
    c.avDisplayOffset = [](uint32_t) { return false; };
    c.avShowTargetCursor = [](const MapPoint&) {};
    c.avSetStickDirection = [](MathVec2) {};
    c.camSetMode = [](unsigned, bool) {};
    c.camViewDirection = [] { return s_walkFuzz.view; };
    c.camFreeLook = [] { return s_walkFuzz.freeLook; };
    c.camStickInput = [](MathVec2) {};
    c.camTurnStart = [] {};
    c.groundHit = [](MathVec2, MapPoint* p) {
        *p = s_walkFuzz.hit;
        return s_walkFuzz.hits;
    };
    c.startPoint = [](unsigned index, MathVec2* p) {
        *p = {(float)index, 0};
        return index < 3;
    };
    c.keyHeld = [](uint32_t key) { return key >= 145 && key < 145 + 32 && (s_walkFuzz.held >> (key - 145) & 1); };
    c.autorunCancelCos = [] { return 0.70710677f; };
    return c;
}

void WalkFuzzStart(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    s_walkFuzzContext = PropContextGet();
}

// Walking keys and a few others around them.
uint32_t WalkFuzzKey(uint8_t byte) {
    static const uint32_t keys[] = {145, 146, 162, 163, 172, 173, 177, 183, 176, 0};
    return keys[byte % (sizeof(keys) / sizeof(keys[0]))];
}

} // namespace

int WalkFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    WalkFuzzReader in = {data, size};
    s_walkFuzz = WalkFuzzWorld{};
    const GmWalkCalls calls = WalkFuzzCalls();
    GmWalkSetCallsForTest(&calls);
    FuzzFrameStart(WalkFuzzStart);
    PropContextSet(s_walkFuzzContext);
    GmWalkShutdown();
    GmWalkSetPlayer(1);
    bool handled = false;
    while (in.More()) {
        const uint8_t op = in.Byte();
        switch (op % 16) {
        case 0: GmWalkKeyDown(WalkFuzzKey(in.Byte()), &handled); break;
        case 1: GmWalkKeyUp(WalkFuzzKey(in.Byte()), &handled); break;
        case 2: GmWalkUpdate(in.Float()); break;
        case 3: GmWalkSetStick(in.Vec2()); break;
        case 4: GmWalkClick(in.Vec2()); break;
        case 5: GmWalkButtonDown(); break;
        case 6: GmWalkMouseMove(in.Vec2()); break;
        case 7: {
            const uint32_t state = in.Byte();
            GmWalkSetButtons(state, (state & 0x80) != 0);
            break;
        }
        case 8: GmWalkButtonUp(); break;
        case 9: (in.Byte() & 1) ? GmWalkYield() : GmWalkYieldAndMoveTo({in.Float(), in.Float(), in.Byte(), 0}); break;
        case 10: (in.Byte() & 1) ? GmWalkAboutFace() : GmWalkCancelAutorun(); break;
        case 11: {
            // The world moves on: facing, view, position, hit, held keys.
            s_walkFuzz.facing = in.Vec2();
            s_walkFuzz.view = {in.Float(), in.Float(), in.Float()};
            s_walkFuzz.position = {in.Float(), in.Float(), in.Byte(), 0};
            s_walkFuzz.hits = in.Byte() & 1;
            s_walkFuzz.hit = {in.Float(), in.Float(), in.Byte(), 0};
            s_walkFuzz.held = in.Word();
            const uint8_t flags = in.Byte();
            s_walkFuzz.freeLook = flags & 1;
            s_walkFuzz.locked = flags & 2;
            break;
        }
        case 12: {
            // Time passes: the double-tap timers run.
            const uint32_t ms = in.Byte() * 4u;
            PropContextSet(nullptr);
            FuzzFramePass(ms);
            PropContextSet(s_walkFuzzContext);
            break;
        }
        case 13: GmWalkEnableDoubleTap(in.Byte() & 1); break;
        case 14: {
            const uint8_t player = in.Byte();
            if (player & 0x80)
                GmWalkShutdown();
            else
                GmWalkSetPlayer(player & 3);
            break;
        }
        default:
            (in.Byte() & 1) ? GmWalkSendMapClickAtScreen(in.Vec2()) : GmWalkSendMapClickAtStart(in.Byte());
            break;
        }
    }
    GmWalkShutdown();
    PropContextSet(nullptr);
    FuzzFrameQuit();
    FuzzFrameClose();
    GmWalkSetCallsForTest(nullptr);
    return 0;
}
