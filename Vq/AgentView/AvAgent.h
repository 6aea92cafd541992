// AvAgent.h: the base of the three views of an agent (character 219, gadget 512, item on the ground 1024):
// the agent id, the rendered position and facing following the agent engine's shown world, the model with
// its bounds, scale and opacity, and the presentation flags that drive name tags, hovering and targeting.
// Views are made by the API, entered with AvManagerAdd and deleted only by AvManagerRemove. World axes: x
// and y span the ground, z grows downward (an upright model's up is (0, 0, -1)). The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapOverlay.h"
#include "Engine/Model/ModelApi.h"
#include "Engine/Services/Partition.h"

#include <cstdint>

// View type codes; also bits of the filter masks callers select views with.
enum : uint32_t {
    AV_VIEW_CHAR = 219,
    AV_VIEW_GADGET = 512,
    AV_VIEW_ITEM = 1024,
};

// Presentation flags.
enum : uint32_t {
    AV_FLAG_GROUND_FAILED = 0x1, // the last ground query failed
    AV_FLAG_ANIMATED = 0x2,      // the model was animated this frame: its ray tests are valid
    AV_FLAG_KEEP_OPACITY = 0x4,  // keeps its own target opacity during a cut-scene
    AV_FLAG_HOVER = 0x8,         // under the cursor
    AV_FLAG_TARGETED = 0x10,     // render mode 5 unless it is the focus agent
    AV_FLAG_NEAR_FOCUS = 0x20,   // within 1,500 units of the focus point
    AV_FLAG_GROUND_ALIGNED = 0x40,
    AV_FLAG_HIGHLIGHTED = 0x80,
    AV_FLAG_EMPHASISED = 0x100,
    AV_FLAG_NO_SELECTION = 0x200, // selection disabled
    AV_FLAG_NAME_MASK_A = 0x400,
    AV_FLAG_RESERVED = 0x800, // item reserved for another agent
    AV_FLAG_NAME_MASK_B = 0x1000,
    AV_FLAG_TURNING_POS = 0x2000,
    AV_FLAG_TURNING_NEG = 0x4000,
};

// UI messages of the views' name tags and floating texts.
enum : unsigned {
    AV_MSG_TEXT = 0x1000000d,
    AV_MSG_NUMBER = 0x1000000f,
    AV_MSG_EFFECT_TEXT = 0x10000011,
    AV_MSG_NAME_TAG_SHOW = 0x10000019,
    AV_MSG_NAME_TAG_HIDE = 0x1000001a,
    AV_MSG_NAME_TAG_CHANGE = 0x1000001b,
};

// A view's name tag: the first record, and the second, asked only of a targeted view.
struct AvNameTag {
    const wchar* text; // coded; null: no tag
    uint32_t alwaysShow;
    uint32_t color;
    uint32_t proximityColor;
    uint32_t extra;
};
// What 0x10000019 and 0x1000001b carry.
struct AvNameTagMsg {
    uint32_t agent;
    uint32_t show, show2;
    const wchar* text;
    uint32_t style; // 2 targeted, 1 highlighted, 0
    uint32_t color;
    uint32_t extra;
    uint32_t targeted; // 256 when targeted
    const wchar* secondText;
    uint32_t secondValue1, secondValue2;
};
// What 0x1000000d carries.
struct AvTextMsg {
    uint32_t agent, kind;
    const wchar* text;
    uint32_t color, value1, value2;
};
// What 0x1000000f and 0x10000011 carry: the agent and ten words in the order each show operation fills
// them; a skill's name goes as its text id. Words an operation does not name are 0.
struct AvNumberMsg {
    uint32_t agent;
    uint32_t fields[10];
};

struct AvRingStyle {
    uint32_t color;
    uint32_t kind;
};

namespace IAgentView {
class CAgent;
class CTrigger;
}

// The first fields of every view: its record in the manager's partition and its links in the manager's
// lists and the target cycle. A plain base, so that the partition's entry offset and the lists' link offsets
// are the offsets of members of a class without virtual functions; a view is reached from it with
// IAgentView::CAgent::FromLinks.
struct AvAgentLinks {
    PartitionEntry m_partition; // words[0] and words[1]: the stamps of the two visibility marks
    TLink<IAgentView::CAgent> m_managerLink;
    TLink<IAgentView::CAgent> m_selectLink;
};

namespace IAgentView {

class CAgent : public AvAgentLinks {
public:
    CAgent(uint32_t agentId, uint32_t type);
    virtual ~CAgent();
    CAgent(const CAgent&) = delete;
    CAgent& operator=(const CAgent&) = delete;

    // ---- What each kind of view answers
    virtual int GetRingStyle(bool highlighted, AvRingStyle* style); // colour 0, kind 2; 0
    virtual void GetNameTag(AvNameTag* first, AvNameTag* second);   // both zeroed: no tag
    virtual void Update(float elapsed);                             // position, facing, model placement
    virtual void Flush() {}
    virtual unsigned HitTest(const MathVec3& origin, const MathVec3& direction, float* distance);
    // Appends this frame's graphics models to models without taking references (as ModelAnimate does: the
    // manager takes its own); non-zero when it appended any.
    virtual unsigned Render(bool notVisible, float elapsed, TArray<HGrModel>* models) = 0;
    // Non-zero when the view passes mask: the mask masked with the view's type; *priority 0.
    virtual uint32_t Filter(uint32_t mask, unsigned* priority);
    // A trigger that names this view's agent came due (AvTrigger.h); the trigger is freed after the call.
    virtual void OnTrigger(CTrigger* trigger) { (void)trigger; }

    // ---- Model and presentation
    void SetModel(HModel model); // keeps a duplicate; reads the bounds and places the model
    void ReleaseModel();         // the model closes at the next update
    void SetFlags(uint32_t bits, bool on);
    void SetTargeted(bool on);
    void SetHighlighted(bool on);
    void SetEmphasised(bool on);
    void SetTargetOpacity(uint8_t opacity);
    void SetKeepOpacity(bool on);
    void SetGroundAligned(bool on);
    void SetScale(float scale, bool apply);
    void UpdateFade();
    MathVec3 GetVelocity() const { return m_velocity; }
    // 1 and the first position of the model's action point; 0 and (0, 0, 0) without one or without a model.
    unsigned GetActionPoint(uint32_t pointId, MathVec3* position) const;
    // The ground z (altitude - 1) under point and its normal, asked of the map only when the point moved
    // or a query on a prop plane failed; a failed query sets AV_FLAG_GROUND_FAILED and keeps the last values.
    float QueryGround(const MapPoint& point, MathVec3* normal);
    bool IsNameTagShown(uint32_t flags) const;
    void UpdateNameTag(uint32_t oldFlags, uint32_t newFlags, bool force);
    unsigned ShapeTest(const MathVec3& origin, const MathVec3& direction, float maxDistance, float tolerance);
    float Radius() const { return m_bounds[2]; }
    float Height() const { return m_bounds[3]; }

    // ---- Floating texts (nothing while selection is disabled, beyond 5,000 units or below opacity 2)
    void ShowText(uint32_t kind, const wchar* text, const uint32_t* color, uint32_t value1, uint32_t value2);
    void ShowNumber(uint32_t a, uint32_t b, uint32_t c);
    void ShowSkill(uint32_t skill, uint32_t b, uint32_t c, uint32_t d);
    void ShowEffectText(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

    static CAgent* FromLinks(AvAgentLinks* links) { return static_cast<CAgent*>(links); }

    // ---- State, plain data the manager and the subclasses read
    uint32_t m_agentId;
    float m_groundZ = 0;
    float m_bounds[6] = {}; // per axis x, y, z: bound value and extent, times the scale (y: radius, height)
    float m_facingAngle = 0;
    float m_facing[2] = {1, 0};
    uint32_t m_flags = 0;
    uint32_t m_plane = 0;
    HModel m_model = nullptr;
    MathVec3 m_groundNormal = {0, 0, -1};
    uint8_t m_opacity = 255, m_targetOpacity = 255; // the model's alpha, and the alpha it fades towards
    MapPoint m_groundCache;                         // the point of the last successful ground query
    MathVec3 m_position = {0, 0, 0};
    uint16_t m_modelCount = 0, m_modelFirst = 0; // handles appended in this frame's render pass
    float m_scale = 1;
    uint32_t m_type;
    MathVec3 m_velocity = {0, 0, 0};
    MathVec3 m_forward = {1, 0, 0};
    MathVec3 m_up = {0, 0, -1};
    HMapOverlay m_targetRing = nullptr; // under a targeted or highlighted view

protected:
    void PlaceModel(); // the orientation from the facing and the ground, given to the model
    void CreateRing();  // of the kind and colour GetRingStyle gives, at the view
    void CloseRing();
    void PlaceRing();

private:
    MathVec2 AgentFacing() const;
    void SetFacing(float angle);
    void UpdateFacing(float elapsed, bool* changed);
    bool UpdatePosition();
    void Broadcast(unsigned msgId, const void* record) const;
    bool TextsAllowed() const;
};

} // namespace IAgentView
