// GrDeviceTest.cpp: the device's three queues (their growth) and their flush, the frame bracket with its
// golden stream, devices and the current one, interface selection, and the calls answered at once.
#include "Engine/Gr/Tests/GrTestSupport.h"

#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrNull.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// Commands name a device by this context id, not by its handle: GrDeviceAllocCommandById takes it,
// and the hooks below receive it.
uint32_t Context(HGrDevice device) {
    return GrDeviceResolve(device)->m_id;
}

// Fills in the type and the value but not the size word in front. The growth test below still
// reads 12 there, so the allocation has written it.
void QueueValue(uint32_t context, unsigned queue, uint32_t type, uint32_t value) {
    DdiCmdValue* cmd = (DdiCmdValue*)GrDeviceAllocCommandById(context, queue, sizeof(DdiCmdValue));
    cmd->type = type;
    cmd->value = value;
}

// Hooks that queue while a queue is being sent.
unsigned s_hookQueue;
// Runs while the back end is working through a queue, so the new record is asked for in the middle
// of a flush. The type check keeps the hook from answering its own SHOW_PERF_HUD record with yet
// another one.
void QueueOnClear(uint32_t context, const DdiCmd* cmd) {
    if (cmd->type == DDI_CMD_CLEAR) QueueValue(context, s_hookQueue, DDI_CMD_SHOW_PERF_HUD, 0x51);
}
void QueueOnRelease(uint32_t context, const DdiCmd* cmd) {
    if (cmd->type == DDI_CMD_RELEASE) QueueValue(context, s_hookQueue, DDI_CMD_SHOW_PERF_HUD, 0x50);
}
// Calls the flush again from inside a flush. The null handle stands for the current device, which
// in the fixture is the one being flushed.
void FlushOnClear(uint32_t, const DdiCmd* cmd) {
    if (cmd->type == DDI_CMD_CLEAR) GrDeviceFlush(nullptr);
}

// Writes the release straight into queue 0 without creating or closing a texture, so the id is
// mere record content.
void QueueRelease(uint32_t context) {
    DdiCmdRelease* cmd = (DdiCmdRelease*)GrDeviceAllocCommandById(context, 0, sizeof(DdiCmdRelease));
    cmd->type = DDI_CMD_RELEASE;
    cmd->objectType = DDI_TEXTURE;
    cmd->id = 9;
}

} // namespace

using GrDeviceQueues = GrDeviceFixture;

// The queues are sent in the order 0, 1, 2. A record made for the queue being sent cannot join it,
// so it goes to the next one, and from queue 2 it wraps round to queue 0, whose turn in this flush
// has passed.
TEST_F(GrDeviceQueues, RecordMadeWhileItsQueueIsSentWaitsOrMovesOn) {
    const uint32_t clear = 0xFF000000;
    GrDeviceFlush(m_device); // the settings of creation go out first
    // Queue 2 during queue 2: into queue 0, sent by the next flush.
    s_hookQueue = 2;
    DdiRecordSetHook(QueueOnClear);
    GrDeviceClear(m_device, 2, &clear);
    DdiRecordClearCalls();
    GrDeviceFlush(m_device);
    DdiRecordSetHook(nullptr);
    // The hook has already queued its record by now, but it must not show up in this flush.
    EXPECT_EQ(RecordedTypes(), (std::vector<uint32_t>{DDI_CMD_CLEAR}));
    DdiRecordClearCalls();
    GrDeviceFlush(m_device);
    // An empty queue causes no call to the back end, so the single record left in queue 0 makes
    // exactly one.
    ASSERT_EQ(DdiRecordCallCount(), 1u);
    EXPECT_EQ(RecordedTypes(), (std::vector<uint32_t>{DDI_CMD_SHOW_PERF_HUD}));

    // Queue 0 during queue 0: into queue 1, sent in the same flush after it.
    s_hookQueue = 0;
    DdiRecordSetHook(QueueOnRelease);
    QueueRelease(Context(m_device));
    DdiRecordClearCalls();
    GrDeviceFlush(m_device);
    DdiRecordSetHook(nullptr);
    // One call for queue 0 and one for queue 1, which was still empty when the flush began.
    ASSERT_EQ(DdiRecordCallCount(), 2u);
    EXPECT_EQ(RecordedTypes(), (std::vector<uint32_t>{DDI_CMD_RELEASE, DDI_CMD_SHOW_PERF_HUD}));
}

// The flush returns 1 or 0 for the last queue that held anything, so a later success hides an
// earlier failure. In the first row the release in queue 0 gets status 7, the clear in queue 2
// gets 0, and the flush returns 1.
TEST_F(GrDeviceQueues, ResultIsTheLastNonEmptyQueues) {
    struct Case {
        uint32_t releaseStatus, clearStatus;
        unsigned queueClear;
        unsigned expected;
    };
    const Case cases[] = {
        {7, 0, 1, 1}, // queue 0 fails, queue 2 succeeds
        {0, 7, 1, 0}, // queue 2 fails
        {7, 0, 0, 0}, // queue 0 alone, failing
    };
    // Sends the creation's settings before the rounds, so that the statuses set there meet just
    // the records queued there.
    GrDeviceFlush(m_device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.releaseStatus * 10 + c.clearStatus);
        // A status stays set in the recorder, so both are written in every round to replace those
        // of the row before.
        DdiRecordSetStatus(DDI_CMD_RELEASE, c.releaseStatus);
        DdiRecordSetStatus(DDI_CMD_CLEAR, c.clearStatus);
        QueueRelease(Context(m_device));
        const uint32_t colour = 0;
        if (c.queueClear) GrDeviceClear(m_device, 2, &colour);
        EXPECT_EQ(GrDeviceFlush(m_device), c.expected);
    }
}

// A queue grows past its first block and past its growth chunk (64 KiB) while keeping every record in order;
// after the flush it starts empty again.
TEST_F(GrDeviceQueues, ManyRecordsGrowTheQueueInOrderAndTheFlushEmptiesIt) {
    // 20000 records of 12 bytes make 240000 bytes, more than three chunks of 65536. The second
    // round of 3 records then uses a queue that has already grown.
    const uint32_t context = Context(m_device);
    GrDeviceFlush(m_device);
    for (unsigned round : {20000u, 3u}) {
        SCOPED_TRACE(round);
        DdiRecordClearCalls();
        // The value depends on both index and round: record 1 holds 20007 in the first round and
        // 10 in the second, so leftovers of the first round would be noticed.
        for (uint32_t i = 0; i < round; ++i) QueueValue(context, 2, DDI_CMD_SHOW_PERF_HUD, i * 7 + round);
        // Count() is in bytes, not records.
        EXPECT_EQ(GrDeviceResolve(m_device)->m_queue[2].Count(), round * sizeof(DdiCmdValue));
        GrDeviceFlush(m_device);
        const std::vector<RecordedCmd> cmds = RecordedCmds();
        ASSERT_EQ(cmds.size(), round);
        for (uint32_t i = 0; i < round; ++i)
            ASSERT_EQ(cmds[i].words, (std::vector<uint32_t>{12, DDI_CMD_SHOW_PERF_HUD, i * 7 + round})) << i;
        EXPECT_EQ(GrDeviceResolve(m_device)->m_queue[2].Count(), 0u);
    }
}

// The flush tries to send the pending settings first. That update fails, but the result speaks for
// the queues alone, and with nothing in them it is 1.
TEST_F(GrDeviceQueues, AllEmptyReportsSuccessEvenAfterAFailedUpdate) {
    DdiRecordSetStatus(DDI_CMD_UPDATE_DEVICE, 7);
    EXPECT_EQ(GrDeviceFlush(m_device), 1u);
    // The failed update is sent again at the next chance.
    DdiRecordSetStatus(DDI_CMD_UPDATE_DEVICE, 0);
    // Two frames are ended to show both halves of the rule: the first sends the update again, and
    // the second must not, because success has cleared the mask.
    DdiRecordClearCalls();
    GrDeviceEndFrame(m_device);
    GrDeviceEndFrame(m_device);
    std::vector<RecordedCmd> cmds = RecordedCmds();
    unsigned updates = 0;
    for (const RecordedCmd& cmd : cmds) updates += cmd.Type() == DDI_CMD_UPDATE_DEVICE;
    EXPECT_EQ(updates, 1u);
    EXPECT_EQ(cmds[0].Type(), (uint32_t)DDI_CMD_UPDATE_DEVICE);
    // Word 2, after size and type, is the change mask. It is still the full one, so the failure
    // lost no bit.
    EXPECT_EQ(cmds[0].words[2], GR_CHANGE_ALL);
}

// Ending a frame that was never begun by a drawing call still runs the whole bracket: the settings
// go out, then the present, and the device is left outside any frame.
TEST_F(GrDeviceQueues, AFrameWithoutDrawingSendsTheSettingsAndAPresent) {
    GrDeviceEndFrame(m_device);
    // Each "--" starts a new call to the back end. The mask 0xfff7ffff has every bit set but
    // 0x80000, the one the borderless metric raises.
    EXPECT_EQ(RecordedText(), "--\n"
                              "UPDATE_DEVICE 0xfff7ffff\n"
                              "--\n"
                              "UPDATE_PERF_GRAPH 0x00000001 addr\n"
                              "PRESENT 0x00000000\n");
    EXPECT_FALSE(GrDeviceResolve(m_device)->InFrame());
    EXPECT_FALSE(GrDeviceResolve(m_device)->InSubFrame());
}

// The viewport is set before the clear opens the frame, so its record travels ahead of the update
// in the same call. The clear shares the second call with the records that end the frame.
TEST_F(GrDeviceQueues, PrintsOneFrameAsReadableRecords) {
    const uint32_t colour = 0xFF202020;
    const MathRect viewport = {0, 0, 1, 1};
    GrDeviceSetViewport(m_device, &viewport);
    GrDeviceClear(m_device, 3, &colour);
    GrDeviceEndFrame(m_device);
    const std::string text = RecordedText();
    printf("%s", text.c_str());
    EXPECT_EQ(text, "--\n"
                    "SET_VIEWPORT 0 0 1 1 0x00000000\n"
                    "UPDATE_DEVICE 0xfff7ffff\n"
                    "--\n"
                    "CLEAR 0x00000003 0xff202020\n"
                    "UPDATE_PERF_GRAPH 0x00000001 addr\n"
                    "PRESENT 0x00000000\n");
}

using GrDeviceQueuesDeathTest = GrDeviceFixture;

// The statement runs in a child process, so the hook set there does not remain in this one.
// m_queueFlushing equals GR_QUEUES while no queue is being sent, which is what the inner flush
// finds broken.
TEST_F(GrDeviceQueuesDeathTest, NestedFlushAsserts) {
    EXPECT_DEATH(
        {
            DdiRecordSetHook(FlushOnClear);
            const uint32_t colour = 0;
            GrDeviceClear(m_device, 2, &colour);
            GrDeviceFlush(m_device);
        },
        "m_queueFlushing == GR_QUEUES");
}

// ---- Devices ------------------------------------------------------------------------------------------

TEST_F(GrDeviceQueues, FirstDeviceIsCurrentUntilAnotherIsMadeCurrent) {
    EXPECT_EQ(GrDeviceIsCreated(), 1u);
    EXPECT_EQ(GrDeviceGetInterface(nullptr), (unsigned)GR_INTERFACE_RECORD);
    // Compared as a difference, so the test does not depend on how many devices exist already.
    const unsigned count = IGrDeviceGetCount();
    HGrDevice second = GrDeviceCreate(GR_INTERFACE_RECORD, 0, m_device);
    ASSERT_TRUE(second);
    EXPECT_EQ(IGrDeviceGetCount(), count + 1);
    // Creating a device does not make it current while another one is.
    EXPECT_EQ(GrDeviceGetCurrentObject(), GrDeviceResolve(m_device));
    GrDeviceSetCurrent(second);
    EXPECT_EQ(GrDeviceGetCurrentObject(), GrDeviceResolve(second));
    // Being current does not keep a device alive: closing the handle destroys it, and the current
    // device becomes null instead of falling back to m_device.
    HandleClose(second);
    EXPECT_EQ(IGrDeviceGetCount(), count);
    // This speaks of the current device, not of existing ones: m_device is still there, yet the
    // answer is 0.
    EXPECT_EQ(GrDeviceIsCreated(), 0u);
    EXPECT_EQ(GrDeviceGetCurrentObject(), nullptr);
    // The upper layers' calls draw nowhere without a current device.
    EXPECT_EQ(GrDeviceValidate(nullptr), 0u);
}

// The third argument of GrDeviceCreate is the device whose mode, metrics and title are taken over.
// The title is given as UTF-16 and kept as char text.
TEST_F(GrDeviceQueues, CreationCopiesTheSourceAndTellsTheBackEnd) {
    GrDeviceSetMode(m_device, 2);
    GrDeviceSetMetric(m_device, 2, 10, 800);
    GrDeviceSetTitle(m_device, u"Tarnholm");
    DdiRecordClearCalls();
    HGrDevice copy = GrDeviceCreate(GR_INTERFACE_RECORD, 1, m_device);
    ASSERT_TRUE(copy);
    EXPECT_EQ(GrDeviceGetModeMetric(copy, 2, 10), 800u);
    EXPECT_EQ(GrDeviceGetMode(copy), 2u);
    EXPECT_STREQ(GrDeviceResolve(copy)->m_title, "Tarnholm");
    std::vector<RecordedCmd> cmds = RecordedCmds();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds[0].Type(), (uint32_t)DDI_CMD_CREATE_CONTEXT);
    // The new device has its id before the back end hears of it, since the create command is
    // already addressed to it.
    EXPECT_EQ(cmds[0].contextId, Context(copy));
    // Word 2 is the adapter passed to GrDeviceCreate.
    EXPECT_EQ(cmds[0].words[2], 1u);
    // The back end reported the video memory through the service table, in every mode.
    EXPECT_EQ(GrDeviceGetModeMetric(copy, 0, 25), DDI_RECORD_VIDEO_MEMORY);
    DdiRecordClearCalls();
    HandleClose(copy);
    // Closing sends the destroy alone; no update or present goes ahead of it.
    EXPECT_EQ(RecordedTypes(), (std::vector<uint32_t>{DDI_CMD_DESTROY_CONTEXT}));
}

// Each row fails at a different point, and each must give a null handle. The source device may be
// null, as it is here.
TEST_F(GrDeviceQueues, ContextsThatCannotBeCreatedGiveNoDevice) {
    struct Case {
        unsigned interfaceId;
        uint32_t status;
    };
    const Case cases[] = {
        {GR_INTERFACE_NULL, 0},   // the null back end answers 7 to everything
        {GR_INTERFACE_DX9, 0},    // no entry registered: the API is missing
        {GR_INTERFACE_RECORD, 4}, // the back end refuses the adapter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interfaceId);
        DdiRecordSetStatus(DDI_CMD_CREATE_CONTEXT, c.status);
        EXPECT_EQ(GrDeviceCreate(c.interfaceId, 0, nullptr), nullptr);
    }
    // A failed creation leaves the current device as it was.
    EXPECT_EQ(GrDeviceGetCurrentObject(), GrDeviceResolve(m_device));
}

namespace {

// What a scripted back end answers to GET_ADAPTER: a status, where 0 means the adapter exists, and
// the adapter's flags.
struct Script {
    uint32_t status;
    uint32_t flags;
};
Script s_dx9, s_gles3;
// Counts the questions put to both scripted entries together.
unsigned s_asked;

// The flags go back through an address inside the command, which is null when the caller did not
// ask for them. They are written even when the status reports a failure.
uint32_t Answer(const Script& script, const void* buffer) {
    ++s_asked;
    const DdiCmdGetAdapter* cmd = (const DdiCmdGetAdapter*)buffer;
    EXPECT_EQ(cmd->type, (uint32_t)DDI_CMD_GET_ADAPTER);
    if (uint32_t* flags = DdiAddrTo<uint32_t>(cmd->flags)) *flags = script.flags;
    return script.status;
}
// An entry gets no argument telling which interface it serves, so each script needs a function of
// its own.
uint32_t Dx9Entry(uint32_t, uint32_t, const void* buffer) {
    return Answer(s_dx9, buffer);
}
uint32_t Gles3Entry(uint32_t, uint32_t, const void* buffer) {
    return Answer(s_gles3, buffer);
}

} // namespace

// Direct3D 9 is tried before GLES3, and an interface that is missing or a software rasteriser is
// passed over. If neither qualifies the answer is Direct3D 9, even when it is the missing one and
// GLES3 would run in software, as in the third row.
TEST(GrDeviceSelect, FirstHardwareInterfaceInOrderAndKeptForTheProcess) {
    struct Case {
        Script dx9, gles3;
        unsigned expected;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}, GR_INTERFACE_DX9},                         // both work: Direct3D 9 first
        {{5, 0}, {0, 0}, GR_INTERFACE_GLES3},                       // 1 missing
        {{5, 0}, {0, DDI_ADAPTER_SOFTWARE}, GR_INTERFACE_DX9},      // 2 a software rasteriser
        {{0, DDI_ADAPTER_SOFTWARE}, {0, 0x40}, GR_INTERFACE_GLES3}, // other flags do not matter
        {{5, 0}, {5, 0}, GR_INTERFACE_DX9},                         // none
    };
    GrDeviceRegisterEntry(GR_INTERFACE_DX9, Dx9Entry);
    GrDeviceRegisterEntry(GR_INTERFACE_GLES3, Gles3Entry);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        s_dx9 = c.dx9;
        s_gles3 = c.gles3;
        // The choice lasts for the process, so without this every row would get the first row's
        // answer.
        GrDeviceForgetInterface();
        EXPECT_EQ(GrDeviceSelectInterface(), c.expected);
        // Decided once: later answers change nothing, and nothing is asked again.
        s_dx9 = s_gles3 = {0, 0};
        // Reset after the first selection, so the count covers the repeated one alone.
        s_asked = 0;
        EXPECT_EQ(GrDeviceSelectInterface(), c.expected);
        EXPECT_EQ(s_asked, 0u);
    }
    // The adapter of interface 0 is the selected interface's.
    s_dx9 = {5, 0};
    s_gles3 = {0, 0x40};
    GrDeviceForgetInterface();
    uint32_t flags = 0;
    // Interface 0 makes the selection itself if none has been made. Direct3D 9 answers 5 here, so
    // the flags come from the GLES3 script.
    EXPECT_EQ(GrDeviceEnumAdapter(0, 0, 0, nullptr, &flags, nullptr), 1u);
    EXPECT_EQ(flags, 0x40u);
    EXPECT_EQ(GrDeviceSelectInterface(), (unsigned)GR_INTERFACE_GLES3);
    // Registrations outlive the test. Other tests here count on these two interfaces having no
    // entry, so both are removed again, and the kept choice is dropped with them.
    GrDeviceRegisterEntry(GR_INTERFACE_DX9, nullptr);
    GrDeviceRegisterEntry(GR_INTERFACE_GLES3, nullptr);
    GrDeviceForgetInterface();
    EXPECT_EQ(GrDeviceSelectInterface(), (unsigned)GR_INTERFACE_DX9);
    GrDeviceForgetInterface();
}

// The buffer is not looked at: a null one, a proper PRESENT and one whose size word says 3 for 8
// bytes get the same answer.
TEST(GrDeviceNullEntry, AnswersNotPossibleToAnyBuffer) {
    const uint32_t present[] = {12, DDI_CMD_PRESENT, 0};
    const uint32_t garbage[] = {3, 0xFFFFFFFF};
    struct Case {
        uint32_t bytes;
        const void* buffer;
    };
    const Case cases[] = {{0, nullptr}, {sizeof(present), present}, {sizeof(garbage), garbage}};
    for (const Case& c : cases)
        EXPECT_EQ(DdiNullEntry(1, c.bytes, c.buffer), (uint32_t)DDI_STATUS_NOT_POSSIBLE);
    EXPECT_EQ(GrDeviceCallDdi(GR_INTERFACE_NULL, 0, sizeof(present), present),
              (uint32_t)DDI_STATUS_NOT_POSSIBLE);
}

TEST_F(GrDeviceQueues, DirectQueriesAndImmediateCalls) {
    // Start at 1 so that the failing query below can be seen to clear them.
    uint32_t width = 1, height = 1, bits = 1, refresh = 1;
    EXPECT_EQ(GrDeviceEnumDisplayMode(GR_INTERFACE_RECORD, 0, 0, &width, &height, &bits, &refresh), 1u);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(refresh, 60u);
    EXPECT_EQ(GrDeviceEnumDisplayMode(GR_INTERFACE_RECORD, 0, 1, &width, &height, &bits, &refresh), 0u);
    EXPECT_EQ(width + height + bits + refresh, 0u); // cleared first

    // The recorder adds the context id to a fixed base, so the value also proves that the right
    // context was asked.
    EXPECT_EQ(GrDeviceGetWindow(m_device), DDI_RECORD_WINDOW + Context(m_device));
    EXPECT_EQ(GrDeviceImeCommand(m_device, 3, 4, 5), 1u);
    GrDeviceRecreate(m_device);
    EXPECT_EQ(GrDeviceGetRecreateCount(m_device), 1u);
    std::vector<uint32_t> types = RecordedTypes();
    // No flush comes before this, so the recreate was sent at once and not queued.
    EXPECT_EQ(types.back(), (uint32_t)DDI_CMD_RECREATE_DEVICE);
}

// The outs are filled on success and cleared on failure. The name's capacity includes the
// terminator: 4 leaves room for "Rec".
TEST_F(GrDeviceQueues, TheAdapterAnswersFromItsBackEnd) {
    DdiRecordSetAdapterFlags(0x8040);
    DdiRecordSetAdapterMemory(128u << 20);
    struct Case {
        unsigned interfaceId, adapter, nameChars;
        unsigned found;
        const char16_t* name;
        uint32_t flags, memory;
    };
    const Case cases[] = {
        {GR_INTERFACE_RECORD, 0, 16, 1, u"Recording", 0x8040, 128u << 20},
        {GR_INTERFACE_RECORD, 0, 4, 1, u"Rec", 0x8040, 128u << 20}, // the name cut to its capacity
        {GR_INTERFACE_RECORD, 1, 16, 0, u"", 0, 0},                 // no such adapter: outs cleared
        {GR_INTERFACE_NULL, 0, 16, 0, u"", 0, 0},                   // the null back end refuses all
        {GR_INTERFACE_GLES3, 0, 16, 0, u"", 0, 0},                  // no entry: the API is missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interfaceId << " " << c.adapter << " " << c.nameChars);
        wchar name[16];
        // Filled with x so that a missing terminator or an uncleared name would show in the
        // comparison.
        std::fill(std::begin(name), std::end(name), u'x');
        uint32_t flags = 7, memory = 7;
        EXPECT_EQ(GrDeviceEnumAdapter(c.interfaceId, c.adapter, c.nameChars, name, &flags, &memory), c.found);
        EXPECT_EQ(std::u16string(name), std::u16string(c.name));
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(memory, c.memory);
    }
    // Each out may be left out; the back end is asked without it.
    uint32_t flags = 0;
    // With a null name its capacity of 16 has no effect.
    EXPECT_EQ(GrDeviceEnumAdapter(GR_INTERFACE_RECORD, 0, 16, nullptr, &flags, nullptr), 1u);
    EXPECT_EQ(flags, 0x8040u);
    uint32_t memory = 0;
    EXPECT_EQ(GrDeviceEnumAdapter(GR_INTERFACE_RECORD, 0, 0, nullptr, nullptr, &memory), 1u);
    EXPECT_EQ(memory, 128u << 20);
    // A context created now reports the same video memory as its metric.
    HGrDevice other = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    ASSERT_TRUE(other);
    EXPECT_EQ(GrDeviceGetModeMetric(other, 0, 25), 128u << 20);
    HandleClose(other);
}

// The clear opens a sub-frame and leaves it open. Calls that are answered at once must not be made
// there.
TEST_F(GrDeviceQueuesDeathTest, ImmediateCallsAssertInsideASubFrame) {
    const uint32_t colour = 0;
    GrDeviceClear(m_device, 2, &colour);
    EXPECT_DEATH(GrDeviceGetWindow(m_device), "!ptr->InSubFrame\\(\\)");
    EXPECT_DEATH(GrDeviceImeCommand(m_device, 0, 0, 0), "!ptr->InSubFrame\\(\\)");
}

// The tests' device is a device like any other, but never the current one.
TEST(GrDeviceDeathTest, NoCurrentDeviceAssertsInTheDeviceCalls) {
    // No fixture is used here, so there is no current device for the null handle to stand for.
    EXPECT_DEATH(GrDeviceFlush(nullptr), "ptr");
    HGrDevice recording = GrNullDeviceCreate();
    EXPECT_EQ(GrDeviceFlush(recording), 1u);
    // Still asserts although a device now exists, because GrNullDeviceCreate does not make its
    // device current.
    EXPECT_DEATH(GrDeviceFlush(nullptr), "ptr");
    HandleClose(recording);
}
