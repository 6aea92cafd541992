// GmTestWorld.h: a scripted world behind the game view's call table (GmLocal.h): agents with their view
// type, allegiance, status and player, the map kind, the observer flag, the controlled character, the
// weapon in hand and key action 148; every request the table is asked to send is written to one log.
#pragma once

#include "Vq/Ui/Game/GmChatLocal.h"
#include "Vq/Ui/Game/GmHudLocal.h"
#include "Vq/Ui/Game/GmStartMenuBase.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/Party/PtLocal.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Replaces the outside calls of the game view, HUD, start menu, chat and party window with answers
// read from one plain struct. A test fills the world's fields and runs the install step, which
// takes each default call table, overrides entries with lambdas that capture nothing, and passes
// the table to its setter. Those lambdas find the world through one static pointer, so a single
// world is active at a time and it has to outlive its installation. Requests come back to the test
// as text in one log, and camera, drawing and similar calls in another, both in call order.
struct GmTestAgent {
    uint32_t type;       // 219 character, 512 gadget, 1024 item
    uint32_t allegiance; // 7 for non-characters
    uint32_t flags;      // 0x10 dead
    uint32_t classFlag;
    uint32_t playerId;
    MapPoint position;
};

// Fields are read at the moment of each call, so a test may change them after Install and the next
// call sees the new value. Install stores the object's address, so the world must not be moved or
// destroyed until Uninstall has run.
struct GmTestWorld {
    std::map<uint32_t, GmTestAgent> agents;
    uint32_t mapKind = 1;
    // Read by the game view's table only; the start menu and party tables answer 0 for mission
    // flags whatever is set here.
    uint32_t missionFlags = 0;
    uint32_t observer = 0;
    uint32_t playerId = 1;
    // Also answers avFocusAgent. The default id 1 has no entry in agents until the test adds one,
    // so avValidate(1) is false in a fresh world.
    uint32_t controlled = 1;
    uint32_t weaponFlags = 0;   // the flags of the item in slot 0; 0: no item
    uint32_t bundle = 0;
    bool key148 = false;
    // Serves both as the game view's automatic selection and as the HUD's current target; the chat
    // and party tables report target 0 regardless.
    uint32_t autoTarget = 0;
    uint32_t mobileHud = 0;
    std::vector<uint32_t> partyPlayers, partyAgents;
    std::vector<std::string> sent;
    // The game view's side: what the camera writes, the agent under the cursor, the heroes, preferences
    // (flag rows 21 and 23 on), and the calls in order.
    MathVec3 eye = {0, -400, -200}, target = {0, 0, -80};
    float fov = 1.0f;
    bool cameraWrites = true;
    uint32_t picked = 0;
    MathVec2 pickedAt = {0, 0}; // the screen point of the last pick
    bool cutscene = false;
    std::vector<GmViewHero> heroes;
    // One store shared by the game view, start menu and chat tables. An id without an entry reads
    // as 0.
    std::map<uint32_t, uint32_t> prefs = {{21, 1}, {23, 1}};
    std::vector<std::string> calls;
    unsigned skillListSyncs = 0; // the skill lists told to re-read the attributes
    std::vector<std::pair<uint32_t, std::u16string>> chat;
    // The HUD's window preferences (a window the test set none of is hidden) and map details.
    std::map<uint32_t, PrWindow> windows;
    bool chapter5 = false;

    // Returns the pointer by reference so that Install and Uninstall can assign it; the
    // function-local static gives the header one shared instance without a separate definition.
    static GmTestWorld*& Current() {
        static GmTestWorld* world = nullptr;
        return world;
    }
    // Dereferences without a check, so it may be used only between Install and Uninstall.
    static GmTestWorld& W() { return *Current(); }
    // Gives null for an unknown id, which the callers turn into a neutral answer such as type 0 or
    // allegiance 7. The pointer goes into the map and stays good until that entry is erased.
    static const GmTestAgent* Find(uint32_t agent) {
        auto it = W().agents.find(agent);
        return it == W().agents.end() ? nullptr : &it->second;
    }
    // A format with a single %u simply ignores b. With "35 {%u, %u}", 2 and 9 the entry is "35 {2,
    // 9}", the exact text a test compares. Text beyond 63 characters would be cut by the buffer.
    static void Log(const char* format, uint32_t a, uint32_t b = 0) {
        char line[64];
        snprintf(line, sizeof(line), format, a, b);
        W().sent.push_back(line);
    }

    // Installs this world as the call table; Uninstall puts the real calls back.
    void Install() {
        // Set before any table is handed over, because nearly every replacement reads the world
        // through this pointer.
        Current() = this;
        // Starting from the defaults means an entry not overridden below keeps its default
        // behaviour.
        GmCalls calls = GmDefaultCalls();
        calls.avValidate = [](uint32_t a) { return Find(a) != nullptr; };
        calls.avGetType = [](uint32_t a) { return Find(a) ? Find(a)->type : 0u; };
        calls.avGetAllegiance = [](uint32_t a) { return Find(a) ? Find(a)->allegiance : 7u; };
        calls.avGetCharFlags = [](uint32_t a) { return Find(a) ? Find(a)->flags : 0u; };
        calls.avTestCharClassFlag = [](uint32_t a) { return Find(a) ? Find(a)->classFlag : 0u; };
        calls.avGetPlayerId = [](uint32_t a) { return Find(a) ? Find(a)->playerId : 0u; };
        calls.avSelectGetAuto = [] { return W().autoTarget; };
        calls.avSelectSetManual = [](uint32_t a) { Log("manual %u", a); };
        calls.agentGetPosition = [](MapPoint* p, uint32_t a) { *p = Find(a) ? Find(a)->position : MapPoint{}; };
        calls.mapKind = [] { return W().mapKind; };
        calls.isObserver = [] { return W().observer; };
        calls.playerId = [] { return W().playerId; };
        // Only feature 3 can be switched on, through mobileHud; other numbers report 0.
        calls.clientFeature = [](unsigned feature) { return feature == 3 ? W().mobileHud : 0u; };
        calls.controlledAgent = [] { return W().controlled; };
        calls.agentBundle = [](uint32_t) { return W().bundle; };
        calls.sendMsg35 = [](uint8_t kind, uint32_t a) { Log("35 {%u, %u}", kind, a); };
        calls.sendMsg38 = [](uint32_t a, uint8_t call) { Log("38 {%u, %u}", a, call); };
        calls.sendMsg51 = [](uint32_t a) { Log("51 {%u}", a); };
        calls.sendMsg57 = [](uint32_t a, uint8_t call) { Log("57 {%u, %u}", a, call); };
        calls.sendMsg63 = [](uint32_t a, uint8_t call) { Log("63 {%u, %u}", a, call); };
        calls.sendMsg81 = [](uint32_t a, uint8_t call) { Log("81 {%u, %u}", a, call); };
        calls.sendMsg66 = [](uint32_t a) { Log("66 {%u}", a); };
        calls.sendMsg68 = [](uint32_t p) { Log("68 {%u}", p); };
        // Slot 0 holds item 77 only while weaponFlags is nonzero, so an equipped item with no
        // flags cannot be expressed. itemFlags ignores the id and returns the same field.
        calls.equippedItem = [](uint32_t slot) { return slot == 0 && W().weaponFlags ? 77u : 0u; };
        calls.itemFlags = [](uint32_t) { return W().weaponFlags; };
        // Membership comes from partyPlayers alone, separate from partyAgents and from the
        // playerId of the agents; a test that needs them to agree must fill them all.
        calls.ownPartyHasPlayer = [](uint32_t p) {
            for (uint32_t q : W().partyPlayers)
                if (q == p) return true;
            return false;
        };
        calls.ownPartyHasAgent = [](uint32_t a) {
            for (uint32_t q : W().partyAgents)
                if (q == a) return true;
            return false;
        };
        // The casts drop any fraction, so a point at 10.7, 20.2 is logged as "walk 10 20".
        calls.walkToPosition = [](const MapPoint& p) { Log("walk %u %u", (uint32_t)p.x, (uint32_t)p.y); };
        calls.keyAction148Held = [] { return W().key148; };
        calls.camUpdate = [](float, MathVec3* eye, MathVec3* target, float* fov) {
            // Logged before the cameraWrites test, so the call is recorded even when the camera
            // leaves the caller's eye, target and fov untouched.
            W().calls.push_back("camUpdate");
            if (!W().cameraWrites) return;
            *eye = W().eye;
            *target = W().target;
            *fov = W().fov;
        };
        // Truncates toward zero: 2.5 steps are logged as "zoom 2" and -0.5 as "zoom 0", so whole
        // steps are needed to tell calls apart.
        calls.camZoom = [](float steps) { W().calls.push_back("zoom " + std::to_string((int)steps)); };
        calls.camLook = [](uint32_t flags, MathVec2) { W().calls.push_back("look " + std::to_string(flags)); };
        calls.camSetMode = [](unsigned mode, bool on) {
            W().calls.push_back("mode " + std::to_string(mode) + (on ? " on" : " off"));
        };
        calls.camReset = [] { W().calls.push_back("camReset"); };
        calls.camSetAgent = [](uint32_t a) { W().calls.push_back("camAgent " + std::to_string(a)); };
        calls.camSetInvertLook = [](bool) {};
        calls.skillListSync = [] { ++W().skillListSyncs; };
        // Records only the x component, truncated to an integer; a change in y alone does not show
        // in the log.
        calls.camSetRotateRate = [](MathVec2 rate) { W().calls.push_back("rate " + std::to_string((int)rate.x)); };
        calls.avFocusAgent = [] { return W().controlled; };
        calls.avSetCamera = [](const MathVec3&, const MathVec3&) { W().calls.push_back("avCamera"); };
        calls.avUpdate = [](float) { W().calls.push_back("avUpdate"); };
        // The answer does not depend on the point: picked is returned for any position, and the
        // point is kept for the test to inspect.
        calls.avPick = [](uint32_t, MathVec2 at) {
            W().pickedAt = at;
            return W().picked;
        };
        calls.avClearHover = [] {};
        calls.mapIsCreated = [] { return 1u; };
        calls.prepareWorld = [](float, const MathVec3&, const MathVec3&) { W().calls.push_back("prepare"); };
        calls.drawWorld = [](float, bool post) { W().calls.push_back(post ? "draw post" : "draw"); };
        calls.releaseWorld = [] { W().calls.push_back("release"); };
        calls.downloadPoll = [] {};
        calls.flush = [](uint32_t) {};
        calls.playLeaveSound = [] { W().calls.push_back("leaveSound"); };
        calls.prefFlag = [](uint32_t pref) {
            auto it = W().prefs.find(pref);
            return it == W().prefs.end() ? 0u : it->second;
        };
        // The caller's index is the cursor. With two heroes and a start of 0, calls yield heroes 0
        // and 1 while the index goes to 1 and 2, then the third returns false and leaves hero
        // unwritten.
        calls.heroNext = [](unsigned* i, GmViewHero* hero) {
            if (*i >= W().heroes.size()) return false;
            *hero = W().heroes[(*i)++];
            return true;
        };
        // The text is copied into a u16string, so the record stays good after the caller's buffer
        // is gone.
        calls.chatLine = [](uint32_t channel, const wchar* coded) { W().chat.push_back({channel, coded}); };
        calls.keyName = [](uint32_t) { return (const wchar*)u""; };
        calls.missionFlags = [] { return W().missionFlags; };
        calls.cutscene = [] { return W().cutscene; };
        calls.captureMouse = [](uint32_t button) {
            W().calls.push_back("capture " + std::to_string(button));
            return 0;
        };
        GmSetCallsForTest(&calls);
        GmHudCalls hud = GmHudDefaultCalls();
        hud.windowGet = [](uint32_t pref, PrWindow* record) {
            auto it = W().windows.find(pref);
            *record = it == W().windows.end() ? PrWindow{0, 0, 0, 0, 0} : it->second;
        };
        hud.windowSet = [](uint32_t pref, const PrWindow* record) { W().windows[pref] = *record; };
        hud.windowSetVisible = [](uint32_t pref, uint32_t visible) {
            PrWindow record;
            // The lambda captures nothing and cannot reach the local table, so it goes through the
            // hudCalls member. Showing an unset window reads flags 0 and stores 1; hiding one with
            // flags 3 stores 2, keeping the other bits.
            W().hudCalls.windowGet(pref, &record);
            record.flags = visible ? record.flags | 1 : record.flags & ~1u;
            W().windows[pref] = record;
        };
        hud.currentTarget = [] { return W().autoTarget; };
        hud.district = [](GmHudDistrict* out) { *out = {0, 7, 0, (uint32_t)-1}; };
        hud.chapter5Mission = [] { return W().chapter5; };
        hud.playerWorld = [] { return 0u; };
        // Must be filled before windowSetVisible is first called, since that entry reads windowGet
        // from this copy.
        hudCalls = hud;
        GmHudSetCallsForTest(&hud);
        // The start menu reads the same world; its buttons' preferences start as not placed.
        GmStartMenuCalls menu = GmStartMenuDefaultCalls();
        menu.isDeveloper = [] { return 0u; };
        menu.isGameMaster = [] { return 0u; };
        menu.mapKind = [] { return W().mapKind; };
        menu.isObserver = [] { return W().observer; };
        menu.missionFlags = [] { return 0u; };
        menu.missionType = [] { return 0u; };
        menu.isChapter5 = [] { return (uint32_t)W().chapter5; };
        menu.isSteamDeck = [] { return 0u; };
        menu.hasScores = [] { return 0u; };
        menu.ownPartyId = [] { return 0u; };
        menu.prefFlag = calls.prefFlag;
        // Shares the windows map with the HUD but has a different default for a missing id. Once
        // either table stores a record, even by hiding an unset window, both return that record.
        menu.prefGetWindow = [](uint32_t pref, PrWindow* record) {
            auto it = W().windows.find(pref);
            *record = it == W().windows.end() ? PrWindow{3, 0, 0, 0, 0} : it->second;
        };
        menu.prefSetWindow = [](uint32_t pref, const PrWindow* record) { W().windows[pref] = *record; };
        GmStartMenuSetCallsForTest(&menu);
        // The HUD's chat window over a quiet chat module: nothing stored, nothing sent, the preferences above.
        GmChatCalls chat = GmChatDefaultCalls();
        chat.isObserver = [] { return W().observer; };
        chat.isGameMaster = [] { return 0u; };
        // Map kind 0 counts as an outpost; the world's default of 1 does not.
        chat.isOutpost = [] { return W().mapKind == 0 ? 1u : 0u; };
        chat.isChatUnrestricted = [] { return 1u; };
        chat.territory = [] { return 0u; };
        chat.manualSelection = [] { return 0u; };
        chat.target = [] { return 0u; };
        // Goes to the same log as the game view's "manual" entry; the prefix shows which table
        // made the request.
        chat.setManualSelection = [](uint32_t a) { Log("chat manual %u", a); };
        chat.playerAgentByName = [](const wchar*) { return 0u; };
        chat.playerName = [](uint32_t) -> const wchar* { return nullptr; };
        chat.prefFlag = calls.prefFlag;
        // Writes the shared prefs, so the game view and start menu see the new value on their next
        // read.
        chat.setPrefFlag = [](uint32_t pref, uint32_t value) { W().prefs[pref] = value; };
        chat.prefValue = [](uint32_t) { return 0u; };
        chat.setPrefValue = [](uint32_t, uint32_t) {};
        chat.chatLanguageMode = [] { return 0u; };
        // Only the value is logged; the text itself is dropped.
        chat.sendText = [](const wchar*, uint32_t value) { Log("chat line %u", value); };
        chat.displayCodedText = [](uint32_t, const wchar*) {};
        chat.historyAdd = [](const wchar*) {};
        chat.historyPrev = []() -> const wchar* { return nullptr; };
        chat.historyNext = []() -> const wchar* { return nullptr; };
        chat.historyReset = [] {};
        chat.lastWhisperName = []() -> const wchar* { return nullptr; };
        chat.getNameSet = [](TArray<wchar>* set) { set->Clear(); };
        chat.setMessageFragment = [](const wchar*, uint32_t) {};
        chat.setNameFragment = [](const wchar*, uint32_t) {};
        chat.getMessageFragment = [](TArray<wchar>* text, uint32_t* focus) {
            text->Assign(u"", 1);
            *focus = 0;
        };
        chat.getNameFragment = chat.getMessageFragment;
        chat.chatDump = [] {};
        chat.isHidden = [](uint32_t) { return 0u; };
        // Null on the first call, so an enumeration of stored lines finds none.
        chat.logEnum = [](uint32_t*, uint32_t*, uint64_t*) -> const wchar* { return nullptr; };
        chat.filterApply = [](wchar*, uint32_t) {};
        chat.templateType = [](const wchar*) { return 2u; };
        chat.openUrl = [](const char*) {};
        GmChatSetCallsForTest(&chat);
        // The party window the view makes: this world's map and no mission data.
        partyCalls = PtDefaultCalls();
        partyCalls.mapKind = [] { return W().mapKind; };
        partyCalls.isObserver = [] { return W().observer != 0; };
        // One lambda fills all three entries, so the world's missionFlags has no effect on the
        // party window.
        partyCalls.missionFlags = partyCalls.missionType = partyCalls.missionNameText = [] { return 0u; };
        partyCalls.maxPartySize = [] { return 8u; };
        partyCalls.minPartySize = [] { return 1u; };
        partyCalls.ownPartyId = [] { return 1u; };
        partyCalls.currentTarget = partyCalls.controlledAgent = [] { return 0u; };
        partyCalls.startMenuAvailable = [](uint32_t) { return false; };
        PtSetCallsForTest(&partyCalls);
    }
    GmHudCalls hudCalls{};
    // A member rather than a local of Install, so the table whose address is passed to the party
    // setter lives as long as the world.
    PtCalls partyCalls{};
    // Static, so it needs no world object. Nothing calls it on destruction; the test must do so
    // while the world still exists. The pointer is cleared last, after the tables that read
    // through it have been withdrawn.
    static void Uninstall() {
        PtSetCallsForTest(nullptr);
        GmChatSetCallsForTest(nullptr);
        GmStartMenuSetCallsForTest(nullptr);
        GmHudSetCallsForTest(nullptr);
        GmSetCallsForTest(nullptr);
        Current() = nullptr;
    }
};
