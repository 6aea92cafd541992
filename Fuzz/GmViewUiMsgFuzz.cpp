// GmViewUiMsgFuzz.cpp: the game view's UI messages with fuzzed ids and records (agent ids, kinds, modes,
// flags, floats, texts present, empty or missing, answer words present or missing) sent to a game view over
// the recording back end, with the modules around it scripted. Nothing may assert; the view lives through
// every message and keeps its HUD (a rebuild makes it again).
//
// Why fewer than a thousand inputs in 20 s on one core (with ASan and UBSan): each input makes the whole game
// view with its HUD anew in a fresh frame context, with the preference store started inside that context (its
// state must not outlive it).
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Engine/Text/Text.h"
#include "Vq/Download/DnLocal.h"
#include "Vq/Friend/Friend.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Ui/Controls/DnStatLocal.h"
#include "Fuzz/FuzzPrefs.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/Feat/FeatLocal.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/Ui/Game/GmDyeLocal.h"
#include "Vq/Ui/Game/GmHairStyle.h"
#include "Vq/Ui/Game/GmMercenaryRoster.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Game/GmEffectLocal.h"
#include "Vq/Ui/Game/GmHelpGuide.h"
#include "Vq/Ui/Game/GmSkDlgLocal.h"
#include "Vq/Ui/Game/GmLevelProgress.h"
#include "Vq/Ui/Game/GmNpcLocal.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/Ui/Game/GmViewUiMsgLocal.h"
#include "Vq/Ui/Game/Tests/GmTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("GmViewUiMsgFuzz", #ok, __LINE__, s_input, s_inputSize))

// A record's fields, in the C layout of the senders' records: w a 32-bit word, f a float, q a 64-bit value,
// t a coded text (or null or empty), l a count and its values (or null), o a pointer to an answer buffer (or null), r a friend record (or null),
// g a guild invitation, m a guild member, b a buff entry (each or null).
struct GmFuzzRow {
    uint32_t msgId;
    const char* layout;
};
const GmFuzzRow s_rows[] = {
    {0x10000001, "w"},      {0x10000007, "w"},         {0x10000008, "w"},        {0x10000009, "wwwww"},
    {0x1000000c, "wttww"},  {0x1000000d, "wwtwww"},    {0x1000000e, "w"},        {0x1000000f, "wwtwwwwwww"},
    {0x10000010, "w"},      {0x10000011, "wwtwwwwww"}, {0x10000012, "w"},        {0x10000015, "wttt"},
    {0x10000017, "wtww"},   {0x10000018, "w"},         {0x10000019, "wwwtwwwwtww"},   {0x1000001a, "w"},
    {0x1000001b, "wwwtwwwwtww"}, {0x1000001f, "w"},         {0x10000020, "wwwwww"},   {0x10000022, "w"},
    {0x10000028, "t"},      {0x10000029, "ttwwf"},     {0x1000002d, "ww"},       {0x10000030, "wwwwww"},
    {0x10000034, "fw"},     {0x1000003a, "wwww"},      {0x10000040, "w"},        {0x10000041, "w"},
    {0x10000042, "w"},      {0x10000043, ""},          {0x10000044, ""},         {0x10000045, ""},
    {0x10000048, "w"},      {0x1000004f, ""},          {0x10000052, "ll"},        {0x10000055, "wb"},
    {0x10000057, "w"},      {0x10000067, "w"},         {0x1000006e, "tw"},       {0x1000006f, "ooo"},
    {0x10000070, "w"},      {0x10000071, "ff"},        {0x10000072, "fff"},      {0x10000073, "ffw"},
    {0x10000074, "ffffww"}, {0x10000076, ""},          {0x1000007a, ""},         {0x1000007f, "wt"},
    {0x10000080, "wttww"},  {0x10000082, "wtw"},       {0x10000086, "w"},        {0x1000008b, "rww"},
    {0x1000008c, ""},       {0x1000008d, ""},          {0x1000008e, ""},         {0x10000092, "w"},
    {0x10000093, ""},       {0x10000099, "w"},         {0x100000a2, "t"},        {0x100000a4, "wt"},
    {0x100000a5, "wwww"},   {0x100000a6, "wwt"},       {0x100000b3, "ww"},       {0x100000b4, "ww"},
    {0x100000b5, "wwww"},   {0x100000be, "wwww"},      {0x100000c0, "wttw"},     {0x100000c2, "ww"},
    {0x100000c3, "w"},      {0x100000cb, ""},          {0x100000cc, ""},         {0x100000e1, "wtttwwwww"},
    {0x100000e2, "w"},      {0x100000f1, "w"},         {0x100000f4, "ww"},       {0x100000fd, "wwwww"},
    {0x100000fe, ""},       {0x10000100, ""},          {0x10000102, "ww"},       {0x10000103, "www"},
    {0x10000108, "ww"},     {0x10000109, ""},          {0x1000010a, ""},         {0x10000114, "ww"},
    {0x1000012b, ""},       {0x10000118, "w"},         {0x10000119, "wt"},       {0x1000011e, "wo"},
    {0x1000011f, "wwww"},   {0x10000123, "ww"},        {0x1000012a, "w"},        {0x1000012f, ""},
    {0x10000130, "w"},      {0x1000013a, "wwt"},       {0x10000141, "wq"},       {0x1000014e, "w"},
    {0x10000155, "w"},      {0x1000015d, "w"},         {0x10000165, "ww"},       {0x1000016f, ""},
    {0x10000170, ""},       {0x1000018c, "w"},         {0x1000018e, "w"},        {0x10000194, "w"},
    {0x10000197, "w"},      {0x1000019a, ""},          {0x1000019d, ""},         {0x100001a2, ""},
    {0x100001a4, "ww"},     {0x100001a5, "wwww"},      {0x100001a8, "w"},        {0x100001a9, "wwww"},
    {0x100001ab, "w"},      {0x100001b0, ""},          {0x100001bc, "w"},        {0x100001bd, "wo"},
    {0x100001be, "ww"},     {0x100001bf, "w"},         {0x100001c0, "ww"},       {0x100001c1, "ww"},
    {0x100000d5, "g"},      {0x100000da, "mww"},      {0x100000f6, "w"},        {0x10000137, "ww"},       {0x10000066, "w"},
};

uint32_t s_view = 0;
const wchar* s_texts[2] = {nullptr, nullptr}; // a valid coded text; an empty one
alignas(16) uint8_t s_answers[4][64];
FriendRecord s_friend;
GuildInviteEntry s_invite;
GuildMemberEntry s_member;

void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    // Why here: made outside the input's context, the store's state would land in the default context, which
    // outlives the file client's tables at exit.
    PrefResetForTest();
    PrefSetSeams(FuzzPrefSeams("GmViewUiMsgFuzz"));
    PrInitialize();
    // The game-UI context lives from before the view to after it, as the interface keeps it.
    GmContextCreate();
    // Why a copy: a formatted text is a scratch buffer that the view's update releases.
    static std::u16string s_coded;
    s_coded = TextFormat(0, TEXT_PARAM_STR1, u"fuzz");
    s_texts[0] = s_coded.c_str();
    s_texts[1] = u"";
    s_view = FrameCreate(0, 0, 6, GmViewProc, 0, nullptr);
    FrameSetRect(s_view, {0, 0}, {1024, 768});
}

uint32_t FuzzWord(FuzzReader* in) {
    // Mostly the values the rows test (small kinds and modes, the agents of the world, the agent-id limit),
    // else any word.
    static const uint32_t special[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 89, 90, 137, 0xFFFFFF, 0x1000000, 0xFFFFFFFF};
    const uint8_t pick = in->Byte();
    if (pick < 160) return special[pick % (sizeof(special) / sizeof(special[0]))];
    return in->Word();
}

float FuzzFloat(FuzzReader* in) {
    static const float special[] = {0.0f, -1.0f, 0.5f, 1.0f, 300.0f, 1e30f, INFINITY, -INFINITY, NAN};
    const uint8_t pick = in->Byte();
    if (pick < 128) return special[pick % (sizeof(special) / sizeof(special[0]))];
    const uint32_t bits = in->Word();
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Builds the record of layout into buffer (zeroed, longer than any record a row reads).
void FuzzRecord(FuzzReader* in, const char* layout, uint8_t* buffer, size_t bytes) {
    memset(buffer, 0, bytes);
    size_t at = 0;
    unsigned answer = 0;
    for (const char* f = layout; *f; ++f) {
        const size_t align = (*f == 'w' || *f == 'f') ? 4 : 8;
        at = (at + align - 1) & ~(align - 1);
        if (at + 8 > bytes) return;
        switch (*f) {
        case 'w': {
            const uint32_t v = FuzzWord(in);
            memcpy(buffer + at, &v, 4);
            at += 4;
            break;
        }
        case 'f': {
            const float v = FuzzFloat(in);
            memcpy(buffer + at, &v, 4);
            at += 4;
            break;
        }
        case 'q': {
            const uint64_t v = FuzzWord(in);
            memcpy(buffer + at, &v, 8);
            at += 8;
            break;
        }
        case 't': {
            const uint8_t pick = in->Byte() % 3;
            const wchar* v = pick == 2 ? nullptr : s_texts[pick];
            memcpy(buffer + at, &v, 8);
            at += 8;
            break;
        }
        case 'o': {
            void* v = (in->Byte() & 3) ? s_answers[answer++ % 4] : nullptr;
            memcpy(buffer + at, &v, 8);
            at += 8;
            break;
        }
        case 'r': {
            s_friend.category = in->Byte() % 5;
            s_friend.status = in->Byte() % 6;
            const FriendRecord* v = (in->Byte() & 3) ? &s_friend : nullptr;
            memcpy(buffer + at, &v, 8);
            at += 8;
            break;
        }
        case 'g': {
            // A guild invitation: any kind, names of any length up to the entry's (terminated).
            s_invite.kind = FuzzWord(in);
            for (wchar* name : {s_invite.guildName, s_invite.name}) {
                const unsigned chars = in->Byte() % GUILD_NAME_CHARS;
                for (unsigned i = 0; i < chars; ++i) name[i] = (wchar)(in->Byte() | 0x20);
                name[chars] = 0;
            }
            const GuildInviteEntry* v = (in->Byte() & 3) ? &s_invite : nullptr;
            memcpy(buffer + at, &v, 8);
            at += 8;
            break;
        }
        case 'b': {
            // A buff entry.
            static uint32_t s_buff[6];
            for (uint32_t& w : s_buff) w = FuzzWord(in);
            const uint32_t* v = (in->Byte() & 3) ? s_buff : nullptr;
            memcpy(buffer + at, &v, 8);
            at += 8;
            break;
        }
        case 'l': {
            // A list as its sender builds it: a count of at most 64 and as many values, or null values.
            static uint32_t s_lists[2][64];
            static unsigned s_list = 0;
            if (at + 16 > bytes) return;
            uint32_t* values = s_lists[s_list++ % 2];
            const uint32_t count = FuzzWord(in) % 65;
            for (uint32_t i = 0; i < count; ++i) values[i] = FuzzWord(in);
            memcpy(buffer + at, &count, 4);
            const uint32_t* v = (in->Byte() & 3) ? values : nullptr;
            memcpy(buffer + at + 8, &v, 8);
            at += 16;
            break;
        }
        case 'm': {
            s_member.online = in->Byte() & 1;
            const wchar* v = (in->Byte() & 3) ? s_member.name : nullptr;
            memcpy(buffer + at, &v, 8);
            at += 8;
            break;
        }
        default: return;
        }
    }
}

} // namespace

int GmViewUiMsgFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};

    GmTestWorld world;
    world.agents[1] = {219, 1, 0, 0, 1, {0, 0, 0}};
    world.agents[5] = {219, 6, 0, 0, 0, {300, 0, 0}};
    world.agents[4] = {219, 1, 0, 0, 40, {10, 0, 0}};
    // One byte sets the scene: the map kind, observing, and whether the NPC dialogue and hint queues show.
    const uint8_t scene = in.Byte();
    world.mapKind = (scene & 3) % 3;
    world.observer = (scene >> 2) & 1;
    world.windows[0] = PrWindow{(scene >> 3) & 1u, 0, 0, 0, 0};
    world.windows[1] = PrWindow{(scene >> 4) & 1u, 0, 0, 0, 0};
    world.windows[13] = PrWindow{(scene >> 5) & 1u, 0, 0, 0, 0};
    world.Install();
    // The HUD's calls into modules that do not run here.
    GmHudCalls hud = world.hudCalls;
    hud.startMenuAvailable = [](uint32_t) { return true; };
    hud.startMenuOnBar = [](uint32_t) { return false; };
    hud.startMenuCreateButton = [](uint32_t, uint32_t) {};
    hud.mobileMenuToggle = [](uint32_t, uint32_t) {};
    hud.pvpCharacter = [] { return false; };
    hud.bagInSlot = [](uint32_t) { return false; };
    hud.commandLineFlag = [](uint32_t) { return false; };
    hud.hasOwnParty = [] { return true; };
    hud.hasObservedParties = [] { return true; };
    hud.missionType = [] { return 1u; };
    hud.playerAgent = [](uint32_t player) { return player == 40 ? 4u : player; };
    hud.playerData = [](uint32_t player) -> const uint32_t* {
        static const uint32_t record[4] = {40, 1, 0, 0};
        return player == 40 ? record : nullptr;
    };
    hud.setFlag = [](uint32_t, uint32_t) {};
    GmHudSetCallsForTest(&hud);
    // The download status over no downloader.
    static const DnStatCalls s_download = {
        [] { return 0u; },
        [](uint32_t* bytes) {
            *bytes = 0;
            return (int32_t)0;
        },
        [](uint32_t, uint32_t) {},
        [] {},
        [](uint32_t* last, uint32_t* average) { *last = *average = 0; },
        [](uint8_t address[24]) { address[0] = 0; },
        [] { return 16u; },
    };
    DnStatTestSetCalls(&s_download);
    // Why a file client that requests nothing: art the scratch archive lacks would become downloads that
    // outlive the input; here a request completes at once and the art stays missing.
    static const DnFileClient s_files = {
        [](const uint32_t*, unsigned, unsigned) { return 1u; },
        [] { return 0u; },
        [](uint32_t) {},
        [](uint32_t) { return FILECLI_STATE_COMPLETE; },
        [](FcProgress* progress) {
            *progress = {};
            return FILECLI_STATE_COMPLETE;
        },
        [](uint32_t* fileId) {
            *fileId = 0;
            return FILECLI_STATE_COMPLETE;
        },
        [] { return 0u; },
        [](uint32_t) {},
        [](unsigned) {},
        [] {},
        [](uint32_t) {},
        [](uint32_t, uint32_t*, NetAddr*) { return false; },
        [](NetAddr*) { return false; },
    };
    DnTestSetFileClient(&s_files);
    // The HUD's experience bar over no character module.
    static GmLevelProgressCalls s_level = [] {
        GmLevelProgressCalls level = GmLevelProgressDefaultCalls();
        level.experience = [] { return 0u; };
        level.level = [] { return 1u; };
        level.levelRange = [](uint32_t, uint32_t* start, uint32_t* term) { *start = 0, *term = 100; };
        level.getFlag = [](uint32_t) { return 0u; };
        level.setFlag = [](uint32_t, uint32_t) {};
        level.controlledAgent = [] { return 1u; };
        level.selectManual = [](uint32_t) {};
        level.keyAction148Held = [] { return false; };
        level.callTarget = [](uint32_t) {};
        return level;
    }();
    GmLevelProgressSetCallsForTest(&s_level);
    // The NPC dialogue, blurbs and proximity over no character or agent module.
    static GmNpcCalls s_npc = [] {
        GmNpcCalls npc = GmNpcDefaultCalls();
        using Composite = decltype(npc.speakerComposite(0));
        npc.speakerComposite = [](uint32_t) -> Composite { return nullptr; };
        npc.isPlayerChar = [](uint32_t) { return false; };
        npc.playSound = [](uint32_t) {};
        npc.gadgetName = [](uint32_t) -> const wchar* { return nullptr; };
        npc.charName = [](uint32_t) -> const wchar* { return nullptr; };
        npc.sendMsg59 = [](uint32_t) {};
        npc.sendMsg83 = [](uint32_t) {};
        npc.openUrl = [](uint32_t) {};
        npc.avValidate = [](uint32_t agent) { return agent == 1 || agent == 4 || agent == 5; };
        npc.focusAgent = [] { return 1u; };
        npc.agentPosition = [](uint32_t) { return MathVec3{0, 0, 0}; };
        npc.agentsInRect = [](const MathRect&, uint32_t, TArray<uint32_t>*) {};
        npc.isObserver = [] { return false; };
        npc.defaultAction = [](uint32_t) { return 6u; };
        npc.blurbLine = [](unsigned*, const wchar**, uint32_t*) { return 0u; };
        return npc;
    }();
    GmNpcSetCallsForTest(&s_npc);
    // The feat board asks the mission module's lists, which are not running here: none is ever there.
    static const FeatCalls s_feat = [] {
        FeatCalls feat = FeatDefaultCalls();
        feat.request = [](uint32_t, uint32_t) {};
        feat.entry = [](uint32_t, uint32_t, unsigned) -> const MissionCliFeatEntry* { return nullptr; };
        return feat;
    }();
    FeatSetCallsForTest(&s_feat);
    // Nor do the character, mission and guild modules the help guide asks: it sees an empty world.
    static const GmHelpGuideCalls s_help = [] {
        GmHelpGuideCalls help = GmHelpGuideDefaultCalls();
        help.enumQuests = [](unsigned*) { return (uint32_t)-1; };
        help.questName = [](uint32_t) -> const wchar* { return nullptr; };
        help.hasQuestEntries = [] { return false; };
        help.currentMission = [] { return (uint32_t)MISSIONS; };
        help.currentMapKind = [] { return 0u; };
        help.guildNames = [](std::vector<std::u16string>*) {};
        help.controlledAgent = [] { return 0u; };
        help.professions = [](uint32_t, uint32_t* primary, uint32_t* secondary) { *primary = *secondary = 0; };
        help.skillBarSkill = [](uint32_t, uint32_t) { return 0u; };
        help.openUrl = [](const char*) {};
        return help;
    }();
    GmHelpGuideSetCallsForTest(&s_help);
    // The effect strips ask the character and mission modules: no buffs, counts, morale or bundle here.
    static const GmEffectCalls s_effects = [] {
        GmEffectCalls effects = GmEffectDefaultCalls();
        effects.buffSourceNext = [](uint32_t, unsigned*) -> const CharBuffSource* { return nullptr; };
        effects.buffTargetNext = [](uint32_t, unsigned*) -> const CharBuffTarget* { return nullptr; };
        effects.agentCount = [](uint32_t) { return 0u; };
        effects.agentMorale = [](uint32_t) { return 0u; };
        effects.controlledAgent = [] { return 1u; };
        effects.agentName = [](uint32_t) -> const wchar* { return nullptr; };
        effects.sendMsg33 = [](uint32_t, uint32_t) {};
        effects.sendMsg34 = [](uint32_t, uint32_t) {};
        effects.sendMsg35 = [](uint8_t, uint32_t) {};
        effects.sendMsg41 = [](uint32_t) {};
        effects.agentBundle = [](uint32_t) { return 0u; };
        effects.dropBundle = [] {};
        effects.counterProgress = [] { return 0u; };
        effects.counterRemainder = [] { return 0xFFFFFFFFu; };
        effects.missionFlags = [] { return 0u; };
        effects.missionCompletion = [](bool* a, bool* b, bool* c) { *a = *b = *c = false; };
        effects.avValidate = [](uint32_t agent) { return agent == 1 || agent == 4 || agent == 5; };
        effects.avGetType = [](uint32_t) { return 219u; };
        effects.selectSetManual = [](uint32_t) {};
        effects.helpGuideNoteSkill = [](uint32_t) {};
        effects.setSkillTooltip = [](uint32_t, uint32_t, int32_t) {};
        return effects;
    }();
    GmEffectSetCallsForTest(&s_effects);
    // The skill dialogs ask of the character, account and item modules: nothing known, nothing owned.
    static const GmSkDlgCalls s_skillDialogs = [] {
        GmSkDlgCalls dialogs = GmSkDlgDefaultCalls();
        dialogs.controlledAgent = [] { return 0u; };
        dialogs.agentName = [](uint32_t) -> const wchar* { return nullptr; };
        dialogs.professions = [](uint32_t, uint32_t* primary, uint32_t* secondary) { *primary = *secondary = 0; };
        dialogs.skillKnown = [](uint32_t) { return false; };
        dialogs.barSkill = [](uint32_t, uint32_t) { return 0u; };
        dialogs.chapterMaskPvm = [] { return 0u; };
        dialogs.accountUnlockedSkills = []() -> const TBitArray* { return nullptr; };
        dialogs.itemExists = [](uint32_t) { return false; };
        dialogs.captureCancel = [] {};
        dialogs.captureChoose = [](uint32_t) {};
        dialogs.skillPlace = [](uint32_t) {};
        dialogs.useTome = [](uint32_t, uint32_t) {};
        return dialogs;
    }();
    GmSkDlgSetCallsForTest(&s_skillDialogs);
    static const GmDyeCalls s_dye = [] {
        GmDyeCalls dye = GmDyeDefaultCalls();
        dye.itemInfo = [](uint32_t, uint32_t*, uint32_t*, uint32_t*) { return false; };
        dye.itemComponents = [](uint32_t, uint32_t* content) {
            *content = 0;
            return 0u;
        };
        dye.itemQuantity = [](uint32_t) { return 0u; };
        dye.itemInventoryAgent = [](uint32_t) { return 0u; };
        dye.controlledAgent = [] { return 0u; };
        dye.controlledAppearance = [] { return 0u; };
        dye.displayFlags = [] { return 0u; };
        dye.equipped = [](uint32_t) { return 0u; };
        dye.applyDye = [](uint32_t, unsigned, const uint32_t*) { return false; };
        dye.playSound = [](uint32_t) {};
        return dye;
    }();
    GmDyeSetCallsForTest(&s_dye);
    static const GmHairStyleCalls s_hair = [] {
        GmHairStyleCalls hair = GmHairStyleDefaultCalls();
        hair.current = [](uint32_t*, uint32_t*) { return false; };
        hair.equipped = s_dye.equipped;
        hair.displayFlags = s_dye.displayFlags;
        hair.sendStyle = [](uint32_t) {};
        hair.playSound = [](uint32_t) {};
        return hair;
    }();
    GmHairStyleSetCallsForTest(&s_hair);
    static const GmMercCalls s_merc = [] {
        GmMercCalls merc = GmMercDefaultCalls();
        merc.slot = [](uint32_t, GmMercSlot*) { return false; };
        merc.playerName = []() -> const wchar* { return nullptr; };
        merc.store = [](uint32_t, uint32_t) {};
        merc.playerAppearance = [] { return 0u; };
        merc.equipped = s_dye.equipped;
        merc.displayFlags = s_dye.displayFlags;
        return merc;
    }();
    GmMercSetCallsForTest(&s_merc);
    DnStatTestReset();
    GmUiMsgCalls calls = GmUiMsgDefaultCalls();
    // The modules behind the table are not running here: every outside call is a quiet stand-in.
    calls.agentName = [](uint32_t) -> const wchar* { return nullptr; };
    calls.skillNameText = [](uint32_t) { return 0u; };
    calls.questName = [](uint32_t quest) -> const wchar* { return quest == 9 ? s_texts[0] : nullptr; };
    calls.itemValid = [](uint32_t item) { return item > 0 && item < 100; };
    calls.itemFlags = [](uint32_t item) { return item * 0x10101u; };
    calls.itemFormula = [](uint32_t item) { return item == 9 ? 1498u : 0u; };
    calls.itemQuantity = [](uint32_t) { return 3u; };
    calls.itemType = [](uint32_t item) { return item % 46; };
    calls.itemBagSlot = [](uint32_t item) { return item % 23; }; // 21 and 22: in no bag, past the bag slots
    calls.itemName = [](uint32_t) -> const wchar* { return nullptr; };
    calls.kitKind = [](uint32_t kit) { return kit % 5; };
    calls.itemMove = [](uint32_t, uint32_t, uint32_t, uint32_t) {};
    calls.itemSend = [](uint32_t, uint32_t, uint32_t, uint32_t) {};
    calls.playerAgent = [](uint32_t player) { return player == 40 ? 4u : 0u; };
    calls.tradeRequest = [](uint32_t) {};
    calls.skillListTake = [](uint32_t, uint32_t) {};
    calls.skillListRecord = [](uint32_t, uint32_t) {};
    calls.postProcEnabled = [] { return true; };
    calls.postProcFadeIn = [](float) {};
    calls.postProcFadeOut = [](float) {};
    calls.postProcMotionBlur = [](float, float) {};
    calls.postProcTint = [](float, const uint32_t*, float) {};
    calls.postProcDistort = [](float, float, float) {};
    calls.playSound = [](const char*) {};
    calls.isGameMaster = [] { return true; };
    calls.registerKeys = [](uint32_t) {};
    calls.partyLeader = [] { return true; };
    calls.openUrl = [](unsigned) {};
    calls.focusAgent = [] { return 1u; };
    calls.guildSelfName = [] { return (const wchar*)u"Self"; };
    calls.charStat = [](uint32_t stat) { return stat == 9 ? 2u : 0u; };
    calls.missionId = [] { return 100u; };
    calls.searchLeaderName = [](uint32_t id) -> const wchar* { return id == 3 ? u"<b>Lead" : nullptr; };
    calls.walkClearRun = [] {};
    calls.walkStop = [] {};
    calls.walkSetOption = [](uint32_t) {};
    calls.walkSetPlayer = [](uint32_t) {};
    calls.camGetView = [](MathVec3* eye, MathVec3* target, float* fov) {
        *eye = {0, 0, 0};
        *target = {0, 0, 1};
        *fov = 1;
    };
    GmUiMsgSetCallsForTest(&calls);
    // The view's art comes from a scratch archive; the preferences run quietly in each input's context.
    static const HArchive s_archive = FuzzArchiveOpen("GmViewUiMsgFuzz");
    (void)s_archive;

    FuzzFrameStart(StartHandler);
    Check(s_view != 0);
    while (in.More()) {
        const GmFuzzRow& row = s_rows[in.Byte() % (sizeof(s_rows) / sizeof(s_rows[0]))];
        alignas(16) uint8_t record[128];
        FuzzRecord(&in, row.layout, record, sizeof(record));
        const uint8_t how = in.Byte();
        uint32_t answer = 0;
        // Most messages carry their record, some none. Why sent to the view only: a broadcast also reaches the
        // other windows, whose own handlers are not under test here.
        const uintptr_t msg = (how & 7) == 0 ? 0 : (row.msgId == 0x100000c5 ? 3 : (uintptr_t)record);
        FrameSendMsg(s_view, row.msgId, msg, (how & 0x40) ? &answer : nullptr);
        if (how & 0x20) FuzzFramePass(16);
        Check(FrameIsValid(s_view));
        Check(FrameGetChild(s_view, GM_HUD_CUTSCENE) != 0);
    }
    FuzzFramePass(2000);
    Check(FrameIsValid(s_view));
    FrameDestroy(s_view);
    s_view = 0;
    GmContextDestroy();
    FuzzFrameQuit();
    FuzzFrameClose();
    GmUiMsgSetCallsForTest(nullptr);
    DnStatTestSetCalls(nullptr);
    GmLevelProgressSetCallsForTest(nullptr);
    GmNpcSetCallsForTest(nullptr);
    FeatSetCallsForTest(nullptr);
    GmHelpGuideSetCallsForTest(nullptr);
    GmEffectSetCallsForTest(nullptr);
    GmSkDlgSetCallsForTest(nullptr);
    GmDyeSetCallsForTest(nullptr);
    GmHairStyleSetCallsForTest(nullptr);
    GmMercSetCallsForTest(nullptr);
    DnTestSetFileClient(nullptr);
    GmTestWorld::Uninstall();
    PrefResetForTest();
    PrefSetSeams(nullptr);
    return 0;
}
