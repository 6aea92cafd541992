// SkillStoreFuzz.cpp: the skill bars, the known skills, the hero records and the pets under the server's
// skill, hero and pet messages in the order and with the fields the input chooses (agents, hot keys, skills,
// copies and counts within and past every bound, NaN and infinite seconds, names of any length), on a fresh
// character state. After every call each bar has at most one active hot key, every known skill lies in the
// skill table with at least one copy, the pool and the activated heroes stay sorted and agree with each
// other, hero names fit their record, and the pets stay sorted; the cleared context frees everything.
//
// Input: operations of a byte each, with their fields in the bytes after it.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Const/ConstSkill.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Replays one input as a run of store calls against a property context made for that input alone.
// The entry point reads a code byte whose top bit chooses the hero and pet dispatcher or the skill
// dispatcher, and the chosen case draws its arguments from the same reader, so what a later byte
// means depends on the earlier ones. After each operation the checker walks the stores through
// their query calls. The input's pointer and size sit in file statics so that a failed check can
// report the bytes behind it.
constexpr unsigned SKILL_STORE_FUZZ_MAX_OPS = 512;

// Few agents, so that operations keep meeting the same ones in different stores, plus zero and the
// all-ones value as edges.
const uint32_t SKILL_STORE_FUZZ_AGENTS[] = {1, 2, 3, 4, 0, 0xFFFFFFFF};
// SKILLS - 1 and SKILLS stand on either side of the table's end, 0xFFFF and 0x10000 on either side
// of what 16 bits hold.
const uint32_t SKILL_STORE_FUZZ_SKILLS[] = {1, 2, 3, 5, 0, SKILLS - 1, SKILLS, 0xFFFF, 0x10000, 0xFFFFFFFF};
// Serves as hot key, copy, count, level and plain value alike, so one table has to hold both
// usable numbers and ones far too large.
const uint32_t SKILL_STORE_FUZZ_SMALL[] = {0, 1, 2, 3, 7, 8, 9, 25, 65535, 65536, 0xFFFFFFFF};
const uint32_t SKILL_STORE_FUZZ_HEROES[] = {1, 2, 3, 0, 0xFFFF};
// Also supplies the coordinates of the hero move operation, so a target point can be NaN or
// infinite.
const float SKILL_STORE_FUZZ_SECONDS[] = {0.0f,
                                          -0.0f,
                                          0.5f,
                                          2.5f,
                                          -1.0f,
                                          1e9f,
                                          std::numeric_limits<float>::infinity(),
                                          -std::numeric_limits<float>::infinity(),
                                          std::numeric_limits<float>::quiet_NaN()};

// Turns raw bytes into typed fields. Each call uses up input, so the order of calls is part of the
// input format, and changing it gives saved inputs another meaning.
struct SkillStoreFuzzInput : FuzzReader {
    uint32_t Agent() { return Pick(SKILL_STORE_FUZZ_AGENTS); }
    uint32_t Skill() { return Pick(SKILL_STORE_FUZZ_SKILLS); }
    uint32_t Small() { return Pick(SKILL_STORE_FUZZ_SMALL); }
    // The byte wraps over the nine entries: 15 gives index 6, positive infinity.
    float Seconds() { return SKILL_STORE_FUZZ_SECONDS[Byte() % std::size(SKILL_STORE_FUZZ_SECONDS)]; }
    // A name of 0 to 63 characters.
    std::u16string Name() {
        // The length byte comes first, then one byte a letter: 200 gives 200 % 64 = 8 letters.
        // Only a to z are made, so no terminator can cut the name short.
        std::u16string name(Byte() % 64, u'a');
        for (char16_t& c : name) c = (char16_t)(u'a' + Byte() % 26);
        return name;
    }
    // The limit is inclusive: with a limit of 8, a byte of 26 gives 26 % 9 = 8 words and 27 gives
    // an empty list.
    std::vector<uint32_t> Words(unsigned limit) {
        std::vector<uint32_t> words(Byte() % (limit + 1));
        // A selector byte precedes each entry: odd takes a full word, even takes one more byte,
        // which keeps small values common.
        for (uint32_t& w : words) w = Byte() & 1 ? Word() : Byte();
        return words;
    }
};

// The do-while makes the macro a single statement, so it can follow an unbraced if. It names
// s_input before the declaration below, which works because names are looked up where the macro is
// used.
#define SKILL_STORE_FUZZ_CHECK(cond)                                                                         \
    do {                                                                                                     \
        if (!(cond)) FuzzCheckFailed("SkillStoreFuzz", #cond, __LINE__, s_input, s_inputSize);               \
    } while (0)

const uint8_t* s_input;
size_t s_inputSize;

// The agent is read before the switch even for cases that ignore it, so each skill operation
// starts with the same field. Codes arrive here with the top bit clear: 42 gives 42 % 24 = 18, a
// recharge start, and only remainder 23 falls to the default.
void SkillStoreFuzzSkillOp(uint8_t op, SkillStoreFuzzInput& in) {
    const uint32_t agent = in.Agent();
    switch (op % 24) {
    case 0:
        CharCliSkillBarSetDisabled(agent, in.Small(), in.Byte() & 1);
        break;
    case 1:
        CharCliSkillBarSetDisabledMask(agent, in.Word());
        break;
    case 2: {
        // Read into a local first because C++ leaves the order in which arguments are evaluated
        // open. With both reads inside the call, the same input could mean different operations
        // under different compilers.
        const uint32_t skill = in.Skill();
        CharCliSkillBarActivate(agent, skill, in.Small());
        break;
    }
    case 3:
        CharCliSkillBarActivateEnd(agent);
        break;
    case 4:
        CharCliSkillBarAdrenalineGain(agent, in.Small());
        break;
    case 5:
        CharCliSkillBarAdrenalineClear(agent);
        break;
    case 6: {
        // Declarators in one declaration are evaluated left to right, so the skill's byte is taken
        // before the copy's.
        const uint32_t skill = in.Skill(), copy = in.Small();
        CharCliSkillBarAdrenalineSet(agent, skill, copy, in.Small());
        break;
    }
    case 7: {
        const uint32_t skill = in.Skill();
        CharCliSkillBarAdrenalineSpend(agent, skill, in.Small());
        break;
    }
    case 8: {
        // The list may be empty, and then data() may be null beside a count of zero.
        const std::vector<uint32_t> words = in.Words(8);
        CharCliSkillSetBits2((unsigned)words.size(), words.data());
        break;
    }
    case 9: {
        const uint32_t target = in.Skill(), source = in.Skill();
        CharCliSkillCopyTransfer(target, source, in.Small());
        break;
    }
    case 10: {
        const uint32_t hotKey = in.Small(), skill = in.Skill();
        CharCliSkillBarSetHotKey(agent, hotKey, skill, in.Small());
        break;
    }
    case 11: {
        // Gives 0 to 11 entries. Both arrays are sized by this count, so the callee can read as
        // many as it is told of, and only the values in them go out of range.
        const unsigned count = in.Byte() % 12;
        std::vector<uint32_t> skills(count), copies(count);
        for (unsigned i = 0; i < count; ++i) {
            skills[i] = in.Skill();
            copies[i] = in.Small();
        }
        CharCliSkillBarLoad(agent, count, skills.data(), copies.data(), in.Byte() & 1);
        break;
    }
    case 12: {
        const std::vector<uint32_t> words = in.Words(8);
        CharCliSkillSetKnown((unsigned)words.size(), words.data());
        break;
    }
    case 13: {
        const uint32_t skill = in.Skill();
        CharCliSkillAddCopies(skill, in.Small());
        break;
    }
    case 14: {
        const uint32_t skill = in.Skill();
        CharCliSkillSetCopies(skill, in.Small());
        break;
    }
    case 15:
        CharCliSkillForget(in.Skill());
        break;
    case 16: {
        const uint32_t skill = in.Skill();
        CharCliSkillPendingRelease(agent, skill, in.Small());
        break;
    }
    case 17: {
        const uint32_t skill = in.Skill();
        CharCliSkillPendingAdd(agent, skill, in.Small());
        break;
    }
    case 18: {
        const uint32_t skill = in.Skill(), copy = in.Small();
        CharCliSkillRechargeStart(agent, skill, copy, in.Small());
        break;
    }
    case 19: {
        const uint32_t skill = in.Skill();
        CharCliSkillRechargeDone(agent, skill, in.Small());
        break;
    }
    case 20: {
        const uint32_t skill = in.Skill();
        CharCliSkillDisable(agent, skill, in.Small());
        break;
    }
    case 21: {
        const uint32_t skill = in.Skill(), copy = in.Small(), value = in.Small();
        // The only skill operation that takes a float, and so the one way NaN and infinite seconds
        // reach these calls.
        CharCliSkillRechargeSet(agent, skill, copy, value, in.Seconds());
        break;
    }
    case 22:
        CharCliSkillRemoveAgent(agent);
        break;
    default:
        CharCliSkillTestUnlock(in.Skill());
        break;
    }
}

// Codes here have the top bit set, which does not disturb the remainder because 128 is a multiple
// of 16: 0x8A is 138, and 138 % 16 = 10 adds a pet. Remainders 14 and 15 share the default.
void SkillStoreFuzzHeroOp(uint8_t op, SkillStoreFuzzInput& in) {
    const uint32_t agent = in.Agent();
    switch (op % 16) {
    case 0: {
        const uint32_t hero = in.Pick(SKILL_STORE_FUZZ_HEROES), inventory = in.Small();
        CharCliHeroActivate(hero, agent, inventory, in.Small());
        break;
    }
    case 1: {
        // The record below points into this list and the name, so both are locals that live until
        // the add call has returned.
        const std::vector<uint32_t> list = in.Words(10);
        const std::u16string name = in.Name();
        CharCliHeroData data = {};
        data.hero = in.Pick(SKILL_STORE_FUZZ_HEROES);
        data.level = in.Byte();
        data.listCount = (unsigned)list.size();
        data.list = list.data();
        data.trailing2 = in.Byte() & 1;
        data.appearanceSet = in.Byte() & 1;
        // The name's bytes are already used up by now, so choosing null does not shift the fields
        // of later operations.
        data.name = in.Byte() & 1 ? name.c_str() : nullptr;
        CharCliHeroDataAdd(data);
        break;
    }
    case 2:
        CharCliHeroDeactivate(agent);
        break;
    case 3:
        CharCliHeroDisable(in.Pick(SKILL_STORE_FUZZ_HEROES));
        break;
    case 4:
        CharCliHeroEnable(in.Pick(SKILL_STORE_FUZZ_HEROES));
        break;
    case 5: {
        const uint32_t hero = in.Pick(SKILL_STORE_FUZZ_HEROES);
        CharCliHeroSetValue(hero, in.Small());
        break;
    }
    case 6:
        CharCliHeroSetLevel(agent, in.Small());
        break;
    case 7:
        // The same agent goes to the hero and the pet store, each with its own value, whether or
        // not either store knows it.
        CharCliHeroSetAiMode(agent, in.Small());
        CharCliPetSetAiMode(agent, in.Small());
        break;
    case 8:
        CharCliHeroSetValue99(agent, in.Small());
        CharCliPetSetValue99(agent, in.Small());
        break;
    case 9: {
        const float x = in.Seconds(), y = in.Seconds();
        CharCliHeroMoveToPoint(agent, {x, y}, in.Small());
        break;
    }
    case 10: {
        // Drawn from the same table as the pet's agent, so a pet may own itself or have owner 0.
        const uint32_t owner = in.Agent();
        const std::u16string name = in.Name();
        CharCliPetAdd(agent, owner, name.c_str(), in.Small(), in.Small(), in.Small());
        break;
    }
    case 11:
        CharCliPetRemove(agent);
        break;
    case 12: {
        const std::u16string name = in.Name();
        CharCliPetRename(agent, name.c_str());
        break;
    }
    case 13:
        CharCliHeroSetPlayerAppearance(in.Pick(SKILL_STORE_FUZZ_HEROES), in.Byte() & 1);
        break;
    default:
        // An agent leaving, as 248 takes it out of every store.
        CharCliHeroRemoveAgent(agent);
        CharCliPetRemoveAgent(agent);
        CharCliSkillRemoveAgent(agent);
        break;
    }
}

// Looks at the stores through queries and enumerators alone, so it holds for any state an
// operation may leave, including empty stores, where the enumerations simply end.
void SkillStoreFuzzCheck() {
    for (uint32_t agent : SKILL_STORE_FUZZ_AGENTS) {
        // The windows ask for agent 0 only with synthetic skill queries on.
        if (!agent) continue;
        unsigned active = 0;
        for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
            active += CharCliSkillBarIsActive(agent, k);
            // The bound is inclusive, because the disabled value is itself a legal answer.
            const uint32_t left = CharCliSkillBarGetRecharge(agent, k);
            SKILL_STORE_FUZZ_CHECK(left <= CHAR_SKILL_REMAINING_DISABLED);
        }
        SKILL_STORE_FUZZ_CHECK(active <= 1);
    }
    // The enumerator's cursor, which starts at zero and is moved on by the call. The first skill
    // has no predecessor and skips the order check; after it the strict comparison also catches
    // repeats, so 3, 5, 5 fails at the third.
    unsigned bit = 0;
    uint32_t skill, copies, last = 0;
    for (bool first = true; CharCliSkillEnumKnown(&bit, &skill, &copies); first = false) {
        SKILL_STORE_FUZZ_CHECK(copies >= 1 && copies < CHAR_SKILL_COPIES_MAX);
        SKILL_STORE_FUZZ_CHECK(skill < SKILLS);
        SKILL_STORE_FUZZ_CHECK(first || skill > last);
        last = skill;
    }
    unsigned index = 0;
    bool first = true;
    uint32_t previous = 0;
    while (const CharCliHeroRecord* hero = CharCliHeroEnumPool(&index)) {
        SKILL_STORE_FUZZ_CHECK(first || hero->hero > previous);
        SKILL_STORE_FUZZ_CHECK(hero->listCount <= CHAR_HERO_LIST);
        SKILL_STORE_FUZZ_CHECK(StrLen(hero->name) < CHAR_HERO_NAME_CHARS);
        // A record with agent zero skips this check. Otherwise the active entry of that agent must
        // name this same hero.
        SKILL_STORE_FUZZ_CHECK(!hero->agent || CharCliHeroGetActive(hero->agent)->hero == hero->hero);
        previous = hero->hero;
        first = false;
    }
    // The previous variable held hero numbers and now holds agents, so the first flag must be set
    // again or the old value would be compared with the first agent.
    index = 0;
    first = true;
    while (const CharCliHeroActive* active = CharCliHeroEnumActive(&index)) {
        SKILL_STORE_FUZZ_CHECK(first || active->agent > previous);
        // The opposite direction of the pool's check. Together they make the link mutual: an
        // active entry with hero 2 and agent 3 needs a pool record for hero 2 that holds agent 3.
        const CharCliHeroRecord* hero = CharCliHeroGetData(active->hero);
        SKILL_STORE_FUZZ_CHECK(hero && hero->agent == active->agent);
        previous = active->agent;
        first = false;
    }
    index = 0;
    first = true;
    CharCliPetRecord pet;
    while (CharCliPetEnum(&index, &pet)) {
        SKILL_STORE_FUZZ_CHECK(first || pet.agent > previous);
        previous = pet.agent;
        first = false;
    }
}

} // namespace

int SkillStoreFuzzOneInput(const uint8_t* data, size_t size) {
    s_input = data;
    s_inputSize = size;
    // Kept so that the caller's context can be made current again at the end.
    PropContext* process = PropContextGet();
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(prop);
    // From 0xFFFFF000 only 4096 counts remain before 32 bits wrap. An end 65535 counts ahead lands
    // on 0xEFFF, numerically below the present.
    TimeSetRealTime(0x01D9000000000000ull, 0xFFFFF000); // recharge ends reach past the tick's wrap
    if (!CharCliGetContext()) abort();
    SkillStoreFuzzInput in{{data, size, 0}};
    // The cap bounds the time spent on a long input, as each operation is followed by a walk
    // through all the stores.
    for (unsigned op = 0; in.More() && op < SKILL_STORE_FUZZ_MAX_OPS; ++op) {
        const uint8_t code = in.Byte();
        if (code & 0x80)
            SkillStoreFuzzHeroOp(code, in);
        else
            SkillStoreFuzzSkillOp(code, in);
        SkillStoreFuzzCheck();
    }
    // A reset on the way out now and then, so the cleared stores are used again.
    if (size & 1) {
        CharCliReset();
        SkillStoreFuzzCheck();
    }
    // The old context becomes current before the temporary one is destroyed, so the current
    // pointer is not left on a dead context.
    PropContextSet(process);
    PropContextDestroy(prop);
    return 0;
}
