// AtLocal.h: the agent texts' objects (the base that follows an agent, the two overlap sets, the floaters and
// the bubble) and the table of calls they make into the modules around them, which tests replace. The game
// thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/Gr.h"
#include "Vq/Ui/Game/AgentText/AgentText.h"

#include <cstdint>

struct AtCalls {
    // The agent view: a live view, the rendered position (z grows downward) and height, view flag 1 of a
    // character view, the allegiance (3 hostile).
    bool (*avValidate)(uint32_t agent);
    MathVec3 (*avGetPosition)(uint32_t agent);
    float (*avGetHeight)(uint32_t agent);
    bool (*avViewFlag1)(uint32_t agent);
    uint32_t (*avGetAllegiance)(uint32_t agent);
    // The game camera's eye and the game view's size (units of the view frame).
    MathVec3 (*camEye)();
    void (*viewSize)(MathVec2* out);
    // Value preference 7 (the floaters' size slider, 0..100) and the chat language mode; the chat filter.
    uint32_t (*floaterScalePref)();
    uint32_t (*chatLanguageMode)();
    void (*chatFilter)(wchar* text, uint32_t mode);
    // The icon service: a list of images for skill icons, and an icon composed into one of its images.
    HFrameImageList (*iconCreateList)();
    void (*iconSetImage)(HFrameImageList list, unsigned index, uint32_t icon);
    // The labels: the agent's character flags (bit 31 highlighted) and player id (0 for none), a player's
    // flags word (its badges), agent and raw name as sent; a flag preference (60: labels always opaque).
    // Null entries answer 0.
    uint32_t (*avGetCharFlags)(uint32_t agent);
    uint32_t (*avGetPlayerId)(uint32_t agent);
    uint32_t (*playerFlags)(uint32_t player);
    uint32_t (*playerAgent)(uint32_t player);
    const wchar* (*playerRawName)(uint32_t player);
    uint32_t (*prefFlag)(uint32_t pref);
};
AtCalls AtDefaultCalls();
void AtSetCallsForTest(const AtCalls* calls); // null restores the real calls
const AtCalls& AtCallsGet();

// Flags of every text.
enum : uint32_t {
    AT_FLAG_BACKGROUND = 0x1,
    AT_FLAG_DARK = 0x2,
    AT_FLAG_HIDDEN = 0x4,
    AT_FLAG_SHORTEN = 0x8,
    AT_FLAG_CLICKABLE = 0x10,
    AT_FLAG_ABOVE_HEAD = 0x20,
    AT_FLAG_THREE_QUARTERS = 0x40,
    AT_FLAG_HIGH_ABOVE = 0x80,
    AT_FLAG_EDGE = 0x100,
    AT_FLAG_DISPLAY_TIME = 0x200,
};

class AtBase {
public:
    AtBase(uint32_t frameId, uint32_t agent);
    virtual ~AtBase();
    // Slot 0: anchor, rectangle and position; false when the text is hidden.
    virtual bool Layout();
    // The text a kind draws itself (a bubble's prepared text); null for the others.
    virtual const wchar* Text() const { return nullptr; }

    bool UpdateAnchor();
    void SetSize(float width, float height);
    void Hide();
    void Show();
    void Move();

    uint32_t m_agent;
    MathVec2 m_position = {};
    MathRect m_rect = {};
    MathVec2 m_anchor = {};
    uint32_t m_flags = AT_FLAG_HIDDEN;
    uint32_t m_frameId;
    MathVec2 m_offset = {};
    float m_scale = 1;
    uint32_t m_kind = 2;
    int32_t m_value = 0;
    MathVec2 m_frameSize = {}; // what Move gives the frame

protected:
    // Steps 2 to 4 of the layout for a measured size; frameHeight > height when the frame holds more than
    // child 0.
    void Place(float width, float height, float frameHeight);
};

// A member of an overlap set: kept in the set's list in the order of creation.
struct AtSet;
class AtSetMember : public AtBase {
public:
    AtSetMember(AtSet* set, uint32_t frameId, uint32_t agent);
    ~AtSetMember() override;
    AtSet* m_set;
    AtSetMember* m_prev = nullptr;
    AtSetMember* m_next = nullptr;
};
AtSet* AtAvoidSet();
AtSet* AtEdgeSet();
// The two sets' members: ordinary texts, and texts kept on the screen's edges.
class AtAvoid : public AtSetMember {
public:
    AtAvoid(uint32_t frameId, uint32_t agent) : AtSetMember(AtAvoidSet(), frameId, agent) {}
};
class AtBaseEdge : public AtSetMember {
public:
    AtBaseEdge(uint32_t frameId, uint32_t agent) : AtSetMember(AtEdgeSet(), frameId, agent) { m_flags |= AT_FLAG_EDGE; }
};

// Floaters.
class AtFloat : public AtBase {
public:
    AtFloat(uint32_t frameId, uint32_t agent);
    ~AtFloat() override;
    virtual void Advance(float seconds);            // slot 2
    virtual void Init(uintptr_t record);            // slot 3
    virtual void Measure(MathVec2* size);           // slot 4
    void Spread(float margin);
    void LinkFloat();
    void UnlinkFloat();

    uint32_t m_colour = 0;
    uint32_t m_row = 0;
    bool m_linked = false;
    AtFloat* m_floatPrev = nullptr;
    AtFloat* m_floatNext = nullptr;
};

class AtModelFloat : public AtFloat {
public:
    using AtFloat::AtFloat;
    ~AtModelFloat() override;
    bool Layout() override;
    void Advance(float seconds) override;
    void Measure(MathVec2* size) override;
    void Start();

    HGrModel m_model = nullptr;
    float m_width = 0, m_height = 0;
    float m_opacity = 1;
    uint32_t m_spline = 0;
    float m_time = 0;
    float m_factor = 1;
    MathVec2 m_baseOffset = {};
};

class AtModelNumber : public AtModelFloat {
public:
    using AtModelFloat::AtModelFloat;
    ~AtModelNumber() override;
    void Init(uintptr_t record) override;
    void BuildModel(uint32_t sourceAgent);

    uint32_t m_icon = 0;
    int32_t m_skillImage = -1;
    uint32_t m_displayMode = 0;
};

class AtModelText : public AtModelFloat {
public:
    using AtModelFloat::AtModelFloat;
    void Init(uintptr_t record) override;
    void Decoded(const wchar* piece);

    TArray<wchar> m_text;
    unsigned m_lastPiece = 0;
    uint32_t m_sourceAgent = 0;
    uint32_t m_textStyle = 0;
};

// The floaters' numbers, shared with the tests and the benchmark.
constexpr unsigned FLOATER_SPLINES = 3;
constexpr unsigned FLOATER_CHARACTERS = 12;
struct AtKey {
    float time, value;
};
// A curve of count keys at t, linear or Catmull-Rom.
float AtCurveEval(const AtKey* keys, unsigned count, float t, bool cubic);
// The curves of a spline: 0 scale, 1 opacity, 2 height offset.
float AtSplineEval(unsigned spline, unsigned curve, float t);
float AtSplineDuration(unsigned spline);
// Glyphs of a number, left to right; their count (at most 6).
unsigned AtNumberGlyphs(int32_t value, uint32_t glyphs[6]);

// The text object of a frame among the overlap sets' members and the floaters; null when none (tests).
AtBase* AtTextFind(uint32_t frameId);
AtFloat* AtFloatFind(uint32_t frameId);

// Floaters' share of AtInitialize and AtShutdown.
void AtFloatInitialize();
void AtFloatShutdown();
