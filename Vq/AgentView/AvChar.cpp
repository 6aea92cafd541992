// AvChar.cpp: the character view: construction from the character module's class record and the agent's
// character record, the per-frame update (placement, focus point, water, movement animation, emote props,
// fade, shown stats), drawing its model, the ally bit and destruction.
#include "Vq/AgentView/AvChar.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AvFootprint.h"
#include "Vq/AgentView/AvGhost.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvMap.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/AgentView/AvMusic.h"

#include <algorithm>
#include <cmath>

namespace IAgentView {

namespace {

constexpr unsigned CHAR_APPEARANCE_SEX_SLOT = 6;
constexpr uint32_t CHAR_SEX_FEMALE = 1;
constexpr unsigned CHAR_RENDER_MODE_3 = 3;
constexpr uint32_t CHAR_BAR_FLAGS = AV_FLAG_TARGETED | AV_FLAG_HIGHLIGHTED | AV_FLAG_EMPHASISED;
constexpr float CHAR_BAR_STEP = 0.005f; // the bar follows the health in steps of at least this
// The wading ghost's sequences while the character moves and while it stands.
constexpr uint32_t CHAR_WADE_MOVING = 0x58EF8DB8, CHAR_WADE_STILL = 0xC45A93E0;

} // namespace

CChar::CChar(uint32_t agentId, uint32_t classId, uint32_t allegiance, uint32_t playerId)
    : CAgent(agentId, AV_VIEW_CHAR), m_classId(classId), m_playerId(playerId),
      m_allegiance((uint8_t)allegiance) {
    AvCharBuildHealthBar(&m_healthBar);
    if (!agentId) return;
    if (playerId && playerId == AvModMissionGetPlayerId()) m_viewFlags |= AV_CHAR_OWN;
    BuildModel();
    const uint32_t* classData = AvModCharClassGetData(classId);
    if (AvModCharAppearanceUnpack(CHAR_APPEARANCE_SEX_SLOT, classData[CHAR_DATA_APPEARANCE]) ==
        CHAR_SEX_FEMALE)
        m_viewFlags |= AV_CHAR_FEMALE;
    m_data = AvCharGetData(agentId);
    if (m_data->level == AV_LEVEL_UNKNOWN) m_data->level = (uint8_t)classData[CHAR_DATA_LEVEL];
    m_dataVisible = *m_data;
    SetWeapons(0, 0);
    ArmFidget();
    if (m_model && (m_dataVisible.status & CHAR_STATUS_RENDER_MODE_3))
        ModelAddRenderMode(m_model, CHAR_RENDER_MODE_3);
    // A character that is dead already lies on the ground from its first frame, without dying again.
    if (m_dataVisible.status & CHAR_STATUS_DEAD) {
        m_viewFlags |= AV_CHAR_DEAD;
        SetGroundAligned(true);
    }
    if (m_dataVisible.status & AV_STATUS_KNEEL)
        SetKneel();
    else
        PlayAnimation(ChooseIdleAnimation());
    RefreshAlly();
    RefreshBarColor();
}

CChar::~CChar() {
    FreeActions();
    FreeAttachments();
    // Why: the records go at the agent view's shut-down, before the manager deletes the views it still
    // holds; the table, not m_data, says whether the record is still there.
    CCharData* data = m_agentId ? AvCharFindData(m_agentId) : nullptr;
    // A later view of a stranger starts clean; an ally keeps what the server last reported.
    if (data && !(m_viewFlags & AV_CHAR_ALLY)) AvCharDataReset(data);
    if (m_playerId && (m_animFlags & AV_ANIM_MUSIC)) AvMusicRemoveCue(m_agentId);
    // Why: the dancer ghost lives until it is ended; without its character it would dance on alone.
    if (m_viewFlags & AV_CHAR_DANCER) EndDancer();
    if ((m_viewFlags & (AV_CHAR_ALERT | AV_CHAR_ALLY)) == (AV_CHAR_ALERT | AV_CHAR_ALLY))
        AvManagerAlertRelease();
    // The items a character shown dead dropped show when it goes.
    if (m_agentId && (m_viewFlags & AV_CHAR_DEAD)) AvCharRevealDrops(m_agentId);
    AvCharFreeHealthBar(&m_healthBar);
    HandleCloseIfValid(m_shadow);
    m_shadow = nullptr;
    FreeModel();
}

// ---- The model

// BuildModel: AvCharEquip.cpp.

// Render: AvCharDisplay.cpp.

// ---- The frame

void CChar::Update(float elapsed) {
    UpdateCompositeQuality();
    CAgent::Update(elapsed);
    if (m_viewFlags & AV_CHAR_FOCUS) AvManagerSetFocusPoint(m_position);
    UpdateWater();
    UpdateFadeStep(elapsed);
    // Why: the shown stats advance before the effects apply; a queue that empties now copies the server's
    // record, which has advanced this frame already.
    if (!(m_viewFlags & AV_CHAR_DEAD))
        for (CharStat& stat : m_dataVisible.stats) CharStatAdvance(&stat, elapsed);
    ApplyUnboundEffects();
    ServiceActions();
    UpdateMovement();
    UpdateVoice();
    EndEmoteProps();
    if (!(m_viewFlags & AV_CHAR_DEAD)) UpdateHealthBar();
}

void CChar::UpdateMovement() {
    const unsigned move = ChooseMoveAnimation();
    if (move != CHAR_ANIMATIONS) {
        // Why unsigned and "at least": a walk turns into a run of the same priority, while an attack, a hit
        // or a death above it plays on; its end chooses the movement again.
        if (move != m_animation && AvCharAnimGetRow(move).priority >= AnimationPriority()) {
            PlayAnimation(move);
            SwitchWadingGhost(CHAR_WADE_MOVING);
        }
        // The world map's trail: where the local player's own character walks.
        if ((m_viewFlags & AV_CHAR_OWN) && !AvManagerIsObserving()) AvTrailRecord(&m_position);
        return;
    }
    if (m_animFlags & AV_ANIM_MOVING) {
        if (m_playerId) ArmFidget();
        PlayAnimation(ChooseIdleAnimation());
    }
    if (m_viewFlags & AV_CHAR_IN_WATER) SwitchWadingGhost(CHAR_WADE_STILL);
}

void CChar::SwitchWadingGhost(uint32_t seqId) {
    Ghost* ghost = AvGhostFindWaterEffect(m_agentId);
    // Why no restart: standing in water asks for the still wading every frame; it must play on, not start
    // over each time.
    if (ghost && ghost->model) ModelPlaySequence(ghost->model, seqId, MODEL_PLAY_NO_RESTART);
}

void CChar::UpdateWater() {
    const float surface = MapGetWaterHeight(); // z grows downward: deeper is larger
    const float z = m_position.z;
    if (z > surface + AV_SUBMERGED_DEPTH)
        m_viewFlags |= AV_CHAR_SUBMERGED;
    else
        m_viewFlags &= ~AV_CHAR_SUBMERGED;
    if (z > surface)
        m_viewFlags |= AV_CHAR_IN_WATER;
    else
        m_viewFlags &= ~AV_CHAR_IN_WATER;
}

void CChar::UpdateFadeStep(float elapsed) {
    if (m_alpha == m_alphaTarget) return;
    const float next = m_alpha + m_alphaRate * elapsed;
    m_alpha = m_alpha < m_alphaTarget ? std::min(next, m_alphaTarget) : std::max(next, m_alphaTarget);
    ApplyFadeOpacity();
}

void CChar::ApplyFadeOpacity() {
    // Why: in double the product cannot round up to 255 for an alpha just below 1; only a finished fade
    // to 1 gives the full byte.
    const uint8_t opacity = (uint8_t)((double)m_alpha * 255.0);
    SetTargetOpacity(opacity);
    SetKeepOpacity(opacity < 255);
}

void CChar::UpdateHealthBar() {
    const CharStat& health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    const float shown = std::min(health.cap, health.value);
    if (!(m_flags & CHAR_BAR_FLAGS) && !(shown < 1)) return;
    const float fill = std::clamp(shown, 0.0f, 1.0f);
    const bool emptied = fill == 0 && m_healthBar.fill > 0;
    if (std::fabs(fill - m_healthBar.fill) >= CHAR_BAR_STEP || emptied) m_healthBar.fill = fill;
}

void CChar::SetFocus(bool on) {
    if (on)
        m_viewFlags |= AV_CHAR_FOCUS;
    else
        m_viewFlags &= ~AV_CHAR_FOCUS;
}

void CChar::SetFade(float alpha, uint32_t milliseconds) {
    // Why: a script's value outside 0..1 must not become an opacity byte out of range.
    alpha = alpha > 0 ? std::min(alpha, 1.0f) : 0.0f;
    m_alphaTarget = alpha;
    if (milliseconds) {
        m_alphaRate = (alpha - m_alpha) / ((float)milliseconds / 1000.0f);
    } else {
        m_alpha = alpha;
        m_alphaRate = 0;
    }
    ApplyFadeOpacity();
}

// ---- Party and status

uint32_t CChar::GetClassFlags() const {
    return AvModCharClassGetData(m_classId)[CHAR_DATA_FLAGS];
}

void CChar::RefreshAlly() {
    const uint32_t before = m_viewFlags & AV_CHAR_ALLY;
    const uint32_t classFlags = GetClassFlags();
    if (AvMapGetKind() == MISSION_MAP_GAME) {
        uint32_t found;
        if (m_playerId)
            found = AvModPartyFindPlayer(m_playerId);
        else if (classFlags & CHAR_CLASS_FLAG_NPC)
            found = AvModPartyFindNpcMember(m_agentId);
        else if (classFlags & CHAR_CLASS_FLAG_HERO)
            found = AvModPartyFindHero(m_agentId);
        else
            found = AvModCharAgentIsDisplayed(m_agentId);
        m_viewFlags = found ? m_viewFlags | AV_CHAR_ALLY : m_viewFlags & ~AV_CHAR_ALLY;
    } else if (m_playerId || (classFlags & CHAR_CLASS_FLAG_NPC)) {
        m_viewFlags |= AV_CHAR_ALLY;
    }
    const uint32_t after = m_viewFlags & AV_CHAR_ALLY;
    if (!(m_viewFlags & AV_CHAR_ALERT) || before == after) return;
    if (after)
        AvManagerAlertAdd();
    else
        AvManagerAlertRelease();
}

// ApplyStatus and SetDead: AvCharDamage.cpp.

void CChar::GetStat(unsigned stat, AvStatRecord* record) const {
    AvCharDataReadStat(m_dataVisible, stat, record);
    if (m_dataVisible.status & CHAR_STATUS_DEAD) record->cap = 1.0f;
}

uint32_t CChar::GetPrimaryProfession() const {
    if (m_dataVisible.primary) return m_dataVisible.primary;
    const uint32_t* classData = AvModCharClassGetData(m_classId);
    return (classData[CHAR_DATA_FLAGS] & CHAR_CLASS_FLAGS_PROFESSION) ? classData[CHAR_DATA_PRIMARY] : 0;
}

} // namespace IAgentView
