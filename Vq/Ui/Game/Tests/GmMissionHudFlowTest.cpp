// GmMissionHudFlowTest.cpp: the mission HUD in the game view against the game peer over loopback, drawn by
// the GL ES 3 back end without a window (the frames alone, a small surface, one capture): the peer opens the
// fixture mission (a clock, a score box, two progress bars, three objectives and a quest); the status panel
// shows the clock's title and time, the progress list both bars and the task tracker the three objectives in
// order. The picture matches a reference composed from the same art and texts: the tracker's lines drawn by a
// text frame of the label's style at the place the tracker computes, pixel for pixel; the bars' border art's
// cells at each entry's corners and edges; and nothing drawn outside the pieces' places.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"
#include "Vq/Ui/Game/Tests/GmFlowGl.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextLocal.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerQuest.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackQuest.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmMissionStatus.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/Quest/Quest.h"
#include "Vq/Ui/Game/Score/ScoreBox.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr unsigned HUD_FLOW_W = 400, HUD_FLOW_H = 300; // the drawing surface
constexpr uint32_t HUD_FLOW_BACKGROUND = 0xFF000000;
constexpr uint32_t HUD_FLOW_QUEST = 7; // the fixture mission's quest
constexpr uint32_t HUD_FLOW_MS = 50;   // one frame
constexpr uint32_t HUD_FLOW_PIECES[] = {GM_HUD_MISSION_STATUS, GM_HUD_MISSION_PROGRESS, GM_HUD_TASK_TRACKER};
// The tracker's label: a multi-line text of text style 7 with markup (flag 16), QT_LABEL_X units from the
// tracker's left edge, measured within 243 by 64 units.
constexpr int32_t HUD_FLOW_LABEL_STYLE = 7;
constexpr uint32_t HUD_FLOW_LABEL_MARKUP = 16;
constexpr float HUD_FLOW_BOX_BORDER = 12;        // the score box's border beyond its rectangle
constexpr uint32_t HUD_FLOW_REFERENCE_CODE = 77; // a child code the entry does not use
constexpr float HUD_FLOW_LABEL_X = 42, HUD_FLOW_LABEL_WIDTH = 243, HUD_FLOW_LABEL_HEIGHT = 64;

// The client's string files: the fixture's English game texts, this many ids a file, written into the default
// archive when the text cache asks for one and held open so that it is resident at the cache's next look.
constexpr unsigned HUD_FLOW_STRINGS_PER_FILE = 4096;
constexpr uint32_t HUD_FLOW_STRING_FILE = 0x6500; // file i is this id + i
std::vector<HFile> s_hudFlowHeld;

void HudFlowDownload(uint32_t fileId) {
    PackWriteArchiveFile(
        nullptr, fileId,
        PackStringFile(PackEnglishGameTextFile(fileId - HUD_FLOW_STRING_FILE, HUD_FLOW_STRINGS_PER_FILE)));
    if (const HFile held = FileOpenId(nullptr, fileId, 0, FILE_OPEN_READ, nullptr))
        s_hudFlowHeld.push_back(held);
}

void HudFlowRegisterStrings() {
    const unsigned files = PackEnglishGameTexts().rbegin()->first / HUD_FLOW_STRINGS_PER_FILE + 1;
    std::vector<std::u16string> paths;
    for (unsigned i = 0; i < files; ++i) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(HUD_FLOW_STRING_FILE + i, path);
        paths.emplace_back(path);
    }
    std::vector<const wchar*> pointers;
    for (const std::u16string& path : paths) pointers.push_back(path.c_str());
    TextSetDownloadFunc(HudFlowDownload, HUD_FLOW_STRINGS_PER_FILE);
    TextSetLanguageFiles(LANGUAGE_ENGLISH, files, pointers.data());
}

class GmMissionHudFlowTest : public GmFlowTest {
protected:
    void SetUp() override {
        GmFlowTest::SetUp();
        if (HasFatalFailure()) return;
        m_gl = std::make_unique<GlHeadless>();
        ASSERT_TRUE(m_gl->Open(HUD_FLOW_W, HUD_FLOW_H));
    }
    void TearDown() override {
        if (m_frames) {
            OnGameThread([&] {
                if (m_view) FrameDestroy(m_view);
                FrameSystemShutdown();
            });
        }
        if (m_context) OnGameThread([] { TextContextReset(); }); // the cache lets go of the string files
        for (HFile held : s_hudFlowHeld) HandleClose(held);
        s_hudFlowHeld.clear();
        GmFlowTest::TearDown();
        if (m_gl) GmFlowCloseGl(m_gl);
    }
    // The game view over the GL ES 3 device with the start-up content a log-in brings and the HUD's art.
    void MakeView() {
        OnGameThread([&] {
            unsigned count = 0;
            const PeerContentFile* files = PeerStartupFiles(&count);
            for (unsigned i = 0; i < count; ++i)
                PackWriteArchiveFile(nullptr, files[i].baseId,
                                     std::vector<uint8_t>(files[i].data, files[i].data + files[i].bytes));
            std::string error;
            EXPECT_TRUE(PackQuestContent(&error)) << error;
            EXPECT_TRUE(PackWriteFlatArt(nullptr, {SCORE_BOX_ICON_ART, 512, 128, 52, 52}, &error)) << error;
            HudFlowRegisterStrings();
            FrameSystemInit(m_gl->Device());
            m_frames = true;
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(PACK_UI_FORM_FILE, path);
            EXPECT_EQ(FrameLoadFormFile(path), 1u);
            FrameComputeRootSize(HUD_FLOW_W, HUD_FLOW_H, 1.0f);
            m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, nullptr);
            MathVec2 root = {0, 0};
            FrameGetRootSize(&root);
            m_scale = HUD_FLOW_W / root.x;
        });
        ASSERT_NE(m_view, 0u);
    }
    void Step() {
        OnGameThread([] { AgentUpdate(HUD_FLOW_MS); });
        m_ms += HUD_FLOW_MS;
        PeerGameScriptRun(m_game, GM_FLOW_START_MS + m_ms);
        Pump(1, HUD_FLOW_MS);
        OnGameThread([&] {
            GmFlowToolkitFrame(HUD_FLOW_MS / 1000.0f);
            // Why drawn: the device loads the art over its frames.
            FrameCacheDraw(HUD_FLOW_MS / 1000.0f);
            GrDeviceFlush(nullptr);
        });
    }
    // Frames until check holds, where it waits on the peer's messages or on another thread (GmFlowTest's
    // handshake with this fixture's frame).
    bool StepUntilAnswered(const std::function<bool()>& check) {
        return GmFlowTest::StepUntilAnswered(check, [&] { Step(); });
    }
    uint32_t Piece(uint32_t code) { return FrameGetChild(m_view, code); }
    // The mission HUD's pieces alone, without the world and the rest of the HUD (the game thread).
    GlPicture Render() {
        std::vector<uint32_t> pieces;
        for (uint32_t code : HUD_FLOW_PIECES) pieces.push_back(Piece(code));
        const std::vector<uint32_t> hidden = GmFlowHideViewBut(m_view, pieces);
        FrameEnableRender3D(m_view, 0);
        GmFlowToolkitFrame(0);
        const GlPicture picture = GmFlowRender(*m_gl, HUD_FLOW_BACKGROUND);
        FrameEnableRender3D(m_view, 1);
        GmFlowShowAgain(hidden);
        return picture;
    }
    // The decoded texts of a text and a multi-line text frame (the game thread).
    static std::u16string Shown(uint32_t frame) {
        TArray<wchar> decoded;
        if (frame) CtlTextGetDecodedText(frame, &decoded);
        return decoded.Count() ? std::u16string(decoded.Ptr()) : std::u16string();
    }
    static std::u16string Decoded(uint32_t frame) {
        TArray<wchar> decoded;
        CtlTextMlGetDecodedText(frame, &decoded);
        return decoded.Count() ? std::u16string(decoded.Ptr()) : std::u16string();
    }
    // The root point at the centre of pixel (x, y) of a picture of the whole root (rows top first).
    MathVec2 RootPoint(const GlPicture& picture, unsigned x, unsigned y) const {
        return {(x + 0.5f) / m_scale, (picture.height - y - 0.5f) / m_scale};
    }
    // Calls f for each pixel whose centre lies inside r (root units).
    template <class F> void ForPixels(const GlPicture& picture, const MathRect& r, F f) const {
        for (unsigned y = 0; y < picture.height; ++y)
            for (unsigned x = 0; x < picture.width; ++x) {
                const MathVec2 at = RootPoint(picture, x, y);
                if (at.x >= r.x0 && at.x < r.x1 && at.y >= r.y0 && at.y < r.y1) f(x, y);
            }
    }
    // The share of the pixels inside r that are not the background.
    double Covered(const GlPicture& picture, const MathRect& r) const {
        unsigned all = 0, drawn = 0;
        ForPixels(picture, r, [&](unsigned x, unsigned y) {
            const uint8_t* p = picture.At(x, y);
            ++all;
            drawn += p[0] + p[1] + p[2] > 0;
        });
        return all ? (double)drawn / all : 0;
    }
    void ExpectPixel(const GlPicture& picture, const MathVec2& at, uint32_t argb) const {
        const unsigned x = (unsigned)(at.x * m_scale), y = picture.height - 1 - (unsigned)(at.y * m_scale);
        ASSERT_TRUE(x < picture.width && y < picture.height);
        const uint8_t* p = picture.At(x, y);
        const uint32_t got = 0xFF000000u | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        EXPECT_EQ(got, argb) << "at " << at.x << ", " << at.y;
    }

    std::unique_ptr<GlHeadless> m_gl;
    bool m_frames = false;
    uint32_t m_view = 0;
    float m_scale = 1; // pixels a root unit
};

TEST_F(GmMissionHudFlowTest, TheFixtureMissionsHudDrawsItsArtAndTextsInTheirPlaces) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MakeView());
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerQuestFixtureMission(), GM_FLOW_START_MS + m_ms));

    // The peer's clock, score box, bars and objectives reach the status panel, the progress list and the
    // task tracker, which shows the first three open objectives.
    uint32_t clock = 0, box = 0, label = 0, entries[2] = {};
    std::u16string lines;
    ASSERT_TRUE(StepUntilAnswered([&] {
        clock = FrameGetChild(Piece(GM_HUD_MISSION_STATUS), GM_MISSION_STATUS_CHILD_CLOCK);
        box = FrameGetChild(Piece(GM_HUD_MISSION_STATUS), GM_MISSION_STATUS_CHILD_SCORE);
        for (uint32_t id = 0; id < 2; ++id) entries[id] = FrameGetChild(Piece(GM_HUD_MISSION_PROGRESS), id);
        label = FrameGetChild(FrameGetChild(Piece(GM_HUD_TASK_TRACKER), QUEST_TRACKER_CHILD_ENTRY),
                              QUEST_TRACKER_ENTRY_CHILD_LABEL);
        lines = label ? Decoded(label) : u"";
        return clock && box && FrameIsVisible(box) && entries[0] && entries[1] &&
               Shown(FrameGetChild(clock, MISSION_TIMER_CHILD_TITLE)) == u"Time left" &&
               !Shown(FrameGetChild(clock, MISSION_TIMER_CHILD_CLOCK)).empty() &&
               lines.find(u"Return to the camp") != std::u16string::npos;
    })) << "the mission's HUD";
    // The quest is held with its log texts (the tracker shows the mission's objectives before it).
    OnGameThread([] {
        unsigned iterator = 0;
        EXPECT_EQ(CharCliEnumQuests(&iterator), HUD_FLOW_QUEST);
        CharQuestDetails details = {};
        EXPECT_NE(CharCliGetQuestDetails(HUD_FLOW_QUEST, &details), 0);
    });
    const size_t gate = lines.find(u"Open the gate"), shrine = lines.find(u"Light the shrine");
    EXPECT_TRUE(gate < shrine && shrine < lines.find(u"Return to the camp")) << "in the peer's order";
    // Why the steps: the device loads the art over its frames.
    for (int i = 0; i < 10; ++i) Step();

    GlPicture picture, reference;
    MathRect entryRects[2], labelRect = {}, clockRect, boxRect;
    OnGameThread([&] {
        picture = Render();
        // The places the pieces took: each progress entry, the clock panel, the score box.
        for (unsigned i = 0; i < 2; ++i) entryRects[i] = GmFlowWindowRect(entries[i]);
        clockRect = GmFlowWindowRect(clock);
        // The box host spans the panel; the box itself is its child of the peer's box id 0.
        boxRect = GmFlowWindowRect(FrameGetChild(box, 0));
        // The reference: the tracker's label hidden and its text drawn instead by a text frame of the label's
        // style in the tracker's entry, at the place the tracker computes for it: QT_LABEL_X units in from
        // the left edge, its top at the entry's top.
        TArray<wchar> coded;
        CtlTextMlGetCodedText(label, &coded);
        const uint32_t entry = FrameGetParent(label);
        MathVec2 entrySize = {0, 0};
        FrameGetGeometry(entry, nullptr, &entrySize, nullptr, nullptr);
        const uint32_t text = FrameCreate(entry, 0x300, HUD_FLOW_REFERENCE_CODE, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetText(text, coded.Ptr());
        CtlTextMlSetTextFlags(text, HUD_FLOW_LABEL_MARKUP);
        FrameSetTextStyle(text, HUD_FLOW_LABEL_STYLE);
        MathVec2 size = {0, 0};
        FrameMeasure(&size, text, {HUD_FLOW_LABEL_WIDTH, HUD_FLOW_LABEL_HEIGHT});
        const MathVec2 at = {HUD_FLOW_LABEL_X, entrySize.y - size.y};
        FrameSetRect(text, at, size);
        MathVec2 inRoot = {0, 0};
        FrameMapPoint(&inRoot, entry, at, 0);
        labelRect = {inRoot.x, inRoot.y, inRoot.x + size.x, inRoot.y + size.y};
        FrameShowAlt(label, 0);
        reference = Render();
        FrameShowAlt(label, 1);
        FrameDestroy(text);
    });
    const std::string saved = picture.SavePng("GmMissionHudFlow");
    SCOPED_TRACE(saved);

    // The label's text as the reference draws it, pixel for pixel, at the tracker's computed place (and
    // around it, where a label out of place would show).
    unsigned compared = 0, differing = 0, lit = 0;
    const MathRect around = {labelRect.x0 - 8, labelRect.y0 - 8, labelRect.x1 + 8, labelRect.y1 + 8};
    ForPixels(picture, around, [&](unsigned x, unsigned y) {
        ++compared;
        differing += memcmp(picture.At(x, y), reference.At(x, y), 3) != 0;
        lit += picture.At(x, y)[0] > 64;
    });
    EXPECT_GT(lit, 50u) << "the objectives' letters";
    EXPECT_EQ(differing, 0u) << "of " << compared;
    if (differing) reference.SavePng("GmMissionHudFlow-reference");

    // Each progress entry wears the bars' border art, a grid of 4 x 4 cells of 32 texels: the top corners
    // show cells 0 and 3, the edges below them cells 4 and 7 and the top edge cell 1; its bar covers the
    // lower part; the clock panel and the score box are drawn where they stand.
    for (unsigned i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const MathRect& r = entryRects[i];
        const struct {
            MathVec2 at;
            unsigned cell;
        } samples[] = {{{r.x0 + 3, r.y1 - 3}, 0},
                       {{r.x1 - 3, r.y1 - 3}, 3},
                       {{r.x0 + r.x1 / 4, r.y1 - 3}, 1},
                       {{r.x0 + 3, r.y1 - 14}, 4},
                       {{r.x1 - 3, r.y1 - 14}, 7}};
        for (const auto& sample : samples)
            ExpectPixel(picture, sample.at, PackFlatArtColor(PACK_QUEST_BAR_BORDER_ID, sample.cell));
        EXPECT_GT(Covered(picture, {r.x0, r.y0, r.x1, r.y0 + 12}), 0.9) << "the bar";
    }
    EXPECT_GT(Covered(picture, clockRect), 0.5) << "the clock panel";
    EXPECT_GT(Covered(picture, boxRect), 0.5) << "the score box";
    // Nothing else is drawn: outside those places the background shows.
    unsigned stray = 0;
    MathVec2 root = {0, 0};
    OnGameThread([&] { FrameGetRootSize(&root); });
    // Each place with the margin its drawing may take: the score box wears its border outside its rectangle.
    const std::vector<std::pair<MathRect, float>> places = {{entryRects[0], 2},
                                                            {entryRects[1], 2},
                                                            {clockRect, 2},
                                                            {boxRect, HUD_FLOW_BOX_BORDER},
                                                            {labelRect, 2}};
    ForPixels(picture, {0, 0, root.x, root.y}, [&](unsigned x, unsigned y) {
        const MathVec2 at = RootPoint(picture, x, y);
        for (const auto& [r, m] : places)
            if (at.x >= r.x0 - m && at.x <= r.x1 + m && at.y >= r.y0 - m && at.y <= r.y1 + m) return;
        const uint8_t* p = picture.At(x, y);
        stray += p[0] + p[1] + p[2] > 0;
    });
    EXPECT_EQ(stray, 0u) << "pixels drawn outside the HUD's pieces";
}

} // namespace
