// ExeAddr.cpp: host-name lookups: the list of lookups waiting for the resolver, and the "ExeLookup" thread
// that matches the resolver's answers to them and calls their procedures.
#include "Base/Os/Win32/Exe/ExeAddr.h"

#include "Base/Os/Win32/Exe/ExeLocal.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/StrAnsi.h"
#include "Platform/Net/PlatResolver.h"

#include <arpa/inet.h>
#include <new>

namespace {

// Messages of the lookup thread's queue, in the entry's bytes field.
constexpr uint32_t LOOKUP_MSG_STOP = 0x8000;
// key: the resolver's request, or 0 for a lookup that failed before any answer (cancelled, not started);
// op: a copy of the resolver's answer (PlatResolveAnswer, freed by the thread), or null with key 0.
constexpr uint32_t LOOKUP_MSG_ANSWER = 0x8001;

// Narrow name and ":port" of a lookup: the wide limit in UTF-8 bytes at most three per character.
constexpr unsigned LOOKUP_NARROW_BYTES = IO_ADDR_NAME_CHARS * 3 + 1;

struct IoAddrLookupRec {
    TLink<IoAddrLookupRec> link;
    uint32_t cancelId; // odd
    uint32_t request;  // the resolver's; 0 once answered, cancelled or not started
    FIoAddrLookupProc proc;
    uint32_t port; // host byte order
    void* param;
    wchar name[IO_ADDR_NAME_CHARS + 1];
};

// Guards the list, the requests, the cancel ids and the thread's existence.
CPlatCritSect s_lookupLock;
LIST_DECLARE(IoAddrLookupRec, link) s_lookups;
uint32_t s_nextLookupCancelId = 1;
HThread s_lookupThread = nullptr;
// The thread's messages; open while the thread takes them.
CPlatCompletionQueue s_lookupQueue;

// On the resolver's thread: hands the answer over to the lookup thread, which may no longer want it.
void ResolveDone(void*, const PlatResolveAnswer* answer) {
    PlatResolveAnswer* copy = (PlatResolveAnswer*)MEM_ALLOC(sizeof(PlatResolveAnswer));
    MemCopy(copy, answer, sizeof(*copy));
    if (!s_lookupQueue.Post(LOOKUP_MSG_ANSWER, (void*)(unsigned_ptr)answer->request, copy)) MemFree(copy);
}

// Under the lock: one waiting lookup with request 0 is answered as failed when this message is taken.
void PostFailure() {
    s_lookupQueue.Post(LOOKUP_MSG_ANSWER, nullptr, nullptr);
}

// Outside the lock, on the lookup thread, for an unlinked lookup.
void Complete(IoAddrLookupRec* lookup, const PlatResolveAnswer* answer) {
    NetAddr addrs[PLAT_RESOLVE_MAX_ADDRS];
    unsigned count = 0;
    if (answer && !answer->error) {
        for (; count < answer->count && count < PLAT_RESOLVE_MAX_ADDRS; ++count) {
            MemZero(&addrs[count], sizeof(NetAddr));
            addrs[count].family = NET_ADDR_FAMILY_INET;
            NetAddrSetPort(lookup->port, &addrs[count]);
            addrs[count].addr = answer->addrs[count];
        }
    }
    lookup->proc(lookup->param, lookup->name, count, count ? addrs : nullptr);
    if (lookup->link.IsLinked()) ASSERT_TEXT("!lookup->link.IsLinked()");
    lookup->~IoAddrLookupRec();
    MemFree(lookup);
    IoPerfCounterAdd(IOPERF_LOOKUPS_RUNNING, -1);
}

void TakeAnswer(const PlatCompletion& message) {
    const uint32_t request = (uint32_t)(unsigned_ptr)message.key;
    PlatResolveAnswer* answer = (PlatResolveAnswer*)message.op;
    s_lookupLock.Enter();
    IoAddrLookupRec* lookup = s_lookups.Head();
    while (lookup && lookup->request != request) lookup = s_lookups.Next(lookup);
    if (lookup) {
        lookup->request = 0;
        s_lookups.Unlink(lookup);
    }
    s_lookupLock.Leave();
    // A late answer of a cancelled lookup finds nothing and is dropped.
    if (lookup) Complete(lookup, answer);
    MemFree(answer);
}

unsigned LookupThreadProc(ThreadRec* thread) {
    s_lookupQueue.Open();
    ((CPlatEvent*)thread->param)->Set();

    for (;;) {
        PlatCompletion message;
        if (!s_lookupQueue.Wait(EXE_WAIT_INFINITE, &message)) continue;
        if (message.bytes == LOOKUP_MSG_STOP) break;
        if (message.bytes == LOOKUP_MSG_ANSWER) TakeAnswer(message);
    }

    for (;;) {
        s_lookupLock.Enter();
        IoAddrLookupRec* lookup = s_lookups.Head();
        if (!lookup) {
            s_lookupLock.Leave();
            break;
        }
        PlatResolveCancel(lookup->request);
        lookup->request = 0;
        s_lookups.Unlink(lookup);
        s_lookupLock.Leave();
        Complete(lookup, nullptr);
    }

    // Failure messages of lookups answered above, and answers that came too late, go unread.
    PlatCompletion message;
    while (s_lookupQueue.Wait(0, &message)) MemFree(message.op);
    s_lookupQueue.Close();
    return 0;
}

// Under the lock.
void StartLookupThread() {
    if (s_lookupThread) return;
    CPlatEvent started{true};
    s_lookupThread = ThreadCreate(LookupThreadProc, &started, u"ExeLookup");
    started.Wait(EXE_WAIT_INFINITE);
    if (!s_lookupQueue.IsOpen()) ASSERT_TEXT("s_lookupWindow");
}

// The narrow name, with any ":port" cut off into *port; false (logged) when the lookup cannot be made.
bool SplitName(const wchar* name, char* narrow, unsigned bytes, uint32_t* port) {
    if (StrLen(name) > IO_ADDR_NAME_CHARS) {
        // Why: resolving the cut name could reach another host than the one asked for.
        LogMsg(LOG_ERROR, "IoAddrLookup: the name \"%S\" is longer than %u characters; lookup failed", name,
               IO_ADDR_NAME_CHARS);
        return false;
    }
    StrToAnsi(narrow, name, bytes);
    for (char* colon = narrow; *colon; ++colon) {
        if (*colon != ':') continue;
        *colon = 0;
        const uint32_t suffix = StrToUnsigned(colon + 1, nullptr, 0);
        if (suffix > 65535) {
            // Why: the port is 16 bits; a cut value would connect to another port than the one asked for.
            LogMsg(LOG_ERROR, "IoAddrLookup: the port of \"%S\" is above 65535; lookup failed", name);
            return false;
        }
        if (suffix) *port = suffix;
        break;
    }
    return true;
}

} // namespace

void IoAddrLookup(uint32_t* cancelId, FIoAddrLookupProc proc, const wchar* name, unsigned defaultPort,
                  void* param) {
    if (!proc) ASSERT_TEXT("lookupProc");
    if (!name) ASSERT_TEXT("name");
    ASSERT(cancelId);
    ExeInitialize();
    IoPerfCounterAdd(IOPERF_LOOKUPS_RUNNING, 1);
    IoPerfCounterAdd(IOPERF_LOOKUPS, 1);

    char narrow[LOOKUP_NARROW_BYTES];
    uint32_t port = defaultPort;
    const bool valid = SplitName(name, narrow, sizeof(narrow), &port);

    IoAddrLookupRec* lookup = new (MEM_ALLOC(sizeof(IoAddrLookupRec))) IoAddrLookupRec;
    lookup->proc = proc;
    lookup->port = port;
    lookup->param = param;
    lookup->request = 0;
    StrCopy(lookup->name, name, arrsize(lookup->name));

    CPlatCritSectScope scope(s_lookupLock);
    StartLookupThread();
    s_lookups.LinkTail(lookup);
    if (!(s_nextLookupCancelId & 1)) ASSERT_TEXT("s_nextLookupCancelId & 1");
    s_nextLookupCancelId += 2;
    lookup->cancelId = s_nextLookupCancelId;
    *cancelId = lookup->cancelId;
    // Why: started under the lock, so that the answer cannot be matched before its request is recorded.
    if (valid) lookup->request = PlatResolveStart(narrow, ResolveDone, nullptr);
    if (!lookup->request) PostFailure();
}

void IoAddrLookupCancel(FIoAddrLookupProc proc, uint32_t cancelId) {
    CPlatCritSectScope scope(s_lookupLock);
    for (IoAddrLookupRec* lookup = s_lookups.Head(); lookup; lookup = s_lookups.Next(lookup)) {
        if (lookup->proc != proc || (cancelId && lookup->cancelId != cancelId) || !lookup->request) continue;
        PlatResolveCancel(lookup->request);
        lookup->request = 0;
        PostFailure();
    }
}

void IoAddrLookupShutdown(unsigned ms) {
    s_lookupLock.Enter();
    HThread thread = s_lookupThread;
    s_lookupLock.Leave();
    if (!thread) return;
    s_lookupQueue.Post(LOOKUP_MSG_STOP, nullptr, nullptr);
    const bool ended = ThreadWaitCloseMs(thread, ms);
    if (!ended)
        LogMsg(LOG_ERROR, "IoAddrLookupShutdown: the lookup thread did not end within %u ms; left running",
               ms);
    s_lookupLock.Enter();
    s_lookupThread = nullptr;
    s_lookupLock.Leave();
    if (ended && s_lookupQueue.IsOpen()) ASSERT_TEXT("!s_lookupWindow");
}
