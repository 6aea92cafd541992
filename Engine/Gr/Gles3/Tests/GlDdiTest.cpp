// GlDdiTest.cpp: the walk over a command buffer, one hand-built buffer per row, and what the entry
// answers for types it has no handler for.
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"

#include "Platform/Window/PlatWindow.h"

#include <cstdlib>
#include <thread>

namespace {

// A record of bytes (a multiple of 4) and type; word 2, when there, is the status the stub dispatch answers.
std::vector<uint32_t> Rec(uint32_t bytes, uint32_t type, std::vector<uint32_t> words = {}) {
    std::vector<uint32_t> out = {bytes, type};
    out.insert(out.end(), words.begin(), words.end());
    while (out.size() * 4 < bytes) out.push_back(0);
    return out;
}
std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A display-mode index past any window system's list: the query answers DDI_STATUS_NO_MODE.
constexpr uint32_t NO_SUCH_MODE = 0xFFFFFFFF;

std::vector<uint32_t> s_dispatched;

uint32_t StubDispatch(const DdiCmd& cmd, void*) {
    s_dispatched.push_back(cmd.type);
    return cmd.bytes >= 12 ? ((const uint32_t*)&cmd)[2] : 0;
}

struct WalkCase {
    const char* name;
    std::vector<uint32_t> words;
    uint32_t bytes; // of the words handed over; ~0u: all of them
    uint32_t status;
    std::vector<uint32_t> dispatched;
};

} // namespace

TEST(GlDdiWalk, Cases) {
    const WalkCase cases[] = {
        {"empty", {}, ~0u, 0, {}},
        {"only the first fails", Join({Rec(12, 0, {9}), Rec(12, 1, {0})}), ~0u, 0, {0, 1}},
        {"the last fails", Join({Rec(12, 0, {0}), Rec(12, 1, {7})}), ~0u, 7, {0, 1}},
        {"device lost counts as done", Join({Rec(12, 0, {2})}), ~0u, 0, {0}},
        {"not ready counts as done", Join({Rec(12, 0, {3})}), ~0u, 0, {0}},
        {"a batch steps over its sub-commands",
         Join({Rec(16, 21, {0, 16 + 16 + 52}), Rec(16, 25, {4}), Rec(52, 24, {4}), Rec(12, 15, {6})}),
         ~0u,
         6,
         {21, 15}},
        {"eight-byte records", Join({Rec(8, 5), Rec(8, 13), Rec(8, 2)}), ~0u, 0, {5, 13, 2}},
        {"a byte count of 0", Join({Rec(12, 0, {0}), {0, 0, 0}}), ~0u, 9, {0}},
        {"a byte count below the header", Join({{4, 0}}), ~0u, 9, {}},
        {"a byte count no multiple of 4", Join({Rec(12, 0, {0}), {10, 0, 0}}), ~0u, 9, {0}},
        {"batch bytes no multiple of 4", Join({Rec(16, 21, {0, 18}), {0}}), ~0u, 9, {}},
        {"a record past the end", Join({Rec(24, 0, {0})}), 12, 9, {}},
        {"a tail shorter than a header", Join({Rec(12, 0, {0}), {4}}), ~0u, 9, {0}},
        {"a batch past the end", Join({Rec(16, 21, {0, 64})}), ~0u, 9, {}},
        {"a batch below its header", Join({Rec(16, 21, {0, 8}), Rec(12, 0, {0})}), ~0u, 9, {}},
        {"a batch header cut short", Join({Rec(12, 21, {0})}), ~0u, 9, {}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        GrLogCapture log;
        s_dispatched.clear();
        const uint32_t bytes = c.bytes == ~0u ? (uint32_t)(c.words.size() * 4) : c.bytes;
        EXPECT_EQ(DdiWalk(c.words.data(), bytes, StubDispatch, nullptr), c.status);
        EXPECT_EQ(s_dispatched, c.dispatched);
        EXPECT_EQ(log.Count(LOG_ERROR, "walk ended"), c.status == 9 ? 1u : 0u);
    }
}

TEST(GlDdiEntry, TypesWithoutAHandlerAnswer9) {
    struct Case {
        uint32_t type, bytes;
        bool logged; // the "not implemented" Debug line
    };
    const Case cases[] = {{19, 8, true}, {31, 8, true}, {35, 8, true}, {6, 12, true}, {7, 8, true}, {25, 16, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        GrLogCapture log;
        const std::vector<uint32_t> words = Rec(c.bytes, c.type);
        EXPECT_EQ(DdiGlEntry(0, c.bytes, words.data()), DDI_STATUS_UNKNOWN_COMMAND);
        const std::string line = "GlES DDI command not implemented: " + std::to_string(c.type);
        EXPECT_EQ(log.Count(LOG_DEBUG, line.c_str()), c.logged ? 1u : 0u);
    }
    // A query with no context leaves the back end free for any thread.
    EXPECT_EQ(DdiGlEntry(0, 0, nullptr), DDI_STATUS_OK);
}

TEST(GlDdiEntry, ARecordShorterThanItsTypeIsRefused) {
    GrLogCapture log;
    const std::vector<uint32_t> words =
        Join({Rec(12, DDI_CMD_GET_ADAPTER), Rec(48, DDI_CMD_GET_DISPLAY_MODE, {0, NO_SUCH_MODE})});
    EXPECT_EQ(DdiGlEntry(0, (uint32_t)words.size() * 4, words.data()), DDI_STATUS_NO_MODE);
    EXPECT_EQ(log.Count(LOG_ERROR, "below 40"), 1u);
}

TEST(GlDdiEntry, StatusOfTheLastRecord) {
    const std::vector<uint32_t> adapter = Rec(sizeof(DdiCmdGetAdapter), DDI_CMD_GET_ADAPTER);
    const std::vector<uint32_t> mode =
        Rec(sizeof(DdiCmdGetDisplayMode), DDI_CMD_GET_DISPLAY_MODE, {0, NO_SUCH_MODE});
    const std::vector<uint32_t> modeFirst = Join({mode, adapter}), modeLast = Join({adapter, mode});
    EXPECT_EQ(DdiGlEntry(0, (uint32_t)modeFirst.size() * 4, modeFirst.data()), DDI_STATUS_OK);
    EXPECT_EQ(DdiGlEntry(0, (uint32_t)modeLast.size() * 4, modeLast.data()), DDI_STATUS_NO_MODE);
}

TEST(GlDdiEntry, AdapterQueryForIndex5LeavesNoContextAndNoThread) {
    uint32_t caps = 0;
    DdiCmdGetAdapter cmd = MakeCmd<DdiCmdGetAdapter>(DDI_CMD_GET_ADAPTER);
    cmd.adapter = 5;
    cmd.flags = DdiAddrOf(&caps);
    EXPECT_EQ(SendCmd(5, cmd), DDI_STATUS_OK);
    EXPECT_EQ(caps, IGles3::CAPS);
    EXPECT_FALSE(IGles3::IGlDdiGetContext(5));
    // Another thread is accepted: the binding ended with the last (empty) entry.
    uint32_t status = ~0u;
    std::thread other([&] { status = SendCmd(5, cmd); });
    other.join();
    EXPECT_EQ(status, DDI_STATUS_OK);
}

// The display modes are the window system's list, read through the platform layer; past its end, or for
// another adapter, there is none.
TEST(GlDdiEntry, DisplayModesComeFromTheWindowSystem) {
    unsigned screenWidth, screenHeight;
    // Why: a window system that an earlier case brought up stays up for the cases after.
    const bool wasUp = PlatWindowGetScreenSize(&screenWidth, &screenHeight);
    if (!wasUp) setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(PlatWindowInit());
    unsigned count = 0;
    for (unsigned index = 0;; ++index) {
        unsigned expect[4];
        const bool exists = PlatWindowGetDisplayMode(index, &expect[0], &expect[1], &expect[2], &expect[3]);
        uint32_t got[4] = {7, 7, 7, 7};
        DdiCmdGetDisplayMode cmd = MakeCmd<DdiCmdGetDisplayMode>(DDI_CMD_GET_DISPLAY_MODE);
        cmd.mode = index;
        cmd.width = DdiAddrOf(&got[0]);
        cmd.height = DdiAddrOf(&got[1]);
        cmd.colorBits = DdiAddrOf(&got[2]);
        cmd.refreshRate = DdiAddrOf(&got[3]);
        EXPECT_EQ(DdiGlEntry(0, sizeof(cmd), &cmd), exists ? DDI_STATUS_OK : DDI_STATUS_NO_MODE);
        if (!exists) break;
        for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(got[i], expect[i]) << index << " " << i;
        ++count;
        ASSERT_LT(index, 1000u);
    }
    EXPECT_GE(count, 1u); // every driver offers at least its desktop mode
    DdiCmdGetDisplayMode other = MakeCmd<DdiCmdGetDisplayMode>(DDI_CMD_GET_DISPLAY_MODE);
    other.adapter = 1;
    EXPECT_EQ(DdiGlEntry(0, sizeof(other), &other), DDI_STATUS_NO_ADAPTER);
    if (!wasUp) PlatWindowShutdown();
}
