// GmCtlSkImageTest.cpp: the skill image on the recording back end over fixture skill rows and a scripted
// world: frame kinds by type, elite flag and style, the icon's quad, the overlay visibility and ready-mark
// rule, the requirement rule and its marks, the icon file arriving while the loading picture shows, skill ids
// from the server past the table, the class's conversion by device metric 19; and the overlays' timing:
// adrenaline fill and blink, duration bar, recharge clock, capture flare.
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrTextureLocal.h"
#include "Tools/Pack/Pack.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmCtlSkCapture.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImageLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlSkImageTestRows.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Si = Controls::SkillImage;

namespace {

// The agent ids are distinct and not zero because zero means no agent or no target here: Image
// sends no agent message for it. 5 is the controlled agent, which the requirement rule compares
// with the skill's own agent.
constexpr uint32_t SK_TEST_PLAYER = 5, SK_TEST_HERO = 6, SK_TEST_FOE = 9;
// Returned as the inventory of agent 5 only; other agents get 0. A broadcast item record must
// carry this id in its first word to be followed by the image.
constexpr uint32_t SK_TEST_INVENTORY = 40;
// The expected sizes below derive from this side: 0.5 gives 28, 0.75 gives 42, 0.375 gives 21 and
// 4/7 gives 32.
constexpr float SK_TEST_SIDE = 56;

// The world the skill image reads.
struct SkTestWorld {
    // SetUp assigns a fresh value, so a test may change fields without putting them back.
    // Allegiance starts at 3, under which a target can meet a requirement; the other fields start
    // at 0.
    uint32_t target = 0, allegiance = 3, combo = 0, charFlags = 0, observer = 0, mainHand = 0;
    uint32_t metric = 0;
    // Counts the calls of iconFile. Tests compare it before and after a message to see whether the
    // image asked for its icon again.
    unsigned iconAsks = 0;
};
// The lambdas of SkTestCalls capture nothing and read this at the time of the call, so a field
// changed between two messages is seen by the next one without installing the calls again.
SkTestWorld s_world;
std::vector<std::string> s_errors;

// Keeps only messages of severity LOG_ERROR, each narrowed one character at a time, so text
// outside the narrow range would not survive. Collecting an error fails nothing by itself: a test
// that cares must look at s_errors.
unsigned SkTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) {
        std::string line;
        for (const wchar* c = text; *c; ++c) line += (char)*c;
        s_errors.push_back(line);
    }
    return 0;
}

// Builds the scripted call table. It starts zeroed rather than from the default calls, so an entry
// not set here stays null, and one that the skill image begins to use must be added.
GmCtlSkImageCalls SkTestCalls() {
    GmCtlSkImageCalls calls = {};
    calls.controlledAgent = [] { return SK_TEST_PLAYER; };
    calls.target = [] { return s_world.target; };
    calls.allegiance = [](uint32_t) { return s_world.allegiance; };
    calls.comboState = [](uint32_t) { return s_world.combo; };
    calls.charFlags = [](uint32_t) { return s_world.charFlags; };
    calls.isObserver = [] { return s_world.observer; };
    calls.agentInventory = [](uint32_t agent) { return agent == SK_TEST_PLAYER ? SK_TEST_INVENTORY : 0u; };
    // Both the inventory and slot 0 must match, so a lookup with the wrong agent's inventory or
    // another slot reads as an empty hand and shows up as a failed weapon rule.
    calls.equippedType = [](uint32_t inventory, uint32_t slot) {
        return inventory == SK_TEST_INVENTORY && slot == 0 ? s_world.mainHand : 0u;
    };
    // The file id is the base plus the skill id, which lets a test work out the cache key and the
    // archive file of any skill without asking the image.
    calls.iconFile = [](unsigned skill) {
        ++s_world.iconAsks;
        return SK_TEST_ICON_BASE + skill;
    };
    // Only metric 19 answers with the scripted value. Reading another metric gives 0, which the
    // conversion test would see as a wrong decision for 0x8000 and 0xA000.
    calls.deviceMetric = [](unsigned metric) { return metric == 19 ? s_world.metric : 0u; };
    return calls;
}

class GmCtlSkImageTest : public FrameRenderTest {
protected:
    // The archive and the skill rows are in place before a test can create an image, and the world
    // is reset before the calls that read it are installed. A fatal failure in either guarded step
    // leaves SetUp at once.
    void SetUp() override {
        FrameRenderTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_archive.Open("GmCtlSkImageTest"));
        ArchiveSetDefault(m_archive.Archive());
        ASSERT_NO_FATAL_FAILURE(GmCtlSkTestLoadSkills(true));
        s_world = {};
        s_errors.clear();
        const GmCtlSkImageCalls calls = SkTestCalls();
        GmCtlSkImageSetCallsForTest(&calls);
        LogAddHandler(SkTestLog);
    }
    // The base is torn down first, while the scripted calls, the skill rows and the archive still
    // stand, so whatever the remaining frames do on their way out still finds them. The archive
    // stops being the default before it closes.
    void TearDown() override {
        FrameRenderTest::TearDown();
        LogRemoveHandler(SkTestLog);
        GmCtlSkImageSetCallsForTest(nullptr);
        GmCtlSkTestLoadSkills(false);
        ArchiveSetDefault(nullptr);
        m_archive.Close();
    }

    // Creates an image of 56 by 56 at (100, 100). A zero skill or agent sends no message, so the
    // image keeps its initial state. The agent goes first, so that it is already known when the
    // skill message has the requirements worked out.
    uint32_t Image(uint32_t style = 0, unsigned skill = 0, uint32_t agent = 0) {
        uint32_t frame = 0;
        InContext([&] {
            frame = FrameCreate(0, style, 0, Si::Proc, 0, nullptr);
            FrameSetRect(frame, {100, 100}, {SK_TEST_SIDE, SK_TEST_SIDE});
            if (agent) FrameSendMsg(frame, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, agent, nullptr);
            if (skill) FrameSendMsg(frame, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, nullptr);
        });
        return frame;
    }
    // The return value of the message is dropped; result is only the message's output pointer. A
    // test that needs the return value calls FrameSendMsg itself, as OverlayClassesAlone does.
    void Send(uint32_t frame, unsigned msg, uintptr_t value, void* result = nullptr) {
        InContext([&] { FrameSendMsg(frame, msg, value, result); });
    }
    void Broadcast(unsigned msg, uintptr_t value) {
        InContext([&] { FrameBroadcastMsg(msg, value, nullptr); });
    }
    // Moves the time of the frames without a drawing pass, so a test can check what the time step
    // alone changes. The message carries the address of a local, valid only during the broadcast.
    void Step(float seconds) {
        const FrameMsgTimeStep step = {seconds, seconds};
        InContext([&] { FrameMsgBroadcast(FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr); });
    }
    // Gives 0 when no child has this code, which the tests use as the sign that an overlay was
    // removed and not just hidden.
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(frame, code); });
        return child;
    }
    bool Shown(uint32_t frame) {
        unsigned shown = 0;
        InContext([&] { shown = FrameIsShown(frame); });
        return shown != 0;
    }
    // Which children exist: "" for none, else their codes with a '-' after a hidden one ("1 4 12-").
    std::string Children(uint32_t frame) {
        std::string text;
        // Codes are scanned in ascending order, so the text does not depend on the order in which
        // the children were made. With child 1 hidden, 4 shown and 9 hidden it reads "1- 4 9-".
        for (uint32_t code = 0; code < GM_CTL_SKILL_IMAGE_CHILDREN; ++code) {
            const uint32_t child = Child(frame, code);
            if (!child) continue;
            if (!text.empty()) text += " ";
            text += std::to_string(code) + (Shown(child) ? "" : "-");
        }
        return text;
    }
    // Gives the bounding box of each model in the layer, in the layer's own model order, and an
    // empty list when the layer has no models. The boxes are in the vertices' own coordinates: the
    // model's transform is not applied, so a unit quad scaled by its transform would come out as 1
    // by 1.
    static std::vector<MathRect> LayerRects(uint32_t frame, unsigned layer) {
        std::vector<MathRect> rects;
        const TArray<HGrModel>* models = LayerModels(frame, layer);
        for (unsigned i = 0; models && i < models->Count(); ++i) {
            // The first call, without a buffer, only returns the vertex count. The second fills
            // five floats per vertex: x and y at offsets 0 and 1, the texture coordinates at 3 and
            // 4.
            const unsigned count = GrNullModelGetVertices((*models)[i], 0, nullptr, 0);
            std::vector<float> v(count * 5);
            GrNullModelGetVertices((*models)[i], 0, v.data(), count);
            // The box starts at the first vertex and not at zero; otherwise a quad that lies away
            // from the origin would be stretched to reach it.
            MathRect r = {v[0], v[1], v[0], v[1]};
            for (size_t k = 0; k < v.size(); k += 5)
                r = {std::min(r.x0, v[k]), std::min(r.y0, v[k + 1]), std::max(r.x1, v[k]),
                     std::max(r.y1, v[k + 1])};
            rects.push_back(r);
        }
        return rects;
    }
    // Four bytes are no picture, but the loading picture waits only for the file to exist, so they
    // are enough to end the wait.
    void PutFile(uint32_t fileId) { PackWriteArchiveFile(m_archive.Archive(), fileId, {1, 2, 3, 4}); }

    // The default archive while a test runs, so a file put into it by PutFile in the middle of a
    // test is found by the image's next poll.
    CExeScratchArchive m_archive;
};

// ---- Frame kinds and the icon quad

TEST_F(GmCtlSkImageTest, FrameKindsFollowTypeEliteAndStyle) {
    struct Case {
        unsigned skill;
        unsigned plain, typed; // without and with the type-frames style
        uint32_t barColour;    // with the style
    };
    // An elite skill's kind is one above that of its ordinary partner: 8 and 9 without the style,
    // 0 and 1 for type 8 with it. Skill 0 keeps kind 8 and white under both styles. The P10 rows
    // show that a type 6 skill can still get a different pair, 10 and 11 instead of 2 and 3.
    const Case cases[] = {
        {0, 8, 8, 0xFFFFFFFF},
        {SK_TEST_TYPE8, 8, 0, 0xFFDFB13E},
        {SK_TEST_TYPE8_ELITE, 9, 1, 0xFFDFB13E},
        {SK_TEST_TYPE6, 8, 2, 0xFFA8D438},
        {SK_TEST_TYPE6_ELITE, 9, 3, 0xFFA8D438},
        {SK_TEST_TYPE6_P10, 8, 10, 0xFFBE9F49},
        {SK_TEST_TYPE6_P10_ELITE, 9, 11, 0xFFBE9F49},
        {SK_TEST_TYPE4, 8, 4, 0xFFE93DB5},
        {SK_TEST_TYPE4_ELITE, 9, 5, 0xFFE93DB5},
        {SK_TEST_ATTACK_B9, 8, 6, 0xFF4E9C49},
        {SK_TEST_ATTACK_46_ELITE, 9, 7, 0xFF4E9C49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skill);
        EXPECT_EQ(Si::GetFrameKind(c.skill, 0), c.plain);
        EXPECT_EQ(Si::GetFrameKind(c.skill, GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAMES), c.typed);
        EXPECT_EQ(Si::GetDurationBarColor(c.skill, GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAMES), c.barColour);
        // Without the style the bar's colour no longer depends on the type: one grey for the real
        // skills, white for none.
        EXPECT_EQ(Si::GetDurationBarColor(c.skill, 0), c.skill ? 0xFFC3C1BBu : 0xFFFFFFFFu);
    }
    // Indexed by frame kind, giving the cell in the atlas; the two orders differ. Kind 8, the
    // plain frame, is cell 0, while kind 0 is cell 4, the first of the second row in an atlas four
    // cells wide.
    const unsigned cells[Si::ICON_QUADS] = {4, 5, 6, 7, 8, 9, 2, 3, 0, 1, 10, 11};
    for (unsigned kind = 0; kind < Si::ICON_QUADS; ++kind)
        EXPECT_EQ(Si::GetAtlasCell(kind), cells[kind]) << kind;
}

TEST_F(GmCtlSkImageTest, TheIconFillsTheFrameAndShowsItsInnerFourteenSixteenths) {
    const uint32_t frame = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAMES, SK_TEST_TYPE4);
    Pass();
    const TArray<HGrModel>* models = LayerModels(frame, 5);
    ASSERT_TRUE(models);
    ASSERT_EQ(models->Count(), 1u);
    HGrModel model = (*models)[0];
    EXPECT_EQ(Info(model).category, 6u);
    float v[4][5];
    ASSERT_EQ(GrNullModelGetVertices(model, 0, &v[0][0], 4), 4u);
    // Columns are x, y, u, v. One sixteenth is cut from each side, so a 64-texel icon shows texels
    // 4 to 60, which is 56. The v coordinate runs against y: the edge at y = 0 takes v = 15/16.
    const float expected[4][4] = {{0, 0, 1.0f / 16, 15.0f / 16},
                                  {1, 0, 15.0f / 16, 15.0f / 16},
                                  {0, 1, 1.0f / 16, 1.0f / 16},
                                  {1, 1, 15.0f / 16, 1.0f / 16}};
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i][0], expected[i][0]);
        EXPECT_FLOAT_EQ(v[i][1], expected[i][1]);
        EXPECT_FLOAT_EQ(v[i][3], expected[i][2]);
        EXPECT_FLOAT_EQ(v[i][4], expected[i][3]);
    }
    // The model's transform scales the unit quad to the control.
    const GrMatrix& world = Info(model).world;
    EXPECT_FLOAT_EQ(world.m[0][0], SK_TEST_SIDE);
    EXPECT_FLOAT_EQ(world.m[1][1], SK_TEST_SIDE);
    // Its material: the icon, then the frame atlas over it.
    GrNullMaterialInfo material;
    GrNullModelGetMaterial(model, 0, &material);
    EXPECT_EQ(material.layers, 2u);
}

TEST_F(GmCtlSkImageTest, SettingTheSameSkillAgainChangesNothing) {
    const uint32_t frame = Image(0, SK_TEST_TYPE8);
    Pass();
    // Three separate signs of work are recorded: textures loaded, icon files asked for and the
    // model handle. The repeated message must leave all three as they were.
    const unsigned loads = Si::s_iconTextureCache->LoadCount();
    const unsigned asks = s_world.iconAsks;
    HGrModel before = LayerModel(frame, 5);
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SK_TEST_TYPE8);
    Pass();
    EXPECT_EQ(LayerModel(frame, 5), before) << "no invalidation";
    EXPECT_EQ(s_world.iconAsks, asks);
    EXPECT_EQ(Si::s_iconTextureCache->LoadCount(), loads);
    EXPECT_EQ(Si::s_iconTextureCache->ReferenceCount(SK_TEST_ICON_BASE + SK_TEST_TYPE8), 1u);
    // Another skill moves the one reference to its own icon; the old texture stays cached.
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SK_TEST_TYPE4);
    // Checked without a pass in between: the reference moves while the message is handled. A
    // reference left on the old icon would keep the count of an unused texture above zero.
    EXPECT_EQ(Si::s_iconTextureCache->ReferenceCount(SK_TEST_ICON_BASE + SK_TEST_TYPE8), 0u);
    EXPECT_EQ(Si::s_iconTextureCache->ReferenceCount(SK_TEST_ICON_BASE + SK_TEST_TYPE4), 1u);
    InContext([&] { FrameDestroy(frame); });
    // Destroying the frame must give back its reference, or icons would stay counted after their
    // images are gone.
    EXPECT_EQ(Si::s_iconTextureCache->ReferenceCount(SK_TEST_ICON_BASE + SK_TEST_TYPE4), 0u);
}

TEST_F(GmCtlSkImageTest, ASkillIdPastTheTableIsLoggedAndShowsNoSkill) {
    const uint32_t frame = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAMES, SK_TEST_TYPE4);
    // SKILLS is the number of rows, so it is the first id that is out of range; the last valid one
    // is SKILLS - 1.
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SKILLS);
    ASSERT_EQ(s_errors.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this tests that the message
    // starts with the function's name and leaves the rest of the text free.
    EXPECT_EQ(s_errors[0].rfind("Controls::SkillImage::SetSkill", 0), 0u) << s_errors[0];
    // The bad id must not leave the previous skill in place: its icon's reference is released and
    // the image falls back to the state of no skill.
    EXPECT_EQ(Si::s_iconTextureCache->ReferenceCount(SK_TEST_ICON_BASE + SK_TEST_TYPE4), 0u);
    Pass();
    ASSERT_TRUE(LayerModel(frame, 5));
    // The empty skill's picture: the icon of file 265559 (the recording back end names it by its texture).
    EXPECT_EQ(Children(frame), "") << "no requirement marks, no loading picture";
}

// ---- The icon file arriving

TEST_F(GmCtlSkImageTest, AMissingIconShowsTheLoadingPictureUntilTheFileArrives) {
    const uint32_t frame = Image(0, SK_TEST_TYPE8);
    Pass();
    const uint32_t loading = Child(frame, GM_CTL_SKILL_IMAGE_CHILD_LOADING);
    ASSERT_TRUE(loading) << "icon file not in the archive";
    // Long enough for a poll to take place. The same child id afterwards shows that the image goes
    // on waiting with one loading picture and does not make a new one at each poll.
    Pass(1100);
    EXPECT_EQ(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_LOADING), loading) << "still waiting";
    PutFile(SK_TEST_ICON_BASE + SK_TEST_TYPE8);
    Pass(1100); // the next poll sees it and starts the fade
    // Four passes of 500 outlast the fade. The child removes itself at the end of it, so its code
    // is free again for the next skill.
    for (int i = 0; i < 4; ++i) Pass(500);
    EXPECT_EQ(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_LOADING), 0u) << "faded out and gone";
    Pass();
    EXPECT_EQ(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_LOADING), 0u) << "the file is there: no new one";

    // Another skill whose file is missing gets its own; a third skill takes it away at once.
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SK_TEST_TYPE4);
    // The loading picture is made in the pass and not by the skill message, so the check for it
    // has to come after one.
    Pass();
    ASSERT_TRUE(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_LOADING));
    PutFile(SK_TEST_ICON_BASE + SK_TEST_TYPE6);
    // This file is already in the archive, so no new loading picture is due. The check follows the
    // message directly because the old one must go at once and not fade over the new icon.
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SK_TEST_TYPE6);
    EXPECT_EQ(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_LOADING), 0u);
    Pass();
    EXPECT_EQ(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_LOADING), 0u);
}

TEST_F(GmCtlSkImageTest, DeviceMetric19DecidesTheIconConversion) {
    // The picture is 128 by 128 so that the conversion can be seen by its size as well as its
    // format: a converted icon comes out at 64 by 64.
    m_files.Put(CGrTestFiles::IdPath(SK_TEST_ICON_BASE + SK_TEST_TYPE8),
                CGrTestFiles::Image(128, 128, 0xFF3060A0));
    // Why: the class reads the metric when it registers; the test registers it again for each value, with no
    // control alive, as the toolkit does once per run.
    auto classMsg = [&](unsigned msgId) {
        // Calls the class procedure directly with a header that holds only the message id and
        // frame 0, since a class message belongs to no control.
        InContext([&] {
            FrameMsgHdr hdr = {};
            hdr.msgId = msgId;
            Si::Proc(&hdr, 0, nullptr);
        });
    };
    bool first = true;
    for (uint32_t metric : {0u, 0x8000u, 0x8200u, 0xA000u}) {
        SCOPED_TRACE(metric);
        s_world.metric = metric;
        // The class is already registered on the first round, with the metric still 0, so
        // registering is skipped there. Later rounds begin just after the unregister at the end of
        // the loop.
        if (!first) classMsg(FRAME_MSG_CLASS_REGISTER);
        first = false;
        // An icon keeps its own texture only when bit 0x8000 is set and bit 0x200 is clear. So 0
        // and 0x8200 convert, while 0x8000 does not, and 0xA000, masked to 0x8000, does not
        // either: its extra bit is ignored.
        const bool converts = (metric & 0x8200) != 0x8000;
        const uint32_t frame = Image(0, SK_TEST_TYPE8);
        HGrTexture texture = nullptr;
        // GetTexture hands out a reference that the test must close.
        InContext([&] { Si::s_iconTextureCache->GetTexture(SK_TEST_ICON_BASE + SK_TEST_TYPE8, &texture); });
        const CIGrTextureData* data = IGrTextureFromHandle(texture)->m_data;
        EXPECT_EQ(data->m_format == 15 && data->m_dims.x == 64 && data->m_dims.y == 64, converts);
        // Both the texture handle and the control have to go before the class is unregistered;
        // otherwise the cache would still be in use and the check for its last reference would
        // mean nothing.
        InContext([&] {
            HandleClose(texture);
            FrameDestroy(frame);
        });
        classMsg(FRAME_MSG_CLASS_UNREGISTER);
        EXPECT_EQ(Si::s_iconTextureCache, nullptr) << "the class held the last reference";
    }
    classMsg(FRAME_MSG_CLASS_REGISTER); // as the toolkit left it
}

// ---- Visibility and the ready mark

TEST_F(GmCtlSkImageTest, OverlaysShowByPriorityAndTheReadyMarkOnlyWhenNothingShows) {
    const GmCtlSkImageAdrenaline half = {5, 10};
    const Si::TimePair recharge = {4, 8};
    struct Step {
        unsigned msg;
        uintptr_t value;
        const char* children; // after the step
    };
    // The steps build on each other. Child 4 hides 1, 9 and 12. Without it, 12 hides 9 but leaves
    // 1 shown; without 12 too, 9 hides 1. A hidden overlay stays alive, so it returns when the one
    // above it goes, with no new message. Child 11 exists only while allowed and while none of
    // these four does.
    const Step steps[] = {
        {GM_CTL_SKILL_IMAGE_MSG_ALLOW_READY_MARK, 1, "11"},
        {GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, (uintptr_t)&half, "1"},
        {GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)&recharge, "1 12"}, // fill and clock together
        {GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, 1, "1 9- 12"},
        {GM_CTL_SKILL_IMAGE_MSG_SHOW_UNAVAILABLE, 1, "1- 4 9- 12-"}, // the cover hides all three
        {GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, 0, "1- 4 9-"},
        {GM_CTL_SKILL_IMAGE_MSG_SHOW_UNAVAILABLE, 0, "1- 9"}, // activity and fill never together
        {GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, 0, "1"},
        {GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, 0, "11"},   // null is {0, 0}: the fill goes
        {GM_CTL_SKILL_IMAGE_MSG_SHOW_HIGHLIGHT, 1, "8 11"}, // marks are not state overlays
        {GM_CTL_SKILL_IMAGE_MSG_ALLOW_READY_MARK, 0, "8"},
    };
    const uint32_t frame = Image();
    for (const Step& s : steps) {
        Send(frame, s.msg, s.value);
        // Checked straight after the message with no pass, because the overlays are made, hidden
        // and removed while it is handled.
        EXPECT_EQ(Children(frame), s.children) << "after message " << s.msg << " " << s.value;
    }
}

TEST_F(GmCtlSkImageTest, AFailedRequirementTakesTheReadyMarkAway) {
    // The world is set before the image exists, so its first run of the rule already finds the
    // requirement met and makes no requirement marks.
    s_world.target = SK_TEST_FOE;
    s_world.combo = 1; // meets the 0x2 requirement
    const uint32_t frame =
        Image(GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS, SK_TEST_NEEDS_2, SK_TEST_PLAYER);
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_ALLOW_READY_MARK, 1);
    EXPECT_EQ(Children(frame), "11");
    s_world.combo = 0; // the target's state clears: broadcast 0x1000000A
    Broadcast(UI_MSG_AGENT_00A, 0);
    EXPECT_EQ(Children(frame), "13");
    s_world.combo = 1;
    // The first word is the agent the change is about. SK_TEST_HERO is neither the target nor the
    // skill's agent. The combo state already meets the requirement again, so marks that stay prove
    // that the rule was not rerun.
    const uint32_t record[2] = {SK_TEST_HERO, 0};
    Broadcast(UI_MSG_AGENT_009, (uintptr_t)record); // another agent's flags: nothing is rerun
    EXPECT_EQ(Children(frame), "13");
    const uint32_t targetRecord[2] = {SK_TEST_FOE, 0};
    Broadcast(UI_MSG_AGENT_009, (uintptr_t)targetRecord);
    EXPECT_EQ(Children(frame), "11");
}

// ---- The requirement rule

TEST_F(GmCtlSkImageTest, RequirementRuleByComboStateFlagsAndAllegiance) {
    constexpr uint32_t W = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS;
    struct Case {
        const char* name;
        unsigned skill;
        uint32_t agent, target, allegiance, combo, flags;
        uint32_t styles;
        Si::RequirementState expected; // provided, required, weapon, failed
    };
    // Provided and required use 6 for no link, weapon uses 9 for no mark. A required link is the
    // number of the mask bit: 0x2 gives 1, 0x10 gives 4. With the warning style it appears only
    // when unmet, together with failed; without the style it appears even when met and never
    // fails. Combo state 1 meets 0x2, state 2 meets 0x4 and state 3 meets 0x1. Allegiance 1 fails
    // even with the right state or flag, while allegiance 2 can pass.
    const Case cases[] = {
        {"no skill", 0, SK_TEST_PLAYER, SK_TEST_FOE, 3, 0, 0, W, {6, 6, 9, 0}},
        {"combo state 1 provides 1", SK_TEST_COMBO1, 0, 0, 3, 0, 0, 0, {1, 6, 9, 0}},
        {"combo state 2 provides 2", SK_TEST_COMBO2, 0, 0, 3, 0, 0, 0, {2, 6, 9, 0}},
        {"combo state 3 provides 0", SK_TEST_COMBO3, 0, 0, 3, 0, 0, 0, {0, 6, 9, 0}},
        {"type 4 provides 4", SK_TEST_TYPE4, 0, 0, 3, 0, 0, 0, {4, 6, 9, 0}},
        {"type 6 provides 3", SK_TEST_TYPE6, 0, 0, 3, 0, 0, 0, {3, 6, 9, 0}},
        {"type 25 provides 5", SK_TEST_TYPE25, 0, 0, 3, 0, 0, 0, {5, 6, 9, 0}},
        {"needs 0x2, met by state 1 on allegiance 3",
         SK_TEST_NEEDS_2,
         SK_TEST_PLAYER,
         SK_TEST_FOE,
         3,
         1,
         0,
         W,
         {6, 6, 9, 0}},
        {"needs 0x2, unwarned shows the link",
         SK_TEST_NEEDS_2,
         SK_TEST_PLAYER,
         SK_TEST_FOE,
         3,
         1,
         0,
         0,
         {6, 1, 9, 0}},
        {"needs 0x2 on allegiance 2, unmet",
         SK_TEST_NEEDS_2,
         SK_TEST_PLAYER,
         SK_TEST_FOE,
         2,
         2,
         0,
         W,
         {6, 1, 9, 1}},
        {"needs 0x4, met by state 2", SK_TEST_NEEDS_4, SK_TEST_PLAYER, SK_TEST_FOE, 2, 2, 0, W, {6, 6, 9, 0}},
        {"needs 0x1, met by state 3", SK_TEST_NEEDS_1, SK_TEST_PLAYER, SK_TEST_FOE, 3, 3, 0, W, {6, 6, 9, 0}},
        {"needs 0x1 on allegiance 1: every bit unmet",
         SK_TEST_NEEDS_1,
         SK_TEST_PLAYER,
         SK_TEST_FOE,
         1,
         3,
         0,
         W,
         {6, 0, 9, 1}},
        {"needs 0x8, met by flag 0x80",
         SK_TEST_NEEDS_8,
         SK_TEST_PLAYER,
         SK_TEST_FOE,
         3,
         0,
         0x80,
         W,
         {6, 6, 9, 0}},
        {"needs 0x8, flag 0x800 does not",
         SK_TEST_NEEDS_8,
         SK_TEST_PLAYER,
         SK_TEST_FOE,
         3,
         0,
         0x800,
         W,
         {6, 3, 9, 1}},
        {"needs 0x10, met by flag 0x800",
         SK_TEST_NEEDS_10,
         SK_TEST_PLAYER,
         SK_TEST_FOE,
         2,
         0,
         0x800,
         W,
         {6, 6, 9, 0}},
        {"needs 0x10 on allegiance 1",
         SK_TEST_NEEDS_10,
         SK_TEST_PLAYER,
         SK_TEST_FOE,
         1,
         0,
         0x800,
         W,
         {6, 4, 9, 1}},
        {"needs 0x10 without a target", SK_TEST_NEEDS_10, SK_TEST_PLAYER, 0, 3, 0, 0x800, W, {6, 4, 9, 1}},
        {"a hero's skill needs nothing of the target",
         SK_TEST_NEEDS_2,
         SK_TEST_HERO,
         SK_TEST_FOE,
         3,
         0,
         0,
         W,
         {6, 6, 9, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No frame is needed: GetRequirements works from its arguments and the scripted calls, so
        // setting the fields before the call is the whole preparation.
        s_world.target = c.target;
        s_world.allegiance = c.allegiance;
        s_world.combo = c.combo;
        s_world.charFlags = c.flags;
        const Si::RequirementState got = Si::GetRequirements(c.skill, c.agent, c.styles);
        EXPECT_EQ(got.provided, c.expected.provided);
        EXPECT_EQ(got.required, c.expected.required);
        EXPECT_EQ(got.weapon, c.expected.weapon);
        EXPECT_EQ(got.failed, c.expected.failed);
    }
}

TEST_F(GmCtlSkImageTest, RequirementRuleByWeaponMaskAndTheMainHand) {
    constexpr uint32_t W = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS;
    // Each mask bit, the item types that satisfy it, and the weapon kind it shows.
    const uint32_t bits[8][2] = {{2, 2}, {5, 5}, {22, 26}, {32, 32}, {15, 15}, {35, 35}, {36, 36}, {27, 27}};
    // The kind each bit alone shows: bit 0x4 has none of its own (it counts only within 0x46).
    const uint32_t kinds[8] = {0, 1, 9, 2, 3, 6, 7, 8};
    // The rows from SK_TEST_WEAPON_FIRST are taken in order, one for each mask bit. Bit 2 is the
    // odd one: it accepts types 22 and 26, but its kind is 9, no mark, so it does not fail even
    // with an empty hand. The other pairs hold the same type twice.
    for (unsigned b = 0; b < 8; ++b) {
        SCOPED_TRACE(b);
        const unsigned skill = SK_TEST_WEAPON_FIRST + b;
        s_world.mainHand = 0;
        const Si::RequirementState none = Si::GetRequirements(skill, SK_TEST_PLAYER, W);
        EXPECT_EQ(none.weapon, kinds[b]) << "no item fails every mask that shows a kind";
        EXPECT_EQ(none.failed, kinds[b] != 9 ? 1u : 0u);
        for (uint32_t type : bits[b]) {
            s_world.mainHand = type;
            const Si::RequirementState held = Si::GetRequirements(skill, SK_TEST_PLAYER, W);
            EXPECT_EQ(held.failed, 0u) << "type " << type;
            EXPECT_EQ(held.weapon, 9u);
        }
        s_world.mainHand = 45; // no weapon type
        EXPECT_EQ(Si::GetRequirements(skill, SK_TEST_PLAYER, 0).weapon, 9u)
            << "unwarned: never the weapon mark";
        EXPECT_EQ(Si::GetRequirements(skill, SK_TEST_PLAYER, 0).failed, 0u);
    }
    struct Mask {
        unsigned skill;
        uint32_t mainHand;
        uint32_t weapon, failed;
    };
    // Masks of several bits show a kind of their own. 0xB9 is bits 0, 3, 4, 5 and 7: type 27 is
    // bit 7 and passes, type 5 is bit 1 and fails with kind 4. 0x46 is bits 1, 2 and 6: type 5
    // passes, type 2 is bit 0 and fails with kind 5.
    const Mask masks[] = {
        {SK_TEST_ATTACK_B9, 0, 4, 1},       {SK_TEST_ATTACK_B9, 27, 9, 0},      {SK_TEST_ATTACK_B9, 5, 4, 1},
        {SK_TEST_ATTACK_46_ELITE, 5, 9, 0}, {SK_TEST_ATTACK_46_ELITE, 2, 5, 1},
    };
    for (const Mask& m : masks) {
        // The trace label joins both values in one number; item types stay below 100, so the last
        // two digits are the main hand.
        SCOPED_TRACE(m.skill * 100 + m.mainHand);
        s_world.mainHand = m.mainHand;
        const Si::RequirementState got = Si::GetRequirements(m.skill, SK_TEST_PLAYER, W);
        EXPECT_EQ(got.weapon, m.weapon);
        EXPECT_EQ(got.failed, m.failed);
    }
    // An empty hand failed this mask in the table above, so a pass here can come only from the
    // observer state. It is then switched off again so that the last check depends on the missing
    // agent alone.
    s_world.mainHand = 0;
    s_world.observer = 1;
    EXPECT_EQ(Si::GetRequirements(SK_TEST_ATTACK_B9, SK_TEST_PLAYER, W).failed, 0u)
        << "an observer fails nothing";
    s_world.observer = 0;
    EXPECT_EQ(Si::GetRequirements(SK_TEST_ATTACK_B9, 0, W).weapon, 9u) << "no agent, no weapon rule";
}

TEST_F(GmCtlSkImageTest, TheWeaponMarkReplacesTheRequiredLinkMark) {
    s_world.mainHand = 0;
    const uint32_t frame =
        Image(GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS, SK_TEST_ATTACK_B9, SK_TEST_PLAYER);
    Pass();
    const uint32_t marks = Child(frame, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS);
    ASSERT_TRUE(marks);
    EXPECT_EQ(LayerRects(marks, 0).size(), 1u) << "the failed picture";
    const std::vector<MathRect> layer5 = LayerRects(marks, 5);
    ASSERT_EQ(layer5.size(), 1u) << "the weapon mark only";
    // The mark starts at the left edge and takes 0.375 of the side: 21 of 56.
    EXPECT_FLOAT_EQ(layer5[0].x1, 0.375f * SK_TEST_SIDE);
    // The right item: no mark is left, so the child goes.
    s_world.mainHand = 27;
    // The first word is the inventory and the third a flag that must be 0 for the image to follow
    // the change.
    const uint32_t record[3] = {SK_TEST_INVENTORY, 0, 0};
    Broadcast(UI_MSG_ITEM_0EF, (uintptr_t)record);
    // The broadcast alone reruns the rule and removes the child; no pass is needed.
    EXPECT_EQ(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS), 0u);
    // A change of another inventory, or one flagged in its third word, is not followed.
    s_world.mainHand = 0;
    const uint32_t other[3] = {SK_TEST_INVENTORY + 1, 0, 0}, flagged[3] = {SK_TEST_INVENTORY, 0, 1};
    // The hand is empty again, so a rerun of the rule would bring the marks back. Their absence
    // after both messages shows that each was ignored, and the accepted record below then brings
    // them.
    Broadcast(UI_MSG_ITEM_0F2, (uintptr_t)other);
    Broadcast(UI_MSG_ITEM_0F2, (uintptr_t)flagged);
    EXPECT_EQ(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS), 0u);
    Broadcast(UI_MSG_ITEM_0F2, (uintptr_t)record);
    EXPECT_TRUE(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS));
}

// ---- Overlays over time

TEST_F(GmCtlSkImageTest, AdrenalineFillDrawsQuadAAboveAndQuadBBelowTheSplit) {
    const uint32_t frame = Image();
    struct Case {
        GmCtlSkImageAdrenaline value;
        std::vector<MathRect> quads; // A above the split, B below
    };
    // The split lies at current / required of the height, measured from y = 0, and y grows
    // upwards. For 5 of 10 it is 28: quad A covers 28 to 56 and quad B 0 to 28. At 0 of 10 quad B
    // would have no height and is left out, so one quad remains.
    const Case cases[] = {
        {{0, 10}, {{0, 0, SK_TEST_SIDE, SK_TEST_SIDE}}},
        {{5, 10}, {{0, 28, SK_TEST_SIDE, SK_TEST_SIDE}, {0, 0, SK_TEST_SIDE, 28}}},
        {{3, 4}, {{0, 42, SK_TEST_SIDE, SK_TEST_SIDE}, {0, 0, SK_TEST_SIDE, 42}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.current);
        Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, (uintptr_t)&c.value);
        Pass();
        const std::vector<MathRect> got = LayerRects(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE), 0);
        // The count is asserted first because the loop reads both lists by the same index. Only
        // the heights are compared, since the split does not change the width.
        ASSERT_EQ(got.size(), c.quads.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].y0, c.quads[i].y0, 1e-3);
            EXPECT_NEAR(got[i].y1, c.quads[i].y1, 1e-3);
        }
    }
    const GmCtlSkImageAdrenaline full = {10, 10};
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, (uintptr_t)&full);
    EXPECT_EQ(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE), 0u)
        << "current >= required removes the fill";
}

TEST_F(GmCtlSkImageTest, ABlinkTimerHoldsStillThenBlinksFasterAndEndsCovered) {
    const uint32_t frame = Image();
    const GmCtlSkImageAdrenaline half = {5, 10};
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, (uintptr_t)&half);
    const uint32_t fill = Child(frame, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE);
    // Covered: one quad over the whole rectangle.
    auto covered = [&] {
        // Rebuilds the content without moving the time, so asking does not disturb the blink. At a
        // fraction of one half the normal picture has two quads, so a single one means covered.
        InContext([&] { FrameContentUpdate(0); });
        return LayerRects(fill, 0).size() == 1;
    };
    Pass();
    const float timer = 10;
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, (uintptr_t)&timer);
    ASSERT_FALSE(covered());
    std::vector<float> toggles;
    bool last = false;
    // A power of two is exact in floating point, so i * STEP carries no rounding error. The loop
    // runs for 11 seconds, one more than the timer, to catch a toggle that comes too late.
    constexpr float STEP = 1.0f / 64;
    for (int i = 1; i <= 11 * 64; ++i) {
        Step(STEP);
        const bool now = covered();
        if (now != last) toggles.push_back(i * STEP);
        last = now;
    }
    ASSERT_GE(toggles.size(), 8u);
    EXPECT_GE(toggles.front(), 6.0f - STEP) << "still for the first six seconds";
    EXPECT_LE(toggles.front(), 6.0f + STEP);
    EXPECT_NEAR(toggles.back(), 10.0f, 2 * STEP) << "ends covered at the timer's end";
    EXPECT_TRUE(last);
    // It starts uncovered and ends covered, so the number of changes must be odd.
    EXPECT_EQ(toggles.size() % 2, 1u);
    // Compares the interval that ends at toggle i with the one before, so it starts at 2. The last
    // toggle is left out because the timer's end can cut its interval short. One step of slack is
    // allowed, as a change is noticed only at the next step.
    for (size_t i = 2; i + 1 < toggles.size(); ++i) {
        const float gap = toggles[i] - toggles[i - 1];
        EXPECT_LE(gap, toggles[i - 1] - toggles[i - 2] + STEP) << "intervals shrink, at " << toggles[i];
        EXPECT_GE(gap, 1.0f / 16 - STEP);
        EXPECT_LE(gap, 1.0f / 3 + STEP);
    }
}

TEST_F(GmCtlSkImageTest, DurationBarRunsDownAndAnEndlessOneIsFullAndStill) {
    const uint32_t frame = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAMES, SK_TEST_TYPE8);
    // The bar's own child 0 is the progress control, which writes its position to the result
    // pointer. This can be used only while the duration child exists.
    auto value = [&] {
        uint32_t current = 0;
        InContext([&] {
            const uint32_t bar = FrameGetChild(frame, GM_CTL_SKILL_IMAGE_CHILD_DURATION);
            FrameSendMsg(FrameGetChild(bar, 0), CTL_PROGRESS_MSG_GET_CURRENT, 0, &current);
        });
        return current;
    };
    // Remaining time comes first, then the total, and the bar runs from 0 to 10000. So 2 of 8 is
    // 2500, while infinity over 5 is held at 10000 and stays there as time passes.
    const Si::TimePair endless = {std::numeric_limits<float>::infinity(), 5};
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, (uintptr_t)&endless);
    ASSERT_TRUE(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_DURATION));
    EXPECT_EQ(value(), 10000u);
    for (int i = 0; i < 5; ++i) Pass(500);
    EXPECT_EQ(value(), 10000u) << "still";
    const Si::TimePair quarter = {2, 8};
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, (uintptr_t)&quarter);
    EXPECT_EQ(value(), 2500u);
    const Si::TimePair reversed = {9, 3}; // out of order from the server: the bar stays within its ends
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, (uintptr_t)&reversed);
    EXPECT_EQ(value(), 10000u);
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, 0);
    EXPECT_EQ(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_DURATION), 0u);
}

TEST_F(GmCtlSkImageTest, TheRechargeClockRunsOutAndGoes) {
    const uint32_t frame = Image();
    const Si::TimePair recharge = {1, 4};
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)&recharge);
    ASSERT_TRUE(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
    Pass();
    const TArray<HGrModel>* pie = LayerModels(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE), 0);
    ASSERT_TRUE(pie);
    EXPECT_EQ(pie->Count(), 1u) << "the pie";
    // Two halves add up to exactly the one second that remains, so the clock must still be there
    // after the first and gone after the second. The total of 4 plays no part in when it ends.
    Step(0.5f);
    EXPECT_TRUE(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
    Step(0.5f);
    EXPECT_EQ(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE), 0u);
    // Times that are not numbers start no clock that could assert.
    const Si::TimePair broken = {NAN, 4}, backwards = {5, -1};
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)&broken);
    EXPECT_EQ(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE), 0u);
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)&backwards);
    // Unlike the NAN pair, which must leave no child at once, this one is checked after a step, so
    // a clock may be made as long as it ends on that step.
    Step(0.1f);
    EXPECT_EQ(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE), 0u) << "a clock of no time ends at once";
}

TEST_F(GmCtlSkImageTest, TheCaptureFlareFadesInHoldsFadesOutAndGoes) {
    struct Case {
        float seconds, alpha;
    };
    // The flare takes 0.3 s to fade in, holds until 2.7 s and fades out by 3 s. So 0.15 / 0.3 and
    // (3 - 2.85) / 0.3 both give 0.5, and later times stay at 0 and do not turn negative.
    const Case cases[] = {{0, 0},    {0.15f, 0.5f}, {0.3f, 1}, {1.5f, 1},
                          {2.7f, 1}, {2.85f, 0.5f}, {3, 0},    {4, 0}};
    for (const Case& c : cases) EXPECT_NEAR(Si::GmCtlSkCaptureAlpha(c.seconds), c.alpha, 1e-4) << c.seconds;

    const uint32_t frame = Image();
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, 0);
    const uint32_t flare = Child(frame, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE);
    ASSERT_TRUE(flare);
    // The layout has to come before the content update: the flare's model does not exist until the
    // content is built, and alpha below reads it.
    InContext([&] {
        FrameRectLayoutPass();
        FrameContentUpdate(0);
    });
    HGrModel model = LayerModel(flare, Si::GM_CTL_SK_CAPTURE_LAYER);
    ASSERT_TRUE(model);
    // The message carries the time since the previous one, not the flare's age. The calls below
    // therefore add up: 0.15, 1.65, 2.85, 2.95 and 3.05.
    auto prepare = [&](float seconds) {
        InContext([&] { FrameMsgBroadcast(FRAME_MSG_PREPARE, (uintptr_t)&seconds, nullptr); });
    };
    auto alpha = [&] { return IGrModelFromHandle(model)->m_submodel[0].colour >> 24; };
    const uint32_t inFlight = Info(model).alpha; // keeps the model object alive to read below
    (void)inFlight;
    prepare(0.15f);
    // Half of 255 is 127.5 and the fraction is cut off. Further on a difference of 1 is allowed,
    // because an age summed from several floats may miss 2.85 slightly.
    EXPECT_EQ(alpha(), 127u);
    prepare(1.5f);
    EXPECT_EQ(alpha(), 255u);
    prepare(1.2f); // 2.85 s
    EXPECT_NEAR((double)alpha(), 127, 1);
    prepare(0.1f);
    EXPECT_TRUE(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE)) << "not yet past three seconds";
    prepare(0.1f);
    EXPECT_EQ(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE), 0u);
    // Every capture message makes a new flare.
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, 0);
    const uint32_t second = Child(frame, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE);
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, 0);
    EXPECT_TRUE(second);
}

TEST_F(GmCtlSkImageTest, TheHdPreferenceSwapsTheIconReference) {
    Image(0, SK_TEST_TYPE8);
    const unsigned asks = s_world.iconAsks;
    // The first field names the preference, the second is its new value. Only PREF_FLAG_HD_UI
    // concerns the icon.
    const PrefMsg other = {PREF_FLAG_HD_UI + 1, 1}, hd = {PREF_FLAG_HD_UI, 1};
    Broadcast(PREF_MSG_FLAG, (uintptr_t)&other);
    EXPECT_EQ(s_world.iconAsks, asks) << "another preference";
    Broadcast(PREF_MSG_FLAG, (uintptr_t)&hd);
    // The image asks for its icon file once more. The scripted answer is the same id, so taking
    // the new reference and dropping the old one must leave the count at 1, neither leaked nor
    // lost.
    EXPECT_EQ(s_world.iconAsks, asks + 1);
    EXPECT_EQ(Si::s_iconTextureCache->ReferenceCount(SK_TEST_ICON_BASE + SK_TEST_TYPE8), 1u)
        << "same file kept";
}

} // namespace

namespace {

TEST_F(GmCtlSkImageTest, TheIconModelGreyMaterialAndSolidQuad) {
    const uint32_t frame = Image(0, SK_TEST_TYPE8);
    // Message 86: a clone of the icon model over the unit square.
    GmCtlSkImageIconModel icon = {};
    // The caller owns the clone and has to close it, which this test does once the material checks
    // are done.
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL, 0, &icon);
    ASSERT_TRUE(icon.model);
    EXPECT_EQ(icon.x0, 0);
    EXPECT_EQ(icon.y0, 0);
    EXPECT_EQ(icon.x1, 1);
    EXPECT_EQ(icon.y1, 1);
    Pass();
    EXPECT_NE(LayerModel(frame, 5), icon.model) << "the caller's own clone";
    GrNullMaterialInfo colour, grey;
    // The colour material has to be read before the next message, because turning grey replaces
    // the model in the layer.
    GrNullModelGetMaterial(LayerModel(frame, 5), 0, &colour);
    // Grey: the model is rebuilt with the material that adds the fallback colour.
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, 1);
    Pass();
    GrNullModelGetMaterial(LayerModel(frame, 5), 0, &grey);
    EXPECT_EQ(colour.layers, 2u);
    EXPECT_EQ(grey.layers, 3u);
    // The added layer sits at index 1. Its texel equals the fallback colour, which shows that the
    // grey comes from a layer of plain colour and not from a changed icon.
    EXPECT_EQ(GrNullTextureIdTexel(grey.textureIds[1], 0, 0),
              GrNullColorTexel(Si::DESATURATION_FALLBACK_COLOUR));
    InContext([&] { HandleClose(icon.model); });

    // The effects HUD's one-quad model: the corners of position .. position + extent carry uvRect's corners.
    InContext([&] {
        // The arguments are texture rectangle, material, position and extent. The quad runs from
        // (10, 20) to (10 + 30, 20 + 40) = (40, 60). As with the icon, v runs against y: the lower
        // edge takes v = 1 and the upper one 0.5.
        HGrModel quad = Si::BuildSolidQuadModel({0.25f, 0.5f, 0.75f, 1}, Material(), {10, 20}, {30, 40});
        ASSERT_TRUE(quad);
        EXPECT_EQ(Info(quad).category, 6u);
        float v[4][5];
        ASSERT_EQ(GrNullModelGetVertices(quad, 0, &v[0][0], 4), 4u);
        const float expected[4][4] = {
            {10, 20, 0.25f, 1}, {40, 20, 0.75f, 1}, {10, 60, 0.25f, 0.5f}, {40, 60, 0.75f, 0.5f}};
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(v[i][0], expected[i][0]) << i;
            EXPECT_FLOAT_EQ(v[i][1], expected[i][1]) << i;
            EXPECT_FLOAT_EQ(v[i][3], expected[i][2]) << i;
            EXPECT_FLOAT_EQ(v[i][4], expected[i][3]) << i;
        }
        // The model belongs to the caller, as nothing else holds this handle.
        HandleClose(quad);
    });
}

TEST_F(GmCtlSkImageTest, TheHotkeyLabelComesAndGoesWithItsAction) {
    const uint32_t frame = Image(0, SK_TEST_TYPE8);
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY, CONST_KEY_FIRST + 3);
    const uint32_t label = Child(frame, GM_CTL_SKILL_IMAGE_CHILD_HOTKEY);
    ASSERT_TRUE(label);
    // The label gets its size in the pass; before it, the geometry would not yet tell anything
    // about the limit.
    Pass();
    MathVec2 size = {0, 0};
    InContext([&] { FrameGetGeometry(label, nullptr, &size, nullptr, nullptr); });
    EXPECT_LE(size.x, 24) << "at most 24 units a side";
    EXPECT_LE(size.y, 24);
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY, CONST_KEY_FIRST + 4);
    EXPECT_EQ(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_HOTKEY), label) << "the same label shows the new action";
    // Action 0 means no hotkey, and the label is removed with the message itself.
    Send(frame, GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY, 0);
    EXPECT_EQ(Child(frame, GM_CTL_SKILL_IMAGE_CHILD_HOTKEY), 0u);
}

} // namespace

namespace {

// The overlay classes on their own, with states the skill image never sends together.
TEST_F(GmCtlSkImageTest, OverlayClassesAlone) {
    uint32_t fill = 0, marks = 0;
    InContext([&] {
        // Made without a skill image as parent, so their messages arrive directly and no
        // visibility or requirement rule stands between the test and the drawing.
        fill = FrameCreate(0, 0, 0, Si::AdrenalineProc, 0, nullptr);
        marks = FrameCreate(0, 0, 0, Si::RequirementProc, 0, nullptr);
        FrameSetRect(fill, {0, 0}, {SK_TEST_SIDE, SK_TEST_SIDE});
        FrameSetRect(marks, {100, 0}, {SK_TEST_SIDE, SK_TEST_SIDE});
    });
    // A full fill draws only quad B, over the whole rectangle.
    const float full = 1, over = 3;
    Send(fill, Si::GM_CTL_SK_ADRENALINE_MSG_SET_FRACTION, (uintptr_t)&full);
    Pass();
    std::vector<MathRect> quads = LayerRects(fill, 0);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].y0, 0);
    EXPECT_EQ(quads[0].y1, SK_TEST_SIDE);
    Send(fill, Si::GM_CTL_SK_ADRENALINE_MSG_SET_FRACTION, (uintptr_t)&over); // clamped to 1: nothing changes
    Pass();
    EXPECT_EQ(LayerRects(fill, 0).size(), 1u);

    // A weapon kind hides the required link; the provided link shows in the top right.
    const Si::RequirementState both = {2, 1, 4, 1};
    int32_t changed = 0;
    // The return value says whether the state changed: 1 for the first message, 0 for the same
    // state again. Send would drop it, so the message is sent directly.
    InContext(
        [&] { changed = FrameSendMsg(marks, Si::GM_CTL_SK_REQUIREMENT_MSG_SET, (uintptr_t)&both, nullptr); });
    EXPECT_EQ(changed, 1);
    InContext(
        [&] { changed = FrameSendMsg(marks, Si::GM_CTL_SK_REQUIREMENT_MSG_SET, (uintptr_t)&both, nullptr); });
    EXPECT_EQ(changed, 0) << "the same state again";
    Pass();
    const std::vector<MathRect> layer5 = LayerRects(marks, 5);
    ASSERT_EQ(layer5.size(), 2u) << "provided link and weapon, no required link";
    // A link mark is 4/7 of the side, 32 of 56. The provided link sits at the right and starts at
    // 56 - 32 = 24; the weapon mark starts at the left and ends at 21, so the two do not overlap.
    EXPECT_NEAR(layer5[0].x0, SK_TEST_SIDE - 4 * SK_TEST_SIDE / 7, 1e-3);
    EXPECT_NEAR(layer5[1].x1, 0.375f * SK_TEST_SIDE, 1e-3);
    // No provided link, required link 1, no weapon mark and nothing failed. With the weapon kind
    // gone the required link takes the left place and ends at 32, which tells it from the weapon
    // mark's 21.
    const Si::RequirementState linkOnly = {6, 1, 9, 0};
    Send(marks, Si::GM_CTL_SK_REQUIREMENT_MSG_SET, (uintptr_t)&linkOnly);
    Pass();
    ASSERT_EQ(LayerRects(marks, 5).size(), 1u);
    EXPECT_NEAR(LayerRects(marks, 5)[0].x1, 4 * SK_TEST_SIDE / 7, 1e-3) << "the required link";
    EXPECT_TRUE(LayerRects(marks, 0).empty()) << "nothing failed";
}

} // namespace
