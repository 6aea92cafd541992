// ConstSealed.cpp: the sealed-deck pools with their image table, and the deal that the membership test and
// the deck builder share.
#include "Vq/Const/ConstSealed.h"

#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"

#include <array>
#include <cstring>

namespace {

// One profession's share of the deck. The image holds its pools back to back in the order main, second,
// third, elite, professions 1..10 one after the other.
struct SealedProfession {
    uint8_t mainSkills;
    uint8_t secondSkills; // one skill of the second and of the third pool is always dealt
    uint8_t thirdSkills;
    uint8_t eliteSkills;
    uint32_t always[2];  // always-included skills; SKILLS is none
    uint8_t normalCount; // the profession's skills in a 20-skill deck, always-included ones counted
    uint8_t eliteCount;
    uint8_t normalDraw; // which of the seed's draws 1..20 seeds the normal picks
    uint8_t eliteDraw;
};

// Professions 1..10.
constexpr SealedProfession s_sealedProfession[] = {
    {102, 0, 0, 36, {1, SKILLS}, 17, 3, 6, 16},      {102, 0, 0, 35, {446, 3068}, 19, 4, 7, 17},
    {104, 0, 0, 35, {SKILLS, SKILLS}, 16, 4, 5, 15}, {100, 5, 0, 34, {115, SKILLS}, 20, 5, 3, 13},
    {101, 0, 0, 32, {40, SKILLS}, 20, 5, 2, 12},     {107, 0, 0, 35, {180, SKILLS}, 20, 5, 4, 14},
    {69, 9, 5, 24, {814, SKILLS}, 17, 3, 1, 11},     {65, 19, 0, 25, {SKILLS, SKILLS}, 16, 4, 9, 19},
    {68, 0, 0, 15, {1584, SKILLS}, 17, 3, 10, 20},   {67, 0, 0, 15, {1506, SKILLS}, 17, 3, 8, 18},
};
static_assert(arrsize(s_sealedProfession) == CHAR_PROFESSIONS - 1);

// The order in which a deck of every profession lists them.
constexpr uint8_t s_sealedAllOrder[] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
static_assert(arrsize(s_sealedAllOrder) == CHAR_PROFESSIONS - 1);

constexpr uint32_t s_sealedCommon[] = {0, 2}; // every deck's common skills

constexpr unsigned SealedPoolSkills(const SealedProfession& prof) {
    return prof.mainSkills + prof.secondSkills + prof.thirdSkills + prof.eliteSkills;
}

// Where profession's pools start in the image's list.
constexpr unsigned SealedPoolStart(unsigned profession) {
    unsigned start = 0;
    for (unsigned p = 1; p < profession; ++p) start += SealedPoolSkills(s_sealedProfession[p - 1]);
    return start;
}
static_assert(SealedPoolStart(CHAR_PROFESSIONS) == CONST_SEALED_POOL_SKILLS);

// The most skills one pick can deal: every skill of its pools.
constexpr unsigned SEALED_MAX_DEALT = 128;
constexpr bool SealedPicksFit() {
    for (const SealedProfession& prof : s_sealedProfession)
        if (unsigned(prof.mainSkills + prof.secondSkills + prof.thirdSkills) > SEALED_MAX_DEALT ||
            prof.eliteSkills > SEALED_MAX_DEALT)
            return false;
    return true;
}
static_assert(SealedPicksFit());

constexpr std::array<uint32_t, CONST_SEALED_POOL_SKILLS> SealedNonePools() {
    std::array<uint32_t, CONST_SEALED_POOL_SKILLS> pools{};
    for (uint32_t& skill : pools) skill = SKILLS;
    return pools;
}

// Why constant-initialised to the placeholder's "none" rows: the accessors answer as the placeholder image
// would until an image is loaded, whatever runs first.
constinit std::array<uint32_t, CONST_SEALED_POOL_SKILLS> s_sealedPools = SealedNonePools();
std::array<uint32_t, CONST_SEALED_POOL_SKILLS> s_sealedStaged;

// The pools one pick deals from: up to two pools with one guaranteed draw each, then the main pool.
struct SealedPick {
    const uint32_t* extra[2];
    unsigned extraSkills[2];
    const uint32_t* main;
    unsigned mainSkills;
};

SealedPick SealedNormalPick(unsigned profession) {
    const SealedProfession& prof = s_sealedProfession[profession - 1];
    const uint32_t* main = s_sealedPools.data() + SealedPoolStart(profession);
    const uint32_t* second = main + prof.mainSkills;
    return {
        {second, second + prof.secondSkills}, {prof.secondSkills, prof.thirdSkills}, main, prof.mainSkills};
}

SealedPick SealedElitePick(unsigned profession) {
    const SealedProfession& prof = s_sealedProfession[profession - 1];
    const uint32_t* elite = s_sealedPools.data() + SealedPoolStart(profession) + prof.mainSkills +
                            prof.secondSkills + prof.thirdSkills;
    return {{nullptr, nullptr}, {0, 0}, elite, prof.eliteSkills};
}

bool SealedPoolHolds(const uint32_t* pool, unsigned skills, uint32_t skill) {
    for (unsigned i = 0; i < skills; ++i)
        if (pool[i] == skill) return true;
    return false;
}

// Per skill, the pools that hold it: bit profession - 1 for a profession's normal pools, that bit shifted by
// SEALED_ELITE_HOLDERS for its elite pool. Derived at commit; the placeholder's pools hold no skill.
constexpr unsigned SEALED_ELITE_HOLDERS = 16;
static_assert(CHAR_PROFESSIONS - 1 <= SEALED_ELITE_HOLDERS);
std::array<uint32_t, SKILLS> s_sealedHolders;

uint32_t SealedHolderBit(unsigned profession, bool elite) {
    return 1u << (profession - 1 + (elite ? SEALED_ELITE_HOLDERS : 0));
}

void SealedMarkHolders(const uint32_t* pool, unsigned skills, uint32_t bit) {
    for (unsigned i = 0; i < skills; ++i)
        if (pool[i] < SKILLS) s_sealedHolders[pool[i]] |= bit;
}

// The seed's draw 1..20 of its own generator: what seeds one pick.
uint32_t SealedSeedDraw(uint32_t seed, unsigned draw) {
    CRandom random;
    random.Initialize(seed);
    uint32_t value = 0;
    for (unsigned i = 0; i < draw; ++i) value = random.GetUnsigned();
    return value;
}

void SealedDealSkill(uint32_t skill, uint32_t* dealt, unsigned* dealtCount) {
    // Why: a "none" entry (the placeholder's) takes its draw but is no skill a deck could list.
    if (skill != SKILLS) dealt[(*dealtCount)++] = skill;
}

// Makes picks draws from pick's pools with a generator seeded by seed: each extra pool first deals one
// skill (a pick of its own) and gives the rest to the candidates, then the main pool joins them, and each
// further pick takes one candidate out. Writes the dealt skills to dealt (SEALED_MAX_DEALT long) and
// answers their count.
unsigned SealedDeal(const SealedPick& pick, uint32_t seed, unsigned picks, uint32_t* dealt) {
    CRandom random;
    random.Initialize(seed);
    uint32_t candidates[SEALED_MAX_DEALT];
    unsigned candidateCount = 0;
    unsigned made = 0;
    unsigned dealtCount = 0;
    for (unsigned e = 0; e < 2; ++e) {
        const unsigned skills = pick.extraSkills[e];
        if (!skills) continue;
        const unsigned drawn = random.GetUnsigned() % skills;
        SealedDealSkill(pick.extra[e][drawn], dealt, &dealtCount);
        ++made;
        for (unsigned i = 0; i < skills; ++i)
            if (i != drawn) candidates[candidateCount++] = pick.extra[e][i];
    }
    memcpy(candidates + candidateCount, pick.main, pick.mainSkills * sizeof(uint32_t));
    candidateCount += pick.mainSkills;
    for (; made < picks && candidateCount; ++made) {
        const unsigned drawn = random.GetUnsigned() % candidateCount;
        SealedDealSkill(candidates[drawn], dealt, &dealtCount);
        --candidateCount;
        memmove(candidates + drawn, candidates + drawn + 1, (candidateCount - drawn) * sizeof(uint32_t));
    }
    return dealtCount;
}

unsigned SealedAlwaysCount(const SealedProfession& prof) {
    return (prof.always[0] != SKILLS) + (prof.always[1] != SKILLS);
}

bool SealedIsAlways(const SealedProfession& prof, unsigned skill) {
    return skill != SKILLS && (prof.always[0] == skill || prof.always[1] == skill);
}

// Appends one profession's share of a deckSize-skill deck.
void SealedBuildProfession(TArray<uint32_t>* skills, uint32_t seed, unsigned deckSize, unsigned profession,
                           bool excludeElites) {
    const SealedProfession& prof = s_sealedProfession[profession - 1];
    const bool full = deckSize == CONST_SEALED_DECK_SKILLS;
    const unsigned normalTotal = full ? prof.normalCount : deckSize - deckSize / 4;
    const unsigned eliteTotal = full ? prof.eliteCount : deckSize / 4;
    for (uint32_t skill : prof.always)
        if (skill != SKILLS) skills->Add(skill);
    const unsigned always = SealedAlwaysCount(prof);
    // Why: a deck too small for the always-included skills has no room for picks; never a wrapped count.
    const unsigned picks = normalTotal > always ? normalTotal - always : 0;
    uint32_t dealt[SEALED_MAX_DEALT];
    unsigned count =
        SealedDeal(SealedNormalPick(profession), SealedSeedDraw(seed, prof.normalDraw), picks, dealt);
    skills->Add(dealt, count);
    if (excludeElites) return;
    count = SealedDeal(SealedElitePick(profession), SealedSeedDraw(seed, prof.eliteDraw), eliteTotal, dealt);
    skills->Add(dealt, count);
}

bool ConstSealedReadPools(ConstReader& reader) {
    for (unsigned i = 0; i < CONST_SEALED_POOL_SKILLS; ++i) {
        const uint32_t skill = reader.U32();
        if (skill > SKILLS) {
            LogMsg(LOG_ERROR,
                   "ConstSealedReadPools: table \"sealed-deck pools\" record %u holds skill %u (at most %u); "
                   "the image is refused",
                   i, skill, SKILLS);
            return false;
        }
        s_sealedStaged[i] = skill;
    }
    return true;
}

void ConstSealedCommitPools() {
    s_sealedPools = s_sealedStaged;
    s_sealedHolders.fill(0);
    for (unsigned profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
        const SealedProfession& prof = s_sealedProfession[profession - 1];
        const uint32_t* pools = s_sealedPools.data() + SealedPoolStart(profession);
        const unsigned normalSkills = prof.mainSkills + prof.secondSkills + prof.thirdSkills;
        SealedMarkHolders(pools, normalSkills, SealedHolderBit(profession, false));
        SealedMarkHolders(pools + normalSkills, prof.eliteSkills, SealedHolderBit(profession, true));
    }
}

void ConstSealedWritePools(ConstWriter& writer) {
    for (unsigned i = 0; i < CONST_SEALED_POOL_SKILLS; ++i) writer.U32(SKILLS);
}

const ConstTable s_sealedTables[] = {
    {CONST_CHUNK_SEALED + 0, "sealed-deck pools", CONST_SEALED_POOL_SKILLS, 4, ConstSealedReadPools,
     ConstSealedCommitPools, ConstSealedWritePools},
};

} // namespace

ConstTableList ConstSealedTables() {
    return {s_sealedTables, arrsize(s_sealedTables)};
}

bool ConstSealedDeckContains(unsigned skill, uint32_t seed, unsigned profession, bool elite) {
    ASSERT(profession < CHAR_PROFESSIONS);
    if (!seed) return true;
    if (!profession) return skill == s_sealedCommon[0] || skill == s_sealedCommon[1];
    const SealedProfession& prof = s_sealedProfession[profession - 1];
    // Why: a skill outside the pools cannot be dealt, so the draws are skipped; the answer is the same.
    if (skill < SKILLS && (s_sealedHolders[skill] & SealedHolderBit(profession, elite))) {
        const SealedPick pick = elite ? SealedElitePick(profession) : SealedNormalPick(profession);
        const unsigned picks = elite ? prof.eliteCount : prof.normalCount - SealedAlwaysCount(prof);
        const uint32_t pickSeed = SealedSeedDraw(seed, elite ? prof.eliteDraw : prof.normalDraw);
        uint32_t dealt[SEALED_MAX_DEALT];
        const unsigned count = SealedDeal(pick, pickSeed, picks, dealt);
        if (SealedPoolHolds(dealt, count, skill)) return true;
    }
    return !elite && SealedIsAlways(prof, skill);
}

void ConstSealedDeckBuild(TArray<uint32_t>* skills, uint32_t seed, unsigned deckSize, unsigned professions,
                          bool excludeElites) {
    ASSERT(professions <= CONST_SEALED_ALL_PROFESSIONS);
    if (!seed) return;
    if (professions == CONST_SEALED_ALL_PROFESSIONS) {
        for (unsigned profession : s_sealedAllOrder)
            SealedBuildProfession(skills, seed, deckSize, profession, excludeElites);
    } else if (professions) {
        SealedBuildProfession(skills, seed, deckSize, professions, excludeElites);
    }
    if (professions == 0 || professions == CONST_SEALED_ALL_PROFESSIONS) skills->Add(s_sealedCommon, 2);
}
