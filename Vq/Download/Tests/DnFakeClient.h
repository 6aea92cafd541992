// DnFakeClient.h: a file client that records what the downloader asks of it and answers from a script.
#pragma once

#include "Vq/Download/DnLocal.h"

#include <map>
#include <vector>

// The ids are copied out of the caller's array, so a test can compare them after the call. The
// task is the number the fake handed back for this request.
struct DnFakeRequest {
    std::vector<uint32_t> ids;
    uint32_t flags;
    uint32_t task;
};

// One shared instance, because the function table's entries are lambdas without captures and can
// reach state only through Get().
struct DnFakeClient {
    static DnFakeClient& Get() {
        static DnFakeClient fake;
        return fake;
    }
    std::vector<DnFakeRequest> requests;
    std::vector<uint32_t> cancelled;
    std::vector<uint32_t> workModes;
    std::map<uint32_t, EFileCliState> taskStates; // absent: still running (connected)
    FcProgress progress{};
    EFileCliState state = FILECLI_STATE_CONNECTED;
    EFileCliState programState = FILECLI_STATE_CONNECTED;
    uint32_t programFileId = 0;
    // Archive and program requests draw from the same counter, so the first request of either kind
    // after Install is task 1. Tests use this to set a task's end before the task exists.
    uint32_t nextTask = 1;
    unsigned flushes = 0, polls = 0, attaches = 0;
    std::map<uint32_t, uint32_t> received; // file id -> check word of the files received and checked now
    // Starts equal to current, so a received file counts as coming from the current server until a
    // test changes one of the two.
    NetAddr receivedFrom = {NET_ADDR_FAMILY_INET, 0x1117, 0x0100007F, {}};
    NetAddr current = {NET_ADDR_FAMILY_INET, 0x1117, 0x0100007F, {}};
    bool hasCurrent = true;
    unsigned programRequests = 0;
    void (*onPoll)(DnFakeClient& fake) = nullptr; // after each archive poll, with polls counted

    // Puts a fresh fake in place of the file client (and resets the downloader's state).
    static void Install() {
        Get() = DnFakeClient();
        // Static, because its address is handed over and used after Install returns. The entries
        // are matched by position: several take one uint32_t and return nothing, so swapping them
        // would still compile and record calls in the wrong list.
        static const DnFileClient calls = {
            [](const uint32_t* ids, unsigned count, unsigned flags) {
                DnFakeClient& f = Get();
                f.requests.push_back({std::vector<uint32_t>(ids, ids + count), flags, f.nextTask});
                return f.nextTask++;
            },
            [] {
                ++Get().programRequests;
                return Get().nextTask++;
            },
            [](uint32_t task) { Get().cancelled.push_back(task); },
            [](uint32_t task) {
                auto at = Get().taskStates.find(task);
                return at == Get().taskStates.end() ? FILECLI_STATE_CONNECTED : at->second;
            },
            [](FcProgress* p) {
                *p = Get().progress;
                return Get().state;
            },
            [](uint32_t* id) {
                *id = Get().programFileId;
                return Get().programState;
            },
            [] {
                DnFakeClient& f = Get();
                ++f.polls;
                // Lets a test change the fake's answers in the middle of a loop that it cannot
                // interrupt itself.
                if (f.onPoll) f.onPoll(f);
                return 0u;
            },
            [](uint32_t mode) { Get().workModes.push_back(mode); },
            [](unsigned) { ++Get().attaches; },
            [] {},
            [](uint32_t) { ++Get().flushes; },
            [](uint32_t fileId, uint32_t* checkWord, NetAddr* from) {
                auto at = Get().received.find(fileId);
                // For a file not received, both outputs are left as they were.
                if (at == Get().received.end()) return false;
                *checkWord = at->second;
                *from = Get().receivedFrom;
                return true;
            },
            [](NetAddr* addr) {
                *addr = Get().current;
                // The address is filled in even when there is no current server, so the caller has
                // to go by the return value.
                return Get().hasCurrent;
            },
        };
        DnTestSetFileClient(&calls);
    }
    // Only the table is taken out; what the fake recorded stays readable until the next Install.
    static void Remove() { DnTestSetFileClient(nullptr); }
};
