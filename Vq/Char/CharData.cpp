// CharData.cpp: the character rules over constant tables, and the registration of the character client's
// property-context slot.
#include "Vq/Char/CharData.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Types.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Const/ConstAppearance.h"

#include <algorithm>
#include <cmath>

namespace {

// ---- Slot registration ------------------------------------------------------------------------------

void* CharDataCreateSlot() {
    return CharCliCreate();
}
void CharDataDestroySlot(void* object) {
    CharCliDestroy(static_cast<CharCliContext*>(object));
}

} // namespace

// Why: nothing else in a program names this file when it uses only other parts of the module; the library's
// link options name this symbol, so the linker keeps the registration in every program that links it.
extern "C" const bool CharDataRegistered;
const bool CharDataRegistered = (PropRegisterCreate(PROP_SLOT_CHAR, CharDataCreateSlot),
                                 PropRegisterDestroy(PROP_SLOT_CHAR, CharDataDestroySlot), true);

namespace {

// ---- Tables -----------------------------------------------------------------------------------------

struct CharDataAppearanceField {
    unsigned slot;
    unsigned shift;
    unsigned bits;
};
constexpr CharDataAppearanceField s_appearanceSlot[] = {
    {0, 15, 5}, {1, 10, 5}, {2, 24, 6}, {3, 20, 4}, {4, 30, 2}, {5, 1, 4}, {6, 0, 1}, {7, 5, 5},
};
static_assert(arrsize(s_appearanceSlot) == CHAR_APPEARANCES);

constexpr uint32_t CharDataFieldMask(const CharDataAppearanceField& field) {
    return (uint32_t)((1ull << field.bits) - 1) << field.shift;
}
// Every row holds its own slot, and the fields share no bit (together they fill the word).
constexpr bool CharDataAppearanceTableIsSound() {
    uint32_t used = 0;
    for (unsigned slot = 0; slot < arrsize(s_appearanceSlot); ++slot) {
        const CharDataAppearanceField& field = s_appearanceSlot[slot];
        if (field.slot != slot || field.shift + field.bits > 32 || (used & CharDataFieldMask(field)))
            return false;
        used |= CharDataFieldMask(field);
    }
    return used == 0xFFFFFFFF;
}
static_assert(CharDataAppearanceTableIsSound());

constexpr int s_attribPoints[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, -1};
static_assert(arrsize(s_attribPoints) == CHAR_ATTRIB_RANK_MAX + 1);

// Where the experience curve turns from quadratic to linear, and the experience there.
constexpr unsigned CHAR_DATA_CURVE_BEND = 22;
constexpr uint32_t CHAR_DATA_CURVE_BEND_EXPERIENCE = 182600;

constexpr unsigned s_skillPriceReduced[] = {25,  30,  35,  40,  45,  50,  60,  75,  90,  100, 125,
                                            150, 175, 200, 225, 250, 300, 350, 400, 450, 500};
constexpr unsigned s_skillPriceNormal[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                           300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};
static_assert(arrsize(s_skillPriceReduced) == arrsize(s_skillPriceNormal));

const CharDataAppearanceField& CharDataGetField(unsigned slot) {
    ASSERT(slot < arrsize(s_appearanceSlot));
    return s_appearanceSlot[slot];
}

} // namespace

// ---- Appearance -------------------------------------------------------------------------------------

uint32_t CharDataAppearancePack(unsigned slot, uint32_t value) {
    const CharDataAppearanceField& field = CharDataGetField(slot);
    return (value << field.shift) & CharDataFieldMask(field);
}

uint32_t CharDataAppearanceUnpack(unsigned slot, uint32_t word) {
    const CharDataAppearanceField& field = CharDataGetField(slot);
    return (word & CharDataFieldMask(field)) >> field.shift;
}

// ---- Attribute ranks --------------------------------------------------------------------------------

int CharDataAttribGetRankCost(unsigned rank) {
    ASSERT(rank < arrsize(s_attribPoints));
    return rank ? s_attribPoints[rank - 1] : 0;
}

int CharDataAttribGetNextRankCost(unsigned rank) {
    ASSERT(rank < arrsize(s_attribPoints));
    return s_attribPoints[rank];
}

// ---- Experience -------------------------------------------------------------------------------------

uint64_t CharDataExperienceGetSkillRequirement(unsigned count) {
    const uint64_t n = count;
    return n < CHAR_DATA_CURVE_BEND ? 300 * n * n + 1700 * n : 15000 * n - 147400;
}

void CharDataExperienceGetLevelRange(uint32_t experience, uint32_t* start, uint32_t* end) {
    unsigned count;
    if (experience >= CHAR_DATA_CURVE_BEND_EXPERIENCE) {
        // Why: in 32 bits experience + 147400 wraps for the top 147400 values and would give count 0.
        count = (unsigned)(((uint64_t)experience + 147400) / 15000);
    } else {
        // The quadratic's root, then one step to undo the floating point's rounding at a range's edge.
        count = (unsigned)((std::sqrt(1200.0 * experience + 2890000.0) - 1700.0) / 600.0);
        if (experience < CharDataExperienceGetSkillRequirement(count))
            --count;
        else if (experience >= CharDataExperienceGetSkillRequirement(count + 1))
            ++count;
    }
    const uint64_t low = CharDataExperienceGetSkillRequirement(count);
    ASSERT(experience >= low);
    *start = (uint32_t)low;
    *end = (uint32_t)std::min<uint64_t>(CharDataExperienceGetSkillRequirement(count + 1), UINT32_MAX);
}

// ---- Skill prices -----------------------------------------------------------------------------------

unsigned CharDataSkillGetPrice(unsigned count, bool reduced) {
    const unsigned index = std::min(count, arrsize(s_skillPriceNormal) - 1);
    return reduced ? s_skillPriceReduced[index] : s_skillPriceNormal[index];
}
