// UiFrameQueueTest.cpp: the placement container and the frame queue over real frames: items shown one at a
// time in arrival order, priorities and groups, removal, the queue that goes with its last item, and the
// items aligned to the screen edge the container is nearest to.
#include "Vq/Ui/Controls/UiCtlPlace.h"

#include "Vq/UiMsg/UiMsg.h"

#include "Engine/Frame/Tests/FrameInputTest.h"

#include <string>
#include <vector>

namespace {

// What the items heard, as "<code>:<message>" (85 activate, 86 removing, 87 waiting).
std::vector<std::string> s_itemLog;
uint32_t s_itemAnswer86; // 0 keeps the item visible when it is removed
// Both sides are smaller than the 200 x 100 queues and containers made here, so alignment has room
// to show: 150 is left over across and 80 upwards.
constexpr float QUEUE_ITEM_W = 50, QUEUE_ITEM_H = 20;

// Stands in for a real item in the queue tests and the container test. It answers the measure
// message with a fixed size and logs what it hears under its child code, so a log line such as
// "2:85" tells both the item and the message.
int32_t QueueTestItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure*)msg)->result = {QUEUE_ITEM_W, QUEUE_ITEM_H};
        return 0;
    case UI_FRAME_QUEUE_ITEM_MSG_ACTIVATE:
    case UI_FRAME_QUEUE_ITEM_MSG_WAITING:
        s_itemLog.push_back(std::to_string(FrameGetChildCode(hdr->frameId)) + ":" + std::to_string(hdr->msgId));
        return 0;
    case UI_FRAME_QUEUE_ITEM_MSG_REMOVING:
        // The answer goes back through result, which must point to a uint32_t here; the other
        // logged messages leave result untouched.
        s_itemLog.push_back(std::to_string(FrameGetChildCode(hdr->frameId)) + ":86");
        *(uint32_t*)result = s_itemAnswer86;
        return 0;
    default:
        return 0;
    }
}

// Builds queues and items as real frames and watches them from two sides: s_itemLog holds what the
// items were told, m_shown what a subscribed listener was told. Tests drive the queue by sending
// notifications from the items themselves.
class UiFrameQueueTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        // The log and the answer are file-level and outlive a fixture object, so they are reset
        // here; otherwise one test would see the lines of the test before it.
        s_itemLog.clear();
        s_itemAnswer86 = 1;
        m_listener = Create();
        FrameSubscribeMsg(m_listener, UI_MSG_QUEUED_FRAME_SHOWN);
        On(m_listener, UI_MSG_QUEUED_FRAME_SHOWN, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            // Only the leading uint32_t of the message is kept: 1 when an item comes up, 0 when it
            // goes.
            m_shown.push_back(*(const uint32_t*)msg);
            return 0;
        });
    }
    // By default the queue competes in the shared group; a nonzero privateGroup gives it an active
    // item of its own. The create record is a local passed by address, so it is valid only until
    // this function returns.
    uint32_t Queue(int32_t priority, uint32_t style = 0, uint32_t privateGroup = 0) {
        const UiFrameQueueCreate create = {priority, privateGroup};
        const uint32_t queue = FrameCreate(0, style, 0, UiFrameQueueProc, (uintptr_t)&create, nullptr);
        FrameSetRect(queue, {400, 300}, {200, 100});
        return queue;
    }
    // Returns the item's frame id, while code is the child code by which Shown, ActiveCode and the
    // log report it. Codes should be nonzero, because ActiveCode uses 0 for no active item.
    static uint32_t Enqueue(uint32_t queue, uint32_t code) {
        return UiFrameQueueEnqueue(queue, {0, code, QueueTestItemProc, 0});
    }
    // Drops the notification's answer; tests that need it call FrameNotify directly with a pointer
    // to receive it.
    static void Notify(uint32_t item, unsigned notifyId) { FrameNotify(item, notifyId, 0, 0); }
    // The child codes of the items shown, in the queue's child order.
    static std::vector<uint32_t> Shown(std::initializer_list<uint32_t> queues) {
        std::vector<uint32_t> shown;
        for (const uint32_t queue : queues)
            for (uint32_t c = FrameGetRelated(queue, FRAME_REL_CHILD_FIRST, 0); c;
                 c = FrameGetRelated(queue, FRAME_REL_CHILD_NEXT, c))
                if (FrameIsShown(c)) shown.push_back(FrameGetChildCode(c));
        return shown;
    }
    // Looks at the shared group only, so an item shown by a queue with a private group never
    // appears here.
    static uint32_t ActiveCode() {
        const uint32_t active = UiFrameQueueGetSharedActive();
        return active ? FrameGetChildCode(active) : 0;
    }

    uint32_t m_listener = 0;
    std::vector<uint32_t> m_shown;
};

using Codes = std::vector<uint32_t>;
using Lines = std::vector<std::string>;

} // namespace

TEST_F(UiFrameQueueTest, ItemsOfOneQueueShowOneAtATimeInArrivalOrder) {
    const uint32_t queue = Queue(1);
    const uint32_t a = Enqueue(queue, 1), b = Enqueue(queue, 2), c = Enqueue(queue, 3);
    EXPECT_EQ(Shown({queue}), Codes{1});
    // The active item hears of each newcomer in its queue.
    EXPECT_EQ(s_itemLog, (Lines{"1:85", "1:87", "1:87"}));
    Notify(a, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(Shown({queue}), Codes{2});
    Notify(b, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(Shown({queue}), Codes{3});
    Notify(c, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(Shown({queue}), Codes{});
    EXPECT_EQ(UiFrameQueueGetSharedActive(), 0u);
    EXPECT_EQ(s_itemLog, (Lines{"1:85", "1:87", "1:87", "2:85", "3:85"}));
    // One 1 and one 0 for each of the three items: an item's end is reported before the next one's
    // start.
    EXPECT_EQ(m_shown, (std::vector<uint32_t>{1, 0, 1, 0, 1, 0}));
    // Done items stay as children, no longer queued.
    for (const uint32_t item : {a, b, c}) EXPECT_EQ(FrameGetUserData(item), UI_FRAME_QUEUE_NOT_QUEUED);
}

TEST_F(UiFrameQueueTest, AHigherPriorityWaitsForTheActiveItemThenGoesFirst) {
    const uint32_t low = Queue(1), high = Queue(2);
    const uint32_t low1 = Enqueue(low, 11);
    // Item 12 is already waiting when 21 arrives, so 21 going first below can only come from its
    // queue's priority, not from arrival.
    Enqueue(low, 12);
    const uint32_t high1 = Enqueue(high, 21);
    EXPECT_EQ(ActiveCode(), 11u);
    EXPECT_FALSE(FrameIsShown(high1));
    Notify(low1, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(ActiveCode(), 21u);
    Notify(high1, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(ActiveCode(), 12u);
    EXPECT_EQ(Shown({low, high}), Codes{12});
}

TEST_F(UiFrameQueueTest, QueuesOfEqualPriorityAlternateByArrival) {
    const uint32_t first = Queue(1), second = Queue(1);
    Enqueue(first, 11);
    Enqueue(second, 21);
    Enqueue(first, 12);
    Enqueue(second, 22);
    std::vector<uint32_t> order;
    // Ends only because finishing the active item brings up the next one, until none is left and
    // the call gives 0.
    while (const uint32_t active = UiFrameQueueGetSharedActive()) {
        order.push_back(FrameGetChildCode(active));
        Notify(active, UI_FRAME_QUEUE_NOTIFY_DONE);
    }
    // Arrival counts across both queues; emptying one queue before the other would give 11, 12,
    // 21, 22.
    EXPECT_EQ(order, (Codes{11, 21, 12, 22}));
}

TEST_F(UiFrameQueueTest, APrivateGroupHasItsOwnActiveItem) {
    const uint32_t shared = Queue(1), own = Queue(1, 0, 1);
    Enqueue(shared, 1);
    Enqueue(own, 2);
    EXPECT_EQ(Shown({shared, own}), (Codes{1, 2}));
    EXPECT_EQ(ActiveCode(), 1u);
    FrameDestroy(own); // its group goes with it
    EXPECT_EQ(ActiveCode(), 1u);
}

TEST_F(UiFrameQueueTest, AQueueWithTheAutoDestroyStyleGoesWithItsLastItem) {
    for (const uint32_t style : {UI_FRAME_QUEUE_STYLE_AUTO_DESTROY, 0u}) {
        SCOPED_TRACE(style);
        const uint32_t queue = Queue(1, style);
        const uint32_t a = Enqueue(queue, 1), b = Enqueue(queue, 2);
        // The active item is destroyed without any notification, and the queue must still bring up
        // the next one.
        FrameDestroy(a);
        EXPECT_TRUE(FrameIsValid(queue));
        EXPECT_EQ(ActiveCode(), 2u);
        FrameDestroy(b);
        EXPECT_EQ(FrameIsValid(queue) != 0, style == 0);
        EXPECT_EQ(UiFrameQueueGetSharedActive(), 0u);
        if (FrameIsValid(queue)) FrameDestroy(queue);
    }
}

TEST_F(UiFrameQueueTest, RemovingAnItem) {
    struct RemoveCase {
        const char* name;
        // Copied to s_itemAnswer86: with 1 the removed item is hidden, with 0 it stays visible. In
        // both cases it leaves the queue and item 2 becomes active.
        uint32_t keepsShown; // the item's answer to 86
        bool removeWaiting;  // remove the hidden, waiting item instead of the active one
        bool itemShown, itemAlive;
        // The waiting item is destroyed without hearing 86, so its row ends after the two lines
        // logged while queuing.
        Lines log;
    };
    const RemoveCase cases[] = {
        {"active item hidden", 1, false, false, true, {"1:85", "1:87", "1:86", "2:85"}},
        {"active item answers 0: stays visible", 0, false, true, true, {"1:85", "1:87", "1:86", "2:85"}},
        {"waiting item destroyed", 1, true, false, false, {"1:85", "1:87"}},
    };
    for (const RemoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        s_itemLog.clear();
        s_itemAnswer86 = c.keepsShown;
        const uint32_t queue = Queue(1);
        const uint32_t a = Enqueue(queue, 1), b = Enqueue(queue, 2);
        const uint32_t removed = c.removeWaiting ? b : a;
        // The message names the item by its child code, not by its frame id.
        FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_REMOVE, FrameGetChildCode(removed), nullptr);
        EXPECT_EQ(FrameIsValid(removed) != 0, c.itemAlive);
        if (c.itemAlive) {
            EXPECT_EQ(FrameIsShown(removed) != 0, c.itemShown);
            EXPECT_EQ(FrameGetUserData(removed), UI_FRAME_QUEUE_NOT_QUEUED);
        }
        EXPECT_EQ(ActiveCode(), c.removeWaiting ? 1u : 2u);
        EXPECT_EQ(s_itemLog, c.log);
        // A shown item that is no longer queued is left alone.
        if (c.itemAlive && c.itemShown) {
            FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_REMOVE, 1, nullptr);
            EXPECT_TRUE(FrameIsShown(removed));
        }
        // Takes the remaining items along, so the next case starts with no active item in the
        // shared group.
        FrameDestroy(queue);
    }
}

TEST_F(UiFrameQueueTest, ItemsLeaveAndJoinAgainAtTheEnd) {
    const uint32_t queue = Queue(1);
    const uint32_t a = Enqueue(queue, 1), b = Enqueue(queue, 2);
    // Neither 0 nor 1, so reading 1 afterwards proves that the notification wrote the answer.
    uint32_t answer = 7;
    EXPECT_EQ(FrameNotify(a, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, 0, (uintptr_t)&answer), 1);
    EXPECT_EQ(answer, 1u);
    EXPECT_EQ(FrameNotify(a, UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_ENQUEUED, 0, (uintptr_t)&answer), 1);
    // The active item leaves without hiding: the next one shows beside it.
    Notify(a, UI_FRAME_QUEUE_NOTIFY_LEAVE);
    EXPECT_EQ(ActiveCode(), 2u);
    EXPECT_TRUE(FrameIsShown(a));
    // Item a has left and b does not count itself, so no queued sibling remains.
    EXPECT_EQ(FrameNotify(b, UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_ENQUEUED, 0, (uintptr_t)&answer), 0);
    Notify(a, UI_FRAME_QUEUE_NOTIFY_HIDE);
    EXPECT_FALSE(FrameIsShown(a));
    // Queued again, behind the active item; queuing twice changes nothing.
    Notify(a, UI_FRAME_QUEUE_NOTIFY_ENQUEUE);
    // While an item is queued its user data holds its queue number; an unchanged number shows that
    // the second request did not move it further back.
    const uint32_t number = FrameGetUserData(a);
    Notify(a, UI_FRAME_QUEUE_NOTIFY_ENQUEUE);
    EXPECT_EQ(FrameGetUserData(a), number);
    // Item a was created before b, so being the last child shows that joining again moved it.
    EXPECT_EQ(FrameGetRelated(queue, FRAME_REL_CHILD_LAST, 0), a);
    Notify(b, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(ActiveCode(), 1u);
    // With nothing active, queuing shows at once.
    Notify(a, UI_FRAME_QUEUE_NOTIFY_DONE);
    Notify(b, UI_FRAME_QUEUE_NOTIFY_ENQUEUE);
    EXPECT_EQ(ActiveCode(), 2u);
    EXPECT_EQ(FrameNotify(a, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, 0, (uintptr_t)&answer), 0);
    // Clearing destroys every item.
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_CLEAR, 0, nullptr);
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_FALSE(FrameIsValid(b));
    EXPECT_EQ(UiFrameQueueGetSharedActive(), 0u);
}

TEST_F(UiFrameQueueTest, TheContainerAlignsItsItemsToTheNearestScreenEdge) {
    struct AlignCase {
        const char* name;
        MathVec2 position;
        MathVec2 item; // where the item lands inside the 200 x 100 container
    };
    // The centred row implies a screen of 1024 x 768: 412 + 100 = 512 and 334 + 50 = 384. A
    // container at x 800 has its centre at 900, right of 512, so the item goes to 200 - 50 = 150.
    // At y 650 the centre is 700, above 384, so it goes to 100 - 20 = 80. In the centred row the
    // spare room is halved: 75 and 40.
    const AlignCase cases[] = {
        {"right half, bottom", {800, 10}, {150, 0}},
        {"left edge, top", {10, 650}, {0, 80}},
        {"centred on the screen", {412, 334}, {75, 40}},
    };
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t container = FrameCreate(0, 0, 0, UiPlacementContainerProc, 0, nullptr);
        FrameSetRect(container, c.position, {200, 100});
        const uint32_t item = UiPlacementContainerCreateItem(container, {0, 5, QueueTestItemProc, 0});
        EXPECT_EQ(UiPlacementContainerGetItem(container, 5), item);
        EXPECT_EQ(FrameTestStyles(item, 0x300), 0x300u);
        Pass();
        Pass();
        MathVec2 position, size;
        // The position is relative to the container: the first case expects x 150 although the
        // container itself stands at 800.
        FrameGetGeometry(item, &position, &size, nullptr, nullptr);
        EXPECT_FLOAT_EQ(position.x, c.item.x);
        EXPECT_FLOAT_EQ(position.y, c.item.y);
        // The item keeps its measured size and is not stretched to fill the container.
        EXPECT_FLOAT_EQ(size.x, QUEUE_ITEM_W);
        EXPECT_FLOAT_EQ(size.y, QUEUE_ITEM_H);
        FrameSendMsg(container, UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM, 5, nullptr);
        EXPECT_FALSE(FrameIsValid(item));
        FrameDestroy(container);
    }
}
