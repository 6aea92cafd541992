// AvChar.h: the view of one character agent (a player, a hero, a creature or a non-player character): its
// model, its character record as shown, its opacity fade, its health bar, and the state every character view
// shares (the bar material and pointer model, the world character that owns what belongs to no agent). The
// game thread.
#pragma once

#include "Engine/Gr/GrGeoset.h"
#include "Engine/Sound/Snd.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvAgent.h"
#include "Vq/AgentView/AvCharAction.h"
#include "Vq/AgentView/AvCharAnim.h"
#include "Vq/AgentView/AvCharData.h"
#include "Vq/AgentView/AvCharModel.h"
#include "Vq/AgentView/AvCharLink.h"
#include "Vq/AgentView/AvShadow.h"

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
    CHAR_CLASS_FLAG_MARKER_B = 0x40,      // the creature marker's second model
    CHAR_CLASS_FLAG_MARKER_C = 0x80,      // and its third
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
    float builtFill = -1; // the fill the geometry was built for; -1: not built
};

namespace IAgentView {

class CChar : public CAgent {
public:
    // Agent id 0 makes the world character: members and health bar only, never drawn. Another agent must
    // exist in the agent engine; its record is made when missing.
    CChar(uint32_t agentId, uint32_t classId, uint32_t allegiance, uint32_t playerId);
    ~CChar() override;

    void Update(float elapsed) override;
    // Animates the model by the elapsed time times the sequence's scale (a step outside 0..10,000 s is
    // logged and clamped) into models, with the health bar and target pointer when they show; without a
    // model (or not visible) nothing is drawn and 0 is returned (AvCharDisplay.cpp).
    unsigned Render(bool notVisible, float elapsed, TArray<HGrModel>* models) override;

    // ---- Display (AvCharDisplay.cpp, AvFilter.cpp)
    // The ring's colour (the name colour with alpha 192 highlighted, else 96) and kind (0 for a hostile on
    // a team-colour map, else 1); returns 1.
    int GetRingStyle(bool highlighted, AvRingStyle* style) override;
    // The name and the light name colour; the second line only for players on outposts with a value.
    void GetNameTag(AvNameTag* first, AvNameTag* second) override;
    // Never hit while fully transparent; the cylinder reaches 0.8 x height (alive) or 0.2 x height (dead).
    unsigned HitTest(const MathVec3& origin, const MathVec3& direction, float* distance) override;
    // The agent filter of the enumerations and name-tag masks (allegiance, class and death bits of mask).
    uint32_t Filter(uint32_t mask, unsigned* weight) override;
    // ARGB of the name by death, allegiance, map, group and team colour; light: the team colour's light form.
    uint32_t GetNameColor(bool light) const;
    // The coded display name: with the guild tag for players, marked dead for the dead non-players. A
    // scratch string (Engine/Text) or the character module's; null when the module names none.
    const wchar* GetName() const;
    // The name colour on the bar and pointer models.
    void RefreshBarColor();
    // The bar's four quads for its fill and style.
    void BuildHealthBarGeometry();
    void DrawHealthBar(const MathVec3& position, TArray<HGrModel>* models);
    // The ground shadow of the frame (made, updated or closed); true when it animated the model by step.
    bool UpdateShadow(float elapsed, float step, float distance);

    // ---- Damage, status, death and resurrection (AvCharDamage.cpp)
    // Effect 2 {source, amount, change, kind, flags}; a positive amount without flag 2 is logged at Error
    // and shown not at all.
    void ApplyDamage(EffectChar* effect);
    // Effect 11 {source, stat, delta, change, kind, flags}.
    void ApplyStatChange(EffectChar* effect);
    // Effect 19: a knock-down of seconds (56 then 58, scaled into the time).
    void KnockDown(float seconds);
    // The floating number and the shown health of a damage or heal (flags 2: a heal).
    void ShowDamage(uint32_t source, float amount, float change, uint32_t kind, uint32_t flags);
    // Render mode 8 for 0.15 s, unless it shows already or selection is disabled.
    void StartHitFlash();
    void EndHitFlash();
    // A heal or hurt ghost at the character, following it (AvCharEffect.cpp).
    void StartFollowGhost(uint32_t fileId, uint32_t ghostFlags);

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
    // The shown dead bit changes (it must differ): a death empties the shown stats, drops the weapons of a
    // non-player, reveals its drops and marks the death pending (the next frame lies down); a resurrection
    // logs a shown health that is not 0, re-equips a non-player and stands the model up.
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
    HShadow m_shadow = nullptr; // the ground shadow, made on first need
    uint32_t m_playerId;
    uint8_t m_comboState = 0;
    uint8_t m_allegiance;
    uint8_t m_weaponKind = 0;
    uint8_t m_mainItemType = 46, m_offItemType = 46; // 46: none
    uint32_t m_mainItem = 0, m_offItem = 0; // item ids reach 2^20

    // ---- Action queue and triggers (AvCharAction.cpp, AvCharTrigger.cpp)
    // A pooled action of code with this agent and the clock's time, at the tail of m_actionQueue and of
    // the global sequence list.
    ActionChar* QueueAction(int32_t code);
    // The queuing operations of the API: the action of code with its payload words (floats as their bits),
    // the follow-up mark for codes 3 and 21, and the sequence target the code sets. Codes that are never
    // queued are logged at Error and give null.
    ActionChar* QueueActionWith(int32_t code, const uint32_t* payload, unsigned count);
    // Works off up to AV_ACTIONS_PER_CALL head actions until the queue is empty or busy.
    void ProcessActions();
    // The per-frame service: death, congestion, catching up.
    void ServiceActions();
    // Unbinds its effects, unlinks it everywhere, frees it and runs the deferred callbacks now due.
    void ReleaseAction(ActionChar* action);
    // Applies the effects bound to action, and those queued before them (on the effects' own views).
    void ApplyBoundEffects(ActionChar* action);
    CTrigger* AddTrigger(float delay, int32_t code, uint32_t value, uint32_t value2);
    CTrigger* FindTrigger(int32_t code, bool unfiredOnly = false) const;
    void RemoveTrigger(int32_t code);
    void RemoveTriggers(int32_t code);
    void OnTrigger(CTrigger* trigger) override;
    // Finishes every pending action and trigger at once (effects applied, flush-marked triggers fired).
    void Flush() override;

    TList<ActionChar> m_actionQueue{AV_ACTION_LINK_OFFSET};
    TList<ActionChar> m_actionSidelineQueue{AV_ACTION_LINK_OFFSET};
    TList<CTrigger> m_triggerList{AV_TRIGGER_OWNER_LINK_OFFSET};
    float m_castTime = 0; // the cast-time override of the next skill; 0: none

    // Parts of the action queue (AvCharAction.cpp, AvCharTrigger.cpp).
    void DispatchAction(ActionChar* action);
    void StartBeside(ActionChar* action, int32_t triggerCode);
    void EndAttack(ActionChar* action);
    void PlayOneShot(ActionChar* action);
    void StartCallbackPoint(ActionChar* action);
    void PickUp(ActionChar* action);
    // Fires the triggers present now, not those their handlers add; flushing discards the unmarked ones.
    void FireTriggersPresent(bool flushing);
    void DiscardTrigger(CTrigger* trigger); // releases its actions, then the trigger
    void ClearTriggerMask(int32_t code, const CTrigger* except);
    void PlayPackedSequence(CTrigger* trigger, bool attack);
    void ReleaseAttached(CTrigger* trigger);
    void FreeActions(); // the view's end: its actions and triggers go without running anything
    void DetachHeldProps(); // type 0, key 0; those still fading go with trigger 21

    // What the action queue calls of the effects, fight and skills (AvCharEffect.cpp, AvCharFight.cpp).
    void ApplyEffect(EffectChar* effect); // applies it, unlinks it from its queue and action, frees it
    // Applies the head effects until one is bound; an emptied queue copies the server's stats into the shown.
    void ApplyUnboundEffects();
    // The server's stats as shown (the moment the effect queue has emptied); nothing while dead as shown.
    void ShowServerStats();
    void EnterAlert(); // for 4 seconds (trigger 1)
    void LeaveAlert(bool fromTrigger);
    // The target's hit reaction, as its attacker shows it: sound, spark, blended hit sequence.
    void ShowHit(uint32_t target, uint32_t flags, uint32_t soundItem);
    void Impact(CTrigger* trigger);            // trigger 8, before its actions move to trigger 6
    void LaunchProjectile(ActionChar* action); // the code-11 action trigger 6 released
    void DrawStreak(uint32_t streakClass, float seconds);
    // A ghost of the file at the agent (placement 1, build flags 8 for the focus agent) toward target.
    void StartGhost(uint32_t fileId, uint32_t targetAgent);
    // Action codes 3 (attack), 21 and 25 (skill use and activation), 19 (finished), 23 (interrupted); each
    // releases its action.
    void ActionAttack(ActionChar* action);
    void ActionSkillUse(ActionChar* action);
    void ActionSkillFinished(ActionChar* action);
    void ActionSkillInterrupted(ActionChar* action);
    TList<EffectChar> m_effectQueue{AV_EFFECT_LINK_OFFSET};
    // A duplicate of the main-hand link model, or null (the weapon swing sound of trigger 18).
    HModel MainHandModel() const;
    // The ghost of an effect's model file (none when the effect has none) at the agent toward targetAgent.
    void StartEffectGhost(uint32_t effect, uint32_t targetAgent);

    // ---- Attacks, attached objects and voice
    // Stores the attack speed (seconds of one attack, its factor); an interval or modifier that is 0,
    // negative or not finite is logged at Error and ignored, keeping the old values: false then.
    bool SetAttackSpeed(float interval, float modifier);
    // The object attached to the model, or null: when dead as shown; while the file is read (unless flags
    // hold AV_ATTACH_NOT_LOADED); the existing one of type and key with AV_ATTACH_REUSE. scale counts only
    // when the model file's own scale is 1.
    IAgentView::LinkObject* AttachObject(uint32_t type, uint32_t key, const wchar* fileName, float scale,
                                         uint32_t flags);
    // Every not fading object of type and key stops emitting; one without live particles goes at once, one
    // with them is marked fading and its time returned (the longest, 0 when all went), for the trigger that
    // removes it (RemoveFadedObjects).
    float DetachObject(uint32_t type, uint32_t key);
    // DetachObject for every object whose type is not keptType; atOnce removes even those with particles.
    float DetachObjectsExcept(bool atOnce, uint32_t keptType);
    // Removes the fading objects of type and key (their particles have died out).
    void RemoveFadedObjects(uint32_t type, uint32_t key);
    // The creature marker (an index of the marker table) over the character, replacing any other; false with
    // an Error line for an index beyond the table. Both refresh the name-tag masks.
    bool SetOverheadMarker(uint32_t marker);
    void ClearOverheadMarker();
    // The action point of the type's model index: the type's own, else the one the attached model's file
    // names; 0 or a point the character's animation set lacks gives AV_POINT_DEFAULT.
    uint32_t GetAttachPoint(uint32_t type, HModel model, unsigned index) const;
    // A voice line at the character; nothing while the last still plays. With SND_FLAG_MEASURE it also
    // drives the lip sync.
    void PlayVoice(const wchar* fileName, uint32_t soundFlags);
    void StartLipSync(HSound sound); // keeps a duplicate of sound
    void StopLipSync();
    // Each frame: the voice follows the character and is closed when ended; the lip-sync weight follows the
    // level of its sound, which ends the lip sync when it stops.
    void UpdateVoice();
    // The view's end: every attached object removed at once, the voice and lip sync closed.
    void FreeAttachments();

    float m_attackInterval = 0, m_attackModifier = 1;
    uint16_t m_skill = 0;
    uint8_t m_streakClass = 0;
    uint8_t m_weaponSound = 0;
    HSound m_loopSound = nullptr;
    HSound m_lipSyncSound = nullptr;
    IAgentView::LinkObjectList m_linkObjects;

    // ---- Effects (AvCharEffect.cpp) and fight (AvCharFight.cpp), besides what the action queue calls
    // A pooled effect of code for this agent at the tail of m_effectQueue, bound to the sequence target's
    // newest action when there is one.
    EffectChar* QueueEffect(uint32_t code);
    // QueueEffect with the code's payload words (floats as their bits; at most 12).
    EffectChar* QueueEffectWith(uint32_t code, const uint32_t* payload, unsigned count);
    // Plays the attack's sequence timed to duration seconds and adds its triggers; *release: when the
    // effects land; returns the played length. word takes the held-prop value for a bow or held prop.
    float PlayAttack(unsigned animation, uint32_t seqId, int seqIndex, bool followUp, float duration,
                     uint32_t streakClass, uint32_t heldPropValue, float* release, uint32_t* word);
    void ShowHitSpark(uint32_t otherAgent, unsigned kind); // kinds 0, 1, 2

    // ---- Animation control (AvCharAnimCtl.cpp)
    // Applies the animation's transition bits, starts or stops a player's music cue on bit 0x2, stores the
    // animation and plays the sequence.
    void SetAnimation(unsigned animation, uint32_t seqId, int seqIndex, float duration);
    // Marks the sequence for ApplySequence and scales it to last duration seconds (infinity: its own
    // length); a scale above AV_ANIM_SCALE_LIMIT is logged at Error and played at 1. Returns seqId.
    uint32_t PlaySequence(uint32_t seqId, int seqIndex, float duration);
    // The animation from the override set, else the character's own, for m_weaponKind.
    void PlayAnimation(unsigned animation, float duration = AV_ANIM_NATURAL);
    unsigned ChooseMoveAnimation() const; // CHAR_ANIMATIONS when standing still and not turning
    unsigned ChooseIdleAnimation() const;
    unsigned ChooseRestAnimation() const; // dead, else moving, else idle
    void PlayRestAnimation() { PlayAnimation(ChooseRestAnimation()); }
    // At render time while AV_CHAR_SEQ_RESTART or AV_CHAR_SEQ_CHANGED is set.
    void ApplySequence();
    // Trigger handlers: 3 (the animation that ended), 9, 10 (foot 0 or 1).
    void OnSequenceEnd(unsigned animation);
    void Fidget();
    void ArmFidget();
    void Footstep(unsigned foot);
    // Action code 5 (sequence id, play flags, parameter) and 6 (ghost index); both release nothing: the
    // caller releases the action.
    void PlayEmote(uint32_t seqId, uint32_t playFlags, uint32_t param);
    void PlayGesture(uint32_t ghostIndex);
    // Ends the character's dancer ghost, if any, and clears AV_CHAR_DANCER.
    void EndDancer();
    // Each frame: once no emote plays, the emote's profession props (link types 5 and 1, key 0) fade out and
    // the dancer ghost ends.
    void EndEmoteProps();
    int PlayCinematic(uint32_t seqId, uint32_t param, bool loop); // sequence index, -1, or the priority
    void EndCinematic();
    void SetKneel();
    // The current animation's priority (0 for none).
    uint32_t AnimationPriority() const;

    float m_seqDuration = 1;
    uint32_t m_seqId = 0;
    int m_seqIndex = -1;
    CCharAnimSet* m_animSetOverride = nullptr;

    // ---- Model, equipment and appearance (AvCharEquip.cpp)
    // Sets the held items, their types (46 for none or an item the item module does not know), the weapon
    // kind and sound class; a changed kind during an idle plays the rest animation for it.
    void SetWeapons(uint32_t mainItem, uint32_t offItem);
    // Action codes 9 and 27; an unknown item is logged at Error and ignored.
    void Equip(unsigned slot, uint32_t item);
    void Unequip(unsigned slot);
    void SetSlot(unsigned slot, uint32_t item); // the composite's slot and, for 0 and 1, the transform's
    void ApplyStatusEquipment();
    void ApplyStowedWeapon();
    void Transform(uint32_t classId);
    void EndTransform();
    void RefreshCape();
    void ShowCape(bool on);
    void SetGlow(unsigned glow);
    uint32_t GetArmourSound(unsigned slot) const;
    // Releases the animation sets and composites (the view's end).
    void FreeModel();
    // Builds the model again keeping the nine slots' items, refreshes cape and colour, plays animation 6.
    void RebuildModel();
    // A separate copy of the character's figure for the interface's portraits, playing the portrait
    // sequence: a player's from its class record wearing the items of the nine slots, else (or transformed)
    // a creature of the shown class. Both null without the composite models; the caller closes both.
    void MakePreviewModel(HModel* model, HHandle* composite) const;
    // Each frame, for a player's figure: rebuilds it when the wanted detail changed (at most one character
    // view a millisecond tick).
    void UpdateCompositeQuality();

    HHandle m_composite = nullptr; // composites made through the module table (AvModules.h)
    HHandle m_transformComposite = nullptr;
    uint32_t m_transformClassId = 0;
    uint32_t m_compositeQuality = 2; // player figures' textures: 0 full, 1 half, 2 not chosen yet
    float m_compositeScale = 1;      // the scale of the figure (not of a transformation)

private:
    uint32_t WantedCompositeQuality() const;
    // Entry of the agent's character record with packed part id packed (not 0) on the figure whose model is
    // model: a composite item, or for entry 2 a model of its own linked to model once loaded.
    void AddAgentPart(HModel model, unsigned entry, uint32_t packed, uint32_t second);
    // A player's marker on maps of mission types 3 and 19 (link object type 2).
    void AttachMapMarker();

    void UpdateWater();
    // The movement animation when one applies and outranks the playing one (the own character's trail point
    // while moving), else the idle once the movement ends; the wading ghost follows.
    void UpdateMovement();
    void SwitchWadingGhost(uint32_t seqId);
    void UpdateFadeStep(float elapsed);
    void ApplyFadeOpacity();
    void UpdateHealthBar();
};

} // namespace IAgentView

// ---- State every character view shares
// The bar material, the pointer model and the world character; a second start-up asserts.
void AvCharStartup();
// Forgets the tick of the last change of a player figure's detail (AvCharStartup).
void AvCharResetQualityTick();
// Closes the shared art, destroys the world character and frees every character record.
void AvCharShutdown();
IAgentView::CChar* AvCharGetWorld(); // null outside start-up and shut-down
// A character view's bar: a dynaset over the shared bar material and a clone of the shared pointer model
// (both made by AvCharStartup, asserted); freed by AvCharFreeHealthBar.
void AvCharBuildHealthBar(CharHealthBar* bar);
void AvCharFreeHealthBar(CharHealthBar* bar);
// 1 when the global sequence list is congested (its oldest entry more than 5 s old, past 30 s of the clock).
bool AvCharIsSequenceCongested();
// Preloads the model files of a skill's four effect slots and of its effect.
void AvCharPreloadSkill(uint32_t skill);
// A ghost of the model file at point (placement 8), owned by owner, with ghost flags; waits for its file
// when it is not loaded yet (AvCharLoadPendingGhosts).
void AvCharStartGhostAt(IAgentView::CChar* owner, const wchar* fileName, const MathVec3& point,
                        uint32_t ghostFlags);
// Each frame: starts the waiting ghosts whose files have loaded (those of removed owners are dropped).
void AvCharLoadPendingGhosts();
unsigned AvCharPendingGhostCount();
void AvCharPendingGhostsShutdown(); // frees the waiting ghosts
void AvCharFlushWorld();
// Forgets the dancer ghosts of the characters (before the ghosts go at shut-down).
void AvCharDancerShutdown();
// The drop list of characters: the pair {item agent, character agent} of an item the character dropped; the
// items of a character shown dead are revealed (AvItemReveal) and their pairs removed.
void AvCharAddDrop(uint32_t itemAgent, uint32_t charAgent);
void AvCharRevealDrops(uint32_t charAgent);
unsigned AvCharDropCount();
void AvCharDropsShutdown();
