// CompassTarget.h: the compass piece that shows who is around: a coloured dot for each agent of seven agent
// groups inside the disc, a yellow ring round the target's dot, the player's arrow while the compass keeps
// north up, and the active quest's marker, spinning inside the disc or pulsing on the rim when the quest point
// lies beyond the range. Owned by the compass frame; draws into its content. The game thread (an interactive
// context: the models are made at construction).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrGeoset.h"

#include <cstdint>

// One vertex of the dots: position, colour (ARGB), texture coordinates; 24 bytes (vertex flags 0x109).
struct CompassVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(CompassVertex) == 24);

constexpr unsigned COMPASS_AGENT_GROUPS = 7;
// Why a bound: four vertices a dot must stay addressable by 16-bit indices.
constexpr unsigned COMPASS_DOTS_MAX = 16383;
constexpr float COMPASS_QUEST_NONE = __builtin_huge_valf(); // a quest position of (+inf, +inf): no marker

class CompassTarget {
public:
    // frameId: the compass frame; rect: the compass square. questEffectProc (null: none) is the frame
    // procedure of the quest effect made over a newly shown marker (child code 0 of the compass frame).
    // Shows the active quest's marker (no effect) when the character module has one.
    CompassTarget(uint32_t frameId, const MathRect& rect, FrameProc questEffectProc);
    ~CompassTarget();
    CompassTarget(const CompassTarget&) = delete;
    CompassTarget& operator=(const CompassTarget&) = delete;

    void SetRect(const MathRect& rect);
    // The dots and the ring on content layer 4, the quest marker and the arrow on layer 8.
    void AddContent();
    // Shows the quest's marker at position (world); with animate the quest effect starts again over it and
    // the quest sound plays. A position of (+inf, +inf) hides it.
    void SetQuestMarker(int32_t questId, MathVec2 position, bool animate);
    void HideQuestMarker(); // and ends the quest effect
    // The character module's quest broadcasts (0x1000014E, 0x10000150 to 0x10000154) with their records:
    // a marker of the active quest (or of any while none is active) shows with the effect, (+inf, +inf) or a
    // cleared or removed quest hides it. False for another message.
    bool OnQuestMsg(uint32_t msgId, const void* record);
    int32_t QuestId() const { return m_questId; }
    // Every frame: centre and r as the compass maps them, the camera's raw view direction, dt seconds.
    void Update(MathVec2 centre, MathVec2 r, MathVec2 rawView, float dt);

    // ---- What the last update drew (tests and benchmarks read it)
    unsigned DotCount() const { return m_agents.Count(); }
    uint32_t DotAgent(unsigned i) const { return m_agents[i]; }
    const CompassVertex* DotVertices() const { return m_vertices.Ptr(); } // 4 a dot, in drawing order
    bool RingShown() const { return m_ringShown; }
    MathVec2 RingPoint() const { return m_ringPoint; } // with y0
    bool ArrowShown() const { return m_arrowShown; }
    MathVec2 ArrowPoint() const { return m_arrowPoint; } // with y0
    bool QuestShown() const { return m_questPosition.x != COMPASS_QUEST_NONE || m_questPosition.y != COMPASS_QUEST_NONE; }
    bool QuestInside() const { return m_questInside; }
    uint32_t QuestColour() const { return m_questColour; }
    float QuestPulse() const { return m_questPulse; }
    MathVec2 QuestPoint() const { return m_questPoint; } // with y0
    HGrModel QuestModel() const { return m_questModel; }

private:
    unsigned CollectAgents(MathVec2 centre, MathVec2 r, uint32_t mask, uint32_t excluded);
    void EmitDot(uint32_t agent, unsigned style, MathVec2 point, CompassVertex* out);
    void BuildDots(MathVec2 centre, MathVec2 r);
    void UpdateArrow(MathVec2 r);
    void UpdateQuest(MathVec2 centre, MathVec2 r, float dt);
    void EndQuestEffect();
    float Side() const;

    TArray<uint32_t> m_agents;
    HGrDynaset m_dynaset = nullptr;
    uint32_t m_frameId;
    TArray<uint32_t> m_enumeration;
    HGrModel m_dotsModel = nullptr;
    MathVec2 m_centre = {0, 0};
    MathVec2 m_viewDirection = {0, 1};
    TArray<MathVec2> m_points;
    TArray<uint8_t> m_styles; // the style of each collected agent
    TArray<CompassVertex> m_vertices;
    int32_t m_questId = -1;
    MathVec2 m_questPosition = {COMPASS_QUEST_NONE, COMPASS_QUEST_NONE};
    HGrModel m_questModel = nullptr;
    float m_spin = 0;
    MathRect m_rect;
    uint32_t m_target = 0;
    HGrModel m_ringModel = nullptr;
    HGrModel m_arrowModel = nullptr;
    FrameProc m_questEffectProc;
    bool m_ringShown = false, m_arrowShown = false, m_questInside = false;
    MathVec2 m_ringPoint = {0, 0}, m_arrowPoint = {0, 0}, m_questPoint = {0, 0};
    uint32_t m_questColour = 0;
    float m_questPulse = 0;
};
