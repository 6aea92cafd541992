// FriendRecordFuzz.cpp: the friend list's event-36 handler over a run of made-up account records in a frame
// context (failed updates show a chat line): nothing may assert, and after each record the list holds
// together: every name ends within its field, statuses stay at or below 4, each record is found by its
// friend name and its id, and the category counts add up to the records walked.
//
// Input: records one after another, each {u8 type selector (38, 39, 40, 44 by its low two bits), u8 byte
// count, that many bytes}; the last one may be cut short. The handler gets exactly each record's bytes.
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Vq/Friend/Friend.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const uint8_t* s_friendFuzzInput = nullptr;
size_t s_friendFuzzInputSize = 0;

[[noreturn]] void FriendFuzzFail(const char* what, int line) {
    fprintf(stderr, "FriendRecordFuzz: check failed at line %d: %s\ninput:", line, what);
    for (size_t i = 0; i < s_friendFuzzInputSize; ++i) fprintf(stderr, " %02x", s_friendFuzzInput[i]);
    fprintf(stderr, "\n");
    abort();
}
#define FRIEND_FUZZ_CHECK(ok) ((ok) ? (void)0 : FriendFuzzFail(#ok, __LINE__))

const FriendGcCalls s_friendFuzzCalls = {
    [](const wchar*, const wchar*, uint32_t) {},
    [](const uint8_t*, const wchar*, uint32_t) {},
    [](const uint8_t*, const wchar*) {},
    [](uint32_t) {},
};

bool FriendFuzzEndsInField(const wchar* name) {
    for (unsigned i = 0; i < FRIEND_NAME_CHARS; ++i)
        if (!name[i]) return true;
    return false;
}

void FriendFuzzCheckList() {
    uint32_t counts[FRIEND_CATEGORIES] = {};
    uint32_t walked = 0;
    uint32_t id = 0;
    while (const FriendRecord* record = FriendGetNext(&id)) {
        FRIEND_FUZZ_CHECK(record->id == id);
        FRIEND_FUZZ_CHECK(FriendGet(id) == record);
        FRIEND_FUZZ_CHECK(FriendFuzzEndsInField(record->friendName));
        FRIEND_FUZZ_CHECK(FriendFuzzEndsInField(record->characterName));
        FRIEND_FUZZ_CHECK(record->friendName[0] && record->characterName[0]);
        FRIEND_FUZZ_CHECK(record->status <= FRIEND_STATUSES);
        FRIEND_FUZZ_CHECK(record->category < FRIEND_CATEGORIES);
        FRIEND_FUZZ_CHECK(FriendFindByName(record->friendName) != nullptr);
        ++counts[record->category];
        ++walked;
        ++id;
    }
    uint32_t counted = 0;
    for (uint32_t category = 0; category < FRIEND_CATEGORIES; ++category) {
        FRIEND_FUZZ_CHECK(FriendGetCategoryCount(category) == counts[category]);
        counted += counts[category];
    }
    FRIEND_FUZZ_CHECK(counted == walked);
}

void FriendFuzzStart(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    FriendTestSetGcCalls(&s_friendFuzzCalls);
    FriendClear();
    // A local record and a server one, so that records can find names.
    FriendAdd(u"Local", u"Local", FRIEND_CATEGORY_LOCAL);
    static const uint32_t s_types[4] = {38, 39, 40, 44};
    size_t at = 0;
    while (at + 2 <= s_friendFuzzInputSize) {
        const uint32_t type = s_types[s_friendFuzzInput[at] & 3];
        size_t bytes = s_friendFuzzInput[at + 1];
        at += 2;
        if (bytes > s_friendFuzzInputSize - at) bytes = s_friendFuzzInputSize - at;
        // Why: the handler gets a copy of exactly the record's bytes, so reading past them shows.
        std::vector<uint8_t> data(sizeof(EventPostHead) + bytes);
        const EventPostHead head = {type, 0, (uint32_t)bytes};
        memcpy(data.data(), &head, sizeof(head));
        if (bytes) memcpy(data.data() + sizeof(head), s_friendFuzzInput + at, bytes);
        at += bytes;
        uint32_t handled = 0;
        const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)data.size(), &handled, nullptr};
        FriendOnAccountRecord(&hdr, data.data());
        FriendFuzzCheckList();
        TextReleaseBuffers();
    }
    FriendClear();
    FRIEND_FUZZ_CHECK(FriendGetPlayerStatus() == FRIEND_STATUSES);
    FriendTestSetGcCalls(nullptr);
}

} // namespace

int FriendRecordFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    s_friendFuzzInput = data;
    s_friendFuzzInputSize = size;
    FuzzFrameStart(FriendFuzzStart);
    FuzzFrameQuit();
    FuzzFrameClose();
    return 0;
}
