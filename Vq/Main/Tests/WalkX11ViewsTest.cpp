// WalkX11ViewsTest.cpp: the game world on the window held against the same camera drawn headless with
// post-processing on and off (Vq.ini's Graphics PostProcess) at the display's size (the walk's display is
// 1600 x 1000, this test's 1280 x 800), two pictures of the still scene taken one after the other alike, and a
// screen effect the game server starts: tinted on the window as the composite's tint makes it with
// post-processing on, the plain scene with it off.
#include "Engine/Services/PostProc/PostProc.h"
#include "Vq/Main/Tests/WalkX11Player.h"
#include "Vq/Main/Tests/WalkX11Post.h"
#include "Vq/Main/Tests/WalkX11World.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Vq.ini as the test servers wrote it (UTF-16 text), with the Graphics section's PostProcess set to value.
void WriteIniPostProcess(const CProgramFolder& folder, const std::string& written, int value) {
    const std::string section = "\r\n[Graphics]\r\nPostProcess = " + std::to_string(value) + "\r\n";
    std::string wide;
    for (char c : section) wide += {c, 0};
    std::ofstream(folder.File("Vq.ini"), std::ios::binary) << written << wide;
}

// The picture's top-left part of width x height (the window's, which lies at the screen's top left).
GlXwdPicture Crop(const GlXwdPicture& picture, unsigned width, unsigned height) {
    GlXwdPicture part;
    part.width = std::min(width, picture.width);
    part.height = std::min(height, picture.height);
    part.pixels.resize((size_t)part.width * part.height);
    for (unsigned y = 0; y < part.height; ++y)
        for (unsigned x = 0; x < part.width; ++x) part.pixels[(size_t)y * part.width + x] = picture.At(x, y);
    return part;
}

std::string ViewsFolder() {
    const std::string folder = std::string(VQ_WALK_FOLDER) + "/views";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

// The world on the window, against its headless picture and against a second picture taken right after; an
// empty string when both match, else what differs. The pictures are kept under name in the walk's folder;
// *shown is the window's.
std::string CheckWorld(CWalkClient* client, const std::string& name, GlXwdPicture* shownOut) {
    WalkTree tree;
    GlXwdPicture screen, again;
    const WalkFrame* view = nullptr;
    if (!client->Tree(&tree) || !(view = tree.Path(PATH_GAME_VIEW))) return "no game view in the frame tree";
    if (!GlXwdCapture(&screen) || !GlXwdCapture(&again)) return "the screen could not be read";
    const GlXwdPicture shown = Crop(screen, tree.width, tree.height), next = Crop(again, tree.width, tree.height);
    *shownOut = shown;
    const std::string folder = ViewsFolder();
    WalkSavePng(shown, folder + "/" + name + ".png");
    WalkSavePng(next, folder + "/" + name + "-next.png");
    std::string mismatch = WalkWorldAgainstHeadless(tree, *view, shown, folder + "/" + name + "-headless.png");
    if (!mismatch.empty()) return mismatch;
    mismatch = WalkWorldMismatch(WalkCompareWorld(shown, next, WalkHudRects(tree, *view)));
    if (!mismatch.empty()) return mismatch + " between two pictures of the still scene";
    return {};
}

// The lever VqPeers places beside the character opens a sluice when pulled: the test servers wash a tide over
// the screen (the game server's screen effect 107, a tint with a slight blur and ripple) and show an
// enchantment in the effects strip after it; the next pull lifts both.
const std::vector<uint32_t> PATH_EFFECTS = {0, 2, 6, 77};
constexpr double TIDE_SECONDS = 20; // the bound of a wait for the tide to come in or go out whole

// Pulls the lever with a click where its name label (shown while the names key is held) marks it, then leaves
// the pointer on open ground and the target cleared (Escape), so that the world is drawn as before.
bool PullLever(CWalkClient* client, CPlayer* player) {
    WalkTree tree;
    const WalkFrame* lever = nullptr;
    const bool named = client->Xdo("keydown alt") && WalkUntil(WALK_WINDOW_SECONDS, [&] {
        if (!client->Tree(&tree)) return false;
        lever = tree.ByText("Lever");
        return lever != nullptr;
    });
    client->Xdo("keyup alt");
    return named && player->Click((lever->x0 + lever->x1) / 2, (lever->y0 + lever->y1) / 2) &&
           client->Xdo("mousemove --sync 2 " + std::to_string(tree.height / 2)) && player->Key("Escape");
}

size_t EffectFrames(const WalkTree& tree) {
    const WalkFrame* strip = tree.Path(PATH_EFFECTS);
    return strip ? tree.Descendants(*strip).size() : 0;
}

// The window's picture (its world part, as the tree's size says) kept as name in the views' folder.
bool Picture(const WalkTree& tree, const std::string& name, GlXwdPicture* picture) {
    GlXwdPicture screen;
    if (!GlXwdCapture(&screen)) return false;
    *picture = Crop(screen, tree.width, tree.height);
    WalkSavePng(*picture, ViewsFolder() + "/" + name + ".png");
    return true;
}

// With post-processing on: the lever's tide comes in (the dump shows the tint pass running at the fade's full
// strength) and the window is the plain scene tinted as the client reports; used again, it goes out and the
// window is the plain scene again. *strip: the effects strip's frames with both enchantments shown.
std::string CheckTideOn(CWalkClient* client, CPlayer* player, const GlXwdPicture& plain, const std::string& name,
                        size_t* strip) {
    WalkTree tree;
    if (!PullLever(client, player)) return "the lever could not be pulled";
    const bool in = WalkUntil(TIDE_SECONDS, [&] {
        return client->Tree(&tree) && (tree.post.active & POSTPROC_TINT) && tree.post.fade >= 0.995f;
    });
    if (!in) return "the tide did not come in: post line " + std::to_string(tree.post.active) + " fade " +
                    std::to_string(tree.post.fade);
    GlXwdPicture shown;
    WalkTree after;
    const WalkFrame* view = tree.Path(PATH_GAME_VIEW);
    if (!view || !Picture(tree, name + "-tide", &shown) || !client->Tree(&after)) return "no picture of the tide";
    *strip = EffectFrames(after);
    printf("walk views: the tide: tint %.3f of %.3f %.3f %.3f, saturation %.3f, %zu frames in the effects strip\n",
           after.post.tint, after.post.tintColour[0], after.post.tintColour[1], after.post.tintColour[2],
           after.post.saturation, *strip);
    std::string mismatch = WalkTintMismatch(shown, plain, after.post, WalkHudRects(tree, *view));
    if (!mismatch.empty()) return "the tide on the window: " + mismatch;
    if (!PullLever(client, player)) return "the lever could not be pulled again";
    const bool out = WalkUntil(TIDE_SECONDS, [&] {
        return client->Tree(&tree) && !(tree.post.active & (POSTPROC_TINT | POSTPROC_MOTION_BLUR)) && tree.post.fade < 0.002f;
    });
    if (!out || !(view = tree.Path(PATH_GAME_VIEW)) || !Picture(tree, name + "-tide-out", &shown))
        return "the tide did not go out";
    mismatch = WalkWorldMismatch(WalkCompareWorld(shown, plain, WalkHudRects(tree, *view)));
    return mismatch.empty() ? mismatch : "once the tide went out, " + mismatch + " from the plain scene";
}

// With post-processing off: once the effects strip shows the lever's enchantment (which the servers send after
// the effect), the window is the plain scene.
std::string CheckTideOff(CWalkClient* client, CPlayer* player, const GlXwdPicture& plain, const std::string& name,
                         size_t strip) {
    WalkTree tree;
    if (!PullLever(client, player)) return "the lever could not be pulled";
    if (!WalkUntil(TIDE_SECONDS, [&] { return client->Tree(&tree) && EffectFrames(tree) >= strip; }))
        return "the effects strip never showed the tide's enchantment";
    const WalkFrame* view = tree.Path(PATH_GAME_VIEW);
    GlXwdPicture shown;
    if (!view || !Picture(tree, name + "-tide", &shown)) return "no picture of the tide";
    if (tree.post.active) return "post-processing is off, yet the frame ran effects " + std::to_string(tree.post.active);
    const std::string mismatch = WalkWorldMismatch(WalkCompareWorld(shown, plain, WalkHudRects(tree, *view)));
    return mismatch.empty() ? mismatch : "with post-processing off the tide changed the window: " + mismatch;
}

TEST(WalkViews, TheWorldIsItsHeadlessPictureWithPostProcessingOnAndOff) {
    if (!HasDisplayAndTools()) GTEST_SKIP() << "needs an X server, xdotool and montage: run under xvfb-run";
    CProgramFolder folder(EServer::Peers);
    const std::string password = "views-password-5a2c";
    CPeersProgram peers(folder, password);
    const unsigned port = peers.WaitReady();
    ASSERT_NE(port, 0u) << peers.Output();
    std::stringstream written;
    written << std::ifstream(folder.File("Vq.ini"), std::ios::binary).rdbuf();
    CWalkClient client(folder, port, password);
    CPlayer player(&client);
    size_t tideStrip = 0; // the effects strip's frames with the tide's enchantment, as the first client showed it
    for (const int postProcess : {1, 0}) {
        SCOPED_TRACE("PostProcess=" + std::to_string(postProcess));
        WriteIniPostProcess(folder, written.str(), postProcess);
        WalkTree tree;
        std::vector<uint32_t> offer = PATH_GAME_VIEW;
        offer.push_back(PATH_OFFER_CODE);
        ASSERT_TRUE(player.Restart(EStage::Game, &tree)) << client.Log();
        // The demo's skill capture offer lies over the world: Escape closes it.
        ASSERT_TRUE(player.WaitFor(offer, &tree) && player.Key("Escape") && player.WaitGone(offer));
        const std::string name = "post-" + std::to_string(postProcess) + "-" + std::to_string(tree.width) + "x" +
                                 std::to_string(tree.height);
        GlXwdPicture plain;
        EXPECT_EQ(CheckWorld(&client, name, &plain), "");
        // The setting reached the renderer: post-processing on or off as Vq.ini says.
        ASSERT_TRUE(client.Tree(&tree));
        ASSERT_TRUE(tree.post.known) << "the dump has no post line";
        EXPECT_EQ(tree.post.enabled, postProcess);
        printf("walk views: PostProcess=%d: enabled %d, effects %x, this frame %x\n", postProcess, tree.post.enabled,
               tree.post.effects, tree.post.active);
        if (postProcess)
            EXPECT_EQ(CheckTideOn(&client, &player, plain, name, &tideStrip), "");
        else if (tideStrip)
            EXPECT_EQ(CheckTideOff(&client, &player, plain, name, tideStrip), "");
        std::ofstream(std::string(VQ_WALK_FOLDER) + "/views/" + name + ".log", std::ios::binary) << client.Log();
    }
    EXPECT_EQ(client.Stop(), 0);
    EXPECT_EQ(peers.Stop(), 0);
}

} // namespace
