// AvCharModel.h: the rules of a character view's animation and equipment that depend on nothing but their
// inputs: the movement animation by velocity and facing, the class gestures, the print kind of a footstep,
// the weapon kind and sound class of held items, the status overrides of held weapons, the stowed weapons,
// the armour sound bits and the cape rule. The view (AvChar.h) applies them.
#pragma once

#include "Base/Rtl/Handle.h"

#include <cstdint>
#include <limits>

// A duration that lets a sequence play at its own length.
constexpr float AV_ANIM_NATURAL = std::numeric_limits<float>::infinity();
// Above this a sequence would race through: it plays at its own speed instead.
constexpr float AV_ANIM_SCALE_LIMIT = 50;

// View flags (m_viewFlags) of animation and equipment.
enum : uint32_t {
    AV_CHAR_PROF_PROP = 0x40,       // a profession prop is attached
    AV_CHAR_DANCER = 0x80,          // a dancer ghost of this character exists
    AV_CHAR_TEAM_COLOUR = 0x400,    // render mode 10 carries a team colour
    AV_CHAR_GLOW = 0x800,           // render mode 10 carries a glow
    AV_CHAR_CAPE_HIDDEN = 0x1000,   // the player asked to hide the cape
    AV_CHAR_KNEEL = 0x40000,        // the kneel pose
    AV_CHAR_SEQ_RESTART = 0x100000, // ApplySequence starts the sequence again
    AV_CHAR_SEQ_CHANGED = 0x200000, // ApplySequence re-arms the sequence's triggers
};
// m_animFlags bits.
enum : uint32_t {
    AV_ANIM_MUSIC = 0x2,       // the animation plays a music cue
    AV_ANIM_NO_RESTART = 0x4,  // the same sequence index goes on without restarting
    AV_ANIM_MOVING = 0x8,      // a movement animation plays
    AV_ANIM_NO_SEQ_END = 0x40, // no sequence-end trigger while set
    AV_ANIM_NO_STEPS = 0x80,   // no footstep triggers while set
};
// Status bits (m_dataVisible.status) of animation and equipment.
enum : uint32_t {
    AV_STATUS_SLOW_MOVE = 0x8,
    AV_STATUS_KNEEL = 0x1000,
    AV_STATUS_STANCE_1 = 0x2000,
    AV_STATUS_STANCE_0 = 0x4000,
    AV_STATUS_STOWED = 0x8000,
    AV_STATUS_OVERRIDES = 0x7FFF0000,
};
constexpr unsigned AV_RENDER_MODE_COLOUR = 10;
constexpr uint32_t AV_ITEM_TYPE_NONE = 46;
constexpr unsigned AV_EQUIP_SLOTS = 9;

// The base's turn bits the movement choice reads when standing still.
constexpr uint32_t AV_BASE_TURN_POSITIVE = 0x2000, AV_BASE_TURN_NEGATIVE = 0x4000;

// The movement animation for velocity (vx, vy) in units per second and facing (fx, fy): CHAR_ANIMATIONS
// (none) when standing still and not turning. slow: status AV_STATUS_SLOW_MOVE; player: a player's character
// (the fast table from 315 units per second); alert: view flag 0x1.
unsigned AvCharMoveAnimation(float vx, float vy, float fx, float fy, uint32_t baseFlags, bool slow,
                             bool player, bool alert);
// The direction octant of unit velocity (nx, ny) against facing (fx, fy): 0 ahead, 4 behind.
unsigned AvCharMoveOctant(float nx, float ny, float fx, float fy);

// The class gesture's sequence by the class's sex value and profession.
uint32_t AvCharGestureSequence(uint32_t sex, uint32_t profession);
// The footprint kind: the foot itself for sex value 1, else 3 for foot 1 and 2 for foot 0.
uint32_t AvCharPrintKind(bool female, unsigned foot);
// The footstep ghost's content row (ConstAvContent.h) of a surface kind; CONST_AV_CONTENTS for none.
unsigned AvCharFootstepGhost(uint32_t surface);

// Weapon kind and sound class of the held items' types. prop598 and soundOfProp587 are the main item's
// property 598 (not 0: type 6 is kind 3) and the sound class of its property 587 (types 22 and 26).
struct AvWeaponChoice {
    uint8_t kind;
    uint8_t sound;
};
AvWeaponChoice AvCharWeaponChoice(uint32_t mainType, uint32_t offType, uint32_t prop598, uint32_t soundOfProp587);

// The overrides of the status bits AV_STATUS_OVERRIDES for the main-hand type: applies is false when nothing
// more is to be done (override kind 3 with a main type other than 2 or 27); kind is the new weapon kind
// (AV_WEAPON_KINDS: unchanged); mainModel and offModel are content rows (ConstAvContent.h) or
// CONST_AV_CONTENTS to keep the held item, offType the link object type of the off-hand model.
struct AvStatusOverride {
    bool applies;
    uint8_t kind;
    unsigned mainModel;
    unsigned offModel;
    uint32_t offType;
};
AvStatusOverride AvCharStatusOverride(uint32_t status, uint32_t mainType);
// The stowed model's content row and link object type for a main-hand type; false for types without one.
bool AvCharStowedModel(uint32_t mainType, unsigned* content, uint32_t* linkType);
// The armour sound bits of an item's class flags (or a model file's flags).
uint32_t AvCharArmourSoundBits(uint32_t classFlags);
// Whether a cape shows: team colours apply, or the player did not hide it.
inline bool AvCharCapeShows(bool teamColours, bool hidden) {
    return teamColours || !hidden;
}
// The mission flag that makes a map show team colours.
constexpr uint32_t AV_MISSION_TEAM_COLOURS = 0x40000;
