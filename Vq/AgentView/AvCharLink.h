// AvCharLink.h: the models attached to a character's model (held props, auras, markers, weapon overrides),
// the points they hang from, and the floating-number colours and texts of the character's effects. The game
// thread.
#pragma once

#include "Base/Rtl/List.h"
#include "Engine/Model/ModelApi.h"

#include <cstdint>

// Types of attached objects.
enum : uint32_t {
    AV_LINK_HELD_PROP = 0,    // key 0: the props a skill holds; detached when the skill ends
    AV_LINK_AURA = 1,         // key: the aura id
    AV_LINK_MAP_MARKER = 2,   // map-type marker of players
    AV_LINK_MARKER = 3,       // creature marker; key: the marker index
    AV_LINK_PROFESSION = 5,   // two models
    AV_LINK_STATUS_200 = 6,   // the object of status 0x200
    AV_LINK_OVERRIDE_A = 7,   // 7 to 10: weapon override models
    AV_LINK_OVERRIDE_D = 10,
    AV_LINK_KEEP_REBUILD = 11, // survives a rebuild of the character's model
};
// Flags of CChar::AttachObject.
enum : uint32_t {
    AV_ATTACH_REUSE = 0x1,      // an attached, not fading object of that type and key is answered instead
    AV_ATTACH_NOT_LOADED = 0x2, // attach even while the file is still read
};
// Action points attached objects hang from.
enum : uint32_t {
    AV_POINT_DEFAULT = 0x8EBF,    // also what an id the character's model lacks becomes
    AV_POINT_MAP_MARKER = 0x9A20,
    AV_POINT_HAND_A = 0x5F19EA9B, // held props, the second model of a pair
    AV_POINT_HAND_B = 0x0932B878, // the first model of a pair
    AV_POINT_OVERRIDE_D = 0x002AE38F,
    AV_POINT_BOTH_HANDS = 0x1D0CF4FE, // a ghost linked at both hand points
};

namespace IAgentView {

// One object attached to a character's model.
struct LinkObject {
    uint32_t type;
    uint32_t key;
    uint32_t fading; // 1 while its particles die out; it is removed then
    HModel models[2]; // the second null for one-model types
    TLink<LinkObject> link;
    uint32_t points[2]; // the action points the models hang from, for their unlinking
};
using LinkObjectList = LIST_DECLARE(LinkObject, link);

} // namespace IAgentView

// 2 for types 4, 5 and 7, else 1.
unsigned AvLinkModelCount(uint32_t type);
// The fixed action point of a type's model index (0 or 1); 0 when the attached model's file names it.
uint32_t AvLinkFixedPoint(uint32_t type, unsigned index);

// ---- Floating numbers and texts of effects
constexpr uint32_t AV_TEXT_GREEN_NUMBER = 1149, AV_TEXT_COLOURED_NUMBER = 1150;
constexpr uint32_t AV_COLOUR_GREEN_NUMBER = 0xFF00FF00, AV_COLOUR_AVOIDED = 0xFFFFFF00;
// The colour of a coloured number (effect 5) by its kind; white for a kind past 3.
uint32_t AvEffectNumberColour(uint32_t kind);
// The text of an avoided attack (effect 7) by its reason; 480 for a reason past 4.
uint32_t AvEffectAvoidedText(uint32_t reason);

