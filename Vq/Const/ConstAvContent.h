// ConstAvContent.h: the content files the character views start on their own: profession props, dancer,
// gesture and footstep ghosts, the override models of held weapons and the stowed weapons on the back, and
// the effect ghosts and projectile models of the fighting views. One table of the image (a file id a row,
// 0 for none), so the content team changes them without a new program. Beside it, the model events of the
// footstep sounds that the models' sound lists name (a second table of the image).
#pragma once

#include <cstdint>

// Rows of the table. Add new rows just above CONST_AV_CONTENTS.
enum ConstAvContent : unsigned {
    // Profession props attached by emotes with play flag 0x1 (link object type 5): professions 1..10 at
    // CONST_AV_PROP_PROFESSION + profession - 1, then the default for other professions.
    CONST_AV_PROP_PROFESSION = 0,
    CONST_AV_PROP_PROFESSION_DEFAULT = CONST_AV_PROP_PROFESSION + 10,
    // The dance props of professions 9 and 10 (link object type 1).
    CONST_AV_PROP_DANCE_9,
    CONST_AV_PROP_DANCE_10,
    // Dancer ghosts: profession 7 or 8 by the class's sex value (0 or 1).
    CONST_AV_DANCER_7_SEX_0,
    CONST_AV_DANCER_7_SEX_1,
    CONST_AV_DANCER_8_SEX_0,
    CONST_AV_DANCER_8_SEX_1,
    // The two ghosts of a class gesture (ghost index 1 and 2).
    CONST_AV_GESTURE_GHOST_1,
    CONST_AV_GESTURE_GHOST_2,
    // Footstep ghosts of the focus agent by surface kind 4, 24, 44 and 48.
    CONST_AV_FOOTSTEP_4,
    CONST_AV_FOOTSTEP_24,
    CONST_AV_FOOTSTEP_44,
    CONST_AV_FOOTSTEP_48,
    // Override models of the status equipment: main-hand A and B, off-hand C, D, E and F.
    CONST_AV_OVERRIDE_A,
    CONST_AV_OVERRIDE_B,
    CONST_AV_OVERRIDE_C,
    CONST_AV_OVERRIDE_D,
    CONST_AV_OVERRIDE_E,
    CONST_AV_OVERRIDE_F,
    // The default main-hand override model (kinds 3, 4 and 5).
    CONST_AV_OVERRIDE_DEFAULT,
    // Stowed weapons by the main-hand item type 2, 5, 15, 22, 26, 27, 32, 35, 36.
    CONST_AV_STOWED_2,
    CONST_AV_STOWED_5,
    CONST_AV_STOWED_15,
    CONST_AV_STOWED_22,
    CONST_AV_STOWED_26,
    CONST_AV_STOWED_27,
    CONST_AV_STOWED_32,
    CONST_AV_STOWED_35,
    CONST_AV_STOWED_36,
    // The fight's ghosts: the hit sparks of kinds 0, 1 and 2, and the ghost of a finished skill.
    CONST_AV_HIT_SPARK_0,
    CONST_AV_HIT_SPARK_1,
    CONST_AV_HIT_SPARK_2,
    CONST_AV_SKILL_FINISH,
    // The ghosts of the one-shot sequences: action 7's by intensity (five rows), action 8's by grade 1..12.
    CONST_AV_INTENSITY_GHOST,
    CONST_AV_GRADE_GHOST = CONST_AV_INTENSITY_GHOST + 5,
    // The ghosts of a health or energy gain and of a health loss.
    CONST_AV_HEAL_GHOST = CONST_AV_GRADE_GHOST + 12,
    CONST_AV_HURT_GHOST,

    CONST_AV_CONTENTS
};

// The placeholder image's rows: row i is file CONST_AV_CONTENT_PLACEHOLDER + i, so tests store fixture
// models under them.
constexpr uint32_t CONST_AV_CONTENT_PLACEHOLDER = 0x38000;

// The file id of a row (content < CONST_AV_CONTENTS, asserted); 0 when the content has none.
uint32_t ConstAvGetContent(unsigned content);

// The footstep sounds' model events: 20 per surface type 1..12 (row 20 x (surface - 1) + 2 x (profession - 1)
// + foot, professions 1..10); surfaces 2 and 12 share their events.
constexpr unsigned CONST_AV_FOOTSTEP_EVENTS = 240;
// The placeholder image's events: row i is CONST_AV_FOOTSTEP_PLACEHOLDER + i, surface 12's rows surface 2's.
constexpr uint32_t CONST_AV_FOOTSTEP_PLACEHOLDER = 0x39000;

// The CONST_AV_FOOTSTEP_EVENTS events in row order.
const uint32_t* ConstAvGetFootstepEvents();
