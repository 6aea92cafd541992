// EventRecordTest.cpp: recording a context's events to its file and replaying them: the file's layout and
// mode, the size limit, a session replayed to the same dispatches, pacing, signals, the render-result check,
// and recordings that are damaged or hostile.
#include "Engine/Event/Tests/EventTestSupport.h"

#include "Engine/Event/EventSecret.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Prop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

uint64_t s_renderValue = 0;
uint64_t s_frames = 0;

// Writes s_renderValue plus the frame number as the render's result, which the context records as
// event 47 after the render. With base 0 four frames give 1, 2, 3, 4; with base 1000 they give
// 1001 to 1004.
void RenderHandler(const EventHdr* hdr, const void* data) {
    LogHandler(hdr, data);
    *(uint64_t*)hdr->out = s_renderValue + ++s_frames;
}

void TimerHandler(const EventHdr*, const void* data) {
    EventTimerData timer;
    memcpy(&timer, data, sizeof(timer));
    LogEntry('T', timer.param);
}

// Event 7 carries two 64-bit results, first the recorded and then the current one, and they are
// logged as in D7(1,1001).
void Diverged(const EventHdr* hdr, const void* data) {
    uint64_t results[2];
    memcpy(results, data, sizeof(results));
    char suffix[48];
    snprintf(suffix, sizeof(suffix), "(%llu,%llu)", (unsigned long long)results[0],
             (unsigned long long)results[1]);
    LogEntry('D', hdr->id, suffix);
}

// What the session's start sets up, live and replayed alike.
void SessionStart() {
    // Has to start over with each session: a replay in the same process would otherwise go on
    // counting, and its render results would differ from the recorded ones.
    s_frames = 0;
    for (unsigned id : {1u, 26u, 27u, 30u, 33u, 36u, 39u}) EventRegisterHandler(id, LogHandler, 0);
    EventRegisterHandler(EVENT_RENDER, RenderHandler, 0);
    EventRegisterHandler(EVENT_PLAYBACK_DIVERGED, Diverged, 0);
    EventSetTimer(0.03f, TimerHandler, 7);
}

// The recording stores numbers low byte first; these helpers write them byte by byte and so do not
// depend on the machine's byte order.
void Put16(Bytes* out, unsigned value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}
void Put32(Bytes* out, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) out->push_back((uint8_t)(value >> (8 * i)));
}
// Copies the bit pattern, so that a NaN can be written into a recording too.
void PutFloat(Bytes* out, float value) {
    uint32_t word;
    memcpy(&word, &value, sizeof(word));
    Put32(out, word);
}
// Makes the eight header bytes: four letters, then the build number, which must equal the running
// program's for a replay to start.
void Header(Bytes* out, uint32_t build = ExeGetBuildNumber()) {
    out->insert(out->end(), {'r', 't', 'v', 'e'});
    Put32(out, build);
}
// A fixed-size record of 32-bit words.
void Record(Bytes* out, uint8_t idByte, std::initializer_list<uint32_t> words) {
    out->push_back(idByte);
    for (uint32_t word : words) Put32(out, word);
}
// The start is a variable record: the id byte, a 16-bit size, then four words and the create data.
// With createBytes 2 the size is 18, the fourth word is 2 and the data is 0, 1.
void StartRecord(Bytes* out, uint32_t createBytes = 0, uint32_t claimed = 0) {
    out->push_back(EVENT_START | EVT_RECORD_SOURCE);
    Put16(out, 16 + createBytes);
    Put32(out, 0x5678);
    Put32(out, 0x01D0);
    Put32(out, 1000);
    Put32(out, claimed ? claimed : createBytes);
    for (uint32_t i = 0; i < createBytes; ++i) out->push_back((uint8_t)i);
}
void MouseRecord(Bytes* out, unsigned id, uint32_t button, float x, uint32_t buttons) {
    out->push_back((uint8_t)(id | EVT_RECORD_SOURCE));
    Put32(out, button);
    Put32(out, 0);
    PutFloat(out, x);
    PutFloat(out, 0.5f);
    Put32(out, buttons);
    Put32(out, 0);
}

// Each test works in a temporary folder of its own. It records a live session with RecordSession
// or builds a file with the helpers above, then replays it and compares the log text, in which R
// entries are recorded events, D entries are handler calls and + marks the live-source bit.
class EventRecordTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        char folder[] = "/tmp/EventRecordTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_path = m_folder + "/session.rec";
        s_renderValue = 0;
    }
    void TearDown() override {
        EventTest::TearDown();
        const std::string command = "rm -rf '" + m_folder + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
    static Bytes ReadAll(const std::string& path) {
        Bytes bytes;
        FILE* file = fopen(path.c_str(), "rb");
        if (!file) return bytes;
        // An int, so that a byte of 0xFF is not taken for EOF.
        int c;
        while ((c = fgetc(file)) != EOF) bytes.push_back((uint8_t)c);
        fclose(file);
        return bytes;
    }

    // Passes 16 ms apart until every context ended (at most passes); the log of what ran.
    std::string RunToEnd(unsigned passes = 64) {
        // The bound turns a replay that is stuck, for instance at a signal that does not come,
        // into a failed check instead of an endless loop.
        for (unsigned i = 0; i < passes && EvtTestContextCount(); ++i) {
            Advance(16);
            Schedule();
        }
        EXPECT_EQ(EvtTestContextCount(), 0u);
        return LogText();
    }

    // Replays bytes from memory into a new playback context, to its end; the log of what ran.
    std::string Replay(const Bytes& bytes, unsigned* attached = nullptr) {
        Restart();
        LogClear();
        // The result is 1 when the recording was accepted and 0 when it was refused. In both cases
        // a context exists and has to be run to its end.
        const unsigned taken = EvtContextCreatePlayback(
            StartHandler, EvtReaderCreateMemory(bytes.data(), (unsigned)bytes.size()));
        if (attached) *attached = taken;
        return RunToEnd();
    }

    // A live session with input, a posted record, a signal and a timer, recorded to m_path; its log.
    std::string RecordSession() {
        g_onStart = SessionStart;
        // The three create bytes and the 16 fixed ones make the 19-byte start record that the file
        // test expects.
        EventContextCreate(StartHandler, 3, "abc", Wide(m_path).c_str());
        // This pass runs only the start and sets g_context; the four passes after it give the four
        // recorded frames. What is sent below waits for the next pass, so the size event falls in
        // the first frame, key, button and post in the second, signal and releases in the third.
        Schedule();
        EventContext* context = g_context;
        EXPECT_NE(context, nullptr);
        EvtOsDispatchMsg(OsMsg{OS_MSG_SIZE, 800, 600, 0, 0, nullptr}, context);
        Advance(16);
        Schedule();
        EvtOsDispatchMsg(OsMsg{OS_MSG_KEY_DOWN, 0, 0, 'A', 0, nullptr}, context);
        EvtOsDispatchMsg(OsMsg{OS_MSG_MOUSE_DOWN, 100, 100, 0, 0, nullptr}, context);
        EXPECT_EQ(EventPost(context, 5, 9, "xy", 2), 1u);
        Advance(16);
        Schedule();
        EventSignal(context, 77);
        EvtOsDispatchMsg(OsMsg{OS_MSG_MOUSE_UP, 120, 100, 0, 0, nullptr}, context);
        EvtOsDispatchMsg(OsMsg{OS_MSG_KEY_UP, 0, 0, 'A', 0, nullptr}, context);
        Advance(16);
        Schedule();
        Advance(16);
        Schedule();
        // Ending the context adds the quit and saves the file, so the recording can be read only
        // after this.
        EndAll();
        return LogText();
    }

    std::string m_folder;
    std::string m_path;
};

// The log without the recorded events.
std::string Dispatched() {
    std::string text;
    for (const std::string& entry : g_log)
        if (entry[0] != 'R') text += (text.empty() ? "" : " ") + entry;
    return text;
}

// Parses a recording into "id" or "id+" (live source) entries, with the data size of variable records.
std::string Parse(const Bytes& file) {
    std::string text;
    size_t at = EVT_RECORD_HEADER_BYTES;
    while (at < file.size()) {
        const unsigned id = file[at] & 0x7F;
        char entry[24];
        unsigned bytes = s_recordSizes[id];
        size_t head = 1;
        // Records of fixed size have no size field. A posted record of 14 bytes takes 3 + 14 = 17
        // in the file, a time step 1 + 4 = 5.
        if (bytes == EVT_RECORD_VAR) {
            bytes = file[at + 1] | file[at + 2] << 8;
            head = 3;
            snprintf(entry, sizeof(entry), "%u%s[%u]", id, file[at] & 0x80 ? "+" : "", bytes);
        } else {
            snprintf(entry, sizeof(entry), "%u%s", id, file[at] & 0x80 ? "+" : "");
        }
        text += (text.empty() ? "" : " ") + std::string(entry);
        at += head + bytes;
    }
    EXPECT_EQ(at, file.size());
    return text;
}

} // namespace

TEST_F(EventRecordTest, FileHoldsTheSessionInOrderForItsOwnerOnly) {
    // A file of that name was there, readable by everyone: the recording replaces it, for the owner alone.
    FILE* old = fopen(m_path.c_str(), "wb");
    ASSERT_NE(old, nullptr);
    fputs("old", old);
    fclose(old);
    chmod(m_path.c_str(), 0644);
    CLogRecorder log;

    RecordSession();
    EXPECT_EQ(log.Count(LOG_PERF, "recording every event to"), 1u);
    const Bytes file = ReadAll(m_path);
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "rtve");
    uint32_t build;
    memcpy(&build, file.data() + 4, 4);
    EXPECT_EQ(build, 38153u);
    // Start with its create data; frames of time step, queued events, render, render result; the quit.
    EXPECT_EQ(Parse(file), "4+[19] "
                           "1+ 39+ 2+ 47+ "
                           "1+ 26+ 30+ 36+[14] 2+ 47+ "
                           "1+ 46+ 33+ 27+ 2+ 47+ "
                           "1+ 2+ 47+ 6+");
    struct stat info;
    ASSERT_EQ(stat(m_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(access((m_path + ".tmp").c_str(), F_OK), 0);
}

TEST_F(EventRecordTest, ReplayDispatchesWhatTheSessionDispatched) {
    const std::string live = RecordSession();
    // The live log has to contain a timer and a posted record, or the comparison below would say
    // nothing about them.
    ASSERT_NE(live.find("T7"), std::string::npos);
    ASSERT_NE(live.find("D36+"), std::string::npos);

    Restart();
    LogClear();
    EvtOsTestReset();
    EXPECT_EQ(EventContextCreatePlayback(StartHandler, Wide(m_path).c_str()), 1u);
    Schedule(); // the first pass reads the recording
    Advance(16);
    Schedule(); // the second replays the start and the first frame
    ASSERT_NE(g_context, nullptr);
    EXPECT_TRUE(g_context->Has(EVT_FLAG_PLAYBACK));
    // Signal 77 completes in this run too, before the replay reaches it.
    EventSignal(g_context, 77);
    const std::string replayed = RunToEnd();
    // The same dispatches with the same live-source bits, the same timer, the same recording; no divergence.
    EXPECT_EQ(replayed, live);
    // The render results match because SessionStart sets s_frames back, so no event 7 may appear.
    EXPECT_EQ(replayed.find("D7"), std::string::npos);
}

TEST_F(EventRecordTest, ReplayWaitsForRealTimeUnlessUnpaced) {
    Bytes file;
    Header(&file);
    StartRecord(&file);
    for (unsigned frame = 0; frame < 3; ++frame) {
        Record(&file, EVENT_TIME_STEP | EVT_RECORD_SOURCE, {100});
        Record(&file, EVENT_RENDER | EVT_RECORD_SOURCE, {100});
    }
    for (const bool unpaced : {false, true}) {
        SCOPED_TRACE(unpaced ? "unpaced" : "paced");
        Restart();
        LogClear();
        g_onStart = unpaced ? [] {
            EventRegisterHandler(EVENT_TIME_STEP, LogHandler, 0);
            EventSetPlaybackUnpaced();
        }
                            : [] { EventRegisterHandler(EVENT_TIME_STEP, LogHandler, 0); };
        EvtContextCreatePlayback(StartHandler, EvtReaderCreateMemory(file.data(), (unsigned)file.size()));
        Schedule();
        // Passes 16 ms apart: paced, a recorded step of 100 ms waits until 100 ms really passed.
        for (unsigned pass = 0; pass < 6; ++pass) {
            Advance(16);
            Schedule();
        }
        if (unpaced) {
            // Unpaced, the three steps all run within the six passes, though only 96 ms have gone
            // by of the recorded 300.
            EXPECT_EQ(Dispatched(), "D4+ D1+ D1+ D1+");
            EXPECT_EQ(EvtTestContextCount(), 0u); // used up, it ended
            continue;
        }
        // Six passes make 96 ms, 4 short of the recorded step, so only the start has run.
        EXPECT_EQ(Dispatched(), "D4+");
        EXPECT_TRUE(g_context->Has(EVT_FLAG_REPLAY_WAITING));
        Advance(16); // 112 ms since the start
        Schedule();
        EXPECT_EQ(Dispatched(), "D4+ D1+");
        EXPECT_FALSE(g_context->Has(EVT_FLAG_REPLAY_WAITING));
    }
}

// The replay stops at a recorded signal until the same signal is raised in this run, even when it
// is unpaced. Everything behind it waits, as the order of events has to stay the recorded one.
TEST_F(EventRecordTest, RecordedSignalHoldsTheReplayUntilItArrives) {
    Bytes file;
    Header(&file);
    StartRecord(&file);
    Record(&file, EVENT_TIME_STEP | EVT_RECORD_SOURCE, {16});
    Record(&file, EVENT_SIGNAL | EVT_RECORD_SOURCE, {42});
    Record(&file, EVENT_RENDER | EVT_RECORD_SOURCE, {16});
    Record(&file, EVENT_TIME_STEP | EVT_RECORD_SOURCE, {16});
    Restart();
    g_onStart = [] {
        EventRegisterHandler(EVENT_TIME_STEP, LogHandler, 0);
        EventRegisterHandler(EVENT_RENDER, LogHandler, 0);
        EventSetPlaybackUnpaced();
    };
    EvtContextCreatePlayback(StartHandler, EvtReaderCreateMemory(file.data(), (unsigned)file.size()));
    Schedule();
    for (unsigned pass = 0; pass < 4; ++pass) {
        Advance(16);
        Schedule();
    }
    // Held at the signal: no render, no next step.
    EXPECT_EQ(LogText(), "R4 D4+ R1 D1+");
    EventSignal(g_context, 41); // another signal does not release it
    Advance(16);
    Schedule();
    EXPECT_EQ(LogText(), "R4 D4+ R1 D1+");
    EventSignal(g_context, 42);
    Advance(16);
    Schedule();
    // One pass takes the signal and the render behind it. The second time step begins a new frame
    // and is left for a later pass. The signal has no D entry because no handler is registered for
    // it.
    EXPECT_EQ(LogText(), "R4 D4+ R1 D1+ R46 R2 D2+");
}

TEST_F(EventRecordTest, DifferentRenderResultRaisesEvent7OncePerFrame) {
    RecordSession();
    Restart();
    LogClear();
    EvtOsTestReset();
    s_renderValue = 1000; // this run renders other results
    EvtContextCreatePlayback(StartHandler,
                             EvtReaderCreateMemory(ReadAll(m_path).data(), (unsigned)ReadAll(m_path).size()));
    Schedule();
    Advance(16);
    Schedule();
    // The third recorded frame contains signal 77; without it the replay would stay there and the
    // last frames would not render.
    EventSignal(g_context, 77);
    const std::string replayed = RunToEnd();
    // Four recorded frames, each with its recorded and its current result.
    EXPECT_NE(replayed.find("D2+ D7(1,1001) R47"), std::string::npos) << replayed;
    // Event 7 comes after the render's handler and before the result is recorded as event 47. A
    // difference does not stop the replay, which goes on to the last frame.
    EXPECT_NE(replayed.find("D2+ D7(4,1004) R47"), std::string::npos) << replayed;
    size_t count = 0;
    for (size_t at = 0; (at = replayed.find("D7(", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 4u);
}

// A recording is refused as a whole before any of it is replayed, and the context that was created
// for it then ends with a quit, the R6. Nothing is dispatched, not even the start.
TEST_F(EventRecordTest, FileThatIsNoRecordOfThisBuildEndsTheReplayAtOnce) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    Bytes valid;
    Header(&valid);
    StartRecord(&valid);
    Bytes otherBuild;
    Header(&otherBuild, 38000);
    StartRecord(&otherBuild);
    Bytes otherMagic = valid;
    otherMagic[0] = 'R';
    const Case cases[] = {
        {"seven bytes", Bytes(valid.begin(), valid.begin() + 7), "Invalid playback file '(memory)'"},
        {"other magic", otherMagic, "Invalid playback file '(memory)'"},
        {"other build", otherBuild,
         "Incorrect build id for playback file '(memory)': found 38000, expected 38153"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLogRecorder log;
        unsigned attached = 1;
        EXPECT_EQ(Replay(c.bytes, &attached), "R6");
        EXPECT_EQ(attached, 0u);
        EXPECT_EQ(log.Count(LOG_ERROR, c.message), 1u);
    }

    CLogRecorder log;
    Restart();
    LogClear();
    const std::string missing = m_folder + "/missing.rec";
    // Named in the program's inner (Windows) form, shown in the system's.
    std::string inner = missing;
    std::replace(inner.begin(), inner.end(), '/', '\\');
    EXPECT_EQ(EventContextCreatePlayback(StartHandler, Wide(inner).c_str()), 0u);
    EXPECT_EQ(RunToEnd(), "R6");
    EXPECT_EQ(log.Count(LOG_ERROR, ("Failed to open playback file '" + missing + "'").c_str()), 1u);
}

// Records that the program never makes stop the replay where they stand: what came before is replayed,
// nothing after, and no handler sees them.
TEST_F(EventRecordTest, BrokenRecordStopsTheReplayWithoutHarm) {
    struct Case {
        const char* name;
        Bytes record;
    };
    Bytes posted = {EVENT_POSTED | EVT_RECORD_SOURCE};
    Put16(&posted, 14);
    for (uint32_t word : {9u, 5u, 3u}) Put32(&posted, word); // claims 3 bytes, holds 2
    posted.insert(posted.end(), {'x', 'y'});
    Bytes shortPosted = {EVENT_POSTED | EVT_RECORD_SOURCE};
    Put16(&shortPosted, 4);
    Put32(&shortPosted, 0);
    Bytes composition = {EVENT_IME_COMPOSITION | EVT_RECORD_SOURCE};
    Put16(&composition, 36);
    // Words 6 and 7 are 0xFFFFFFFF and 1. Added in 32 bits they give 0, so the record would pass a
    // check that only compares their sum with the space there is.
    for (unsigned i = 0; i < 9; ++i) Put32(&composition, i == 6 ? 0xFFFFFFFF : i == 7 ? 1 : 0);
    Bytes mouseUp, mouseSeven, mouseNan, touchUp, padUp, keyUp, keyOut, elapsed, secondStart, diverged;
    MouseRecord(&mouseUp, EVENT_MOUSE_UP, 0, 0.5f, 0);         // a button that is not down
    MouseRecord(&mouseSeven, EVENT_MOUSE_DOWN, 7, 0.5f, 0x80); // a button past the last
    MouseRecord(&mouseNan, EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, NAN, 0);
    Record(&touchUp, EVENT_TOUCH_UP | EVT_RECORD_SOURCE, {3, 0, 0, 0, 0});
    Record(&padUp, EVENT_GAMEPAD_BUTTON_UP | EVT_RECORD_SOURCE, {0, 4});
    Record(&keyUp, EVENT_KEY_UP | EVT_RECORD_SOURCE, {'A', 0, 0});
    Record(&keyOut, EVENT_KEY_DOWN | EVT_RECORD_SOURCE, {KEYS, 0, 0});
    // Ten minutes are 600,000 ms; this is one more.
    Record(&elapsed, EVENT_TIME_STEP | EVT_RECORD_SOURCE, {600001});
    StartRecord(&secondStart);
    Record(&diverged, EVENT_PLAYBACK_DIVERGED, {0, 0, 0, 0});
    const Case cases[] = {
        {"id 0x30", {0x30}},
        {"id 0x7f with the source bit", {0xFF, 1, 2, 3}},
        {"posted record claims more than it holds", posted},
        {"posted record shorter than its head", shortPosted},
        {"composition whose lengths wrap", composition},
        {"release of a button not down", mouseUp},
        {"button 7", mouseSeven},
        {"position not a number", mouseNan},
        {"touch slot not down", touchUp},
        {"gamepad button not down", padUp},
        {"key not down", keyUp},
        {"key id past the last", keyOut},
        {"time step over ten minutes", elapsed},
        {"a second start", secondStart},
        {"event 7, which only a replay raises", diverged},
    };
    // Every file puts one window move before the broken record and another after it. The first
    // must be replayed and the second must not, which shows exactly where the replay stopped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file;
        Header(&file);
        StartRecord(&file, 2);
        Record(&file, EVENT_WINDOW_MOVE | EVT_RECORD_SOURCE, {1, 2});
        file.insert(file.end(), c.record.begin(), c.record.end());
        Record(&file, EVENT_WINDOW_MOVE | EVT_RECORD_SOURCE, {3, 4});
        // With a handler on nearly every id, a broken record that got through to dispatch would
        // add a D entry to the log.
        g_onStart = [] {
            for (unsigned id = 0; id < EVENTS; ++id)
                if (id != EVENT_TIMER && id != EVENT_START) EventRegisterHandler(id, LogHandler, 0);
        };
        CLogRecorder log;
        // The log is the same for all cases: start, first move and a quit. The quit has no +
        // because it does not carry the live-source bit.
        EXPECT_EQ(Replay(file), "R4 D4+ R35 D35+ R6 D6");
        EXPECT_EQ(log.Count(LOG_ERROR, "Event log file invalid"), 1u);
    }
}

// A file that stops in the middle of a record, or that contains its quit, counts as a normal end:
// the complete records are replayed and no error is logged, unlike for the broken records of the
// test before.
TEST_F(EventRecordTest, CutLastRecordAndRecordedQuitEndTheReplayQuietly) {
    Bytes file;
    Header(&file);
    StartRecord(&file);
    Record(&file, EVENT_WINDOW_MOVE | EVT_RECORD_SOURCE, {1, 2});
    Bytes quit = file;
    quit.push_back(EVENT_QUIT | EVT_RECORD_SOURCE);
    Record(&quit, EVENT_WINDOW_MOVE | EVT_RECORD_SOURCE, {3, 4}); // never replayed
    const Bytes cases[] = {
        quit,
        Bytes(quit.begin(), quit.end() - 1), // a fixed record cut short
        [&] {
            Bytes cut = file;
            cut.insert(cut.end(), {EVENT_POSTED, 20, 0, 1});
            return cut;
        }(),
        [&] {
            Bytes cut = file;
            // Cut inside the size field, of which one byte of two is there.
            cut.insert(cut.end(), {EVENT_POSTED, 20});
            return cut;
        }(),
    };
    for (const Bytes& c : cases) {
        g_onStart = [] { EventRegisterHandler(EVENT_WINDOW_MOVE, LogHandler, 0); };
        CLogRecorder log;
        EXPECT_EQ(Replay(c), "R4 D4+ R35 D35+ R6");
        EXPECT_EQ(log.Count(LOG_ERROR, "invalid"), 0u);
    }
}

TEST_F(EventRecordTest, RecordingPastItsLimitIsDroppedWhole) {
    // A variable record of no data is 3 bytes; a fixed one of 8 bytes is 9.
    struct Case {
        uint32_t limit;
        bool saved;
    };
    // The two records take 3 + 9 = 12 bytes. The limit includes its own value and leaves out the 8
    // header bytes: 12 is saved, although the file is 20 bytes long, and 11 is not.
    const Case cases[] = {{12, true}, {11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        Restart();
        unlink(m_path.c_str());
        EventContext* context = CreateStarted();
        // The recording functions are called directly here, outside a pass, so the test makes the
        // context's properties current itself and takes them away again at the end of the case.
        PropContextSet(context->property);
        EvtRecordFree(context); // the start is behind; from here on a small limit
        StrCopy(context->recordFilename, Wide(m_path).c_str(), EVT_FILENAME_CHARS);
        CLogRecorder log;
        EvtRecordStart(context, c.limit);
        EvtRecord(context, EVENT_IME_CAND_CHANGE, 0, nullptr, false);
        const uint32_t move[2] = {5, 6};
        EvtRecord(context, EVENT_WINDOW_MOVE, sizeof(move), move, true);
        EXPECT_EQ(EvtRecordSave(context), c.saved);
        EXPECT_EQ(log.Count(LOG_ERROR, "is dropped and not saved"), c.saved ? 0u : 1u);
        if (c.saved) {
            // The header, then the two records: 0x09 0x95 0 0 is 38153 low byte first, 16 0 0 is
            // the empty record with its 16-bit size, 0xA3 is id 35 with the source bit, and the
            // words 5 and 6 follow.
            const Bytes expected = {'r', 't',  'v', 'e', 0x09, 0x95, 0, 0, 16, 0,
                                    0,   0xA3, 5,   0,   0,    0,    6, 0, 0,  0};
            EXPECT_EQ(ReadAll(m_path), expected);
        } else {
            EXPECT_EQ(context->recordFilename[0], 0);
            EXPECT_NE(access(m_path.c_str(), F_OK), 0);
        }
        PropContextSet(nullptr);
    }
}

TEST_F(EventRecordTest, NameTooLongToKeepRecordsNothing) {
    const std::string longPath = m_path + std::string(EVT_FILENAME_CHARS, 'x');
    // What a copy cut to the name buffer would hold, with one character left for the terminator.
    // Recording under such a name would write to a file nobody asked for, so it must not exist.
    const std::string cutPath = longPath.substr(0, EVT_FILENAME_CHARS - 1);
    g_onStart = nullptr;
    CLogRecorder log;
    EventContextCreate(StartHandler, 0, nullptr, Wide(longPath).c_str());
    Schedule();
    ASSERT_NE(g_context, nullptr);
    EXPECT_EQ(g_context->recordFilename[0], 0);
    EndAll();
    EXPECT_EQ(log.Count(LOG_ERROR, "the session is not recorded"), 1u);
    EXPECT_NE(access(cutPath.c_str(), F_OK), 0);
}

TEST_F(EventRecordTest, ContextLimitIsFiveMegabytes) {
    g_onStart = nullptr;
    EventContextCreate(StartHandler, 0, nullptr, Wide(m_path).c_str());
    Schedule();
    ASSERT_NE(g_context, nullptr);
    // Posted records of 65,523 bytes (65,539 recorded each): 80 of them pass 5,242,880 bytes.
    std::vector<uint8_t> data(EVENT_MAX_POST_BYTES, 1);
    CLogRecorder log;
    for (unsigned i = 0; i < 81; ++i) {
        EventPost(g_context, 1, 1, data.data(), (unsigned)data.size());
        Advance(16);
        Schedule();
    }
    EndAll();
    // The limit is 5 * 1024 * 1024. The 81st post comes after it is passed, yet the drop is logged
    // once, and no partial file is left.
    EXPECT_EQ(log.Count(LOG_ERROR, "would pass 5242880 bytes"), 1u);
    EXPECT_NE(access(m_path.c_str(), F_OK), 0);
}

namespace {

// Points into the queue's own buffer and is kept past the handler call, so that the test can look
// at what is left there afterwards.
const uint8_t* s_secretAt;
std::string s_secretSeen;

void KeepSecretRecord(const EventHdr*, const void* data) {
    EventPostHead head;
    memcpy(&head, data, sizeof(head));
    if (head.type != 210) return;
    s_secretAt = (const uint8_t*)data + sizeof(head);
    s_secretSeen.assign((const char*)s_secretAt, head.bytes);
}

} // namespace

TEST_F(EventRecordTest, ASecretInAPostedRecordIsNeitherRecordedNorKeptInTheQueue) {
    // For posts of type 210, offset 4 and length 6 pick SECRET out of userSECRETtail. Type 211 has
    // no range, so its record shows that other data is recorded unchanged.
    EventSetSecretRange(210, 4, 6);
    g_onStart = [] { EventRegisterHandler(EVENT_POSTED, KeepSecretRecord, 0); };
    EventContextCreate(StartHandler, 0, nullptr, Wide(m_path).c_str());
    Schedule();
    EventContext* context = g_context;
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(EventPost(context, 5, 210, "userSECRETtail", 14), 1u);
    ASSERT_EQ(EventPost(context, 5, 211, "userSECRETtail", 14), 1u);
    Advance(16);
    Schedule();
    EXPECT_EQ(s_secretSeen, "userSECRETtail"); // the handlers get it whole
    ASSERT_NE(s_secretAt, nullptr);
    // The queue keeps the buffer for the next posts; its copy of the record is gone.
    EXPECT_EQ(std::string((const char*)s_secretAt, 14), std::string(14, '\0'));
    EndAll();
    // A length of 0 takes the range away again; it is set without naming a context and would
    // otherwise still apply in later tests.
    EventSetSecretRange(210, 0, 0);

    const Bytes file = ReadAll(m_path);
    const std::string text(file.begin(), file.end());
    // The length 14 is given explicitly, as the zero bytes would otherwise end the string early.
    // The secret is replaced by as many zeros, so the record keeps its size.
    EXPECT_NE(text.find(std::string("user\0\0\0\0\0\0tail", 14)), std::string::npos);
    EXPECT_EQ(text.find("userSECRETtail"), text.rfind("userSECRETtail")); // only type 211's, which has none
    EXPECT_NE(text.find("userSECRETtail"), std::string::npos);
}
