// AvChar.h: the view of one character agent (a player, a hero, a creature or a non-player character): its
// model, its character record as shown, its opacity fade, its health bar, and the state every character view
// shares (the bar material and pointer model, the world character that owns what belongs to no agent). The
// game thread.
#pragma once

#include "Engine/Gr/GrGeoset.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvAgent.h"
#include "Vq/AgentView/AvCharAnim.h"
#include "Vq/AgentView/AvCharData.h"

// View state bits of a character view.
enum : uint32_t {
    AV_CHAR_ALERT = 0x1,    // fought in the last 4 seconds
    AV_CHAR_MARKER = 0x2,   // a creature marker is attached
    AV_CHAR_OWN = 0x4,      // the local player's own character
    AV_CHAR_DEAD = 0x8,     // dead as shown
    AV_CHAR_FEMALE = 0x200, // the class's appearance has sex value 1
    AV_CHAR_IN_WATER = 0x4000,
    AV_CHAR_SUBMERGED = 0x8000, // more than 24 units below the surface
    AV_CHAR_ALLY = 0x20000,     // counts as an ally for the alert count
    AV_CHAR_FOCUS = 0x400000,   // the view's focus agent
};
constexpr float AV_SUBMERGED_DEPTH = 24;

// Class flags (word CHAR_DATA_FLAGS of the class record) a character view reads.
enum : uint32_t {
    CHAR_CLASS_FLAG_NPC = 0x10,           // a non-player party member
    CHAR_CLASS_FLAG_HERO = 0x20,          // a hero of the party
    CHAR_CLASS_FLAGS_PROFESSION = 0x2030, // the class's profession stands in for a missing one
};
// Status bits a character view reads besides CHAR_STATUS_DEAD.
constexpr uint32_t CHAR_STATUS_RENDER_MODE_3 = 0x4; // the model draws with render mode 3

// Content files of the health bar.
constexpr uint32_t AV_BAR_TEXTURE_FILE = 95099, AV_POINTER_TEXTURE_FILE = 104587;

// The floating bar and target pointer above a character.
struct CharHealthBar {
    HGrDynaset dynaset = nullptr;
    HGrModel bar = nullptr;
    HGrModel pointer = nullptr; // a clone of the shared pointer model
    float fill = 1;
    uint32_t style = 0; // 1 while targeted, highlighted or emphasised
};

namespace IAgentView {

class CChar : public CAgent {
public:
    // Agent id 0 makes the world character: members and health bar only, never drawn. Another agent must
    // exist in the agent engine; its record is made when missing.
    CChar(uint32_t agentId, uint32_t classId, uint32_t allegiance, uint32_t playerId);
    ~CChar() override;

    void Update(float elapsed) override;
    // Animates the model into models and marks it animated; without a model (or not visible) nothing is
    // drawn and 0 is returned.
    unsigned Render(bool notVisible, float elapsed, TArray<HGrModel>* models) override;

    void SetFocus(bool on);
    // Fades to alpha (clamped to 0..1) over milliseconds; at once for 0.
    void SetFade(float alpha, uint32_t milliseconds);
    // Recomputes the ally bit and, for an alert character, the manager's alert count.
    void RefreshAlly();
    // The model of the class record's model file (none for file 0), in place of the current one.
    void BuildModel();
    // The shown status takes bits: the dead bit through SetDead; AV_MSG_CHAR_STATUS when bits of
    // CHAR_STATUS_UI_MASK changed.
    void ApplyStatus(uint32_t bits);
    // Dead as shown: the shown stats empty, the model lies on the ground; alive: it stands up again.
    void SetDead(bool dead);
    // The stat as the interface reads it, from the shown record; a dead character reads cap 1.
    void GetStat(unsigned stat, AvStatRecord* record) const;
    // The shown primary profession; 0 falls back to the class record's when its flags hold
    // CHAR_CLASS_FLAGS_PROFESSION.
    uint32_t GetPrimaryProfession() const;
    uint32_t GetClassFlags() const;

    uint32_t m_animation = CHAR_ANIMATIONS;
    float m_animScale = 1;
    CCharAnimSet* m_animSet = nullptr;
    uint32_t m_classId;
    CCharData* m_data = nullptr;  // the server's record; null for the world character
    CCharData m_dataVisible = {}; // the record as shown
    float m_alpha = 1, m_alphaRate = 0, m_alphaTarget = 1;
    uint32_t m_animFlags = 0;
    uint32_t m_viewFlags = 0;
    CharHealthBar m_healthBar;
    uint32_t m_playerId;
    uint8_t m_comboState = 0;
    uint8_t m_allegiance;
    uint8_t m_weaponKind = 0;
    uint8_t m_mainItemType = 46, m_offItemType = 46; // 46: none
    uint16_t m_mainItem = 0, m_offItem = 0;

private:
    void UpdateWater();
    void UpdateFadeStep(float elapsed);
    void ApplyFadeOpacity();
    void UpdateHealthBar();
};

} // namespace IAgentView

// ---- State every character view shares
// The bar material, the pointer model and the world character; a second start-up asserts.
void AvCharStartup();
// Closes the shared art, destroys the world character and frees every character record.
void AvCharShutdown();
IAgentView::CChar* AvCharGetWorld(); // null outside start-up and shut-down
// A character view's bar: a dynaset over the shared bar material and a clone of the shared pointer model
// (both made by AvCharStartup, asserted); freed by AvCharFreeHealthBar.
void AvCharBuildHealthBar(CharHealthBar* bar);
void AvCharFreeHealthBar(CharHealthBar* bar);
// 1 when the global sequence list is congested (its oldest entry more than 5 s old, past 30 s of the clock).
bool AvCharIsSequenceCongested();
void AvCharFlushWorld();
