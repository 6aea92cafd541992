// AvCharAttack.cpp: the timing of attacks and casts from the attack speed and the sequence's events, the
// animations they choose, the hit reaction's blend and the hit spark's place.
#include "Vq/AgentView/AvCharAttack.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float ATTACK_FOLLOW_UP_FACTOR = 1.25f;
constexpr float ATTACK_NO_STRIKE = 0.001f;  // the strike of a sequence without one
constexpr float ATTACK_STRIKE_SLACK = 0.05f; // a strike this much early is stretched, not waited for
constexpr float ATTACK_SWING_LEAD = 0.1f, ATTACK_IMPACT_LEAD = 0.05f;
constexpr float ATTACK_SECOND_STRIKE_AFTER = 0.3f; // of the duration, after the release, for a follow-up
constexpr float CAST_WIND_UP_SLACK = 0.1f;

// Why: a very fast attack puts its swing before now; it sounds at once instead.
float AttackNotBeforeNow(float delay) {
    return std::max(delay, 0.0f);
}

} // namespace

uint32_t AvAttackAnimation(bool followUp, uint32_t variant, uint32_t animFlags) {
    if (followUp) return AV_ATK_ANIM_ATTACK_FOLLOW_UP;
    if (variant) return AV_ATK_ANIM_ATTACK_VARIANT;
    if (animFlags & 0x20) return AV_ATK_ANIM_ATTACK_NEXT;
    return AV_ATK_ANIM_ATTACK;
}

float AvAttackDuration(float interval, float modifier, bool followUp) {
    return modifier * interval * (followUp ? ATTACK_FOLLOW_UP_FACTOR : 1.0f);
}

void AvAttackStreak(uint32_t status, uint32_t mainType, uint32_t* streakClass, uint32_t* heldPropValue) {
    const uint32_t kind = (status >> 16) & 0xFF, subKind = (status >> 24) & 0x7F;
    uint32_t streak = 1, value = 2;
    if (kind >= 6 && kind <= 14) {
        streak = value = kind + 7;
    } else if (kind == 15) {
        streak = value = 12;
    } else if (subKind == 2) {
        switch (mainType) {
        case 27: streak = 10; value = 2; break;
        case 36: streak = 10; value = 10; break;
        case 35: streak = 9; value = 2; break;
        case 15: streak = 11; value = 2; break;
        default: break;
        }
    }
    *streakClass = streak;
    *heldPropValue = value;
}

void AvAttackPlanTiming(const AvAttackInput& in, AvAttackPlan* plan) {
    *plan = {};
    const float d = in.duration;
    const float h = (std::isfinite(in.strike) && in.strike >= ATTACK_NO_STRIKE) ? in.strike : ATTACK_NO_STRIKE;
    float p = INFINITY;
    plan->takesHeldProp = in.mainType == AV_ATK_ITEM_BOW || in.mainType == AV_ATK_ITEM_HELD_PROP;
    if (in.mainType == AV_ATK_ITEM_BOW) p = in.nock;
    const float r = d * (in.followUp ? 0.4f : 0.5f);
    plan->release = r;
    plan->swing = r - ATTACK_SWING_LEAD;
    plan->impact = r - ATTACK_IMPACT_LEAD;
    float q = in.secondStrike;
    if (!std::isfinite(q) && in.followUp) q = r + d * ATTACK_SECOND_STRIKE_AFTER;

    if (r > h + ATTACK_STRIKE_SLACK) {
        // The sequence plays at its own speed, started so that its strike falls at r.
        plan->wait = true;
        plan->waitDelay = r - h;
        plan->scale = 1;
        plan->playSeconds = in.seqSeconds;
        p += r - h;
        q += r - h;
    } else {
        plan->scale = r / h;
        plan->playSeconds = in.seqSeconds * plan->scale;
        p *= plan->scale;
        q *= plan->scale;
        plan->streak = true;
    }
    plan->swing = AttackNotBeforeNow(plan->swing);
    plan->impact = AttackNotBeforeNow(plan->impact);
    plan->heldProp = std::isfinite(p) ? AttackNotBeforeNow(p) : INFINITY;
    plan->secondSwing = std::isfinite(q) ? AttackNotBeforeNow(q - ATTACK_IMPACT_LEAD) : INFINITY;
    plan->secondStrike = std::isfinite(q) ? AttackNotBeforeNow(q) : INFINITY;
}

void AvCastAnimations(float activation, uint32_t skillFlags, uint32_t skillType, bool otherTarget,
                      uint32_t* cast, uint32_t* windUp) {
    if (skillFlags & AV_ATK_SKILL_FLAG_FAST_CAST) {
        const bool type22 = skillType == AV_ATK_SKILL_TYPE_22;
        *cast = type22 ? 46 : 47;
        *windUp = type22 ? 38 : 39;
        return;
    }
    if (activation <= 0.667f) *cast = 52;
    else if (activation <= 1.5f) *cast = otherTarget ? 51 : 50;
    else *cast = otherTarget ? 49 : 48;
    *windUp = otherTarget ? 37 : 36;
}

void AvCastPlanTiming(float activation, float strike, float seqSeconds, AvCastPlan* plan) {
    *plan = {};
    const float m = std::isfinite(strike) && strike > 0 ? strike : 0;
    if (activation - m > CAST_WIND_UP_SLACK) {
        plan->windUp = true;
        plan->castDelay = activation - m;
        plan->playSeconds = seqSeconds;
        return;
    }
    // Why: a sequence without a strike would be stretched by a / 0; it plays at its own length.
    plan->playSeconds = m > 0 ? seqSeconds * activation / m : seqSeconds;
}

AvHitBlend AvHitBlendOf(bool critical) {
    if (critical) return {0.4f, 0.1f, 0.3f, 0.8f};
    return {0.25f, 0.05f, 0.2f, 0.5f};
}

MathVec3 AvHitSparkPoint(const MathVec3& position, float radius, float height, const MathVec2& other) {
    float dx = other.x - position.x, dy = other.y - position.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0 && std::isfinite(length)) {
        dx /= length;
        dy /= length;
    } else {
        dx = 1;
        dy = 0;
    }
    return {position.x + dx * radius * 0.5f, position.y + dy * radius * 0.5f, position.z - 0.45f * height};
}
