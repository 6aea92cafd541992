// AvCharAttack.h: the timing and choices of a character's attacks and skills, computed from the attack speed
// and the events of the sequence that shows them: when the swing sound, the impact and the release fall, when
// a slow sequence must wait, which animations a cast uses, how a hit reaction blends, where a hit spark sits.
// Pure functions; the character view plays what they answer. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"

#include <cstdint>

// Character animations the fight uses.
enum : uint32_t {
    AV_ATK_ANIM_ALERT_IDLE = 3,
    AV_ATK_ANIM_IDLE = 2,
    AV_ATK_ANIM_ATTACK_WAIT = 35, // stands ready while a slow sequence waits for its strike
    AV_ATK_ANIM_WINDUP = 36,      // 36 to 39: wind-ups
    AV_ATK_ANIM_ATTACK = 41,      // 41 to 44: attacks
    AV_ATK_ANIM_ATTACK_FOLLOW_UP = 42,
    AV_ATK_ANIM_ATTACK_VARIANT = 43,
    AV_ATK_ANIM_ATTACK_NEXT = 44,
    AV_ATK_ANIM_SKILL_ATTACK = 45,
    AV_ATK_ANIM_HIT = 53,
    AV_ATK_ANIM_HIT_STATUS = 54,
};
// Sequence event keys of a fight.
enum : uint32_t {
    AV_ATK_EVENT_STRIKE = 1,
    AV_ATK_EVENT_NOCK = 19,
    AV_ATK_EVENT_SECOND_STRIKE = 21,
};
// Main-hand item types the fight reads.
enum : uint32_t {
    AV_ATK_ITEM_BOW = 5,
    AV_ATK_ITEM_HELD_PROP = 28,
};

// The attack's animation by its action's payload: 42 follow-up, 43 a variant, 44 when the animation flags
// hold 0x20, else 41.
uint32_t AvAttackAnimation(bool followUp, uint32_t variant, uint32_t animFlags);
// Seconds the attack lasts: interval x modifier, x 1.25 for a follow-up.
float AvAttackDuration(float interval, float modifier, bool followUp);
// Streak class and held-prop value from the shown status (override kind bits 16..23, sub-kind 24..30) and
// the main-hand item type.
void AvAttackStreak(uint32_t status, uint32_t mainType, uint32_t* streakClass, uint32_t* heldPropValue);

// What the attack's sequence asks for.
struct AvAttackInput {
    float duration;     // AvAttackDuration
    bool followUp;
    float seqSeconds;   // the sequence's length
    float strike;       // its event key 1 time; +infinity or below 0.001 when it has none
    float nock;         // its event key 19 time (+infinity when none); read only for a bow
    float secondStrike; // its event key 21 time (+infinity when none)
    uint32_t mainType;  // the main-hand item type
};
struct AvAttackPlan {
    float release;   // r: the effects land
    float swing;     // s: the swing sound
    float impact;    // i: the target reacts
    bool wait;       // the sequence strikes too early: animation 35 now, the sequence after waitDelay
    float waitDelay; // r - h
    float playSeconds; // the played length of the sequence (scaled when it does not wait)
    float scale;       // r / h when it does not wait, else 1
    bool streak;       // draw the streak for `release` seconds (the caller adds its own conditions)
    bool takesHeldProp; // a bow or held-prop hand: the action word takes the held-prop value
    float heldProp;     // the arrow is nocked (trigger 2); +infinity when not
    float secondSwing;  // the second strike's swing (trigger 18) and the strike (trigger 7); +infinity when
    float secondStrike; // there is none
};
// The attack's timing in seconds from now (none below 0). The strike comes at r = duration x (0.4 for a
// follow-up, else 0.5): a sequence that strikes later than 0.05 s before r is scaled by r / h, one that
// strikes earlier waits; the swing sound 0.1 s and the impact 0.05 s before r.
void AvAttackPlanTiming(const AvAttackInput& in, AvAttackPlan* plan);

// Skill casts.
enum : uint32_t {
    AV_ATK_SKILL_FLAG_FAST_CAST = 0x100,
    AV_ATK_SKILL_TYPE_ATTACK = 14,
    AV_ATK_SKILL_TYPE_22 = 22,
    AV_ATK_SKILL_TYPE_27 = 27,
};
// The cast and wind-up animations of an activation of a seconds (at least 0.1): a skill with flag 0x100
// casts 46 / winds up 38 (type 22) or 47 / 39; else 52 up to 0.667 s, 50 / 51 up to 1.5 s, 48 / 49 beyond
// (the second without or with another agent as target); the wind-up 37 at another agent, else 36.
void AvCastAnimations(float activation, uint32_t skillFlags, uint32_t skillType, bool otherTarget,
                      uint32_t* cast, uint32_t* windUp);
struct AvCastPlan {
    bool windUp;       // play the wind-up now, the cast sequence after castDelay
    float castDelay;   // a - m
    float playSeconds; // the cast's played length when there is no wind-up
};
// The cast of an activation of a seconds whose sequence (seqSeconds long) strikes at m (0 when it has no
// strike): a wind-up first when the strike would come more than 0.1 s early, else the cast stretched to
// seqSeconds x a / m. A sequence without a strike plays at its own length.
void AvCastPlanTiming(float activation, float strike, float seqSeconds, AvCastPlan* plan);

// How a hit reaction blends over the target's animation.
struct AvHitBlend {
    float blend, rampIn, rampOut, weight;
};
AvHitBlend AvHitBlendOf(bool critical);

// Where a hit spark shows: half the radius from the character toward the other agent (the direction (1, 0)
// when they coincide), 0.45 of the height above the position (z grows downwards).
MathVec3 AvHitSparkPoint(const MathVec3& position, float radius, float height, const MathVec2& other);
