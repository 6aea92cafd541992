// CiCliScriptTest.cpp: the cut-scene script: the statement layout with and without group values, the
// conversions of the parsed fields, data the parser refuses, scenes and the clock, group repeats and their
// bound, the timed actions as the neighbours see them, stopping, and what the script undoes when it goes.
#include "Vq/Cinematic/Cli/CiCliLocal.h"
#include "Vq/Cinematic/Cli/Tests/CiCliScriptWriter.h"
#include "Vq/Cinematic/Cli/Tests/CiCliTestCalls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

// Feeds hand-written script bytes to CiCliScript and checks what it parsed, which camera events
// are live and which calls it made of its neighbours. A test writes statements with
// CCiScriptWriter, builds the script from the bytes, then runs Start, PlayScene and Advance in
// that order; statements act once the clock reaches their time. The calls come back as text
// through CCiTestCalls, whose Take also empties the record. CCiTestCalls must be constructed
// before the script and outlive it, because the script's constructor and destructor make calls
// too.
struct CiCliScriptTestAccess {
    static unsigned Angles(const CiCliScript& s) { return s.m_angles.Live(); }
    static unsigned Fovs(const CiCliScript& s) { return s.m_fovs.Live(); }
    static unsigned Looks(const CiCliScript& s) { return s.m_looks.Live(); }
};

namespace {

struct CiScrDeleter {
    void operator()(CiCliScript* script) const { delete script; }
};
using CiScrScript = std::unique_ptr<CiCliScript, CiScrDeleter>;

// Several callers pass a temporary string, so the bytes are already gone when those tests play the
// script.
CiScrScript CiScrBuild(const std::string& bytes) {
    return CiScrScript(new CiCliScript((const uint8_t*)bytes.data(), (unsigned)bytes.size()));
}

// Statement parameters are 32-bit slots, and a float field is held there as its bit pattern.
// memcpy reads it back without breaking the aliasing rules.
float CiScrFloat(uint32_t bits) {
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

TEST(CiCliScript, GroupFlagDecidesTheStatementLayout) {
    struct Case {
        bool grouped;
        size_t bytesPerFade;
    };
    for (const Case& c : {Case{false, 8}, Case{true, 9}}) {
        SCOPED_TRACE(c.grouped);
        CCiTestCalls calls;
        CCiScriptWriter writer(c.grouped);
        // The second fade carries the distinguishing values: 2500 ms must become 2.5 s, and 0xBEEF
        // has its top bit set, so a signed 16-bit read would show.
        writer.Fade(2, 1500, 300, 4).Fade(2, 2500, 0xBEEF, 5);
        // A fade is id 1, scene 1, time 4 and fade time 2 bytes, 8 in all, and the group byte
        // makes it 9. With the leading flag byte the script is 17 or 19 bytes long.
        ASSERT_EQ(writer.Bytes().size(), 1 + 2 * c.bytesPerFade);
        CiScrScript script = CiScrBuild(writer.Bytes());
        ASSERT_EQ(script->StatementCount(), 2u);
        EXPECT_EQ(calls.TakeErrors(""), 0u);
        const CiStatement& second = script->Statement(1);
        EXPECT_EQ(second.type, 10u);
        EXPECT_EQ(second.scene, 2u);
        EXPECT_FLOAT_EQ(second.time, 2.5f);
        EXPECT_EQ(second.p[0], 0xBEEFu);
        // The writer drops the group argument when the script is not grouped, so the parsed group
        // has to be 0 there.
        EXPECT_EQ(second.group, c.grouped ? 5u : 0u);
        // The scene table reaches up to the highest scene number used: scene 2 gives three
        // entries, with 0 and 1 empty.
        ASSERT_EQ(script->SceneCount(), 3u);
        EXPECT_EQ(script->Scene(2).first, 0u);
        EXPECT_EQ(script->Scene(2).count, 2u);
        EXPECT_EQ(script->Scene(0).count, 0u);
    }
}

TEST(CiCliScript, CameraFieldsAndPositionTokens) {
    CCiTestCalls calls;
    CCiScriptWriter writer(false);
    // Statement 9 has no helper in the writer, so its bytes are spelled out: token 4 with x 10 and
    // y 20, and no third coordinate.
    writer.Angle(1, 0, 640, 270, -30, 0x05).Position(3, -100, 200, 300).U8(9).U8(4).U32(10).U32(20);
    CiScrScript script = CiScrBuild(writer.Bytes());
    ASSERT_EQ(script->StatementCount(), 1u); // tokens are no statements
    const CiStatement& angle = script->Statement(0);
    EXPECT_FLOAT_EQ(CiScrFloat(angle.p[0]), 640.0f);
    // Yaw is wrapped to the half turn around zero: 270 - 360 = -90 degrees, which is -pi/2.
    EXPECT_NEAR(CiScrFloat(angle.p[1]), -3.14159265f / 2, 1e-6f); // 270 degrees
    EXPECT_NEAR(CiScrFloat(angle.p[2]), -3.14159265f / 6, 1e-6f);
    EXPECT_EQ(angle.p[3], 0x05u);
    MathVec3 point;
    ASSERT_TRUE(script->FindPosToken(3, &point));
    EXPECT_EQ(point.x, -100.0f);
    EXPECT_EQ(point.z, 300.0f);
    ASSERT_TRUE(script->FindPosToken(4, &point));
    EXPECT_EQ(point.y, 20.0f);
    EXPECT_EQ(point.z, 7.0f); // the map's ground altitude
    EXPECT_FALSE(script->FindPosToken(5, &point));
}

TEST(CiCliScript, RefusedDataKeepsWhatWasRead) {
    struct Case {
        const char* name;
        std::string tail; // after one good statement
        bool more;        // a good statement follows, which is not read
    };
    // The byte strings need explicit lengths because they contain zeros. The third is id 10, scene
    // 1 and two of the four time bytes; the fourth is id 34, scene 1, time 0 and the letter A with
    // no terminating zero.
    const Case cases[] = {
        {"id 95", std::string(1, (char)95), true},
        {"id without definition", std::string(1, (char)2), true},
        {"truncated time", std::string("\x0a\x01\x00\x00", 4), false},
        {"unterminated text", std::string("\x22\x01\x00\x00\x00\x00\x41\x00", 8), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCiTestCalls calls;
        CCiScriptWriter writer(false);
        writer.Fade(1, 0, 100);
        // substr(1) drops the group flag, which may stand only at the start, so the appended
        // statement is well formed. Finding it absent afterwards shows that parsing ends at the
        // first bad statement instead of skipping it.
        CiScrScript script = CiScrBuild(writer.Bytes() + c.tail + (c.more ? writer.Bytes().substr(1) : ""));
        EXPECT_EQ(calls.TakeErrors("Invalid cinematic script received"), 1u);
        EXPECT_EQ(script->StatementCount(), 1u);
        // The kept fade is in scene 1, so the table is still built and covers scenes 0 and 1.
        EXPECT_EQ(script->SceneCount(), 2u);
    }
    CCiTestCalls calls;
    // Zero bytes lack even the group flag, so this counts as invalid data and not as an empty
    // script.
    CiScrScript empty(new CiCliScript(nullptr, 0));
    EXPECT_EQ(calls.TakeErrors("Invalid cinematic script received"), 1u);
    EXPECT_EQ(empty->SceneCount(), 0u);
    empty->PlayScene(0); // no scene: nothing
    EXPECT_EQ(CiCliScriptTestAccess::Angles(*empty), 0u);
}

TEST(CiCliScript, ScenesAndTheClock) {
    CCiTestCalls calls;
    CCiScriptWriter writer(false);
    writer.Fade(0, 0, 100).Fade(1, 250, 200);
    CiScrScript script = CiScrBuild(writer.Bytes());
    script->Start();
    script->PlayScene(0);
    EXPECT_EQ(CiCliScriptTestAccess::Angles(*script), 0u); // scene 0 opens no camera events
    EXPECT_EQ(CiCliScriptTestAccess::Looks(*script), 0u);
    // Five seconds take the clock well away from zero, so the restart checked below cannot pass by
    // accident.
    script->Advance(5.0f);
    EXPECT_EQ(calls.Take({"fade"}), std::vector<std::string>{"fade 0.1"});
    script->PlayScene(1);
    EXPECT_EQ(script->Time(), 0.0f); // scene 1 restarts the clock
    // The script has no camera statements, so these single events are opened by PlayScene itself.
    EXPECT_EQ(CiCliScriptTestAccess::Angles(*script), 1u);
    EXPECT_EQ(CiCliScriptTestAccess::Fovs(*script), 1u);
    EXPECT_EQ(CiCliScriptTestAccess::Looks(*script), 1u);
    // The fade is due at 0.25 s: it must be absent at 0.2 s and present at 0.3 s.
    script->Advance(0.2f);
    EXPECT_TRUE(calls.Take({"fade"}).empty());
    script->Advance(0.1f);
    EXPECT_EQ(calls.Take({"fade"}), std::vector<std::string>{"fade 0.2"});
    script->PlayScene(7); // past the table: nothing
    EXPECT_TRUE(script->TimedEmpty());
}

TEST(CiCliScript, GroupRepeats) {
    CCiTestCalls calls;
    CCiScriptWriter writer(true);
    // The repeat at 1000 ms belongs to group 3 and moves that group on by its own time: the fade
    // at 0.5 s returns at 1.5 s and 2.5 s. The fade of group 4 prints as "fade 0.9", so the filter
    // below leaves it out.
    writer.Fade(1, 500, 100, 3).Repeat(1, 1000, 2, 3).Fade(1, 700, 900, 4);
    CiScrScript script = CiScrBuild(writer.Bytes());
    script->Start();
    script->PlayScene(1);
    std::vector<float> times;
    // A hundred frames of 0.05 s cover 5 s, well past the last repeat.
    for (unsigned frame = 0; frame < 100; ++frame) {
        script->Advance(0.05f);
        // Taking the calls after every frame ties a fade to the frame that fired it, so a time can
        // be late by up to one frame. That is the reason for the 0.051 tolerance.
        if (!calls.Take({"fade 0.1"}).empty()) times.push_back(script->Time());
    }
    ASSERT_EQ(times.size(), 3u); // count 2: the group runs twice more
    EXPECT_NEAR(times[1], 1.5f, 0.051f);
    EXPECT_NEAR(times[2], 2.5f, 0.051f);
    EXPECT_TRUE(script->TimedEmpty());

    // Two repeats of the same group double on every pass: the bound ends it.
    CCiScriptWriter bomb(true);
    // Both repeats sit at 0 ms in the group they repeat, so each one brings back itself and the
    // other with no time passing between passes.
    bomb.Repeat(1, 0, 255, 1).Repeat(1, 0, 255, 1);
    CiScrScript bounded = CiScrBuild(bomb.Bytes());
    bounded->Start();
    bounded->PlayScene(1);
    // This single call has to return with the list empty; the number of error lines is left open.
    bounded->Advance(1.0f);
    EXPECT_TRUE(bounded->TimedEmpty());
    EXPECT_GE(calls.TakeErrors("repeated events"), 1u);
}

TEST(CiCliScript, TimedActions) {
    struct Case {
        const char* name;
        std::string statement; // scene 1 at 0 ms
        std::vector<std::string> calls;
        const char* error; // an Error line expected, or null
    };
    // Builds the shared start of a statement in scene 1 at 0 ms; the cases append their own fields
    // to it.
    auto common = [](uint8_t id) { return CCiScriptWriter(false).Common(id, 1, 0); };
    // Removes the group flag byte, because the statement is joined to a script that already starts
    // with one.
    auto tail = [](CCiScriptWriter w) { return w.Bytes().substr(1); };
    // Percentages become fractions (40 gives 0.4), and seconds in a subtitle become milliseconds
    // (3 gives 3000). A sound file id prints as its first two path characters: 1 gives 256 256, 3
    // gives 258 256, and 65281, being 65280 + 1, carries into the second character and gives 256
    // 257. A position token that is missing turns the 3D sound into a plain one, and animation
    // offset 0 both logs an error and still animates.
    const Case cases[] = {
        {"color fade", tail(common(12).U16(2000).U8(3)), {"colorFade 2 23288cff 4"}, nullptr},
        {"color past the table", tail(common(12).U16(0).U8(10)), {"colorFade 0 ff000000 7"}, nullptr},
        {"category volume", tail(common(13).U8(2).U8(40).U16(300)), {"typeScale 3 0.4 300"}, nullptr},
        {"category out of range", tail(common(13).U8(4).U8(40).U16(300)), {}, "out of range"},
        {"volume out of range", tail(common(13).U8(0).U8(101).U16(300)), {}, "out of range"},
        {"sound at full volume", tail(common(14).U32(1).U8(100)), {"play 256 256 2001"}, nullptr},
        {"quieter sound", tail(common(16).U32(65281).U8(50)), {"play 256 257 2003", "volume 0.5"}, nullptr},
        {"no file", tail(common(18).U32(0).U8(50)), {}, nullptr},
        {"file past the archive", tail(common(18).U32(0xFFFFFFFF).U8(50)), {}, "outside the archive's ids"},
        {"sound at a character", tail(common(15).U32(1).U32(2).U8(100)), {"play3d 257 256 2001 1,2,3"}, nullptr},
        {"lip-sync", tail(common(19).U32(1).U32(2).U8(100)),
         {"play3d 257 256 12004 1,2,3", "lipSync 7"}, nullptr},
        {"sound at a position", tail(common(17).U32(6).U32(3).U8(100)), {"play3d 258 256 2001 4,5,6"}, nullptr},
        {"sound at a missing position", tail(common(17).U32(8).U32(3).U8(100)), {"play 258 256 2001"}, nullptr},
        {"environment", tail(common(20).U16(1).U16(2).U16(1500)), {"envFade 1 2 1.5"}, nullptr},
        {"subtitle", tail(common(34).Text(u"Hi\x01there").U8(3)), {"subtitle Hithere 3000"}, nullptr},
        {"spoken line", tail(common(40).U32(1).Text(u"Go")), {"subtitle Ann:Go 10000"}, nullptr},
        {"spoken line of no one", tail(common(40).U32(9).Text(u"Go")), {}, nullptr},
        {"opacity", tail(common(37).U32(1).U8(25).U16(400)), {"opacity 7 0.25 400"}, nullptr},
        {"animation offset 0", tail(common(52).U32(1).U32(11).U32(0)), {"animate 7 11 0 0"}, "random animation"},
        {"looping animation", tail(common(51).U32(1).U32(11)), {"animate 7 11 1 0"}, nullptr},
        {"sequence", tail(common(58).U32(1).U32(5)), {"sequence 7 5 4"}, nullptr},
        {"sequence value", tail(common(57).U32(1).U32(5).U8(30)), {"sequenceValue 7 5 0.3"}, nullptr},
        {"two texts", tail(common(76).Text(u"A").Text(u"B").U16(9)), {"texts A B 9"}, nullptr},
        {"tint", tail(common(86).U8(50).U8(20).U8(5)), {"tint 0.5 ffff5500 0.2"}, nullptr},
        {"terrain", tail(common(89).U8(0)), {"terrain 0"}, nullptr},
        {"height of a missing agent", tail(common(27).U32(2)), {}, "Character token 2 invalid agent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCiTestCalls calls;
        // Agent 7 is the one character present. Token 2 names agent 8, which is not in the table,
        // so it stands for a character whose agent has gone.
        calls.World().agents[7] = {{1, 2, 3}, 100};
        CCiScriptWriter writer(false);
        // Gives the cases position token 6; token 8 stays undefined for the missing-position case.
        writer.Position(6, 4, 5, 6);
        CiScrScript script = CiScrBuild(writer.Bytes() + c.statement);
        script->SetCharacterToken(1, 7, u"Ann");
        script->SetCharacterToken(2, 8, u"Gone");
        script->Start();
        script->PlayScene(1);
        // Discards the calls of construction, Start and PlayScene, so the comparison covers
        // Advance alone.
        calls.Take();
        script->Advance(0.01f);
        // These are prefixes: "play" also takes "play3d" lines, and "sequence" takes
        // "sequenceValue".
        EXPECT_EQ(calls.Take({"colorFade", "typeScale", "play", "volume", "lipSync", "envFade", "subtitle",
                              "opacity", "animate", "sequence", "texts", "tint", "terrain"}),
                  c.calls);
        EXPECT_EQ(calls.TakeErrors(c.error ? c.error : ""), c.error ? 1u : 0u);
    }
}

TEST(CiCliScript, TerrainSwitchWithoutAMapIsIgnored) {
    CCiTestCalls calls;
    calls.World().mapCreated = false;
    // The temporary writer lives until the end of this full expression, long enough for the
    // constructor to read its bytes.
    CiScrScript script = CiScrBuild(CCiScriptWriter(false).Common(89, 1, 0).U8(1).Bytes());
    script->Start();
    script->PlayScene(1);
    script->Advance(0.1f);
    EXPECT_TRUE(calls.Take({"terrain"}).empty());
    EXPECT_EQ(calls.TakeErrors("without a map"), 1u);
}

TEST(CiCliScript, StopAndDestruction) {
    CCiTestCalls calls;
    CCiScriptWriter writer(false);
    // At 0 ms come a lip-sync sound for token 5, a plain sound and a spoken pair of lines for
    // token 7. They leave two sounds and a pending second line behind.
    writer.Common(19, 1, 0).U32(5).U32(2).U8(100).Sound(1, 0, 3, 100).Common(41, 1, 0).U32(7).Text(u"One").Text(u"Two");
    // These lie at 5 s and 9 s, far beyond the 0.1 s played, so Stop has waiting statements to
    // clear.
    writer.Angle(1, 5000, 10, 20, 0, 1).Marker(1, 9000);
    CiCliScript* script = new CiCliScript((const uint8_t*)writer.Bytes().data(), (unsigned)writer.Bytes().size());
    // The constructor already registers the subtitle callback and sets a value to 1; the
    // destructor has to undo both.
    EXPECT_EQ(calls.Take(), (std::vector<std::string>{"callback 9f04894d", "value 302fd00d 1"}));
    calls.World().agents[40] = {{0, 0, 0}, 2};
    script->SetCharacterToken(5, 40, u"Ann");
    script->SetCharacterToken(7, 41, u"Bo");
    script->Start();
    script->PlayScene(1);
    script->Advance(0.1f);
    EXPECT_EQ(calls.Take({"subtitle"}), std::vector<std::string>{"subtitle Bo:One 10000"});
    // The sound engine's signal shows the pending line; it stays pending.
    ASSERT_EQ(calls.World().subtitleParam, script);
    // Called directly in place of the sound engine, because the recorder stores the callback
    // without running it.
    script->ShowPendingSubtitle();
    script->ShowPendingSubtitle();
    EXPECT_EQ(calls.Take({"subtitle"}), (std::vector<std::string>{"subtitle Bo:Two 10000", "subtitle Bo:Two 10000"}));

    script->Stop();
    EXPECT_TRUE(script->Flags() & CINE_SCRIPT_END_REQUESTED);
    EXPECT_TRUE(script->TimedEmpty());
    EXPECT_EQ(CiCliScriptTestAccess::Angles(*script), 0u);
    // The test camera stands at (100, 0, 0) and looks at the origin, hence 100 and not the 10 of
    // the unplayed angle statement.
    EXPECT_NEAR(script->Angle().distance, 100.0f, 1e-3f); // the start camera at once
    calls.Take();
    delete script;
    // The order is part of the check: lip-sync is released before its sound is stopped and closed.
    // Both token agents return to full opacity, including 41, which is not in the agent table, and
    // all five sound types return to scale 1.
    EXPECT_EQ(calls.Take(), (std::vector<std::string>{
                                "lipSyncRelease 40", "stop 500", "close", "stop 500", "close", "value 302fd00d 0",
                                "uncallback 9f04894d", "opacity 40 1 0", "opacity 41 1 0", "postOut 0",
                                "typeScale 0 1 250", "typeScale 1 1 250", "typeScale 2 1 250", "typeScale 3 1 250",
                                "typeScale 4 1 250"}));
}

TEST(CiCliScript, SoundVolumesSavedAndRestored) {
    CCiTestCalls calls;
    CiScrScript script = CiScrBuild(CCiScriptWriter(false).Common(13, 1, 0).U8(1).U8(20).U16(0).Bytes());
    script->RestoreSound(); // nothing changed yet
    EXPECT_TRUE(calls.Take({"typeVolume"}).empty());
    script->Start();
    script->PlayScene(1);
    script->Advance(0.1f);
    calls.Take();
    script->RestoreSound();
    // The recorder reports 0.5 + 0.1 * type as the current volume, so five different values prove
    // that each type gets its own back, though the script changed one category.
    EXPECT_EQ(calls.Take({"typeVolume"}), (std::vector<std::string>{"typeVolume 0 0.5", "typeVolume 1 0.6",
                                                                     "typeVolume 2 0.7", "typeVolume 3 0.8",
                                                                     "typeVolume 4 0.9"}));
}

} // namespace
