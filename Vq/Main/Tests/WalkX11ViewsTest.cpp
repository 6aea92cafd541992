// WalkX11ViewsTest.cpp: the game world on the window held against the same camera drawn headless with
// post-processing on and off (Vq.ini's Graphics PostProcess) at the display's size (the walk's display is
// 1600 x 1000, this test's 1280 x 800), and two pictures of the still scene taken one after the other alike.
#include "Vq/Main/Tests/WalkX11Player.h"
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

// The world on the window, against its headless picture and against a second picture taken right after; an
// empty string when both match, else what differs. The pictures are kept under name in the walk's folder.
std::string CheckWorld(CWalkClient* client, const std::string& name) {
    WalkTree tree;
    GlXwdPicture screen, again;
    const WalkFrame* view = nullptr;
    if (!client->Tree(&tree) || !(view = tree.Path(PATH_GAME_VIEW))) return "no game view in the frame tree";
    if (!GlXwdCapture(&screen) || !GlXwdCapture(&again)) return "the screen could not be read";
    const GlXwdPicture shown = Crop(screen, tree.width, tree.height), next = Crop(again, tree.width, tree.height);
    const std::string folder = std::string(VQ_WALK_FOLDER) + "/views";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    WalkSavePng(shown, folder + "/" + name + ".png");
    WalkSavePng(next, folder + "/" + name + "-next.png");
    std::string mismatch = WalkWorldAgainstHeadless(tree, *view, shown, folder + "/" + name + "-headless.png");
    if (!mismatch.empty()) return mismatch;
    mismatch = WalkWorldMismatch(WalkCompareWorld(shown, next, WalkHudRects(tree, *view)));
    if (!mismatch.empty()) return mismatch + " between two pictures of the still scene";
    return {};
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
        EXPECT_EQ(CheckWorld(&client, name), "");
        // The setting reached the renderer: post-processing on or off as Vq.ini says.
        ASSERT_TRUE(client.Tree(&tree));
        ASSERT_TRUE(tree.post.known) << "the dump has no post line";
        EXPECT_EQ(tree.post.enabled, postProcess);
        printf("walk views: PostProcess=%d: enabled %d, effects %x, this frame %x\n", postProcess, tree.post.enabled,
               tree.post.effects, tree.post.active);
        std::ofstream(std::string(VQ_WALK_FOLDER) + "/views/" + name + ".log", std::ios::binary) << client.Log();
    }
    EXPECT_EQ(client.Stop(), 0);
    EXPECT_EQ(peers.Stop(), 0);
}

} // namespace
