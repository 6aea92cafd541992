// UiCtlHandlerTest.cpp: the handler binding over real frames: which operation each toolkit message reaches
// and with which arguments, what always goes on to the base procedure, creation, closing and destruction,
// broadcasts without a subscription, the assertions on misuse, and handlers that destroy their own frame
// from inside an operation.
#include "Vq/Ui/UiCtlHandler.h"

#include "Engine/Frame/Tests/FrameTestHarness.h"

#include <string>
#include <vector>

namespace {

// What an operation of a probe received: record and result as passed, 0 / null where it takes none.
struct UiCtlCall {
    std::string op;
    uintptr_t record;
    void* result;
};
struct UiCtlBaseCall {
    uint32_t msgId;
    uintptr_t msg;
    void* result;
};

std::vector<UiCtlCall> s_uiCtlCalls;
std::vector<UiCtlBaseCall> s_uiCtlBaseCalls;
uint32_t s_uiCtlRefuse = 0;

constexpr uint32_t UI_CTL_TEST_ANSWERED = 0x10000010; // a UI message the probe class answers itself
constexpr uint32_t UI_CTL_TEST_IGNORED = 0x10000011;  // one it does not answer
constexpr uint32_t UI_CTL_TEST_CLOSE = 0x10000012;    // the self-closing class destroys its frame on it
constexpr int32_t UI_CTL_BASE_ANSWER = 1000;          // the base answers this plus the message id

void UiCtlLog(const char* op, uintptr_t record = 0, void* result = nullptr) {
    s_uiCtlCalls.push_back({op, record, result});
}

// The base procedure under the handler classes: logs what reaches it from a frame and answers.
int32_t UiCtlTestBase(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->frameId) s_uiCtlBaseCalls.push_back({hdr->msgId, msg, result});
    return UI_CTL_BASE_ANSWER + (int32_t)hdr->msgId;
}

// Overrides every operation and logs its arguments.
class CUiCtlProbe : public UiCtlHandler {
public:
    ~CUiCtlProbe() override { UiCtlLog("~"); }
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = UiCtlTestBase; }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != UI_CTL_TEST_ANSWERED) return false;
        UiCtlLog("AnswerMsg", msg);
        *answer = 77;
        return true;
    }

    void OnUpdate(uintptr_t r) override { UiCtlLog("OnUpdate", r); }
    void OnTimeStep(uintptr_t r) override { UiCtlLog("OnTimeStep", r); }
    void OnDrawLayer(uintptr_t r) override { UiCtlLog("OnDrawLayer", r); }
    void OnChar(uintptr_t r) override { UiCtlLog("OnChar", r); }
    void OnCloseQuery(uint32_t* refuse) override {
        UiCtlLog("OnCloseQuery", 0, refuse);
        *refuse = s_uiCtlRefuse;
    }
    void OnContent(uintptr_t r) override { UiCtlLog("OnContent", r); }
    void OnCreateFlags(uintptr_t r, uint32_t flags) override {
        UiCtlLog("OnCreateFlags", r);
        m_createFlags = flags;
    }
    void OnCreate(uintptr_t r) override {
        UiCtlLog("OnCreate", r);
        m_createParam = *(const uintptr_t*)r;
        m_frameAtCreate = frameId;
    }
    void OnDestroy() override {
        UiCtlLog("OnDestroy");
        // The instance word of the top class still holds this object.
        const TArray<FrameClassEntry>& classes = FrameFromId(frameId)->msg.m_classes;
        s_uiCtlBoundAtDestroy = classes[classes.Count() - 1].param == (uintptr_t)this;
    }
    void OnEnable(uintptr_t r) override { UiCtlLog("OnEnable", r); }
    void OnGamepadButton(uintptr_t r, void* res) override { UiCtlLog("OnGamepadButton", r, res); }
    void OnGamepadTarget(uintptr_t r, void* res) override { UiCtlLog("OnGamepadTarget", r, res); }
    void OnGetInsets(void* res) override { UiCtlLog("OnGetInsets", 0, res); }
    void OnKeyDown(uintptr_t r) override { UiCtlLog("OnKeyDown", r); }
    void OnKeyRemap() override { UiCtlLog("OnKeyRemap"); }
    void OnUiScale(uintptr_t r) override { UiCtlLog("OnUiScale", r); }
    void OnMouseDown(uintptr_t r) override { UiCtlLog("OnMouseDown", r); }
    void OnMouseHover(uintptr_t r) override { UiCtlLog("OnMouseHover", r); }
    void OnMouseMove(uintptr_t r) override { UiCtlLog("OnMouseMove", r); }
    void OnMouseUp(uintptr_t r) override { UiCtlLog("OnMouseUp", r); }
    void OnMouseWheel(uintptr_t r) override { UiCtlLog("OnMouseWheel", r); }
    void OnMouseWheelH(uintptr_t r) override { UiCtlLog("OnMouseWheelH", r); }
    void OnFrameNet(uintptr_t r) override { UiCtlLog("OnFrameNet", r); }
    void OnNotify(uintptr_t r) override { UiCtlLog("OnNotify", r); }
    void OnNotifySelf(uintptr_t r, void* res) override { UiCtlLog("OnNotifySelf", r, res); }
    void OnRectChanged(uintptr_t r) override { UiCtlLog("OnRectChanged", r); }
    void OnPrepare(uintptr_t r) override { UiCtlLog("OnPrepare", r); }
    void OnRender3D(uintptr_t r) override { UiCtlLog("OnRender3D", r); }
    void OnShow(uintptr_t r) override { UiCtlLog("OnShow", r); }
    void OnLayout(uintptr_t r) override { UiCtlLog("OnLayout", r); }
    void OnMeasure(uintptr_t r) override { UiCtlLog("OnMeasure", r); }
    void OnTextDecoded(uintptr_t r) override { UiCtlLog("OnTextDecoded", r); }
    void OnTimer(uintptr_t r) override { UiCtlLog("OnTimer", r); }

    uintptr_t m_createParam = 0;
    uint32_t m_createFlags = 0;
    uint32_t m_frameAtCreate = 0;
    static bool s_uiCtlBoundAtDestroy;
};
bool CUiCtlProbe::s_uiCtlBoundAtDestroy = false;

using UiCtlProbeInstance = UiCtlInstance<CUiCtlProbe>;

// Where the self-closing handler destroys its frame while OnNotify runs.
enum EUiCtlCloseWhere { UI_CTL_CLOSE_IN_NOTIFY, UI_CTL_CLOSE_IN_CLASS_MSG, UI_CTL_CLOSE_IN_BASE };
EUiCtlCloseWhere s_uiCtlCloseWhere = UI_CTL_CLOSE_IN_NOTIFY;

bool UiCtlIsOwnNotify(const FrameMsgHdr* hdr, uintptr_t msg) {
    return hdr->msgId == FRAME_MSG_NOTIFY && ((const FrameNotifyRecord*)msg)->notifyId >= FRAME_NOTIFY_EX;
}

int32_t UiCtlClosingBase(const FrameMsgHdr* hdr, uintptr_t msg, void*) {
    if (UiCtlIsOwnNotify(hdr, msg) && s_uiCtlCloseWhere == UI_CTL_CLOSE_IN_BASE) {
        UiCtlLog("base destroys");
        FrameDestroy(hdr->frameId);
    }
    return 0;
}

// A dialog that closes itself when its child reports, and goes on using its own fields afterwards.
class CUiCtlSelfCloser : public UiCtlHandler {
public:
    ~CUiCtlSelfCloser() override { UiCtlLog("~"); }
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = UiCtlClosingBase; }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        if (hdr->msgId != UI_CTL_TEST_CLOSE) return false;
        FrameDestroy(frameId);
        m_steps.push_back("class message after destroy");
        *answer = 1;
        return true;
    }
    void OnNotify(uintptr_t record) override {
        if (((const FrameNotifyRecord*)record)->notifyId < FRAME_NOTIFY_EX) return; // the toolkit's own
        m_steps.push_back("notify");
        if (s_uiCtlCloseWhere == UI_CTL_CLOSE_IN_NOTIFY) FrameDestroy(frameId);
        if (s_uiCtlCloseWhere == UI_CTL_CLOSE_IN_CLASS_MSG)
            FrameSendMsg(frameId, UI_CTL_TEST_CLOSE, 0, nullptr);
        m_steps.push_back("notify after destroy");
        UiCtlLog("OnNotify end");
    }
    void OnDestroy() override { UiCtlLog("OnDestroy"); }

    std::vector<std::string> m_steps;
};

std::string UiCtlOps() {
    std::string ops;
    for (const UiCtlCall& call : s_uiCtlCalls) ops += (ops.empty() ? "" : ", ") + call.op;
    return ops;
}

class UiCtlHandlerTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_uiCtlCalls.clear();
        s_uiCtlBaseCalls.clear();
        s_uiCtlRefuse = 0;
        CUiCtlProbe::s_uiCtlBoundAtDestroy = false;
    }
    uint32_t Probe(uintptr_t createParam = 0) {
        const uint32_t frame = FrameCreate(0, 0, 0, UiCtlProbeInstance::Proc, createParam, nullptr);
        s_uiCtlCalls.clear();
        s_uiCtlBaseCalls.clear();
        return frame;
    }
    static CUiCtlProbe* Handler(uint32_t frameId) {
        const TArray<FrameClassEntry>& classes = FrameFromId(frameId)->msg.m_classes;
        return (CUiCtlProbe*)classes[classes.Count() - 1].param;
    }
};

} // namespace

// Each mapped toolkit message reaches its one operation with the message's record and/or result, and then
// the base procedure with the same arguments, whose answer the frame procedure returns.
TEST_F(UiCtlHandlerTest, EachMappedMessageReachesItsOperationThenTheBase) {
    enum { REC = 1, RES = 2 };
    struct Row {
        uint32_t msgId;
        const char* op;
        unsigned args;
    };
    static const Row rows[] = {
        {FRAME_MSG_UPDATE, "OnUpdate", REC},
        {FRAME_MSG_TIME_STEP, "OnTimeStep", REC},
        {FRAME_MSG_DRAW_LAYER, "OnDrawLayer", REC},
        {FRAME_MSG_CHAR, "OnChar", REC},
        {FRAME_MSG_CLOSE_QUERY, "OnCloseQuery", RES},
        {FRAME_MSG_CONTENT, "OnContent", REC},
        // Slots 6 to 9 (creation and destruction) have tests of their own; no message reaches slot 8.
        {FRAME_MSG_ENABLE, "OnEnable", REC},
        {FRAME_MSG_GAMEPAD_BUTTON, "OnGamepadButton", REC | RES},
        {FRAME_MSG_GAMEPAD_TARGET, "OnGamepadTarget", REC | RES},
        {FRAME_MSG_GET_INSETS, "OnGetInsets", RES},
        // No message reaches slots 14 and 15.
        {FRAME_MSG_KEY_DOWN, "OnKeyDown", REC},
        {FRAME_MSG_KEY_REMAP, "OnKeyRemap", 0},
        {FRAME_MSG_LANGUAGE, "OnUiScale", REC},
        {FRAME_MSG_MOUSE_DOWN, "OnMouseDown", REC},
        {FRAME_MSG_MOUSE_HOVER, "OnMouseHover", REC},
        {FRAME_MSG_MOUSE_MOVE, "OnMouseMove", REC},
        {FRAME_MSG_MOUSE_UP, "OnMouseUp", REC},
        {FRAME_MSG_MOUSE_WHEEL, "OnMouseWheel", REC},
        {FRAME_MSG_MOUSE_HWHEEL, "OnMouseWheelH", REC},
        {FRAME_MSG_POSTED, "OnFrameNet", REC},
        {FRAME_MSG_NOTIFY, "OnNotify", REC},
        {FRAME_MSG_NOTIFY_SELF, "OnNotifySelf", REC | RES},
        {FRAME_MSG_RECT_CHANGED, "OnRectChanged", REC},
        {FRAME_MSG_PREPARE, "OnPrepare", REC},
        {FRAME_MSG_RENDER_3D, "OnRender3D", REC},
        {FRAME_MSG_SHOW, "OnShow", REC},
        {FRAME_MSG_LAYOUT, "OnLayout", REC},
        {FRAME_MSG_MEASURE, "OnMeasure", REC},
        {FRAME_MSG_TEXT_DECODED, "OnTextDecoded", REC},
        {FRAME_MSG_TIMER, "OnTimer", REC},
    };
    const uint32_t frame = Probe();
    const uintptr_t record = 0x5A5A0000;
    uint32_t resultWord = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op);
        s_uiCtlCalls.clear();
        s_uiCtlBaseCalls.clear();
        EXPECT_EQ(FrameMsgSend(FrameFromId(frame), row.msgId, record + row.msgId, &resultWord),
                  UI_CTL_BASE_ANSWER + (int32_t)row.msgId);
        ASSERT_EQ(s_uiCtlCalls.size(), 1u);
        EXPECT_EQ(s_uiCtlCalls[0].op, row.op);
        EXPECT_EQ(s_uiCtlCalls[0].record, (row.args & REC) ? record + row.msgId : 0);
        EXPECT_EQ(s_uiCtlCalls[0].result, (row.args & RES) ? &resultWord : nullptr);
        ASSERT_EQ(s_uiCtlBaseCalls.size(), 1u);
        EXPECT_EQ(s_uiCtlBaseCalls[0].msgId, row.msgId);
        EXPECT_EQ(s_uiCtlBaseCalls[0].msg, record + row.msgId);
        EXPECT_EQ(s_uiCtlBaseCalls[0].result, &resultWord);
    }
}

// Unmapped toolkit ids and class-defined messages the class does not answer reach only the base; one the
// class answers reaches neither an operation nor the base.
TEST_F(UiCtlHandlerTest, UnmappedAndClassMessages) {
    const uint32_t frame = Probe();
    uint32_t resultWord = 0;
    for (uint32_t msgId : {2u, 10u, 20u, UI_CTL_TEST_IGNORED}) {
        SCOPED_TRACE(msgId);
        s_uiCtlCalls.clear();
        s_uiCtlBaseCalls.clear();
        EXPECT_EQ(FrameMsgSend(FrameFromId(frame), msgId, 7, &resultWord),
                  UI_CTL_BASE_ANSWER + (int32_t)msgId);
        EXPECT_EQ(UiCtlOps(), "");
        ASSERT_EQ(s_uiCtlBaseCalls.size(), 1u);
        EXPECT_EQ(s_uiCtlBaseCalls[0].msgId, msgId);
        EXPECT_EQ(s_uiCtlBaseCalls[0].msg, 7u);
        EXPECT_EQ(s_uiCtlBaseCalls[0].result, &resultWord);
    }
    s_uiCtlCalls.clear();
    s_uiCtlBaseCalls.clear();
    EXPECT_EQ(FrameSendMsg(frame, UI_CTL_TEST_ANSWERED, 9, nullptr), 77);
    EXPECT_EQ(UiCtlOps(), "AnswerMsg");
    EXPECT_EQ(s_uiCtlCalls[0].record, 9u);
    EXPECT_TRUE(s_uiCtlBaseCalls.empty());
}

// The object exists with its frame id before OnCreate, which sees the create parameter and runs before
// OnCreateFlags; FrameAddClass's flags reach OnCreateFlags.
TEST_F(UiCtlHandlerTest, CreateBindsThenCallsOnCreateAndOnCreateFlags) {
    s_uiCtlCalls.clear();
    const uint32_t frame = FrameCreate(0, 0, 0, UiCtlProbeInstance::Proc, 0x4321, nullptr);
    ASSERT_GE(s_uiCtlCalls.size(), 2u);
    EXPECT_EQ(s_uiCtlCalls[0].op, "OnCreate");
    EXPECT_EQ(s_uiCtlCalls[1].op, "OnCreateFlags");
    EXPECT_EQ(s_uiCtlCalls[0].record, s_uiCtlCalls[1].record);
    CUiCtlProbe* handler = Handler(frame);
    EXPECT_EQ(handler->m_createParam, 0x4321u);
    EXPECT_EQ(handler->m_frameAtCreate, frame);
    EXPECT_EQ(handler->frameId, frame);

    const uint32_t plain = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    FrameAddClass(plain, UiCtlProbeInstance::Proc, 0x70);
    EXPECT_EQ(Handler(plain)->m_createFlags, 0x70u | CLASS_FLAG_DISPATCHABLE);
    EXPECT_EQ(Handler(plain)->frameId, plain);
}

// OnCloseQuery gets the refusal word: nonzero keeps the frame, zero lets it close.
TEST_F(UiCtlHandlerTest, CloseQueryRefusalKeepsTheFrame) {
    for (uint32_t refuse : {1u, 0u}) {
        SCOPED_TRACE(refuse);
        const uint32_t frame = Probe();
        s_uiCtlRefuse = refuse;
        FrameClose(frame);
        ASSERT_FALSE(s_uiCtlCalls.empty());
        EXPECT_EQ(s_uiCtlCalls[0].op, "OnCloseQuery");
        EXPECT_EQ(FrameIsValid(frame), refuse ? 1u : 0u);
    }
}

// OnDestroy runs with the object still bound; the object is gone when the procedure returns, and a later
// message with the emptied instance word (or with none, as the registry messages come) does nothing.
TEST_F(UiCtlHandlerTest, DestroyUnbindsAndLaterMessagesDoNothing) {
    const uint32_t frame = Probe();
    FrameDestroy(frame);
    // The toolkit tells the frame itself that it is going (NOTIFY_SELF) before the chain comes down.
    EXPECT_EQ(UiCtlOps(), "OnNotifySelf, OnDestroy, ~");
    EXPECT_TRUE(CUiCtlProbe::s_uiCtlBoundAtDestroy);

    s_uiCtlCalls.clear();
    s_uiCtlBaseCalls.clear();
    uintptr_t emptyWord = 0;
    const FrameMsgHdr later = {frame, FRAME_MSG_NOTIFY, &emptyWord, 0, 0, 1};
    EXPECT_EQ(UiCtlProbeInstance::Proc(&later, 3, nullptr), 0);
    const FrameMsgHdr registry = {0, FRAME_MSG_CLASS_UNREGISTER, nullptr, 0, 0, 0};
    EXPECT_EQ(UiCtlProbeInstance::Proc(&registry, 0, nullptr), 0);
    EXPECT_EQ(UiCtlOps(), "");
    EXPECT_TRUE(s_uiCtlBaseCalls.empty());
}

// A broadcast reaches the overriding operation only once the frame subscribed to it; the same holds for a
// UI message the class answers.
TEST_F(UiCtlHandlerTest, BroadcastsNeedASubscription) {
    struct Row {
        uint32_t msgId;
        const char* op;
    };
    static const Row rows[] = {
        {FRAME_MSG_UPDATE, "OnUpdate"},      {FRAME_MSG_TIME_STEP, "OnTimeStep"},
        {FRAME_MSG_KEY_REMAP, "OnKeyRemap"}, {FRAME_MSG_LANGUAGE, "OnUiScale"},
        {FRAME_MSG_POSTED, "OnFrameNet"},    {FRAME_MSG_PREPARE, "OnPrepare"},
        {UI_CTL_TEST_ANSWERED, "AnswerMsg"},
    };
    const uint32_t frame = Probe();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op);
        s_uiCtlCalls.clear();
        FrameMsgBroadcast(row.msgId, 0, nullptr);
        EXPECT_EQ(UiCtlOps(), "");
        FrameSubscribeMsg(frame, row.msgId);
        FrameMsgBroadcast(row.msgId, 0, nullptr);
        EXPECT_EQ(UiCtlOps(), row.op);
        FrameUnsubscribeMsg(frame, row.msgId);
    }
}

// A handler that destroys its own frame while one of its operations runs is destroyed only after the
// outermost call of its frame procedure returns; under ASan any use of the freed object would fail here.
TEST_F(UiCtlHandlerTest, SelfDestroyingHandlerOutlivesItsRunningCalls) {
    struct Row {
        EUiCtlCloseWhere where;
        const char* log;
    };
    static const Row rows[] = {
        {UI_CTL_CLOSE_IN_NOTIFY, "OnDestroy, OnNotify end, ~"},
        {UI_CTL_CLOSE_IN_CLASS_MSG, "OnDestroy, OnNotify end, ~"},
        {UI_CTL_CLOSE_IN_BASE, "OnNotify end, base destroys, OnDestroy, ~"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.log);
        s_uiCtlCloseWhere = row.where;
        const uint32_t dialog = FrameCreate(0, 0, 0, UiCtlInstance<CUiCtlSelfCloser>::Proc, 0, nullptr);
        const uint32_t child = FrameCreate(dialog, 0, 0, nullptr, 0, nullptr);
        s_uiCtlCalls.clear();
        FrameNotify(child, FRAME_NOTIFY_EX, 0, 0);
        EXPECT_EQ(UiCtlOps(), row.log);
        EXPECT_FALSE(FrameIsValid(dialog));
        EXPECT_FALSE(FrameIsValid(child));
    }
}

// Misuse of the binding is fatal with the names of what is missing.
TEST(UiCtlInstanceDeathTest, MissingOrDoubleBindingAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uintptr_t emptyWord = 0;
    uintptr_t boundWord = 0x1000;
    const FrameMsgHdr noWord = {5, FRAME_MSG_NOTIFY, nullptr, 0, 0, 0};
    const FrameMsgHdr empty = {5, FRAME_MSG_NOTIFY, &emptyWord, 0, 0, 0};
    const FrameMsgHdr createOverBound = {5, FRAME_MSG_CREATE, &boundWord, 0, 0, 0};
    EXPECT_DEATH(UiCtlProbeInstance::Get(&noWord), "hdr.param");
    EXPECT_DEATH(UiCtlProbeInstance::Get(&empty), "ptr");
    EXPECT_DEATH(UiCtlProbeInstance::Proc(&createOverBound, 0, nullptr), "!\\*hdr.param");
}
