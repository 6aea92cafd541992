// VqPeers.cpp: the program that runs the test servers on 127.0.0.1 for a local run of the client: one
// listener routing by service byte, with the file server (it announces this build's program file and serves a
// dependency table naming a few files of the start-up manifest and, with the first, the interface's start-up
// content: the fixture fonts' glyph files, the form and tuning files and the bars' art), the account and the
// game servers attached (the demo account's game address names the router's port; each game login is printed
// and answered with the map information and the fixture map's manifest (the file server serves its files),
// the client's 136 with the fixture map to load, and then the demo character's map entry, a friendly creature
// and a gadget beside it, its inventory, a fight and the guild it leads, played from the wait loop); the web
// portal beside it; and a Vq.ini whose host entries point the client's file-server names at the router and
// which carries the key material and the portal. The demo
// account's password is the first line of standard input and the second account's the second, so that
// neither is ever written into a file or onto a command line. The second account ("second@peers.invalid",
// character "Quiet Rover", a player and an agent of its own) lets a second client in: once both characters
// entered the map each client sees the other's and its walking, each leads a party the other may be invited
// into; said lines go to every client (the sayer's own included) and whispers to the named character's
// client; a character made in a free slot joins the demo account and can be played, and the demo account has
// two paid renames to spend at character select. With
// "--silent ID" (repeatable) the account server answers no request of account message ID (56 the login), for
// the client's time-outs. Ends on an interrupt or a termination request, printing the account messages the
// account server received and how often each game message came.
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Services/DnsName.h"
#include "Engine/Model/MdlEffect.h"
#include "Engine/Model/Tests/AmetWriter.h"
#include "Net/Peers/PeerAttribAnswers.h"
#include "Net/Peers/PeerBook.h"
#include "Net/Peers/PeerSheet.h"
#include "Net/Peers/PeerTemplateAnswers.h"
#include "Net/Peers/PeerCharScript.h"
#include "Net/Peers/PeerSkillOfferScript.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Net/Peers/PeerCompanyScript.h"
#include "Net/Peers/PeerEffectScript.h"
#include "Net/Peers/PeerCompassRelay.h"
#include "Net/Peers/PeerCompassScript.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerGame.h"
#include "Net/Peers/PeerGuildAnswers.h"
#include "Net/Peers/PeerCreateAnswers.h"
#include "Net/Peers/PeerItemAnswers.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerTradeGoods.h"
#include "Net/Peers/PeerStorage.h"
#include "Net/Peers/PeerSalvage.h"
#include "Net/Peers/PeerUnlock.h"
#include "Net/Peers/PeerVendorScript.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Net/Peers/PeerPvp.h"
#include "Net/Peers/PeerQuest.h"
#include "Net/Peers/PeerWeapon.h"
#include "Net/Peers/PeerMap.h"
#include "Net/Peers/PeerMapTravel.h"
#include "Net/Peers/PeerObserve.h"
#include "Net/Peers/PeerOutpost.h"
#include "Net/Peers/PeerPortal.h"
#include "Net/Peers/PeerSummary.h"
#include "Platform/Signal/PlatSignal.h"
#include "Tools/Pack/PackBook.h"
#include "Tools/Pack/PackCharacter.h"
#include "Tools/Pack/PackCompositeModels.h"
#include "Tools/Pack/PackGuildArt.h"
#include "Tools/Pack/PackItemArt.h"
#include "Tools/Pack/PackPregame.h"
#include "Tools/Pack/PackQuest.h"
#include "Tools/Pack/PackSoundData.h"
#include "Vq/Const/Const.h"
#include "Vq/Const/ConstAvContent.h"
#include "Vq/Const/ConstLoad.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char* PEERS_DOMAIN = "peers.invalid";
constexpr const char16_t* PEERS_SECOND_CHARACTER = u"Quiet Rover";
// The second account's character as the game server shows it: a player id and an agent of its own, standing
// beside the demo character.
constexpr uint32_t PEERS_SECOND_PLAYER = 4, PEERS_SECOND_AGENT = 20;
constexpr float PEERS_SECOND_X = 80, PEERS_SECOND_Y = 60;
constexpr uint64_t PEERS_DEMO_RIGHTS = 0x1; // the first chapter: an ordinary and a PvP character may be made
// The paid character renames the demo account bought (unlock 89, {u16 id, u16 count}): character select offers
// Rename while fewer were used.
constexpr uint32_t PEERS_UNLOCK_PAID_RENAMES = 89, PEERS_DEMO_PAID_RENAMES = 2;
// The dependency table's file ids: below the content files' (PeerContentFileId), above every base id.
constexpr uint32_t DEP_TABLE_FILE_ID_FIRST = 0x00F00001, DEP_TABLE_FILE_IDS = 0x000FFFFF;
// A few files of the start-up manifest, enough to see the update fetch, expand and store them.
constexpr unsigned STARTUP_FILES = 8;
constexpr unsigned STARTUP_FILE_BYTES = 4096;

// The dependency table's file id for what it names. Why not one fixed id: a client that has stored a table
// never asks for its file id again, so a program folder from an earlier run would keep the table it had and
// never fetch the files added since (the composite data file of the start-up manifest, for one).
uint32_t DepTableFileId(const uint32_t* manifest, const std::vector<PeerContentFile>& startup,
                        const std::vector<PeerContentFile>& alone) {
    uint32_t hash = 2166136261u; // FNV-1a
    const auto mix = [&hash](const void* data, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 16777619u;
    };
    const uint32_t shape[2] = {STARTUP_FILES, STARTUP_FILE_BYTES};
    mix(shape, sizeof(shape));
    mix(manifest, STARTUP_FILES * sizeof(uint32_t));
    for (const std::vector<PeerContentFile>* list : {&startup, &alone}) {
        for (const PeerContentFile& file : *list) {
            mix(&file.baseId, sizeof(file.baseId));
            mix(file.data, file.bytes);
            mix(file.dependsOn, file.dependsOnCount * sizeof(uint32_t));
        }
    }
    return DEP_TABLE_FILE_ID_FIRST + hash % DEP_TABLE_FILE_IDS;
}

std::mutex s_quitLock;
std::condition_variable s_quitChanged;
bool s_quit = false;

void OnQuitSignal() {
    std::lock_guard<std::mutex> guard(s_quitLock);
    s_quit = true;
    s_quitChanged.notify_all();
}

// A game login not yet answered with the map entry (set on an I/O worker under the game peer's lock, so the
// script starts from the wait loop instead, once the connection is encrypted); whether the map's manifest
// went and the client's 136 is awaited, and how many 136 the game server had heard before it went; and the
// scripts that follow the one playing, in order.
std::atomic<bool> s_entryPending{false};
// Whether that login is the second account's character's: only the demo character plays the demo's scripts
// (they speak of its agent) and leads the demo guild (the second account's character is no member of it, and
// its client must not be told the guild is its own).
std::atomic<bool> s_entrySecond{false};
// That login's character name (set under the lock on the I/O worker, read by the wait loop).
std::mutex s_entryNameLock;
std::u16string s_entryName;
// The character whose map entry plays: once it ended, the character is in the shared map and a party player.
bool s_entering = false;
PeerCharPlayer s_enteringPlayer;
bool s_awaitingManifestDone = false;
bool s_observing = false; // the entry awaited is an observer's: no character scripts follow it
NetAddr s_gameServer;      // where the game server sends a client on (a travel, a match to watch)
size_t s_manifestDoneBefore = 0;
std::vector<std::vector<PeerGameStep>> s_scriptsNext;
constexpr uint32_t SCRIPT_TICK_MS = 10;
constexpr uint32_t CLOCK_TICK_MS = 100; // the server's time between the scripts, as often as theirs

// The matches the game server offers to watch (143), each on a mission of its own.
std::vector<PeerObserveGame> DemoObserveGames() {
    return {{71, 160, 12, 3, 0, {{2, u"Red Banner"}, {5, u"Blue Shield"}}},
            {72, 161, 4, 3, 0, {{3, u"Gold Hand"}, {4, u"Grey Tower"}}},
            {73, 162, 27, 5, 0, {{1, u"Green Oak"}, {6, u"Black Sail"}}}};
}

// The character that logs in as the game server shows it: the second account's as a player of its own, any
// other (the demo character, or one made in a free slot) as the demo player under its own name.
PeerCharPlayer EntryPlayer() {
    std::lock_guard<std::mutex> guard(s_entryNameLock);
    if (s_entrySecond)
        return {PEERS_SECOND_PLAYER, PEERS_SECOND_AGENT, s_entryName, PEER_CHAR_APPEARANCE, PEERS_SECOND_X,
                PEERS_SECOND_Y};
    PeerCharPlayer player = PeerCharDemoPlayer();
    player.name = s_entryName;
    return player;
}

// The travel's first half: the map information, on which the client sends its ready message, the player's
// name (the client forgets it with the map it left, and sends it with the character's summary), then the
// fixture map's manifest, whose files the file server serves (the client sends 136 once they are in). A
// client the game server sent on enters the mission its hello names: the match it asked to watch as an
// observer (*observing), or the place it travelled to in the asked district; the first entry the demo
// character's map as an outpost, each character as its own player.
std::vector<PeerGameStep> TravelManifestScript(PeerGame* game, const NetAddr& gameServer,
                                               const PeerCharPlayer& entering, bool* observing) {
    const uint32_t player = entering.player;
    const std::string hello = PeerGameHello(game);
    const uint32_t mission = PeerMapTravelMission(hello);
    *observing = false;
    for (const PeerObserveGame& match : DemoObserveGames())
        if (mission && match.key == PeerObserveLastKey() && match.mission == mission) *observing = true;
    // The observation is taken: a later travel to the same mission is an ordinary one.
    if (*observing) PeerObserveInstall(game, DemoObserveGames(), gameServer);
    PeerGameStep info = PeerCharRecord(MISSION_SRV_MAP_INFO)
                            .Word(player)
                            .Word(PEER_CHAR_MAP)
                            // Why an outpost: the party window invites only there, and the shared map is
                            // where the two clients meet and make a party.
                            .Word(PEER_TRAVEL_OUTPOST)
                            .Word(1) // district instance
                            .Word(0) // district language
                            .Word(0) // not observing
                            .Step(0);
    if (*observing)
        info = PeerObserveMapInfo(player, mission);
    else if (mission)
        info = PeerMapTravelInfo(hello, player);
    std::vector<PeerGameStep> script = {info, PeerCharRecord(MISSION_SRV_PLAYER_NAME).Text(entering.name).Step(0)};
    const std::vector<PeerGameStep> manifest = PeerMapManifestScript(mission ? mission : PEER_CHAR_MAP);
    script.insert(script.end(), manifest.begin(), manifest.end());
    return script;
}

// The answer to the client's 136: the fixture map to load, with the server time now.
PeerGameStep TravelLoadStep() {
    const uint64_t unixTicks = (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count() *
                               10;
    constexpr uint64_t FILE_TIME_AT_UNIX_EPOCH = 116444736000000000ull;
    return PeerMapLoadStep(0, 0, unixTicks + FILE_TIME_AT_UNIX_EPOCH);
}

size_t ManifestDoneCount(PeerGame* game) {
    const std::vector<uint32_t> received = PeerGameReceived(game);
    return (size_t)std::count(received.begin(), received.end(), (uint32_t)MISSION_CLI_MANIFEST_DONE);
}

// The demo bar's skills, as PeerSkillDemoScript loads them.
std::vector<uint32_t> DemoBar() {
    std::vector<uint32_t> bar;
    for (uint32_t skill = CONST_SKILL_FIXTURE_FIRST; bar.size() < CHAR_SKILL_HOTKEYS; ++skill) bar.push_back(skill);
    return bar;
}

// After the fight the foe's two skills are offered for capture: the first the character knows already.
std::vector<PeerGameStep> DemoCaptureOfferScript() {
    constexpr uint32_t DEMO_CAPTURE_DELAY_MS = 1000;
    const uint32_t known = CONST_SKILL_FIXTURE_LAST - 1, fresh = CONST_SKILL_FIXTURE_LAST;
    std::vector<PeerGameStep> script = {PeerCharRecord(CHAR_SRV_SKILL_VALUE_J).Word(known).Word(1).Step(0)};
    for (PeerGameStep& step : PeerSkillCaptureOfferScript({PEER_CHAR_FOE}, {known, fresh}, DEMO_CAPTURE_DELAY_MS))
        script.push_back(std::move(step));
    return script;
}

// The merchant's visit: its offers, the buy and sell pages and a trainer of one fixture skill; then the hero
// unlock page over two heroes (the second the account's), with points for the first.
std::vector<PeerGameStep> DemoVendorVisit() {
    std::vector<PeerGameStep> visit = PeerVendorVisitScript({CONST_SKILL_FIXTURE_LAST});
    for (PeerGameStep& step : PeerUnlockScript({{1, 1, 0, 0, 3000, false}, {2, 2, 0, 0, 6000, true}}, 3000))
        visit.push_back(std::move(step));
    return visit;
}

// Talks with the friendly creature since the entry, and whether the storage's bag and gold were played.
std::atomic<unsigned> s_demoTalks{0};
std::atomic<bool> s_demoStorageShown{false};

// The account storage with its material page: the material bag and the stored gold the first time after an
// entry, which the storage's answers learn; later only the notice that opens the window.
std::vector<PeerGameStep> DemoStorageOpen() {
    if (s_demoStorageShown.exchange(true)) return PeerStorageOpenScript(true, false, 0);
    std::vector<PeerGameStep> open = PeerStorageOpenScript(true, false);
    PeerStorageLearn(open, false);
    return open;
}

// Talking to the friendly creature (51 {agent}) is a visit to the merchant, and every second talk opens the
// account storage instead; talking to the skill trainer or the guild registrar is a visit to its pages. Why
// only the demo account's characters: the answers judge the demo account's gold, bags and guild.
std::vector<PeerGameStep> DemoVendorTalk(const std::u16string& character, const std::string& record) {
    uint32_t words[2] = {};
    if (character == PEERS_SECOND_CHARACTER || record.size() < sizeof words) return {};
    memcpy(words, record.data(), sizeof words);
    if (words[1] != PEER_VENDOR_MERCHANT) return PeerOutpostTalk(record);
    return s_demoTalks++ % 2 ? DemoStorageOpen() : DemoVendorVisit();
}

// Pulling the lever beside the friendly creature (81 {gadget, call}) opens a sluice: the game server's screen
// effect washes a tide over the screen (107 {fifths, preset}: preset 3, a rose tint with a slight blur and
// ripple, at full strength), which the client draws with post-processing, and lays Tidal Guard (the demo bar's
// seventh skill) on the character, which the effects strip shows; the next pull lifts both. The strip's icon
// comes after the effect, so a client that shows it has had the effect.
constexpr uint32_t DEMO_TIDE_PRESET = 3, DEMO_TIDE_FIFTHS = 5;
constexpr uint32_t DEMO_TIDE_SKILL = CONST_SKILL_FIXTURE_FIRST + 6, DEMO_TIDE_LEVEL = 8, DEMO_TIDE_BUFF = 2;
std::atomic<bool> s_demoTide{false};

std::vector<PeerGameStep> DemoLeverPull(const std::string& record) {
    uint32_t words[2] = {};
    if (record.size() < sizeof words) return {};
    memcpy(words, record.data(), sizeof words);
    if (words[1] != PEER_COMPANY_GADGET) return {};
    const bool raise = !s_demoTide;
    s_demoTide = raise;
    return {PeerCharRecord(CHAR_SRV_UI_FIFTHS).Word(raise ? DEMO_TIDE_FIFTHS : 0).Word(DEMO_TIDE_PRESET).Step(0),
            raise ? PeerEffectBuffStep(PEER_CHAR_AGENT, PEER_CHAR_AGENT, DEMO_TIDE_SKILL, DEMO_TIDE_LEVEL,
                                       DEMO_TIDE_BUFF, 0)
                  : PeerEffectBuffRemoveStep(PEER_CHAR_AGENT, DEMO_TIDE_BUFF, 0)};
}

// The outpost's trainer teaches the fixture's last two skills; its registrar registers a guild for 100 gold
// (the demo character leads one already, so it is refused until the character leaves it) and sells the guild's
// leader a cape for 50.
PeerOutpost DemoOutpost() {
    PeerOutpost outpost;
    outpost.skills = {CONST_SKILL_FIXTURE_LAST - 1, CONST_SKILL_FIXTURE_LAST};
    outpost.registrar.registerPrice = 100;
    outpost.registrar.tabardPrice = 50;
    PeerGuildSetup& founded = outpost.registrar.founded;
    founded.index = 34;
    memset(founded.guid, 0xC4, sizeof founded.guid);
    founded.player = PEER_CHAR_NAME;
    return outpost;
}

// What a trade moves at the demo account (the second's goods are the trade relay's alone) teaches the answers
// that judge the demo's gold and stacks: the vendor's, the inventory's and the storage's.
void DemoTold(const std::u16string& character, const std::string& record) {
    if (character == PEERS_SECOND_CHARACTER) return;
    const std::vector<PeerGameStep> told = {{0, {}, record}};
    PeerVendorLearn(told, false);
    PeerItemAnswersLearn(told);
    PeerStorageLearn(told, false);
}

// The vendor's answers over the inventory the peer plays, with the outpost's trainer and registrar (again at
// each entry).
void DemoVendorInstall(PeerGame* game) {
    PeerOutpostInstall(game, DemoOutpost());
    std::vector<PeerGameStep> played = PeerItemScriptAll();
    for (const std::vector<PeerGameStep>& visit : {DemoVendorVisit(), PeerOutpostVisit(PEER_COMPANY_TRAINER)})
        played.insert(played.end(), visit.begin(), visit.end());
    PeerVendorAnswersInstall(game, played);
    // Hero unlocks answered here; every other 59 still goes to the vendor's answer.
    PeerUnlockAnswersInstall(game);
    PeerGameSetCharResponder(game, CHAR_CLI_TARGET_INTERACT, DemoVendorTalk);
    // The storage's gold moves are granted as the gold the peer played allows; its bag and gold come again.
    PeerStorageAnswersInstall(game, PeerItemScriptAll());
    // A salvage tool used on an item is offered the item's salvage; the dialogs' answers end it.
    PeerSalvageAnswersInstall(game);
    s_demoTalks = 0;
    s_demoStorageShown = false;
}

// The professions the character may take as secondary: its own secondary and the third profession, so that
// the deck builder's drop list offers a choice.
constexpr uint32_t DEMO_SECONDARY_BITS = 1u << PEER_CHAR_SECONDARY | 1u << 3;

// The character's professions, then its attributes: two of its primary's and two of its secondary's (the
// content's attributes 0 to 3) at ranks 3, 2, 0 and 1 with 10 of its 30 points unspent (again at each entry).
std::vector<PeerGameStep> DemoAttribScript() {
    std::vector<PeerGameStep> script = {
        PeerCharRecord(CHAR_SRV_PROFESSIONS).Word(PEER_CHAR_AGENT).Word(PEER_CHAR_PRIMARY).Word(PEER_CHAR_SECONDARY).Word(0).Step(0),
        PeerCharRecord(CHAR_SRV_PROFESSION_VALUE).Word(PEER_CHAR_AGENT).Word(DEMO_SECONDARY_BITS).Step(0)};
    const std::vector<PeerGameStep> attributes =
        PeerAttribSeed(PEER_CHAR_AGENT, 10, 30, {{0, 3}, {1, 2}, {2, 0}, {3, 1}});
    script.insert(script.end(), attributes.begin(), attributes.end());
    return script;
}

// The character sheet (again at each entry): its statistics (experience first, 19 of statistic 9, 5 of 14 in
// statistic 13), the four factions' limits, and a title two tiers along whose rank the window can display.
std::vector<PeerGameStep> DemoSheetScript() {
    const uint32_t stats[PEER_SHEET_STATS] = {14000, 0, 120, 40, 2, 0, 0, 0, 0, 19, 0, 0, 0, 5, 14};
    std::vector<PeerGameStep> script = {PeerSheetStats(stats)};
    const uint32_t limits[PEER_SHEET_FACTIONS] = {5000, 5000, 10000, 2500};
    for (uint32_t faction = 0; faction < PEER_SHEET_FACTIONS; ++faction)
        script.push_back(PeerSheetFactionLimit(faction, limits[faction]));
    // Each tier's name is text 2729 ("%str1%") with the name as its literal; the title has no caption or
    // tooltip template of its own, so its bar shows the plain points.
    const auto named = [](const std::u16string& name) { return u"\u0BA9\u0107" + name + u"\u0001"; };
    script.push_back(PeerSheetTier(2, 0, 2, named(u"Hero")));
    script.push_back(PeerSheetTier(3, 0, 3, named(u"Sage")));
    // flags, points, tier, tier threshold, badges, next tier, next threshold, lowest displayable tier
    script.push_back(PeerSheetTitleRecord({1, {0, 340, 2, 300, 0, 3, 600, 1, 0}, u"", u""}));
    return script;
}

// The four weapon sets (again at each entry): the weapon alone in set 0, with the off-hand item in set 1 (the
// set the inventory selects), the off-hand item alone in set 3; set 2 empty.
std::vector<PeerGameStep> DemoWeaponScript() {
    const uint32_t pairs[PEER_WEAPON_SETS][2] = {
        {PEER_ITEM_WEAPON, 0}, {PEER_ITEM_WEAPON, PEER_ITEM_OFFHAND}, {}, {0, PEER_ITEM_OFFHAND}};
    return PeerWeaponSeed(pairs, 1, 0);
}

// The demo character leads a guild (again at each entry): an officer online, a member and a guest offline, a
// message of the day, and an alliance it leads with a member guild and an invited one.
std::vector<PeerGameStep> DemoGuildScript() {
    const auto guid = [](uint8_t first) {
        std::vector<uint8_t> id(16, 0x5A);
        id[0] = first;
        return id;
    };
    PeerGuildSetup guild = {};
    guild.index = 31;
    memcpy(guild.guid, guid(0xC1).data(), sizeof guild.guid);
    guild.name = u"Lantern Watch";
    guild.tag = u"LW";
    guild.status = 40;
    guild.player = PEER_CHAR_NAME;
    guild.rank = 5;
    guild.members = {{u"Hollow Reed", 4, 1}, {PEERS_SECOND_CHARACTER, 3, 0}, {u"Fen Walker", 2, 0}};
    guild.message = u"Gather at the hall at dusk.";
    guild.author = u"Hollow Reed";
    PeerGuildAlly crown = {32, {}, u"Ash Crown", u"AC", 40, 2}, pact = {33, {}, u"Iron Pact", u"IP", 30, 1};
    memcpy(crown.guid, guid(0xC2).data(), sizeof crown.guid);
    memcpy(pact.guid, guid(0xC3).data(), sizeof pact.guid);
    guild.allies = {crown, pact};
    return PeerGuildSeed(guild);
}

// Once a character's map entry played: the other clients in the map see it and it sees them, and it leads a
// party of its own, which it may invite the others' into.
void EnterSharedMap(PeerGame* game) {
    s_entering = false;
    if (!PeerGameEnterMap(game, s_enteringPlayer.name, s_enteringPlayer.agent, PeerCharSeenScript(s_enteringPlayer)))
        return;
    PeerGameSetPartyPlayer(game, s_enteringPlayer.name, s_enteringPlayer.player);
    // Each account carries the demo's gold and a few items in its inventory, which a trade between the two
    // moves.
    PeerGameSetTrader(game, s_enteringPlayer.name, s_enteringPlayer.player, PEER_ITEM_INVENTORY,
                      s_enteringPlayer.name == PEERS_SECOND_CHARACTER ? PeerTradeSecondGoods(PEER_ITEM_GOLD)
                                                                      : PeerTradeDemoGoods(PEER_ITEM_GOLD));
}

// The second account's purse: the inventory and its gold from the demo's first inventory phase (the rest of
// it speaks of the demo character's agent), then a bag with items of its own, so that its client shows the
// gold and the items a trade moves.
std::vector<PeerGameStep> SecondPurseScript() {
    std::vector<PeerGameStep> purse;
    for (const PeerGameStep& step : PeerItemScript(0)) {
        uint32_t id = 0;
        if (step.record.size() >= sizeof id) memcpy(&id, step.record.data(), sizeof id);
        if (id == ITEM_SRV_INVENTORY_CREATE || id == ITEM_SRV_GOLD) purse.push_back(step);
    }
    for (PeerGameStep& step : PeerTradeSecondBagScript()) purse.push_back(std::move(step));
    return purse;
}

// Starts the travel for a client that entered the game; once its 136 came (answered at once with the map
// load), the character's map entry, then (the demo character's) the inventory and the fight on the same
// connection.
void PlayCharScripts(PeerGame* game) {
    const uint32_t now = ExeGetMs();
    if (s_entryPending && PeerGameConnected(game)) {
        const size_t before = ManifestDoneCount(game);
        s_enteringPlayer = EntryPlayer();
        s_entering = false;
        if (PeerGameSetAnswer(game, MISSION_CLI_MANIFEST_DONE, {TravelLoadStep()}) &&
            PeerGameScriptStart(game, TravelManifestScript(game, s_gameServer, s_enteringPlayer, &s_observing),
                                now)) {
            s_entryPending = false;
            s_awaitingManifestDone = true;
            s_manifestDoneBefore = before;
            s_scriptsNext.clear();
        }
    }
    // Why: the peer sends the answer under its lock as it records the 136, so once the 136 shows, the
    // 405 went before anything started here.
    if (s_awaitingManifestDone && ManifestDoneCount(game) > s_manifestDoneBefore) {
        s_awaitingManifestDone = false;
        std::vector<PeerGameStep> entry = PeerCharWornItemScript();
        for (PeerGameStep& step : PeerCharEntryScript(s_enteringPlayer)) entry.push_back(std::move(step));
        if (!s_observing && PeerGameConnected(game) && PeerGameScriptStart(game, entry, now)) {
            s_entering = true;
            if (s_entrySecond) {
                s_scriptsNext = {SecondPurseScript()};
                return;
            }
            s_scriptsNext = {PeerCompanyScript(), PeerItemScriptAll(), PeerBookScript(), PeerCompassScript(),
                             PeerCharFightScript(), PeerSkillDemoScript(), DemoCaptureOfferScript(), DemoAttribScript(),
                             DemoSheetScript(), DemoWeaponScript(), PeerQuestFixtureMission(), DemoGuildScript()};
            PeerSkillAnswerDemoUses(game);
            // The lever: the tide out at each entry.
            s_demoTide = false;
            PeerGameSetResponder(game, CHAR_CLI_TARGET_ACTION_5, DemoLeverPull);
            PeerSkillOfferAnswer(game, PEER_CHAR_AGENT, DemoBar());
            // Why: each entry plays the inventory afresh, so the answers' model starts again from it.
            PeerItemAnswersInstall(game, PeerItemScriptAll());
            // The bag of books comes again too: the insert and take-out answers start from it.
            PeerBookAnswersInstall(game);
            DemoVendorInstall(game);
        }
    }
    if (PeerGameScriptRun(game, now)) return;
    if (s_entering) EnterSharedMap(game);
    if (s_scriptsNext.empty()) return;
    const std::vector<PeerGameStep> next = std::move(s_scriptsNext.front());
    s_scriptsNext.erase(s_scriptsNext.begin());
    if (PeerGameConnected(game)) PeerGameScriptStart(game, next, now);
}

void WaitForQuit(PeerGame* game) {
    std::unique_lock<std::mutex> guard(s_quitLock);
    while (!s_quitChanged.wait_for(guard, std::chrono::milliseconds(SCRIPT_TICK_MS), [] { return s_quit; })) {
        guard.unlock();
        PlayCharScripts(game);
        guard.lock();
    }
}

// What the game server heard, one line at the end: each message id with how often it came, in id order.
void PrintGameReceived(PeerGame* game) {
    std::map<uint32_t, unsigned> counts;
    for (uint32_t id : PeerGameReceived(game)) ++counts[id];
    printf("VqPeers: the game server received messages (id x count)");
    for (const auto& [id, count] : counts) printf(" %ux%u", id, count);
    printf("\n");
}

// The account every server knows: one character, whose id the game server's hello check accepts, the first
// chapter (rights bit 0, which character creation offers for both play styles), two paid renames and the
// game server at gamePort.
PeerAuthAccount DemoAccount(const std::string& password, unsigned gamePort) {
    PeerAuthAccount account = {};
    account.rights = PEERS_DEMO_RIGHTS;
    memset(account.userId, 0x11, 16);
    memset(account.token, 0x22, 16);
    account.loginName = u"player@peers.invalid";
    account.password.assign(password.begin(), password.end());
    account.territory = 2;
    account.accountType = 1;
    account.features = {PEERS_DEMO_PAID_RENAMES << 16 | PEERS_UNLOCK_PAID_RENAMES};
    memset(account.sessionKey, 0x33, 16);
    PeerAuthCharacter character = {PEER_CHAR_NAME, {}, 0, PeerSummaryDemo()};
    memset(character.id, 0xA1, 16);
    account.characters = {character};
    account.gameServer.family = NET_ADDR_FAMILY_INET;
    account.gameServer.addr = 0x0100007F; // 127.0.0.1 in network order
    NetAddrSetPort(gamePort, &account.gameServer);
    return account;
}

// A second account, so that two clients meet: its own ids, session key, login name and password, and one
// character of its own.
PeerAuthAccount SecondAccount(const std::string& password, unsigned gamePort) {
    PeerAuthAccount account = DemoAccount(password, gamePort);
    memset(account.userId, 0x44, 16);
    memset(account.token, 0x55, 16);
    memset(account.sessionKey, 0x66, 16);
    account.loginName = u"second@peers.invalid";
    account.characters[0].name = PEERS_SECOND_CHARACTER;
    memset(account.characters[0].id, 0xB2, 16);
    return account;
}

// Why printed: the only sign, in a run without a game yet, that the client reached the game server.
void PrintGameLogin(const PeerAuthCharacter* character) {
    const std::string name(character->name.begin(), character->name.end());
    printf("VqPeers: game login of %s\n", name.c_str());
    fflush(stdout);
    {
        std::lock_guard<std::mutex> guard(s_entryNameLock);
        s_entryName = character->name;
    }
    s_entrySecond = character->name == PEERS_SECOND_CHARACTER;
    s_entryPending = true;
}

// The next password line from standard input; empty when there is none.
std::string ReadPassword() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::string();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void PrintReceived(PeerAuth* auth) {
    printf("VqPeers: the account server received messages");
    for (uint32_t id : PeerAuthReceived(auth)) printf(" %u", id);
    printf("\n");
    fflush(stdout);
}

// The command line: the Vq.ini to write (null: none) and the account requests that go unanswered; false
// when it is not understood.
bool ReadArguments(int argc, char** argv, const char** ini, std::vector<uint32_t>* silent) {
    *ini = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--ini") && i + 1 < argc && !*ini) {
            *ini = argv[++i];
        } else if (!strcmp(argv[i], "--silent") && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long id = strtoul(argv[++i], &end, 10);
            if (end == argv[i] || *end || id > 0xFFFF) return false;
            silent->push_back((uint32_t)id);
        } else {
            return false;
        }
    }
    return true;
}

// What the demo's fight and inventory ask for by file beyond the map and the figures: the ghosts' model of
// the blows' hit sparks and the skill's finish; the models of the equipped weapon and off-hand item, of the
// bag items the inventory shows and of the merchant's offers, with their pictures; the agent views' sounds of a blow landing on the
// foe (its target bit 0x8, for the sound class of any weapon) and of a plain item set down and picked up.
// Empty when a picture cannot be encoded.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> DemoGameFiles() {
    constexpr uint32_t IMPACT_SOUNDS[] = {79828, 78343, 78986, 175271, 205589, 205678, 79504};
    constexpr uint32_t ITEM_DOWN_SOUND = 91607, ITEM_UP_SOUND = 91614;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> files;
    for (const unsigned content :
         {CONST_AV_HIT_SPARK_0, CONST_AV_HIT_SPARK_1, CONST_AV_HIT_SPARK_2, CONST_AV_SKILL_FINISH})
        files.push_back({ConstAvGetContent(content), PackEffectModel()});
    files.push_back({PEER_ITEM_MODEL_BASE + PEER_ITEM_WEAPON, PackItemPictureModel(PackItemPicture::Blade)});
    files.push_back(
        {PEER_ITEM_MODEL_BASE + PEER_ITEM_OFFHAND, PackItemPictureModel(PackItemPicture::Shield)});
    for (const uint32_t bag : {PEER_ITEM_KIT_BAG_ITEM, PEER_ITEM_SPARE_BAG_ITEM, PEER_BOOK_BAG_ITEM})
        files.push_back({PEER_ITEM_MODEL_BASE + bag, PackItemPictureModel(PackItemPicture::Bag)});
    // The merchant's offers (and the stacks bought of them, which keep their model): the ore in a sack.
    files.push_back({PEER_ITEM_MODEL_BASE + PEER_VENDOR_OFFER_WEAPON, PackItemPictureModel(PackItemPicture::Blade)});
    files.push_back({PEER_ITEM_MODEL_BASE + PEER_VENDOR_OFFER_PLAIN, PackItemPictureModel(PackItemPicture::Bag)});
    // Character creation's starting items, one picture model for all: the doll dresses in them and the colour
    // rows show them, rather than waiting for files no server has; dyeable, as creation dyes them.
    const std::vector<uint8_t> starting = PackItemPictureModel(PackItemPicture::Shield, true);
    for (uint32_t profession = 1; PeerCreateStartingItem(profession, 0); ++profession)
        for (uint32_t slot = 0; slot < PEER_CREATE_STARTING_SLOTS; ++slot)
            files.push_back({PeerCreateModelFile(PeerCreateStartingItem(profession, slot)), starting});
    for (const uint32_t impact : IMPACT_SOUNDS) files.push_back({impact, PackSoundFile(PackSound::Knock)});
    files.push_back({ITEM_DOWN_SOUND, PackSoundFile(PackSound::Knock)});
    files.push_back({ITEM_UP_SOUND, PackSoundFile(PackSound::Click)});
    for (const auto& file : files)
        if (file.second.empty()) return {};
    return files;
}

} // namespace

int main(int argc, char** argv) {
    const char* ini = nullptr;
    std::vector<uint32_t> silent;
    if (!ReadArguments(argc, argv, &ini, &silent)) {
        fprintf(stderr, "usage: VqPeers [--ini PATH] [--silent ACCOUNT-MESSAGE-ID]... < PASSWORD-LINES\n");
        return 2;
    }
    const std::string password = ReadPassword(), secondPassword = ReadPassword();
    if (password.empty() || secondPassword.empty()) {
        fprintf(stderr, "VqPeers: the two accounts' passwords come as two lines on standard input\n");
        return 2;
    }
    // Why: the client reads its manifests from the table image compiled into it; the dependency table
    // served here must name the same files.
    if (!ConstLoadBuiltInTables()) {
        fprintf(stderr, "VqPeers: the table image built into the program is malformed\n");
        return 1;
    }
    // Why: first, so that every thread started from here on leaves the requests to end to the watch.
    PlatSignalWatchQuit(OnQuitSignal);

    DnsNameSetBase(0, PEERS_DOMAIN);
    unsigned uiFiles = 0;
    const PeerContentFile* ui = PeerStartupFiles(&uiFiles);
    // The pregame sets' placeholder models, their textures and the cards' art come with the start-up files,
    // so that the first run has them before the pregame scene opens. A base id served already is kept as it is.
    const std::vector<PackPregameFile> pregame = PackPregameServedFiles();
    // The composite fixture's model files and textures, packed as the client's expansion reads them, so
    // that the demo character's figure is dressed on its card and in the set.
    std::vector<PackCpsFile> composite;
    std::string compositeError;
    if (!PackCpsServedFiles(&composite, &compositeError)) {
        fprintf(stderr, "VqPeers: %s\n", compositeError.c_str());
        return 1;
    }
    // The completion display's models and the mission HUD's art, so that a completion plays its animation.
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> quest = PackQuestServedFiles();
    if (quest.empty()) {
        fprintf(stderr, "VqPeers: the quest and mission HUD's art could not be encoded\n");
        return 1;
    }
    // The book windows' art, the books' page pictures and cover, and the cipher book's model.
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> books = PackBookServedFiles();
    if (books.empty()) {
        fprintf(stderr, "VqPeers: the books' art could not be encoded\n");
        return 1;
    }
    // The guild pages' art (the tabard's emblem element and arrows, the emblems' art, the services' icons) and
    // the battle guide's.
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> guild = PackGuildServedFiles();
    if (guild.empty()) {
        fprintf(stderr, "VqPeers: the guild pages' art could not be encoded\n");
        return 1;
    }
    // The gadgets' and ground items' models with their texture, so that the demo's lever is drawn.
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> itemArt = PackItemArtServedFiles();
    if (itemArt.empty()) {
        fprintf(stderr, "VqPeers: the item and gadget art could not be encoded\n");
        return 1;
    }
    // The pictures the agent views lay over the world: bars, pointer, selection rings, shadows and footprints.
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> agentViews = PackAgentViewArt();
    if (agentViews.empty()) {
        fprintf(stderr, "VqPeers: the agent views' pictures could not be encoded\n");
        return 1;
    }
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> fight = DemoGameFiles();
    if (fight.empty()) {
        fprintf(stderr, "VqPeers: the fight's effect and the items' pictures could not be encoded\n");
        return 1;
    }
    std::vector<PeerContentFile> startup(ui, ui + uiFiles);
    unsigned manifestCount = 0;
    const uint32_t* manifest = ConstManifestGet(0, &manifestCount);
    const auto addStartup = [&](uint32_t fileId, const std::vector<uint8_t>& bytes) {
        const bool taken = std::any_of(startup.begin(), startup.end(),
                                       [&](const PeerContentFile& s) { return s.baseId == fileId; }) ||
                           std::find(manifest, manifest + manifestCount, fileId) != manifest + manifestCount;
        if (!taken) startup.push_back({fileId, bytes.data(), (unsigned)bytes.size(), nullptr, 0});
    };
    for (const PackPregameFile& f : pregame) addStartup(f.fileId, f.bytes);
    for (const PackCpsFile& f : composite) addStartup(f.fileId, f.bytes);
    for (const auto& [fileId, bytes] : quest) addStartup(fileId, bytes);
    for (const auto& [fileId, bytes] : books) addStartup(fileId, bytes);
    for (const auto& [fileId, bytes] : guild) addStartup(fileId, bytes);
    for (const auto& [fileId, bytes] : itemArt) addStartup(fileId, bytes);
    for (const auto& [fileId, bytes] : agentViews) addStartup(fileId, bytes);
    for (const auto& [fileId, bytes] : fight) addStartup(fileId, bytes);
    // The effect table the client reads at start-up, empty: the demo content has no effects of its own.
    const std::vector<uint8_t> effects = AmetWrite(AmetDesc{});
    addStartup(MODEL_EFFECT_FILE_ID, effects);
    // The interface's texts: English with the start-up update, so that the first screen has its words; the
    // other languages' files when the client asks for them (a language chosen in the options).
    unsigned textCount = 0;
    const PeerTextFile* texts = PeerTextFiles(&textCount);
    std::vector<PeerContentFile> otherTexts;
    for (unsigned i = 0; i < textCount; ++i) {
        if (texts[i].language == 0) startup.push_back(texts[i].file);
        else otherTexts.push_back(texts[i].file);
    }
    std::sort(startup.begin(), startup.end(),
              [](const PeerContentFile& a, const PeerContentFile& b) { return a.baseId < b.baseId; });
    // The fixture map's files, fetched when the game server's manifest names them, and the other languages' texts.
    const std::vector<PeerMapFile> mapFiles = PeerMapFiles();
    if (mapFiles.empty()) {
        fprintf(stderr, "VqPeers: the fixture map's textures could not be encoded\n");
        return 1;
    }
    std::vector<PeerContentFile> onDemand = PeerMapContent(mapFiles);
    onDemand.insert(onDemand.end(), otherTexts.begin(), otherTexts.end());
    PeerFileOptions options = {};
    options.compress = true;
    options.depFileId = DepTableFileId(manifest, startup, onDemand);
    PeerFile* file = PeerFileCreate(&options);
    PeerFileAddContent(file, options.depFileId, ConstManifestGet(0, nullptr), STARTUP_FILES,
                       STARTUP_FILE_BYTES, startup.data(), (unsigned)startup.size(), onDemand.data(),
                       (unsigned)onDemand.size());
    PeerRouter* router = PeerRouterCreate();
    PeerFileAttach(file, router);
    PeerKeyMaterial material;
    PeerKeyMaterialMake(&material);
    // Why: the servers' end keys its cipher through the message layer's settings, as the client does.
    PeerKeyMaterialInstall(&material);
    const std::vector<PeerAuthAccount> accounts = {DemoAccount(password, PeerRouterPort(router)),
                                                   SecondAccount(secondPassword, PeerRouterPort(router))};
    const PeerAuthAccount& account = accounts[0];
    PeerAuthOptions authOptions = {7, 99, PEER_AUTH_NORMAL, 0, false, 0, 0, {}};
    authOptions.silentRequests = silent;
    // The store's demo catalogue in currency slot 1: a campaign (code 2), an add-on (3), two of the
    // featured products (24, 37) and one more (65).
    authOptions.shopCurrency = 1;
    authOptions.shopCatalog = {{2, {9.99f, 9.99f, 8.99f, 5.99f}},
                               {3, {4.99f, 4.99f, 4.49f, 2.99f}},
                               {24, {7.49f, 7.49f, 6.74f, 4.49f}},
                               {37, {14.99f, 14.99f, 12.5f, 9.99f}},
                               {65, {2.49f, 2.49f, 2.24f, 1.49f}}};
    PeerAuth* auth = PeerAuthCreate(&material, &account, &authOptions);
    PeerAuthAddAccount(auth, &accounts[1]);
    const PeerEntry authEntry = PeerAuthEntry(auth);
    PeerRouterSetEntry(router, PEER_SERVICE_ACCOUNT, &authEntry);
    PeerGameOptions gameOptions = {};
    gameOptions.onLogin = PrintGameLogin;
    PeerGame* game = PeerGameCreate(&material, &account, &gameOptions);
    PeerGameAddAccount(game, &accounts[1]);
    // Lines said go to the other client and back to the sayer, so that a run with one client shows them;
    // whispers go through the account server.
    PeerGameSetChatEcho(game, true);
    PeerGameSetTold(game, DemoTold);
    PeerGameSetWhisperPeer(game, auth);
    // The character's movement orders answered with its movement, so that walking moves it in the map.
    PeerGameSetMovementAgent(game, PEER_CHAR_AGENT);
    // The server's time goes on once the entry told it, so that the agents keep moving after the scripts end.
    PeerGameSetClock(game, CLOCK_TICK_MS);
    PeerCompassRelayStart(game);
    // The inventory windows' requests are granted as the inventory the peer plays allows (again at each entry).
    PeerItemAnswersInstall(game, PeerItemScriptAll());
    // A character made in a free slot gets its preview answered, joins the account at both servers and can be
    // played.
    PeerCreateAnswersInstall(game);
    // The attributes window's raises and lowerings are granted as the character's points allow.
    PeerAttribAnswersInstall(game);
    // The quest log's abandon, details and choice of the fixture mission's quest are answered as a server would.
    PeerQuestKeep(PeerQuestFixtureQuests());
    PeerQuestAnswersInstall(game);
    // The title the window's title page displays is told back as the player's value; a secondary profession
    // chosen in the deck builder is told back among the ones the character may take.
    PeerSheetAnswersInstall(game, PEER_CHAR_PLAYER);
    PeerTemplateSetProfessions(PEER_CHAR_AGENT, PEER_CHAR_PRIMARY, DEMO_SECONDARY_BITS);
    // The weapon bar's switches are granted for every set.
    PeerWeaponAnswersInstall(game);
    // A template put on the character or a hero is told back as its new build; the PvP pieces asked for are
    // kept and told as the equipment record.
    PeerTemplateAnswersInstall(game);
    // A PvP item made in the creation window comes as a new item in the spare bag, and its piece joins the
    // equipment record told back.
    PeerPvpAnswersInstall(game);
    // The guild windows' requests are granted and change the demo guild the peer keeps.
    PeerGuildAnswersInstall(game);
    // Talking to the friendly creature opens the merchant's vendor window, whose purchases, sales and learning
    // are granted as the gold and stacks the peer played allow (again at each entry).
    DemoVendorInstall(game);
    PeerGameSetCreatePeer(game, auth);
    // A travel from an outpost (the world map's) is sent on to the place and enters it in the asked district;
    // three matches are offered to watch, and one asked for is entered as an observer.
    s_gameServer = account.gameServer;
    PeerMapTravelInstall(game, s_gameServer);
    PeerObserveInstall(game, DemoObserveGames(), s_gameServer);
    const PeerEntry gameEntry = PeerGameEntry(game);
    PeerRouterSetEntry(router, PEER_SERVICE_GAME, &gameEntry);
    const PeerPortalOptions portalOptions = {false, PEER_PORTAL_NORMAL, {u"demo"}};
    PeerPortal* portal = PeerPortalCreate(&accounts, &portalOptions);
    const unsigned port = PeerRouterPort(router);
    const PeerRunSettings settings = {PEERS_DOMAIN, port, &material, PeerPortalPort(portal)};
    const bool written = !ini || PeerWriteRunIni(ini, &settings);
    if (!written) {
        fprintf(stderr, "VqPeers: %s could not be written\n", ini);
    } else {
        printf("VqPeers: file, account and game services on 127.0.0.1:%u, portal on 127.0.0.1:%u\n", port,
               PeerPortalPort(portal));
        fflush(stdout);
        WaitForQuit(game);
    }
    PeerPortalDestroy(portal);
    PeerRouterDestroy(router);
    if (written) {
        PrintReceived(auth);
        PrintGameReceived(game);
    }
    PeerGameDestroy(game);
    PeerAuthDestroy(auth);
    PeerFileDestroy(file);
    return written ? 0 : 1;
}
