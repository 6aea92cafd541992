// AvCharAnimCtl.cpp: which animation a character plays (movement, idles, fidgets, emotes, gestures, the
// kneel pose, cut-scene animations), starting and scaling its sequence, what follows when it ends, and the
// footsteps its sequences mark.
#include "Vq/AgentView/AvChar.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AvAnimPending.h"
#include "Vq/AgentView/AvCharAttack.h"
#include "Vq/AgentView/AvGhost.h"
#include "Vq/AgentView/AvMap.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/AgentView/AvSeq.h"
#include "Vq/AgentView/AvUtil.h"
#include "Vq/Const/ConstAvContent.h"

#include <cmath>
#include <unordered_map>

namespace IAgentView {

namespace {

constexpr uint32_t ANIM_CLASS_FLAG_SPECIAL_IDLE = 0x200, ANIM_CLASS_FLAG_ALERT_IDLE = 0x8000;
// The second id replaces the dance when PlayEmote can provide neither a dancer nor a dance prop
// for it.
constexpr uint32_t ANIM_SEQ_DANCE = 0x43394F1D, ANIM_SEQ_EMOTE_DEFAULT = 0x31939CBB;
constexpr uint32_t ANIM_EMOTE_PROP = 0x1, ANIM_EMOTE_DANCER = 0x2, ANIM_EMOTE_DANCE_PROP = 0x4,
                   ANIM_EMOTE_PLAYING = 0x8, ANIM_EMOTE_LOOP = 0x10;
constexpr uint32_t ANIM_POINT_FOOT_0 = 0x0932A411, ANIM_POINT_FOOT_1 = 0x5F19F6F2;
constexpr float ANIM_STEP_LEAD = 0.06f;     // seconds the footstep ghost is placed ahead
constexpr float ANIM_SHADOW_FADE = 5;       // seconds, at the end of dying
constexpr uint32_t ANIM_MSG_DIED = 0x1000008D; // the focus agent has finished dying
constexpr unsigned ANIM_SEX_SLOT = 6;
// Footstep divides surface types by 4 for the sound, so 32 gives 8 and 36 gives 9.
constexpr uint32_t ANIM_SURFACE_WATER = 32, ANIM_SURFACE_SUBMERGED = 36;
constexpr uint32_t ANIM_MISSION_DRY_WATER = 677;
constexpr uint32_t ANIM_GHOST_STEP_FLAGS = 8;
// Indexed by pose - 1 in SetKneel, so the order of the entries matters and pose 0 has none.
const uint32_t s_kneelPoses[] = {0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B};

// The dancer ghost of each character that has one, by agent id; the ghost's end forgets it.
std::unordered_map<uint32_t, Ghost*> s_dancers;

// The pointer is compared as well as the agent id: if the character has since been given another
// dancer, the end of the old one must not erase the new entry.
void DancerEnded(Ghost* ghost) {
    auto it = s_dancers.find(ghost->agentId);
    if (it != s_dancers.end() && it->second == ghost) s_dancers.erase(it);
}

// A content row's model file as a path; false when the row names no file.
bool ContentPath(unsigned content, wchar (&path)[FILE_ID_PATH_CHARS]) {
    const uint32_t file = ConstAvGetContent(content);
    if (!file) return false;
    FileIdToPath(file, path);
    return true;
}

// Five of the eight values of the low three bits (0 to 4) give 7, the other three give 3. When 7
// ends, OnSequenceEnd goes on to 3, and the end of 3 draws again while the character is alert.
unsigned AlertIdle() {
    return (RandomUnsigned() & 7) < 5 ? 7 : 3;
}

} // namespace

// ---- Choosing

unsigned CChar::ChooseMoveAnimation() const {
    return AvCharMoveAnimation(m_velocity.x, m_velocity.y, m_facing[0], m_facing[1], m_flags,
                               (m_dataVisible.status & AV_STATUS_SLOW_MOVE) != 0, m_playerId != 0,
                               (m_viewFlags & AV_CHAR_ALERT) != 0);
}

// The tests run in order of precedence: death beats the stances, and the stances beat alertness.
// The result can be random, so two calls in the same state may differ.
unsigned CChar::ChooseIdleAnimation() const {
    if (m_viewFlags & AV_CHAR_DEAD) return 61;
    if (m_dataVisible.status & AV_STATUS_STANCE_0) return 0;
    if (m_dataVisible.status & AV_STATUS_STANCE_1) return 1;
    // A class with the flag takes an alert idle about one time in four even when the character is
    // not alert; the random number is drawn only if the first test fails.
    if ((m_viewFlags & AV_CHAR_ALERT) ||
        ((GetClassFlags() & ANIM_CLASS_FLAG_ALERT_IDLE) && (RandomUnsigned() & 3) == 3))
        return AlertIdle();
    return 2;
}

// Death is tested before movement, so a velocity left over on a dead character cannot select a
// move animation. CHAR_ANIMATIONS from the move choice means that none applies, and an idle is
// taken.
unsigned CChar::ChooseRestAnimation() const {
    if (m_viewFlags & AV_CHAR_DEAD) return 61;
    const unsigned move = ChooseMoveAnimation();
    return move != CHAR_ANIMATIONS ? move : ChooseIdleAnimation();
}

// Without a current animation the priority is 0, which passes the upper limits tested by
// PlayEmote, PlayCinematic and OnSequenceEnd.
uint32_t CChar::AnimationPriority() const {
    return m_animation < CHAR_ANIMATIONS ? AvCharAnimGetRow(m_animation).priority : 0;
}

// ---- Playing

void CChar::SetAnimation(unsigned animation, uint32_t seqId, int seqIndex, float duration) {
    if (animation >= CHAR_ANIMATIONS) ASSERT_TEXT("animation < CHAR_ANIMATIONS");
    uint32_t setBits = 0, clearBits = 0;
    // This must come before m_animation is overwritten, since the row of the animation being left
    // supplies part of the bits to clear.
    AvCharAnimTransitionBits(animation, m_animation, &setBits, &clearBits);
    const uint32_t before = m_animFlags;
    // Clearing comes before setting, so a bit that both the old and the new row set stays set.
    m_animFlags = (m_animFlags & ~clearBits) | setBits;
    // The exclusive or finds a change of the music bit: going from one music animation to another
    // neither adds a second cue nor removes the running one.
    if (m_playerId && ((before ^ m_animFlags) & AV_ANIM_MUSIC)) {
        if (m_animFlags & AV_ANIM_MUSIC)
            AvMusicAddCue(m_agentId, &m_position, seqId);
        else
            AvMusicRemoveCue(m_agentId);
    }
    m_animation = animation;
    PlaySequence(seqId, seqIndex, duration);
}

// Only records what is to play; ApplySequence later hands it to the model and arms the triggers.
// Several calls before that leave the last sequence in effect, while the restart flag, once
// raised, stays raised.
uint32_t CChar::PlaySequence(uint32_t seqId, int seqIndex, float duration) {
    m_viewFlags |= AV_CHAR_SEQ_CHANGED;
    // The same index is left running only while AV_ANIM_NO_RESTART is set; a different index
    // restarts in either case.
    if (seqIndex != m_seqIndex || !(m_animFlags & AV_ANIM_NO_RESTART)) m_viewFlags |= AV_CHAR_SEQ_RESTART;
    float scale = 1;
    if (seqIndex == SEQ_INDEX_UNDEFINED || !m_model) {
        // Without a sequence the animation counts as one second long, so ApplySequence still arms
        // a sequence end and the character moves on to its next animation.
        m_seqDuration = 1;
    } else {
        m_seqDuration = AvSeqGetDuration(m_model, seqIndex);
        // The scale is a playing speed: a sequence of 2 s asked to last 4 s gets 0.5, and
        // ApplySequence then puts its end at 2 / 0.5 = 4 s.
        if (duration != AV_ANIM_NATURAL) scale = m_seqDuration / duration;
        // Why the wider test: a duration of 0, a negative one or a sequence without length would give a
        // scale that stops or reverses the sequence and a sequence-end trigger that never comes.
        if (!(scale > 0) || scale > AV_ANIM_SCALE_LIMIT || !std::isfinite(scale)) {
            LogMsg(LOG_ERROR, "CChar::PlaySequence: Animation scale limit exceeded (AgentId=%u, scale %g)",
                 m_agentId, (double)scale);
            scale = 1;
        }
    }
    m_animScale = scale;
    m_seqIndex = seqIndex;
    m_seqId = seqId;
    return seqId;
}

void CChar::PlayAnimation(unsigned animation, float duration) {
    CCharAnimSet* set = m_animSetOverride ? m_animSetOverride : m_animSet;
    uint32_t id = AV_SEQ_NONE;
    unsigned index = 0;
    // The index stays undefined unless the lookup succeeds. A failed lookup yields index 0, which
    // would otherwise play the model's first sequence. The animation is set even then, with its
    // flags and the one-second length.
    int seqIndex = SEQ_INDEX_UNDEFINED;
    if (set && AvCharAnimFind(set, m_weaponKind, animation, &id, &index)) seqIndex = (int)index;
    SetAnimation(animation, id, seqIndex, duration);
}

// Carries out what PlaySequence recorded, and does nothing when no request is pending. Restarting
// the model and arming the triggers are separate: a sequence left running still gets new triggers.
void CChar::ApplySequence() {
    if (!(m_viewFlags & (AV_CHAR_SEQ_RESTART | AV_CHAR_SEQ_CHANGED))) return;
    const uint32_t playFlags = m_animation < CHAR_ANIMATIONS ? AvCharAnimGetRow(m_animation).playFlags : 0;
    if ((m_viewFlags & AV_CHAR_SEQ_RESTART) && m_seqIndex != SEQ_INDEX_UNDEFINED && m_model)
        ModelPlaySequenceIndex(m_model, (unsigned)m_seqIndex,
                               playFlags | ((m_flags & AV_FLAG_ANIMATED) ? 0u : 2u));
    if (m_viewFlags & AV_CHAR_SEQ_CHANGED) {
        // The row's play flag has the opposite effect on the animation flag: a row that carries it
        // lets the next request for the same index restart the sequence, while other rows let it
        // run on.
        if (playFlags & AV_ANIM_NO_RESTART)
            m_animFlags &= ~AV_ANIM_NO_RESTART;
        else
            m_animFlags |= AV_ANIM_NO_RESTART;
        // Old triggers are removed before the new ones are added below; in the reverse order the
        // new ones would be removed too.
        if (m_animFlags & AV_ANIM_NO_SEQ_END) RemoveTriggers(AV_TRIGGER_SEQUENCE_END);
        if (m_animFlags & AV_ANIM_NO_STEPS) RemoveTriggers(AV_TRIGGER_FOOTSTEP);
        // On a game map allies make footsteps, on other maps only characters flagged as own.
        const bool steps = AvMapGetKind() == MISSION_MAP_GAME ? (m_viewFlags & AV_CHAR_ALLY) != 0
                                                               : (m_viewFlags & AV_CHAR_OWN) != 0;
        if (steps && m_model && m_seqIndex != SEQ_INDEX_UNDEFINED) {
            const float scale = m_animScale;
            // Event 2 marks foot 0 and event 6 foot 1. A time that is not finite means that the
            // sequence has no such step. Times are divided by the speed: a step at 0.4 s falls at
            // 0.2 s with scale 2.
            const float foot0 = AvSeqGetEventTime(m_model, m_seqIndex, 2);
            const float foot1 = AvSeqGetEventTime(m_model, m_seqIndex, 6);
            if (std::isfinite(foot0)) AddTrigger(foot0 / scale, AV_TRIGGER_FOOTSTEP, 0, 0);
            if (std::isfinite(foot1)) AddTrigger(foot1 / scale, AV_TRIGGER_FOOTSTEP, 1, 0);
        }
        // The trigger carries the animation it was armed for, which may no longer be the current
        // one when it fires.
        AddTrigger(m_seqDuration / m_animScale, AV_TRIGGER_SEQUENCE_END, m_animation, 0);
    }
    m_viewFlags &= ~(AV_CHAR_SEQ_RESTART | AV_CHAR_SEQ_CHANGED);
}

// ---- When a sequence ends

void CChar::OnSequenceEnd(unsigned animation) {
    // The switch goes by the animation that ended, but some cases continue m_animation, the
    // current one. PlayAnimation resolves the sequence anew and may pick another variant, while
    // SetAnimation with the stored id and index repeats the very same sequence.
    switch (animation) {
    case 0:
    case 1:
    case 2:
    case 57: PlayAnimation(animation); break;
    case 3: PlayAnimation((m_viewFlags & AV_CHAR_ALERT) ? AlertIdle() : ChooseIdleAnimation()); break;
    case 4:
    case 5:
    case 6:
    // Fidgets return to the idle they belong to: 4 to 0, 5 to 1, 6 to 2, and 7 to 3. This is the
    // reverse of the choice in Fidget.
    case 7: PlayAnimation(animation - 4); break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 14:
    case 15:
    case 16:
    case 33:
    case 34: PlayRestAnimation(); break;
    case 12:
    case 58:
    // An idle is chosen directly here, without looking at movement as PlayRestAnimation does.
    case 59: PlayAnimation(ChooseIdleAnimation()); break;
    case 13:
    // The looped emote and the looped cut-scene were given a sequence by their caller, so they
    // repeat the stored one; looking it up by animation would lose it.
    case 60: SetAnimation(animation, m_seqId, m_seqIndex, AV_ANIM_NATURAL); break;
    case 17:
    case 18:
    case 19:
    case 20:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
        if (m_animation < CHAR_ANIMATIONS) SetAnimation(m_animation, m_seqId, m_seqIndex, AV_ANIM_NATURAL);
        break;
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
        if (m_animation < CHAR_ANIMATIONS) PlayAnimation(m_animation);
        break;
    case 55: PlayRestAnimation(); break;
    case 56: {
        CCharAnimSet* set = m_animSetOverride ? m_animSetOverride : m_animSet;
        uint32_t id = 0;
        unsigned index = 0;
        // 57 follows only if nothing of priority 513 or more is current and the model has a
        // sequence for it; otherwise the character keeps what it has.
        if (AnimationPriority() < 513 && set && AvCharAnimFind(set, m_weaponKind, 57, &id, &index))
            SetAnimation(57, id, (int)index, AV_ANIM_NATURAL);
        break;
    }
    case 62:
        while (ActionChar* action = m_actionQueue.Head()) ReleaseAction(action);
        if (m_viewFlags & AV_CHAR_FOCUS) FrameBroadcastMsg(ANIM_MSG_DIED, (uintptr_t)&m_agentId, nullptr);
        AvShadowFadeOut(m_shadow, ANIM_SHADOW_FADE);
        break;
    default:
        if (animation >= 41 && animation <= 52) {
            // The alert state is entered first because the choice of the rest animation depends on
            // it.
            EnterAlert();
            PlayRestAnimation();
        }
        break; // 21 to 23, 31, 32, 53, 54, 61: nothing
    }
}

// ---- Fidgets

void CChar::Fidget() {
    // Returning here also skips ArmFidget, so no further fidget is scheduled from this call.
    if (m_animation == 59 || m_animation == 60) return; // a cut-scene plays
    switch (m_animation) {
    case 1: PlayAnimation(5); break;
    case 0: PlayAnimation(4); break;
    case 2:
        // The special ids come from the character's own set, not from the override. If the set has
        // none, the ordinary fidget 6 plays.
        if ((GetClassFlags() & ANIM_CLASS_FLAG_SPECIAL_IDLE) && m_animSet && m_model) {
            const uint32_t special = AvCharAnimRandomSpecial(m_animSet);
            if (special != AV_SEQ_NONE) {
                const int index = AvSeqChoose(m_model, special, 0);
                if (index == SEQ_INDEX_UNDEFINED) ASSERT_TEXT("seqIndex != SEQ_INDEX_UNDEFINED");
                // Played as 12, whose end leads back to an idle.
                SetAnimation(12, special, index, AV_ANIM_NATURAL);
                break;
            }
        }
        PlayAnimation(6);
        break;
    default: break;
    }
    // Animations that have no fidget still arm the next try.
    ArmFidget();
}

void CChar::ArmFidget() {
    // The pending trigger goes first, so repeated calls do not pile up fidgets.
    RemoveTrigger(AV_TRIGGER_FIDGET);
    if (m_animation == 59 || m_animation == 60) return;
    const float r = RandomFloat();
    // For r from 0 to 1 the delay is 5 to 15 s, for players 5 to 20 s, and for classes with
    // special idles 60 to 400 s. With r = 0.5 these are 10, 12.5 and 230 s. Being a player takes
    // precedence over the class flag.
    float delay = 5 + 10 * r;
    if (m_playerId)
        delay = 5 + 15 * r;
    else if (GetClassFlags() & ANIM_CLASS_FLAG_SPECIAL_IDLE)
        delay = 60 + 340 * r;
    AddTrigger(delay, AV_TRIGGER_FIDGET, 0, 0);
}

// ---- Footsteps

void CChar::Footstep(unsigned foot) {
    uint32_t surface;
    // Why the exception: that mission's water lies under a floor the characters walk on.
    const bool dryWater = AvModMissionGetId() == ANIM_MISSION_DRY_WATER;
    if ((m_viewFlags & AV_CHAR_IN_WATER) && !dryWater)
        surface = (m_viewFlags & AV_CHAR_SUBMERGED) ? ANIM_SURFACE_SUBMERGED : ANIM_SURFACE_WATER;
    else
        surface = MapGetSurfaceType(m_groundCache);
    if (m_viewFlags & AV_CHAR_FOCUS) {
        wchar path[FILE_ID_PATH_CHARS];
        const unsigned ghost = AvCharFootstepGhost(surface);
        if (ghost != CONST_AV_CONTENTS && ContentPath(ghost, path)) {
            // The ghost is placed where the character will be shortly: at a speed of 300 along x
            // it lies 18 units ahead. The height is not led.
            const MathVec3 at = {m_position.x + m_velocity.x * ANIM_STEP_LEAD,
                                 m_position.y + m_velocity.y * ANIM_STEP_LEAD, m_position.z};
            AvGhostCreateFromFile(path, 0, 0, &at, ANIM_GHOST_STEP_FLAGS);
        }
    }
    // The replacement comes after the ghost was chosen, so that choice still sees surface 0. The
    // sound gets 12 / 4 = 3 on a plane and 4 / 4 = 1 otherwise.
    if (surface == 0) surface = m_plane ? 12 : 4;
    const uint32_t focus = m_viewFlags & AV_CHAR_FOCUS;
    AvSoundPlayFootstep(m_model, foot, GetPrimaryProfession(), surface / 4, &m_position, focus);
    // Why the foot as the rustle's kind: each foot has its own of the two rustle files of a material.
    AvSoundPlayArmour(foot, GetArmourSound(3) | GetArmourSound(2), &m_position, focus);
    MathVec3 at = m_position;
    if (!(m_modelCount && m_model &&
          AvGetActionPoint(m_model, foot ? ANIM_POINT_FOOT_1 : ANIM_POINT_FOOT_0, &at)))
        at = m_position;
    AvFootprintAdd(&m_groundCache, &at, m_facing, m_scale,
                   AvCharPrintKind((m_viewFlags & AV_CHAR_FEMALE) != 0, foot));
}

// ---- Emotes, gestures, poses, cut-scenes

void CChar::PlayEmote(uint32_t seqId, uint32_t playFlags, uint32_t param) {
    // An emote gives way to any current animation of priority above 32.
    if (AnimationPriority() > 32) return;
    const unsigned animation = (playFlags & ANIM_EMOTE_LOOP) ? 13 : 12;
    // A looped emote that is reported as already playing and has the same sequence is left alone,
    // so the loop does not start over.
    if ((playFlags & ANIM_EMOTE_LOOP) && (playFlags & ANIM_EMOTE_PLAYING) && seqId == m_seqId) return;
    if (!(playFlags & ANIM_EMOTE_PLAYING)) {
        EndDancer();
        // Raised in advance, because PlaySequence would otherwise leave an equal index running; it
        // only adds to these flags.
        if (playFlags & ANIM_EMOTE_LOOP) m_viewFlags |= AV_CHAR_SEQ_RESTART;
    }
    const uint32_t* classData = AvModCharClassGetData(m_classId);
    const uint32_t classProfession = classData[CHAR_DATA_PRIMARY];
    uint32_t p = m_dataVisible.primary;
    // The visible profession counts first; the class's own one stands in only when none is visible
    // and the class flag allows it.
    if (!p && (classData[CHAR_DATA_FLAGS] & CHAR_CLASS_FLAGS_PROFESSION)) p = classProfession;
    const bool transformed = m_transformClassId != 0;
    wchar path[FILE_ID_PATH_CHARS];
    if (seqId == ANIM_SEQ_DANCE) {
        bool keep = false;
        // The profession p decides whether the dance is allowed, but the content row is picked by
        // the class's profession, so both have to match 7 or 8 before a new dancer is made.
        if ((playFlags & ANIM_EMOTE_DANCER) && (p == 7 || p == 8) && !transformed) {
            if (m_viewFlags & AV_CHAR_DANCER) {
                keep = true;
            } else if (classProfession == 7 || classProfession == 8) {
                const uint32_t sex = AvModCharAppearanceUnpack(ANIM_SEX_SLOT, classData[CHAR_DATA_APPEARANCE]);
                const unsigned row = classProfession == 7 ? CONST_AV_DANCER_7_SEX_0 : CONST_AV_DANCER_8_SEX_0;
                if (ContentPath(row + (sex == 1 ? 1 : 0), path)) {
                    Ghost* ghost = AvGhostCreateFromFile(path, ANIM_SEQ_DANCE, AV_ANIM_NATURAL, &m_position,
                                                         GHOST_FLAG_MODEL_READY);
                    // The ghost exists: its file was made ready above.
                    if (!ghost) ASSERT_TEXT("dancer");
                    AvGhostSetFacing(ghost, reinterpret_cast<const MathVec2*>(m_facing));
                    // DancerEnded finds the entry by this id, so it must equal the key used in
                    // s_dancers.
                    ghost->agentId = m_agentId;
                    ghost->endProc = DancerEnded;
                    s_dancers[m_agentId] = ghost;
                    m_viewFlags |= AV_CHAR_DANCER;
                    keep = true;
                }
            }
        } else if ((playFlags & ANIM_EMOTE_DANCE_PROP) && (p == 9 || p == 10) && !transformed &&
                   !(m_viewFlags & AV_CHAR_PROF_PROP)) {
            if ((classProfession == 9 || classProfession == 10) &&
                ContentPath(classProfession == 9 ? CONST_AV_PROP_DANCE_9 : CONST_AV_PROP_DANCE_10, path) &&
                AttachObject(AV_LINK_AURA, 0, path, 1, AV_ATTACH_REUSE | AV_ATTACH_NOT_LOADED)) {
                m_viewFlags |= AV_CHAR_PROF_PROP;
                keep = true;
            }
        }
        // A dance without its partner or prop becomes the default emote. Since seqId changes here,
        // the prop test below treats it as an ordinary emote and may still attach the profession
        // prop.
        if (!keep) seqId = ANIM_SEQ_EMOTE_DEFAULT;
    }
    if ((playFlags & ANIM_EMOTE_PROP) && !(m_viewFlags & AV_CHAR_PROF_PROP) && !transformed &&
        seqId != ANIM_SEQ_DANCE) {
        // Professions 1 to 10 have consecutive rows, so 3 takes the first row + 2; other values
        // use the default row.
        const unsigned row = classProfession >= 1 && classProfession <= 10
                                 ? CONST_AV_PROP_PROFESSION + classProfession - 1
                                 : (unsigned)CONST_AV_PROP_PROFESSION_DEFAULT;
        if (ContentPath(row, path) && AttachObject(AV_LINK_PROFESSION, 0, path, 1, AV_ATTACH_NOT_LOADED))
            m_viewFlags |= AV_CHAR_PROF_PROP;
    }
    const int index = m_model ? AvSeqChoose(m_model, seqId, param) : SEQ_INDEX_UNDEFINED;
    if (index == SEQ_INDEX_UNDEFINED)
        PlayRestAnimation();
    else
        SetAnimation(animation, seqId, index, AV_ANIM_NATURAL);
}

void CChar::EndDancer() {
    auto it = s_dancers.find(m_agentId);
    if (it != s_dancers.end()) {
        Ghost* ghost = it->second;
        // The entry is erased before the ghost is destroyed, so that DancerEnded, if it runs
        // during the destruction, finds nothing left to erase.
        s_dancers.erase(it);
        AvGhostDestroy(ghost);
    }
    // Cleared even without an entry, since a ghost that ended by itself removes its entry but
    // leaves this flag.
    m_viewFlags &= ~AV_CHAR_DANCER;
}

void CChar::EndEmoteProps() {
    // Does nothing while 12 or 13 is current, so it has an effect only after the animation has
    // changed.
    if (!(m_viewFlags & (AV_CHAR_PROF_PROP | AV_CHAR_DANCER)) || m_animation == 12 || m_animation == 13) return;
    // The keys the emote attached them with: an aura of another key stays.
    for (const uint32_t type : {(uint32_t)AV_LINK_PROFESSION, (uint32_t)AV_LINK_AURA}) {
        const float fade = DetachObject(type, 0);
        // A positive fade time means the object is still fading out, and the trigger marks the end
        // of that for the link type.
        if (fade > 0) AddTrigger(fade, AV_TRIGGER_FADE_END, type, 0);
    }
    EndDancer();
    m_viewFlags &= ~AV_CHAR_PROF_PROP;
}

void CChar::PlayGesture(uint32_t ghostIndex) {
    const uint32_t* classData = AvModCharClassGetData(m_classId);
    const uint32_t sex = AvModCharAppearanceUnpack(ANIM_SEX_SLOT, classData[CHAR_DATA_APPEARANCE]);
    const uint32_t seqId = AvCharGestureSequence(sex, classData[CHAR_DATA_PRIMARY]);
    const int index = m_model ? AvSeqChoose(m_model, seqId, 0) : SEQ_INDEX_UNDEFINED;
    // Without a sequence the current animation goes on, but the ghost below is still created.
    // Index 1 takes the first gesture row and index 2 the next one.
    if (index != SEQ_INDEX_UNDEFINED) SetAnimation(12, seqId, index, AV_ANIM_NATURAL);
    if (ghostIndex == 1 || ghostIndex == 2) {
        wchar path[FILE_ID_PATH_CHARS];
        if (ContentPath(CONST_AV_GESTURE_GHOST_1 + ghostIndex - 1, path))
            AvGhostCreateFromFile(path, 0, 0, &m_position, 0);
    }
}

void CChar::SetKneel() {
    // The flag is set whether or not the pose has a sequence of its own; without one the table's
    // sequence for 16 is used.
    m_viewFlags |= AV_CHAR_KNEEL;
    const uint8_t pose = m_dataVisible.pose;
    if (pose >= 1 && pose <= 5 && m_model) {
        const uint32_t seqId = s_kneelPoses[pose - 1];
        const int index = AvSeqChoose(m_model, seqId, 0);
        if (index != SEQ_INDEX_UNDEFINED) {
            SetAnimation(16, seqId, index, AV_ANIM_NATURAL);
            return;
        }
    }
    PlayAnimation(16);
}

// The result tells the outcome: the current priority when it is above 768 and blocks the
// cut-scene, -1 when the model has no such sequence, else the sequence id converted to int.
int CChar::PlayCinematic(uint32_t seqId, uint32_t param, bool loop) {
    const uint32_t priority = AnimationPriority();
    if (priority > 768) return (int)priority;
    const int index = m_model ? AvSeqChoose(m_model, seqId, param) : SEQ_INDEX_UNDEFINED;
    if (index == SEQ_INDEX_UNDEFINED) return -1;
    SetAnimation(loop ? 60 : 59, seqId, index, AV_ANIM_NATURAL);
    return (int)seqId;
}

void CChar::EndCinematic() {
    // Only the looped cut-scene has to be ended by hand; 59 goes to an idle when its sequence
    // ends.
    if (m_animation == 60) PlayRestAnimation();
}

} // namespace IAgentView

void AvCharDancerShutdown() {
    // Only the pointers are forgotten; the ghosts themselves are not destroyed here.
    IAgentView::s_dancers.clear();
}
