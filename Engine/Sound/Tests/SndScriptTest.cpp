// SndScriptTest.cpp: sound scripts written by the test assembler: the interpreter's opcodes and stack rules
// on contexts stepped by hand, then scripts played as sounds on the mute device.
#include "Engine/Sound/SndScript.h"
#include "Engine/Sound/SndMusic.h"
#include "Engine/Sound/SndSound.h"
#include "Engine/Sound/Tests/SndScriptTestSupport.h"
#include "Engine/Sound/Tests/SndTestSupport.h"

#include <climits>
#include <set>

namespace {

// Where the contexts stepped by hand are created. The tests on them don't depend on a position.
const float ORIGIN[3] = {0, 0, 0};

// A copy of a context's stack: entries from depth upwards stay zero and hold nothing.
struct Stack {
    unsigned depth;
    int32_t entries[SND_SCRIPT_STACK];
};

// Gives tests a script context they step by hand, with no sound behind it. Context compiles the
// script and keeps both handles, and TearDown closes them, so the tests close nothing themselves.
class SndScriptTest : public SndTest {
protected:
    void TearDown() override {
        // Contexts go before the code they were created from.
        for (HSndScriptContext context : m_contexts) HandleClose(context);
        for (HSndScriptCode code : m_codes) HandleClose(code);
        SndTest::TearDown();
    }
    // The flags are those of the sound the script would run for. They reach the script through
    // opcodes such as PRIORITY and are partly passed on to its children.
    HSndScriptContext Context(const ScriptAsm& script, uint32_t flags = 0) {
        m_codes.push_back(script.Compile());
        m_contexts.push_back(SndScriptContextCreate(m_codes.back(), ORIGIN, 0.0f, flags));
        return m_contexts.back();
    }
    static Stack StackOf(HSndScriptContext context) {
        Stack stack{};
        stack.depth = SndScriptStackForTest(context, stack.entries);
        return stack;
    }
    // The top entries, bottom first.
    static std::vector<int32_t> Entries(HSndScriptContext context) {
        const Stack stack = StackOf(context);
        return std::vector<int32_t>(stack.entries, stack.entries + stack.depth);
    }

    std::vector<HSndScriptCode> m_codes;
    std::vector<HSndScriptContext> m_contexts;
};

// Each script runs to the end of its code in a single step, which returns 0 for finished. The
// stack can still be read after that, and it is compared whole.
TEST_F(SndScriptTest, StackAndArithmeticOpcodes) {
    struct Case {
        const char* what;
        ScriptAsm script;
        std::vector<int32_t> stack;
    };
    // Missing operands don't fail: ADD on a lone 5 uses it twice, and on nothing gives 0. STOREVAR
    // leaves its value on the stack, so storing and loading 9 gives two. Jump targets are byte
    // offsets from the start: a push takes 5 bytes and a jump 3, so offset 13 skips the push of 1
    // in the JZ case. MUSICBIT gives the masked bit, not 1, hence INT_MIN for bit 31.
    const Case cases[] = {
        {"ADD on one entry", ScriptAsm().Push(5).Op(SND_OP_ADD), {10}},
        {"DROP on empty", ScriptAsm().Op(SND_OP_DROP), {}},
        {"SUB", ScriptAsm().Push(7).Push(3).Op(SND_OP_SUB), {4}},
        {"ADD wraps", ScriptAsm().Push(INT_MAX).Push(1).Op(SND_OP_ADD), {INT_MIN}},
        {"SUB wraps", ScriptAsm().Push(INT_MIN).Push(1).Op(SND_OP_SUB), {INT_MAX}},
        {"LESS", ScriptAsm().Push(2).Push(3).Op(SND_OP_LESS).Push(3).Push(2).Op(SND_OP_LESS), {1, 0}},
        {"EQUAL, NOTEQUAL",
         ScriptAsm().Push(4).Push(4).Op(SND_OP_EQUAL).Push(4).Push(4).Op(SND_OP_NOTEQUAL),
         {1, 0}},
        {"two operands on none", ScriptAsm().Op(SND_OP_ADD), {0}},
        {"DISCARD", ScriptAsm().Push(1).Push(2).Op(SND_OP_DISCARD), {1}},
        {"variables", ScriptAsm().Push(9).Var(SND_OP_STOREVAR, 3).Var(SND_OP_LOADVAR, 3), {9, 9}},
        {"variable 40 is variable 0",
         ScriptAsm().Push(6).Var(SND_OP_STOREVAR, 40).Op(SND_OP_DROP).Var(SND_OP_LOADVAR, 0),
         {6}},
        {"STOREVAR on empty", ScriptAsm().Var(SND_OP_STOREVAR, 1).Var(SND_OP_LOADVAR, 1), {0, 0}},
        {"JZ taken", ScriptAsm().Push(0).Jump(SND_OP_JZ, 13).Push(1).Push(2), {2}},
        {"JNZ not taken", ScriptAsm().Push(0).Jump(SND_OP_JNZ, 13).Push(1).Push(2), {1, 2}},
        {"JMP", ScriptAsm().Jump(SND_OP_JMP, 8).Push(1).Push(2), {2}},
        {"locals",
         ScriptAsm()
             .Push(77)
             .Push(5)
             .Op(SND_OP_SETLOCAL)
             .Push(5)
             .Op(SND_OP_GETLOCAL)
             .Push(6)
             .Op(SND_OP_GETLOCAL),
         {77, 0}},
        {"values",
         ScriptAsm().Push(-3).Push(0x30000123).Op(SND_OP_SETVALUE).Push(0x30000123).Op(SND_OP_GETVALUE),
         {-3}},
        {"music bit 31",
         ScriptAsm()
             .Push(INT_MIN)
             .Push(SND_VALUE_MUSIC_B)
             .Op(SND_OP_SETVALUE)
             .Push(31)
             .Op(SND_OP_MUSICBIT)
             .Push(30)
             .Op(SND_OP_MUSICBIT),
         {INT_MIN, 0}},
        {"priority", ScriptAsm().Op(SND_OP_PRIORITY), {0x2000}},
    };
    for (const Case& c : cases) {
        // All cases get the priority flag, though just the last one reads it.
        HSndScriptContext context = Context(c.script, SND_FLAG_PRIORITY);
        EXPECT_EQ(SndScriptStep(context), 0u) << c.what;
        EXPECT_EQ(Entries(context), c.stack) << c.what;
    }
}

TEST_F(SndScriptTest, FullStackDropsThePush) {
    ScriptAsm script;
    // Pushes 0 to 32, one more than fits. The last push is lost, and 31 stays on top instead of
    // being overwritten.
    for (int i = 0; i < 33; ++i) script.Push(i);
    HSndScriptContext context = Context(script);
    SndScriptStep(context);
    const Stack stack = StackOf(context);
    EXPECT_EQ(stack.depth, 32u);
    EXPECT_EQ(stack.entries[31], 31);
}

// The operand opcodes change the record from which PLAY would start a child. The test reads that
// record directly, so no sound has to play.
TEST_F(SndScriptTest, ChildInfoOperands) {
    struct Case {
        const char* what;
        ScriptAsm script;
        // Given to Context. A child takes over some of these flags, as the case with all bits set
        // shows.
        uint32_t flags; // the script sound's flags
        uint32_t childFlags;
        float pan;
    };
    // A script that sets nothing gives its child the flag 0x1, and each opcode adds its own. A key
    // also sets the flag of the plain value: VOLKEY adds 0x80000 and the 0x80 of VOLUMEMB. Once a
    // pan is set, MODE3D adds nothing, and mode -1 is ignored. REPEAT 0 adds the loop flag 0x10,
    // but not when the script has no handle: then the child gets the inherited 0x80000000 alone.
    // From all 32 bits, 0x8001a001 is left.
    const Case cases[] = {
        {"PAN 150", ScriptAsm().Push(150).Op(SND_OP_PAN), 0, 0x101, -1.0f},
        {"PAN -40", ScriptAsm().Push(-40).Op(SND_OP_PAN), 0, 0x101, -0.4f},
        {"MODE3D 2", ScriptAsm().Push(2).Op(SND_OP_MODE3D), 0, 0x1c01, 0.0f},
        {"MODE3D beside pan", ScriptAsm().Push(0).Op(SND_OP_PAN).Push(1).Op(SND_OP_MODE3D), 0, 0x101, 0.0f},
        {"MODE3D -1", ScriptAsm().Push(-1).Op(SND_OP_MODE3D), 0, 0x1, 0.0f},
        {"REPEAT 0 loops", ScriptAsm().Push(0).Op(SND_OP_REPEAT), 0, 0x11, 0.0f},
        {"REPEAT 0 without handle", ScriptAsm().Push(0).Op(SND_OP_REPEAT), SND_FLAG_HANDLELESS, 0x80000001,
         0.0f},
        {"REPEAT 900", ScriptAsm().Push(900).Op(SND_OP_REPEAT), 0, 0x4001, 0.0f},
        {"inherited flags", ScriptAsm(), 0xffffffff, 0x8001a001, 0.0f},
        {"VOLKEY", ScriptAsm().Push(500).Push(-600).Op(SND_OP_VOLKEY), 0, 0x80081, 0.0f},
        {"PANKEY", ScriptAsm().Push(500).Push(50).Op(SND_OP_PANKEY), 0, 0x200101, 0.0f},
        {"PITCHKEY", ScriptAsm().Push(500).Push(50).Op(SND_OP_PITCHKEY), 0, 0x100201, 0.0f},
        {"METER", ScriptAsm().Op(SND_OP_METER), 0, 0x10001, 0.0f},
        {"PITCH", ScriptAsm().Push(500).Op(SND_OP_PITCH), 0, 0x201, 0.0f},
        {"VOLUMEMB", ScriptAsm().Push(5).Op(SND_OP_VOLUMEMB), 0, 0x81, 0.0f},
    };
    for (const Case& c : cases) {
        HSndScriptContext context = Context(c.script, c.flags);
        SndScriptStep(context);
        // Read after the script has ended, so ending must not clear the child record.
        EXPECT_EQ(SndScriptChildFlagsForTest(context), c.childFlags) << c.what;
        EXPECT_FLOAT_EQ(SndScriptChildPanForTest(context), c.pan) << c.what;
    }
}

TEST_F(SndScriptTest, RandomStaysInItsRangeAndFullRangeIsClean) {
    // Bounds may come in either order. RANDOMNOT takes the excluded value first: without 2, the
    // range 1 to 4 leaves 1, 3 and 4. Where the excluded value is the whole range, as with 3 to 3,
    // it is given after all. The range from INT_MIN to INT_MAX holds 2^32 values, one more than a
    // 32-bit count can express, so it is a case of its own.
    HSndScriptContext context = Context(ScriptAsm()
                                            .Push(4)
                                            .Push(1)
                                            .Op(SND_OP_RANDOM)
                                            .Push(2)
                                            .Push(4)
                                            .Push(1)
                                            .Op(SND_OP_RANDOMNOT)
                                            .Push(3)
                                            .Push(3)
                                            .Push(3)
                                            .Op(SND_OP_RANDOMNOT)
                                            .Push(INT_MIN)
                                            .Push(INT_MAX)
                                            .Op(SND_OP_RANDOM)
                                            .Push(0)
                                            .Push(INT_MIN)
                                            .Push(INT_MAX)
                                            .Op(SND_OP_RANDOMNOT)
                                            .Push(5)
                                            .Push(6)
                                            .Push(5)
                                            .Op(SND_OP_RANDOMNOT));
    std::set<int32_t> random, randomNot;
    for (int i = 0; i < 200; ++i) {
        // Empties the stack. Otherwise the six results of each round would pile up and fill it in
        // the sixth.
        SndScriptReset(context);
        SndScriptStep(context);
        const std::vector<int32_t> stack = Entries(context);
        ASSERT_EQ(stack.size(), 6u);
        random.insert(stack[0]);
        randomNot.insert(stack[1]);
        EXPECT_EQ(stack[2], 3);
        // Entry 3 comes from the full range, where each value is allowed, so there is nothing to
        // check. Entry 4 has 0 excluded.
        EXPECT_NE(stack[4], 0);
        EXPECT_EQ(stack[5], 6); // two values and one excluded: the other
    }
    // Checks both ways: no value outside the range, and each value inside it drawn at least once.
    // In 200 even draws the chance of missing one of four is negligible.
    EXPECT_EQ(random, (std::set<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(randomNot, (std::set<int32_t>{1, 3, 4}));
}

// A step runs until a wait or the end and returns the milliseconds to wait, with 0 meaning that
// the script is over.
TEST_F(SndScriptTest, WaitsAndEnds) {
    struct Case {
        const char* what;
        ScriptAsm script;
        std::vector<uint32_t> delays; // of successive steps, up to the 0 of the end
    };
    // Since 0 means the end, a wait of 0 becomes 1 ms. An empty stack and the too long 300,001 are
    // treated alike. WAITALL with no children doesn't pause, so the 40 comes back from the same
    // step. An unknown opcode, a cut-off operand and a jump out of the code end the script at
    // once, before the wait of 5 behind two of them.
    const Case cases[] = {
        {"WAIT 250 then END", ScriptAsm().Push(250).Op(SND_OP_WAIT).Push(1), {250, 0}},
        {"WAIT 0", ScriptAsm().Push(0).Op(SND_OP_WAIT).Push(1), {1, 0}},
        {"WAIT 300001", ScriptAsm().Push(300001).Op(SND_OP_WAIT), {1, 0}},
        {"WAIT on empty", ScriptAsm().Op(SND_OP_WAIT), {1, 0}},
        {"WAITALL with nothing started", ScriptAsm().Op(SND_OP_WAITALL).Push(40).Op(SND_OP_WAIT), {40, 0}},
        {"opcode 48", ScriptAsm().Raw({48}).Push(5).Op(SND_OP_WAIT), {0}},
        {"operand past the end", ScriptAsm().Raw({SND_OP_PUSH, 1, 2}), {0}},
        {"jump past the end", ScriptAsm().Jump(SND_OP_JMP, 9000).Push(5).Op(SND_OP_WAIT), {0}},
        {"empty code", ScriptAsm(), {0}},
    };
    for (const Case& c : cases) {
        HSndScriptContext context = Context(c.script);
        std::vector<uint32_t> delays;
        // Five steps are more than any case needs, so a script that fails to end shows up as a
        // wrong list and not as a hang.
        for (int i = 0; i < 5; ++i) {
            delays.push_back(SndScriptStep(context));
            if (!delays.back()) break;
        }
        EXPECT_EQ(delays, c.delays) << c.what;
        // -1 is the position of a script that has ended.
        EXPECT_EQ(SndScriptPcForTest(context), -1) << c.what;
    }
}

TEST_F(SndScriptTest, EndlessLoopEndsAtInstruction499) {
    // Six instructions a round: 83 rounds and a LOADVAR make 499.
    HSndScriptContext context = Context(ScriptAsm()
                                            .Var(SND_OP_LOADVAR, 0)
                                            .Push(1)
                                            .Op(SND_OP_ADD)
                                            .Var(SND_OP_STOREVAR, 0)
                                            .Op(SND_OP_DROP)
                                            .Jump(SND_OP_JMP, 0));
    // The limit ends the script as if it had run out of code: no wait is returned, and the
    // position becomes -1.
    EXPECT_EQ(SndScriptStep(context), 0u);
    EXPECT_EQ(SndScriptPcForTest(context), -1);
    // 83 full rounds are 498 instructions, each round adding 1 to variable 0.
    EXPECT_EQ(SndScriptVariableForTest(context, 0), 83);
    // A round leaves the stack empty, so the single entry is from the 499th instruction, the
    // LOADVAR that pushes 83.
    EXPECT_EQ(Entries(context), std::vector<int32_t>{83});
}

TEST_F(SndScriptTest, ResetStartsAgain) {
    // Stops at the wait with all three kinds of state changed: the position, variable 2, and
    // whatever is on the stack. The reset has to clear each of them.
    HSndScriptContext context = Context(ScriptAsm().Push(3).Var(SND_OP_STOREVAR, 2).Push(10).Op(SND_OP_WAIT));
    EXPECT_EQ(SndScriptStep(context), 10u);
    SndScriptReset(context);
    EXPECT_EQ(SndScriptPcForTest(context), 0);
    EXPECT_EQ(SndScriptVariableForTest(context, 2), 0);
    EXPECT_TRUE(Entries(context).empty());
    // Runs from the start again and reaches the same wait, so a reset context is as good as new.
    EXPECT_EQ(SndScriptStep(context), 10u);
}

TEST_F(SndScriptTest, TypeFadeAndCallbackAndMusicValues) {
    // Static because the callback captures nothing and could not reach a local variable.
    static int s_calls = 0;
    SndRegisterCallback([](void*) { ++s_calls; }, 0x30000777, nullptr);
    HSndScriptContext context = Context(ScriptAsm()
                                            .Push(0x30000777)
                                            .Op(SND_OP_CALLBACK)
                                            .Push(0)
                                            .Push(150) // level clamped to 1
                                            .Push(9)   // no such type: nothing
                                            .Op(SND_OP_FADETYPE)
                                            .Push(12)
                                            .Op(SND_OP_SETMUSIC)
                                            .Op(SND_OP_MUSICA)
                                            .Op(SND_OP_MUSICB));
    // The whole script runs in this one step, so the callback has been called by the time it
    // returns.
    SndScriptStep(context);
    EXPECT_EQ(s_calls, 1);
    // SETMUSIC 12 sets the first music value and leaves the second at 0.
    EXPECT_EQ(Entries(context), (std::vector<int32_t>{12, 0}));
    // The fade of type 9 is reported and then passed over: the script goes on to the music opcodes
    // behind it.
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], u"Sound script fades type 9, which does not exist");
    // The registration is the engine's and not the context's, so closing the context would not
    // remove it.
    SndUnregisterCallback(0x30000777);
}

// Scripts played as sounds.
class SndScriptPlayTest : public SndScriptTest {
protected:
    // The override is put in before StartMute, so that the engine starts on the test device, whose
    // record of played sounds and volumes the tests read.
    void SetUp() override {
        SndScriptTest::SetUp();
        SndSetDeviceOverrideForTest(SndTestScriptedDevice(false, false));
        StartMute();
        m_child = WriteSound("child.mp3", 1, 20); // about half a second
    }
    // Scripts are written beside child.mp3, which is how they can name it without a path.
    std::u16string WriteScript(const std::string& name, const ScriptAsm& script) {
        return WriteFile(name, script.Container());
    }
    std::u16string m_child;
};

TEST_F(SndScriptPlayTest, LonePlayEndsButItsSoundLivesWhileTheChildPlays) {
    const std::u16string path =
        WriteScript("lone.snd", ScriptAsm().File(u"child.mp3").Push(0).Op(SND_OP_PLAY));
    // The sound starts before its file has been read. The script begins once Load has brought the
    // file in.
    HSound sound = SndPlay(path.c_str(), 1);
    Load();
    // Statistic 2 counts the scripts that are alive, and statistic 0 is used below for playing
    // children.
    EXPECT_EQ(SndGetStat(2), 1u);
    Frames(100);
    // The script has run out of instructions by now, yet its sound still counts as playing because
    // the child does.
    EXPECT_TRUE(SndIsPlaying(sound));
    EXPECT_EQ(SndTestPlayedX().size(), 1u);
    Frames(1000, 100); // frames of 100 ms: the mute device moves its sounds at every 3D update
    // Ten frames of 100 ms outlast the child's half second, and with the child the script sound
    // ends too.
    EXPECT_FALSE(SndIsPlaying(sound));
    EXPECT_EQ(SndGetStat(2), 0u);
    HandleClose(sound);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SndScriptPlayTest, LoopingChildStopsWithTheScript) {
    // Each round starts one more looping child, which by itself would not stop, and then waits a
    // second. In two seconds that makes two children.
    const std::u16string path = WriteScript("loop.snd", ScriptAsm()
                                                            .File(u"child.mp3")
                                                            .Push(0)
                                                            .Op(SND_OP_REPEAT)
                                                            .Push(0)
                                                            .Op(SND_OP_PLAY)
                                                            .Push(1000)
                                                            .Op(SND_OP_WAIT)
                                                            .Jump(SND_OP_JMP, 0));
    HSound sound = SndPlay(path.c_str(), 1);
    Load();
    Frames(2000);
    EXPECT_TRUE(SndIsPlaying(sound));
    EXPECT_EQ(SndGetStat(0), 2u); // the looping children of two rounds
    // Stops the script and its children at once, with no frame in between.
    SndStop(sound, 0);
    EXPECT_EQ(SndGetStat(0), 0u);
    EXPECT_EQ(SndGetStat(2), 0u);
    HandleClose(sound);
}

TEST_F(SndScriptPlayTest, NamesOutsideTheFolderPlayNothing) {
    const std::u16string path = WriteScript("out.snd", ScriptAsm()
                                                           .File(u"../child.mp3")
                                                           .File(u"/etc/passwd")
                                                           .Push(0)
                                                           .Op(SND_OP_PLAY)
                                                           .Push(1)
                                                           .Op(SND_OP_PLAY)
                                                           .Push(7) // no such file
                                                           .Op(SND_OP_PLAY));
    // Play entries 0 and 1 name files outside the folder, one by a relative and one by an absolute
    // path. Entry 7 isn't in the list at all.
    HSound sound = SndPlay(path.c_str(), 1);
    Load();
    Frames(200);
    EXPECT_FALSE(SndIsPlaying(sound));
    EXPECT_TRUE(SndTestPlayedX().empty());
    // Two errors, one for each bad name. The missing entry 7 is passed over without a message.
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], u"Sound script names '../child.mp3' outside its folder; it is not played");
    HandleClose(sound);
}

TEST_F(SndScriptPlayTest, MusicInstructionPlaysAndTheScriptWaitsForIt) {
    // After MUSIC the script asks whether the music plays, then WAITALL holds it until the music
    // is over.
    const std::u16string path = WriteScript("music.snd", ScriptAsm()
                                                             .File(u"child.mp3")
                                                             .Push(0)
                                                             .Push(1)
                                                             .Push(2)
                                                             .Push(3)
                                                             .Op(SND_OP_MUSIC)
                                                             .Op(SND_OP_MUSICPLAYING)
                                                             .Var(SND_OP_STOREVAR, 0)
                                                             .Op(SND_OP_WAITALL));
    HSound sound = SndPlay(path.c_str(), 1);
    // Enough for the file to be read, the script to step and the music to start.
    Frames(300);
    EXPECT_EQ(SndMusicCountForTest(), 1u);
    EXPECT_EQ(SndMusicStateForTest(), 2);
    // The limit of 100 rounds, ten seconds, turns a wait that doesn't end into a failed check
    // below instead of a hang.
    for (int i = 0; i < 100 && SndIsPlaying(sound); ++i)
        Frames(100, 100); // waits for its music: the file, then the stream's ring of four seconds
    // The music must be gone once the sound has ended, or the script didn't wait for it.
    EXPECT_EQ(SndMusicCountForTest(), 0u);
    EXPECT_FALSE(SndIsPlaying(sound));
    HandleClose(sound);
}

// Volume keys reach the child sound: its volume slides from 0 to -2,000 mB over 400 ms.
TEST_F(SndScriptPlayTest, ChildRunsItsVolumeEnvelope) {
    // Full volume for the type, so the levels that reach the device are those of the keys, without
    // a further cut.
    SndSetTypeVolume(1, 1.0f);
    // Each VOLKEY takes a time in milliseconds and then a level: 0 mB at the start and -2,000 at
    // 400. The child loops, so it can't end before the slide does.
    const std::u16string path = WriteScript("keys.snd", ScriptAsm()
                                                            .File(u"child.mp3")
                                                            .Push(0)
                                                            .Push(0)
                                                            .Op(SND_OP_VOLKEY)
                                                            .Push(400)
                                                            .Push(-2000)
                                                            .Op(SND_OP_VOLKEY)
                                                            .Push(0)
                                                            .Op(SND_OP_REPEAT)
                                                            .Push(0)
                                                            .Op(SND_OP_PLAY)
                                                            .Push(5000)
                                                            .Op(SND_OP_WAIT));
    HSound sound = SndPlay(path.c_str(), 1);
    Load();
    // Runs 200 ms past the last key, so the final value also shows that the level is held there.
    Frames(600);
    const std::vector<int32_t> volumes = SndTestVolumes();
    // At least five levels are asked for, so that a jump straight to the last key would not pass
    // as a slide.
    ASSERT_GE(volumes.size(), 5u);
    for (size_t i = 1; i < volumes.size(); ++i) EXPECT_LE(volumes[i], volumes[i - 1]) << i;
    EXPECT_EQ(volumes.back(), -2000);
    HandleClose(sound);
}

// A game callback that stops the very sound whose script calls it: the sound goes once the step is over.
TEST_F(SndScriptPlayTest, CallbackStopsItsOwnScript) {
    // Static so that the callback, which captures nothing, can reach the handle.
    static HSound s_sound = nullptr;
    SndRegisterCallback([](void*) { SndStop(s_sound, 0); }, 0x30000999, nullptr);
    const std::u16string path = WriteScript("self.snd", ScriptAsm()
                                                            .File(u"child.mp3")
                                                            .Push(0)
                                                            .Op(SND_OP_REPEAT)
                                                            .Push(0)
                                                            .Op(SND_OP_PLAY)
                                                            .Push(0x30000999)
                                                            .Op(SND_OP_CALLBACK)
                                                            .Push(100)
                                                            .Op(SND_OP_WAIT)
                                                            .Jump(SND_OP_JMP, 0));
    // The handle must be stored before the callback runs, so the script may take its first step in
    // a later frame but not inside SndPlay.
    s_sound = SndPlay(path.c_str(), 1);
    Frames(100);
    EXPECT_FALSE(SndIsPlaying(s_sound));
    // The callback runs in the middle of a step, while the interpreter still uses the script. Even
    // so, nothing may be left of it after the frames.
    EXPECT_EQ(SndGetStat(2), 0u);
    EXPECT_EQ(SndGetStat(0), 0u); // its looping child went with it
    HandleClose(s_sound);
    SndUnregisterCallback(0x30000999);
}

TEST_F(SndScriptPlayTest, ScriptsWaitThroughADeviceRestart) {
    // The script waits and jumps back without end, so if it stops, the restart is to blame.
    const std::u16string path =
        WriteScript("wait.snd", ScriptAsm().Push(200).Op(SND_OP_WAIT).Jump(SND_OP_JMP, 0));
    HSound sound = SndPlay(path.c_str(), 1);
    Load();
    SndSetOptimizeStereo(1); // restarts the device
    // Checked without a frame in between: the script has to live through the restart itself, not
    // be started anew later.
    EXPECT_EQ(SndGetStat(2), 1u);
    // Covers more than two waits of 200 ms, so the script has been stepped again on the restarted
    // device.
    Frames(500);
    EXPECT_TRUE(SndIsPlaying(sound));
    HandleClose(sound); // a scripted sound stops with its handle
    EXPECT_EQ(SndGetStat(2), 0u);
}

// Values the game sets on a script sound. The script copies its own values of two keys into the engine's
// table at every step, so the engine's table shows what the script sees; its file can be held as still
// being read.
constexpr uint32_t SCRIPT_VALUE_KEYS[2] = {0x30000A01, 0x30000A02};
// Separate keys for the copies, so a value found here must have passed through the script and
// can't be the one the game set.
constexpr uint32_t SCRIPT_VALUE_MIRRORS[2] = {0x30000A11, 0x30000A12};

class SndScriptValueTest : public SndScriptPlayTest {
protected:
    // s_held is static and keeps its value from the test before, so it is set again before the
    // check that reads it is put in.
    void SetUp() override {
        SndScriptPlayTest::SetUp();
        s_held = true;
        SndCacheSetReadyCheckForTest([](HFile) { return !s_held; });
    }
    // A sound of a script file of its own (a file read once keeps its script for every later sound).
    HSound PlayMirror() {
        // Each round reads a key with GETLOCAL and stores it under its mirror with SETVALUE, which
        // takes both operands off the stack. The endless loop therefore doesn't fill the stack.
        ScriptAsm script;
        for (unsigned i = 0; i < 2; ++i)
            script.Push(int32_t(SCRIPT_VALUE_KEYS[i]))
                .Op(SND_OP_GETLOCAL)
                .Push(int32_t(SCRIPT_VALUE_MIRRORS[i]))
                .Op(SND_OP_SETVALUE);
        // Repeats every 20 ms, so a value set later shows in the mirrors after a frame or two.
        script.Push(20).Op(SND_OP_WAIT).Jump(SND_OP_JMP, 0);
        const std::u16string path = WriteScript("mirror" + std::to_string(m_scripts++) + ".snd", script);
        // The engine's table outlives a sound. Without clearing it, a mirror could still show the
        // value of the case before.
        for (uint32_t mirror : SCRIPT_VALUE_MIRRORS) SndSetValue(mirror, 0);
        return SndPlay(path.c_str(), 1);
    }
    // Lets every held file be read, then runs frames until the scripts have stepped.
    void Release() {
        // Has to come before Load, because the check holds back each file while this is true.
        s_held = false;
        Load();
        Frames(40);
    }
    static std::vector<int32_t> Mirrors() {
        return {SndGetValue(SCRIPT_VALUE_MIRRORS[0]), SndGetValue(SCRIPT_VALUE_MIRRORS[1])};
    }

    // Static so that the ready check, a lambda without captures, can read it.
    static inline bool s_held = true;
    // Numbers the script files, so that each PlayMirror gets a name not read before in this test.
    unsigned m_scripts = 0;
};

TEST_F(SndScriptValueTest, ValuesSetBeforeAndAfterTheScriptLoadedReachIt) {
    // One call of SndSetScriptValue, made before or after the script has loaded.
    struct Set {
        unsigned key; // index into SCRIPT_VALUE_KEYS
        int32_t value;
    };
    struct Case {
        const char* what;
        std::vector<Set> before, after;
        // Both keys are compared each time, and a key that was not set reads as 0.
        std::vector<int32_t> loaded, later; // the script's values once loaded, and after the later sets
    };
    const Case cases[] = {
        {"set before the file was read", {{0, 5}, {1, -6}}, {}, {5, -6}, {5, -6}},
        {"set again before: the latest value", {{0, 1}, {0, 2}}, {}, {2, 0}, {2, 0}},
        {"set after the script started", {}, {{1, 7}}, {0, 0}, {0, 7}},
        {"set before, then replaced after", {{0, 3}}, {{0, 4}}, {3, 0}, {4, 0}},
    };
    for (const Case& c : cases) {
        // Release of the previous case let the files through, so each case must hold them again.
        s_held = true;
        HSound sound = PlayMirror();
        for (const Set& set : c.before) SndSetScriptValue(sound, SCRIPT_VALUE_KEYS[set.key], set.value);
        // Gives the engine frames in which it could wrongly start a script whose file is still
        // held.
        Frames(100);
        ASSERT_EQ(SndGetStat(2), 0u) << c.what; // still being read: no script runs
        Release();
        ASSERT_EQ(SndGetStat(2), 1u) << c.what;
        EXPECT_EQ(Mirrors(), c.loaded) << c.what;
        for (const Set& set : c.after) SndSetScriptValue(sound, SCRIPT_VALUE_KEYS[set.key], set.value);
        // Two rounds of the script, enough for the new values to reach the mirrors.
        Frames(40);
        EXPECT_EQ(Mirrors(), c.later) << c.what;
        // The next case needs the script gone: it would go on writing the same mirrors and would
        // count in the statistic.
        HandleClose(sound);
    }
    EXPECT_TRUE(Errors().empty());
}

// A sound keeps at most 16 keys for a script that has not loaded; a key it holds can still change, and a
// sound that plays a plain file ignores values without complaint.
TEST_F(SndScriptValueTest, ValuesWaitingForTheScriptAreBounded) {
    HSound sound = PlayMirror();
    SndSetScriptValue(sound, SCRIPT_VALUE_KEYS[0], 1);
    // With the key set above, these 15 make up the full 16.
    for (uint32_t key = 0; key < 15; ++key) SndSetScriptValue(sound, 0x30000B00 + key, int32_t(key));
    SndSetScriptValue(sound, SCRIPT_VALUE_KEYS[1], 2); // the 17th key
    // The list is full, but this key is already in it, so its value changes from 1 to 3 and no
    // error is added.
    SndSetScriptValue(sound, SCRIPT_VALUE_KEYS[0], 3);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0],
              u"Sound script value 0x30000a02 dropped: 16 values already wait for the script to load");
    Release();
    // 3 is the replaced value, and 0 shows that the dropped 17th key didn't arrive later either.
    EXPECT_EQ(Mirrors(), (std::vector<int32_t>{3, 0}));
    // The key refused before is accepted now, because the running script takes it directly.
    SndSetScriptValue(sound, SCRIPT_VALUE_KEYS[1], 4); // loaded: no bound
    Frames(40);
    EXPECT_EQ(Mirrors(), (std::vector<int32_t>{3, 4}));
    HandleClose(sound);

    HSound plain = SndPlay(m_child.c_str(), 1);
    Load();
    ASSERT_TRUE(SndIsPlaying(plain));
    // 20 keys, more than the 16 a waiting script may hold. The error count below stays at the one
    // message from before.
    for (uint32_t key = 0; key < 20; ++key) SndSetScriptValue(plain, 0x30000C00 + key, 1);
    EXPECT_EQ(Errors().size(), 1u);
    HandleClose(plain);
}

} // namespace
