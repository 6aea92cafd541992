// WalkX11Test.cpp: the walk: the program and the test servers as scripts/run --peers starts them, on a
// 1600 x 1000 virtual X display, driven with the mouse and keys like a player along the whole road (log-in,
// licence, character select, options, creation, the game world and its windows, chat, the game menu, back,
// a rename and quit); each step's picture and checks, and one contact sheet of the run.
#include "Vq/Main/Tests/WalkX11Player.h"
#include "Vq/Main/Tests/WalkX11Steps.h"
#include "Vq/Main/Tests/WalkX11World.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The HUD windows the game view always shows, by their child codes.
const std::pair<uint32_t, const char*> HUD[] = {
    {113, "the skill bar"}, {121, "the health bar"}, {120, "the energy bar"}, {14, "the compass"}, {13, "the chat"}};

// The keys of the default key map that open a window of the game view, each named by what it opens; the same
// key closes it again.
const std::pair<const char*, const char*> WINDOW_KEYS[] = {
    {"h", "the attributes"}, {"k", "the deck builder"}, {"l", "the quest log"}, {"n", "the N window"},
    {"g", "the guild window"}, {"u", "the U window"}, {"i", "the inventory"}};

// The pages of the options outside the game, by their codes in the page control (a tab's code is the
// complement of its page's), the general page last, as it opened. Why not the key bindings (3) and the
// interface customisation (4): outside the game their tabs are disabled.
const std::pair<uint32_t, const char*> OPTIONS_PAGES[] = {
    {1, "graphics"}, {2, "sound"}, {5, "gamepad"}, {0, "general"}};
// The general page's list, and its check box that turns mouse look upside down (which the walk's camera
// drag does not mind).
const std::vector<uint32_t> OPTIONS_GENERAL_PAGE = {0, 0, 1, 0, 0, 0, 0};
constexpr uint32_t OPTIONS_CHECK_BOX = 11;

// The steps of character creation after the play-style page, each by the pane only it shows: the chapter
// cards, the profession cards, the sex cards, the appearance pickers, the height slider and the name.
const std::pair<uint32_t, const char*> CREATION_STEPS[] = {
    {3, "chapter"}, {8, "profession"}, {9, "sex"}, {0, "appearance"}, {1, "body"}, {CREATOR_NAME, "name"}};
// The new character's name: two words of letters, as the name rules ask; and the name it is renamed to.
constexpr const char* CREATION_NAME = "Walker Newcomb";
constexpr const char* RENAMED_NAME = "Walker Hollin";

// The walk in the world: how far the character must go, the share of the screen that changes on a walk and on
// the camera's turn, where the friendly creature stands in the first view (left of the character), and a point
// on the ground right of the skill bar, clear of the HUD and the agents.
constexpr float WALK_MIN_UNITS = 100;
constexpr double WALK_VIEW_SHARE = 0.1, WALK_TURN_SHARE = 0.3;
constexpr int WALK_AGENT_X = 507, WALK_AGENT_Y = 500;
constexpr int WALK_GROUND_X = 1250, WALK_GROUND_Y = 780;
// The names over the friendly creature and the lever that VqPeers places beside the character.
const std::string WALK_ALLY_NAME = "Newt", WALK_LEVER_NAME = "Lever";
// The merchant's first offer, which its window shows chosen.
const std::string WALK_MERCHANT_OFFER = "Iron Ore";

// The step's window by its path.
std::function<const WalkFrame*(const WalkTree&)> At(const std::vector<uint32_t>& path) {
    return [path](const WalkTree& tree) { return tree.Path(path); };
}

TEST(Walk, TheRoadAPlayerTakesThroughTheProgram) {
    if (!HasDisplayAndTools()) GTEST_SKIP() << "needs an X server, xdotool and montage: run under xvfb-run";
    CProgramFolder folder(EServer::Peers);
    // Why: the licence is not yet accepted on this computer, so the walk meets its dialog.
    std::error_code error;
    std::filesystem::remove(folder.Root() + "/config/Tarnholm/Registry.txt", error);
    const std::string password = "walk-password-3f9d";
    CPeersProgram peers(folder, password);
    const unsigned port = peers.WaitReady();
    ASSERT_NE(port, 0u) << peers.Output();
    CWalkClient client(folder, port, password);
    CPlayer player(&client);
    CWalk walk(&client, VQ_WALK_FOLDER);
    WalkTree tree;
    std::vector<uint32_t> loginDialog = PATH_LOGIN, licence = PATH_LOGIN;
    loginDialog.push_back(11);
    licence.push_back(10);
    const auto child = [](std::vector<uint32_t> path, uint32_t code) {
        path.push_back(code);
        return path;
    };
    // Brings a fresh client to the stage, after the one before ended in a step.
    // In the game, as the walk left it: the demo's skill capture offer closed.
    const auto recover = [&](EStage stage) {
        const std::vector<uint32_t> offer = child(PATH_GAME_VIEW, PATH_OFFER_CODE);
        return player.Restart(stage, &tree) &&
               (stage != EStage::Game ||
                (player.WaitFor(offer, &tree) && player.Key("Escape") && player.WaitGone(offer)));
    };
    // Runs the step; when its client did not live through it, or the player could not do it (a screen with
    // no way on), the next steps get a fresh client at stage.
    const auto step = [&](const std::string& name, EStage next, const std::function<bool()>& action,
                          const WalkExpect& expect = {}) {
        bool acted = false;
        const bool lived = walk.Step(name, [&] { return acted = action(); }, expect);
        if (!lived || !acted) recover(next);
    };
    const auto opened = [&](const std::vector<uint32_t>& path, const std::string& what) {
        if (const WalkFrame* window = walk.LastTree().Path(path)) walk.ExpectClosedNext(*window, what);
    };

    client.Start({});
    step("splash", EStage::Select,
         [&] { return WalkUntil(WALK_START_SECONDS, [&] { return client.Window() != 0; }); }, {nullptr, false});
    // The log-in and character screens are heard: their wind and music.
    WalkExpect login = {At(loginDialog), true, true};
    login.heard = true;
    step("log-in", EStage::Select, [&] { return player.WaitFor(loginDialog, &tree, WALK_START_SECONDS) != nullptr; },
         login);
    step("licence", EStage::Select,
         [&] { return player.Type(password) && player.Key("Return") && player.WaitFor(licence, &tree); },
         {At(licence), true, true});
    opened(licence, "the licence");
    step("licence declined", EStage::Select,
         [&] { return player.Click(tree.Path(child(licence, 3))) && player.WaitFor(loginDialog, &tree); },
         {At(loginDialog), true, true});
    step("licence again", EStage::Select,
         [&] { return player.Type(password) && player.Key("Return") && player.WaitFor(licence, &tree); },
         {At(licence), true, true});
    WalkExpect select = {At(PATH_SELECT), true};
    select.heard = true;
    step("character select", EStage::Select,
         [&] { return player.Click(tree.Path(child(licence, 2))) && player.WaitFor(PATH_SELECT, &tree); }, select);
    // The options (F11) over character select: each page by its tab, a check box changed, F11 closes them.
    // Why only their own texts: the dialog lies over the bottom bar's buttons.
    WalkExpect options = {At(PATH_OPTIONS), true, true};
    options.ownTexts = true;
    step("options", EStage::Options, [&] { return player.Key("F11") && player.WaitFor(PATH_OPTIONS, &tree); },
         options);
    for (const auto& [page, name] : OPTIONS_PAGES) {
        const std::vector<uint32_t> pages = child(PATH_OPTIONS, 1), tab = child(pages, ~page),
                                    shown = child(pages, page);
        step("options " + std::string(name), EStage::Options,
             [&] { return player.Click(tree.Path(tab)) && player.WaitFor(shown, &tree); }, options);
    }
    // The check box's box (the row's left square) shows the new state.
    const std::vector<uint32_t> checkBox = child(OPTIONS_GENERAL_PAGE, OPTIONS_CHECK_BOX);
    WalkFrame box;
    step("options check box", EStage::Options, [&] {
        const WalkFrame* row = tree.Path(checkBox);
        if (!row) return false;
        box = row->ShownPart();
        box.x1 = box.x0 + box.Height();
        const GlXwdPicture& before = walk.LastPicture();
        GlXwdPicture after;
        return player.Click(row) && WalkUntil(WALK_WINDOW_SECONDS, [&] {
                   return client.Death().dead ||
                          (GlXwdCapture(&after) && WalkDiffShare(before, after, box.x0, box.y0, box.x1, box.y1) > 0.2);
               });
    }, options);
    // Why without the texts' places: the version line lies over the bottom bar's buttons, which show again.
    if (const WalkFrame* shown = walk.LastTree().Path(PATH_OPTIONS)) walk.ExpectClosedNext(*shown, "the options", false);
    step("options closed", EStage::Select, [&] { return player.Key("F11") && player.WaitGone(PATH_OPTIONS); },
         {At(PATH_SELECT), true});
    // The account (Account at character select): its first page over the scene; Escape leads back to
    // character select with the character still selected.
    WalkExpect account = {At(PATH_ACCOUNT_EDIT), true};
    account.shows = "Account Type";
    step("account", EStage::Select,
         [&] { return player.Click(tree.Path(PATH_SELECT_ACCOUNT)) && player.WaitFor(PATH_ACCOUNT_EDIT, &tree); },
         account);
    step("account back", EStage::Select, [&] {
        return player.Key("Escape") && player.WaitGone(PATH_ACCOUNT_EDIT) && player.WaitFor(PATH_SELECT_PLAY, &tree);
    }, {At(PATH_SELECT), true});
    // Character creation and out again: Create opens the play-style page, its Next the first step (once the
    // creation server is ready), whose Back leads to the play-style page again and its Back to character
    // select, where Play must then still lead into the game.
    const auto creator = [&](uint32_t code) { return child(PATH_CREATOR, code); };
    const auto creationStep = [&](uint32_t pane, const std::string& what) {
        WalkExpect expect = {At(PATH_CREATOR), true};
        expect.also.push_back({creator(pane), "the " + what + " pane"});
        return expect;
    };
    const WalkExpect playStyle = {At(PATH_CREATION), true};
    step("creation", EStage::Creation,
         [&] { return player.Click(tree.Path(PATH_SELECT_CREATE)) && player.WaitFor(PATH_CREATION, &tree); },
         playStyle);
    step("creation chapter", EStage::Creation, [&] {
        return player.Click(tree.Path(PATH_CREATION_NEXT)) &&
               player.WaitFor(creator(CREATION_STEPS[0].first), &tree, WALK_START_SECONDS);
    }, creationStep(CREATION_STEPS[0].first, CREATION_STEPS[0].second));
    opened(PATH_CREATOR, "character creation");
    step("creation cancelled", EStage::Creation,
         [&] { return player.Click(tree.Path(creator(CREATOR_CANCEL))) && player.WaitFor(PATH_CREATION, &tree); },
         playStyle);
    // Why without the texts' places: Back lies where the bottom bar's Log Out shows again, and the pointer that
    // pressed Back there gives both buttons the same hover look.
    if (const WalkFrame* shown = walk.LastTree().Path(PATH_CREATION))
        walk.ExpectClosedNext(*shown, "the play-style page", false);
    step("creation back", EStage::Select,
         [&] { return player.Click(tree.Path(PATH_CREATION_BACK)) && player.WaitFor(PATH_SELECT, &tree); },
         {At(PATH_SELECT), true});

    // The game: the view with its HUD once the loading screen has faded.
    WalkExpect hud = {At(PATH_GAME_VIEW), true};
    hud.heard = true;
    for (const auto& [code, what] : HUD)
        hud.also.push_back({child(PATH_GAME_VIEW, code), what});
    step("play", EStage::Game,
         [&] {
             return player.Click(tree.Path(child(PATH_SELECT, 7))) &&
                    player.WaitFor(PATH_GAME_VIEW, &tree, WALK_START_SECONDS) && player.WaitGone(PATH_LOADING);
         },
         hud);

    // The skill capture offer the demo server makes after the fight: Escape closes it with every dialog.
    const std::vector<uint32_t> offer = child(PATH_GAME_VIEW, PATH_OFFER_CODE);
    step("offer", EStage::Game, [&] { return player.WaitFor(offer, &tree) != nullptr; }, {At(offer), false, true});
    // Why without the texts' places: the demo's dialogs have no panel, so their texts lie over the ground,
    // whose own pattern the comparison of a text's place would take for letters still shown.
    if (const WalkFrame* shown = walk.LastTree().Path(offer)) walk.ExpectClosedNext(*shown, "the skill capture offer", false);
    step("offer closed", EStage::Game, [&] { return player.Key("Escape") && player.WaitGone(offer); },
         {At(PATH_GAME_VIEW), false});

    // The world at its entry place, clear of the HUD, is the peers' map as the same camera draws it headless.
    step("world", EStage::Game,
         [&] {
             WalkTree now;
             GlXwdPicture shown;
             const WalkFrame* view = nullptr;
             if (!client.Tree(&now) || !(view = now.Path(PATH_GAME_VIEW)) || !GlXwdCapture(&shown))
                 return false;
             const std::string mismatch =
                 WalkWorldAgainstHeadless(now, *view, shown, std::string(VQ_WALK_FOLDER) + "/world-headless.png");
             if (!mismatch.empty()) walk.Fail("world", mismatch);
             return true;
         },
         {At(PATH_GAME_VIEW), false});

    // Name labels over agents: the friendly creature's while the pointer rests on it, and the lever's while the
    // names key (Alt) is held, each with text pixels where the frame tree puts it.
    const auto label = [](const std::string& name) {
        return [name](const WalkTree& shown) -> const WalkFrame* {
            const WalkFrame* view = shown.Path(PATH_GAME_VIEW);
            if (!view) return nullptr;
            for (const WalkFrame* frame : shown.Descendants(*view))
                if (!frame->texts.empty() && frame->texts[0] == name && shown.Shown(*frame)) return frame;
            return nullptr;
        };
    };
    const auto labelShows = [&](const std::string& name) {
        return WalkUntil(WALK_WINDOW_SECONDS, [&] {
            return client.Death().dead || (client.Tree(&tree) && label(name)(tree));
        }) && !client.Death().dead;
    };
    WalkExpect hovered = {label(WALK_ALLY_NAME), false};
    hovered.shows = WALK_ALLY_NAME;
    step("name label", EStage::Game, [&] {
        return client.Xdo("mousemove --sync " + std::to_string(WALK_AGENT_X) + " " + std::to_string(WALK_AGENT_Y)) &&
               labelShows(WALK_ALLY_NAME);
    }, hovered);
    WalkExpect namesKey = {label(WALK_LEVER_NAME), false};
    namesKey.shows = WALK_LEVER_NAME;
    step("names key", EStage::Game, [&] {
        return client.Xdo("mousemove --sync " + std::to_string(WALK_GROUND_X) + " " + std::to_string(WALK_GROUND_Y) +
                          " keydown alt") &&
               labelShows(WALK_LEVER_NAME);
    }, namesKey);
    client.Xdo("keyup alt");

    // In the world: a click on an agent targets it (the target frame shows its name), a held W walks the
    // character (the dump's focus leaves its place), a click on the ground walks there, and a right-button drag
    // turns the camera. Each waits on what the client shows: the frame tree, the focus's place, the picture.
    const std::vector<uint32_t> target = child(PATH_GAME_VIEW, PATH_TARGET_CODE);
    const auto named = [&](const WalkTree& shown) {
        const WalkFrame* frame = shown.Path(target);
        if (!frame) return false;
        for (const WalkFrame* part : shown.Descendants(*frame))
            for (const std::string& text : part->texts)
                if (!text.empty()) return true;
        return false;
    };
    // Why a click, not Tab: Tab targets the nearest living foe, and the demo's only foe fell in its fight.
    step("target", EStage::Game, [&] {
        return player.Click(WALK_AGENT_X, WALK_AGENT_Y) && WalkUntil(WALK_WINDOW_SECONDS, [&] {
                   return client.Death().dead || (client.Tree(&tree) && named(tree));
               }) && !client.Death().dead;
    }, {At(target), false});
    // A double click on the friendly creature talks to it: the merchant's window opens with its offers and
    // closes on Escape.
    const std::vector<uint32_t> vendor = child(PATH_GAME_VIEW, PATH_VENDOR_CODE);
    WalkExpect merchant = {At(vendor), true, true};
    merchant.ownTexts = true;
    merchant.shows = WALK_MERCHANT_OFFER;
    step("merchant", EStage::Game, [&] {
        return client.Xdo("mousemove --sync " + std::to_string(WALK_AGENT_X) + " " + std::to_string(WALK_AGENT_Y) +
                          " click --repeat 2 --delay 80 1") &&
               player.WaitFor(vendor, &tree);
    }, merchant);
    opened(vendor, "the merchant's window");
    step("merchant closed", EStage::Game, [&] { return player.Key("Escape") && player.WaitGone(vendor); },
         {At(PATH_GAME_VIEW), false});
    const auto focus = [&](WalkFocus* at) {
        WalkTree now;
        if (!client.Tree(&now) || !now.focus.agent) return false;
        *at = now.focus;
        return true;
    };
    const auto distance = [](const WalkFocus& a, const WalkFocus& b) { return std::hypot(a.x - b.x, a.y - b.y); };
    // Until the focus is at least far from start and stands (two dumps in a row at one place).
    const auto walksAway = [&](const WalkFocus& start, float far, WalkFocus* at) {
        WalkFocus last = start;
        return WalkUntil(WALK_WINDOW_SECONDS, [&] {
            if (client.Death().dead) return true;
            WalkFocus now;
            if (!focus(&now)) return false;
            const bool stands = now.x == last.x && now.y == last.y;
            last = *at = now;
            return stands && distance(start, now) >= far;
        }) && !client.Death().dead;
    };
    // Whether the share of the screen's pixels that changed since the last step's picture is above share.
    const auto viewChanged = [&](double share) {
        GlXwdPicture now;
        const GlXwdPicture& before = walk.LastPicture();
        return GlXwdCapture(&now) && WalkDiffShare(before, now, 0, 0, (int)before.width, (int)before.height) > share;
    };
    WalkFocus start, walked;
    step("walk", EStage::Game, [&] {
        if (!focus(&start) || !client.Xdo("keydown w")) return false;
        const bool moved = WalkUntil(WALK_WINDOW_SECONDS, [&] {
            WalkFocus now;
            return client.Death().dead || (focus(&now) && distance(start, now) >= WALK_MIN_UNITS);
        });
        client.Xdo("keyup w");
        if (!moved || !walksAway(start, WALK_MIN_UNITS, &walked)) return false;
        if (!viewChanged(WALK_VIEW_SHARE)) walk.Fail("picture", "the view did not change while the character walked");
        return true;
    }, {At(PATH_GAME_VIEW), false});
    // The ground right of the skill bar: the character walks to the right of the way it walked forward (the
    // camera looks that way still).
    step("ground click", EStage::Game, [&] {
        WalkFocus from, at;
        if (!focus(&from) || !player.Click(WALK_GROUND_X, WALK_GROUND_Y) || !walksAway(from, WALK_MIN_UNITS, &at))
            return false;
        const float forwardX = walked.x - start.x, forwardY = walked.y - start.y;
        const float side = forwardX * (at.y - from.y) - forwardY * (at.x - from.x);
        if (!(side < 0))
            walk.Fail("walked", "the character went from " + std::to_string(from.x) + ", " + std::to_string(from.y) +
                                    " to " + std::to_string(at.x) + ", " + std::to_string(at.y) +
                                    ", not to the right of its walk forward");
        return true;
    }, {At(PATH_GAME_VIEW), false});
    // Why moves to and fro right of the middle: mouse look warps the pointer back to the window's middle, and
    // moves before it began are the pointer's own; the drag goes on until the view turned.
    step("camera drag", EStage::Game, [&] {
        if (!client.Xdo("mousemove --sync 800 500 mousedown 3")) return false;
        bool far = false;
        const bool turned = WalkUntil(WALK_WINDOW_SECONDS, [&] {
            far = !far;
            return client.Death().dead || (client.Xdo(far ? "mousemove 1100 500" : "mousemove 1000 500") &&
                                           viewChanged(WALK_TURN_SHARE));
        });
        client.Xdo("mouseup 3");
        return turned && !client.Death().dead;
    }, {At(PATH_GAME_VIEW), false});

    // The windows the keys open: each key shows a window of the view inside the screen, and the same key
    // closes it again; so does F10 the help guide, which once ended the program.
    // Why ids: a step's tree is read anew by each wait, so frames are found again by id.
    const auto byId = [](const uint32_t* id) {
        return [id](const WalkTree& shown) { return *id ? shown.Find(*id) : nullptr; };
    };
    const auto opens = [&](const std::string& key, uint32_t* id) {
        // Why the client's tree now, not the last step's: after a step that failed the client is a fresh one,
        // whose HUD and skill capture offer would all count as opened by the key.
        WalkTree before;
        *id = 0;
        return client.Tree(&before) && player.Key(key) && WalkUntil(WALK_WINDOW_SECONDS, [&] {
                   const WalkFrame* window = nullptr;
                   if (client.Death().dead) return true;
                   if (client.Tree(&tree) && (window = NewWindow(before, tree, PATH_GAME_VIEW))) *id = window->id;
                   return *id != 0;
               }) && *id;
    };
    const auto closes = [&](const std::string& key, uint32_t id) {
        return id && player.Key(key) && WalkUntil(WALK_WINDOW_SECONDS, [&] {
                   if (client.Death().dead || !client.Tree(&tree)) return true;
                   const WalkFrame* window = tree.Find(id);
                   return !window || !tree.Shown(*window);
               });
    };
    uint32_t window = 0;
    WalkExpect shownWindow = {byId(&window), true, true};
    shownWindow.ownTexts = true;
    for (const auto& entry : WINDOW_KEYS) {
        const std::string key = entry.first, what = entry.second;
        step("key " + key, EStage::Game, [&] { return opens(key, &window); }, shownWindow);
        if (const WalkFrame* shown = window ? walk.LastTree().Find(window) : nullptr)
            walk.ExpectClosedNext(*shown, what);
        else
            continue;
        step("key " + key + " again", EStage::Game, [&] { return closes(key, window); }, {At(PATH_GAME_VIEW), false});
    }
    step("help guide", EStage::Game, [&] { return opens("F10", &window); }, shownWindow);
    step("help guide closed", EStage::Game, [&] { return closes("F10", window); }, {At(PATH_GAME_VIEW), false});

    // The game menu on its key (F12; Escape is the cancel action's), which Escape dismisses as its first
    // button does.
    WalkExpect menu = {At(PATH_GAME_MENU), true, true};
    menu.ownTexts = true;
    step("game menu", EStage::Game, [&] { return player.Key("F12") && player.WaitFor(PATH_GAME_MENU, &tree); }, menu);
    opened(PATH_GAME_MENU, "the game menu");
    step("game menu closed", EStage::Game, [&] { return player.Key("Escape") && player.WaitGone(PATH_GAME_MENU); },
         {At(PATH_GAME_VIEW), false});

    // In the world: a chat line said shows in the chat's log.
    const std::string line = "walk-line-7c1";
    const std::vector<uint32_t> chat = child(PATH_GAME_VIEW, 13), message = child(chat, 1), log = child(chat, 4);
    WalkExpect said = {At(log), false};
    said.shows = line;
    // Why the wait for the message box: keys typed before it opens are the game's (W walks, L the quest log).
    step("chat", EStage::Game, [&] {
        return player.Key("Return") && player.WaitFor(message, &tree, WALK_WINDOW_SECONDS) && player.Type(line) &&
               player.Key("Return") &&
               WalkUntil(WALK_WINDOW_SECONDS, [&] {
                   const WalkFrame* shown = nullptr;
                   if (client.Death().dead || !client.Tree(&tree) || !(shown = tree.Path(log)))
                       return client.Death().dead;
                   for (const WalkFrame* frame : tree.Descendants(*shown))
                       for (const std::string& text : frame->texts)
                           if (text.find(line) != std::string::npos) return true;
                   return false;
               });
    }, said);

    // Back to character select through the game menu, into the game again, and out through the menu.
    const auto menuButton = [&](const std::string& text) {
        const WalkFrame* menuFrame = tree.Path(PATH_GAME_MENU);
        if (!menuFrame) return (const WalkFrame*)nullptr;
        for (const WalkFrame* frame : tree.Descendants(*menuFrame))
            if (!frame->texts.empty() && frame->texts[0] == text) return frame;
        return (const WalkFrame*)nullptr;
    };
    step("game menu again", EStage::Game, [&] { return player.Key("F12") && player.WaitFor(PATH_GAME_MENU, &tree); },
         menu);
    step("menu character select", EStage::Select,
         [&] { return player.Click(menuButton("Character Select")) && player.WaitFor(PATH_SELECT, &tree); },
         {At(PATH_SELECT), true});
    // A new character, every step of creation to its end: the play-style page, each step's pane by Next, the
    // name typed (the entry shows it), and Create, which plays the new character into the game; back at
    // character select, the list shows it selected, and Play plays it.
    step("create", EStage::Creation,
         [&] { return player.Click(tree.Path(PATH_SELECT_CREATE)) && player.WaitFor(PATH_CREATION, &tree); },
         playStyle);
    for (size_t i = 0; i < std::size(CREATION_STEPS); ++i) {
        // Why not a structured binding: a lambda cannot capture one in this compiler.
        const uint32_t pane = CREATION_STEPS[i].first;
        const std::string what = CREATION_STEPS[i].second;
        const std::vector<uint32_t> next = i ? creator(CREATOR_NEXT) : PATH_CREATION_NEXT;
        step("create " + what, EStage::Select, [&] {
            return player.Click(tree.Path(next)) && player.WaitFor(creator(pane), &tree, WALK_START_SECONDS);
        }, creationStep(pane, what));
    }
    const std::vector<uint32_t> nameEntry = child(creator(CREATOR_NAME), CREATOR_NAME_ENTRY);
    WalkExpect typed = creationStep(CREATOR_NAME, "name");
    typed.shows = CREATION_NAME;
    step("create named", EStage::Select, [&] {
        return player.Type(CREATION_NAME) && WalkUntil(WALK_WINDOW_SECONDS, [&] {
                   const WalkFrame* entry = nullptr;
                   if (client.Death().dead || !client.Tree(&tree) || !(entry = tree.Path(nameEntry)))
                       return client.Death().dead;
                   for (const WalkFrame* frame : tree.Descendants(*entry))
                       for (const std::string& text : frame->texts)
                           if (text == CREATION_NAME) return true;
                   return false;
               }) && !client.Death().dead;
    }, typed);
    step("created", EStage::Game,
         [&] {
             return player.Click(tree.Path(creator(CREATOR_CREATE))) &&
                    player.WaitFor(PATH_GAME_VIEW, &tree, WALK_START_SECONDS) && player.WaitGone(PATH_LOADING);
         },
         hud);
    step("game menu created", EStage::Game,
         [&] { return player.Key("F12") && player.WaitFor(PATH_GAME_MENU, &tree); }, menu);
    // Why the wait for Play: the new character joins the list, selected as the account's current one, when
    // the account server has stored its summary, which goes up as the game is left.
    WalkExpect listed = {At(PATH_SELECT), true};
    listed.shows = CREATION_NAME;
    step("created listed", EStage::Select,
         [&] { return player.Click(menuButton("Character Select")) && player.WaitFor(PATH_SELECT_PLAY, &tree); },
         listed);
    // A paid rename of the new character (the demo account bought two): Rename opens its dialog; the old name
    // typed again and the new one, Rename and Yes to the last question; the list then shows the new name,
    // selected, once the account server took it, and Play plays the renamed character.
    const auto renameChild = [&](uint32_t code) { return child(PATH_PAID_RENAME, code); };
    const auto frameWithText = [&](const std::vector<uint32_t>& path, const std::string& text) {
        const WalkFrame* within = tree.Path(path);
        if (!within) return (const WalkFrame*)nullptr;
        for (const WalkFrame* frame : tree.Descendants(*within))
            for (const std::string& shown : frame->texts)
                if (shown == text && tree.Shown(*frame)) return frame;
        return (const WalkFrame*)nullptr;
    };
    WalkExpect renaming = {At(PATH_PAID_RENAME), true, true};
    renaming.ownTexts = true;
    step("rename", EStage::Select,
         [&] { return player.Click(tree.Path(PATH_SELECT_RENAME)) && player.WaitFor(PATH_PAID_RENAME, &tree); },
         renaming);
    WalkExpect renameTyped = renaming;
    renameTyped.shows = RENAMED_NAME;
    step("rename typed", EStage::Select, [&] {
        const std::vector<uint32_t> nameEdit = child(renameChild(PAID_RENAME_NAME), CREATOR_NAME_ENTRY);
        return player.Click(tree.Path(renameChild(PAID_RENAME_CONFIRM))) && player.Type(CREATION_NAME) &&
               player.Click(tree.Path(nameEdit)) && player.Type(RENAMED_NAME) &&
               WalkUntil(WALK_WINDOW_SECONDS, [&] {
                   return client.Death().dead ||
                          (client.Tree(&tree) && frameWithText(PATH_PAID_RENAME, RENAMED_NAME));
               }) && !client.Death().dead;
    }, renameTyped);
    WalkExpect renamed = {At(PATH_SELECT), true};
    renamed.shows = RENAMED_NAME;
    step("renamed", EStage::Select, [&] {
        const std::vector<uint32_t> question = renameChild(PAID_RENAME_QUESTION);
        return player.Click(tree.Path(renameChild(PAID_RENAME_BUTTON))) && player.WaitFor(question, &tree) &&
               player.Click(frameWithText(question, "Yes")) && player.WaitGone(PATH_PAID_RENAME) &&
               WalkUntil(WALK_WINDOW_SECONDS, [&] {
                   return client.Death().dead || (client.Tree(&tree) && frameWithText(PATH_SELECT, RENAMED_NAME));
               }) && !client.Death().dead;
    }, renamed);
    step("play again", EStage::Game,
         [&] {
             return player.Click(tree.Path(PATH_SELECT_PLAY)) &&
                    player.WaitFor(PATH_GAME_VIEW, &tree, WALK_START_SECONDS) && player.WaitGone(PATH_LOADING);
         },
         hud);
    step("game menu to exit", EStage::Game,
         [&] { return player.Key("Escape F12") && player.WaitFor(PATH_GAME_MENU, &tree); }, menu);
    // Why not through step: the client is meant to end here, and no fresh one follows.
    WalkExpect exited = {nullptr, false};
    exited.mayQuit = true;
    walk.Step("exit game", [&] {
        if (!player.Click(menuButton("Exit Game"))) return false;
        WalkUntil(WALK_START_SECONDS, [&] { return client.Death().dead; });
        const WalkDeath death = client.Death();
        if (!death.quit) walk.Fail("exit", "the client " + (death.dead ? death.how : "still runs") + " after Exit Game");
        return death.quit;
    }, exited);

    const std::string sheet = walk.ContactSheet();
    printf("walk: the contact sheet of this run is %s\n", sheet.empty() ? "missing (montage failed)" : sheet.c_str());
    EXPECT_FALSE(sheet.empty());
    EXPECT_EQ(client.Stop(), 0) << "a client the walk did not end ends in order on a quit request";
    EXPECT_EQ(peers.Stop(), 0);
    EXPECT_EQ(peers.Output().find(password), std::string::npos);
}

} // namespace
