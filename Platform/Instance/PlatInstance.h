// PlatInstance.h: the lock that lets one copy of the program run per user, and the local socket on which
// the copy that holds it is asked to bring its window forward.
#pragma once

// Results of taking the lock.
enum : unsigned {
    PLAT_INSTANCE_OWNED = 0,  // this process holds the lock until it releases it or ends
    PLAT_INSTANCE_HELD = 1,   // another live process holds it
    PLAT_INSTANCE_FAILED = 2, // the lock file cannot be had; the system code is in the last error
};

// The lock of one name, behind an interface so that tests can script it (CPlatInstanceFake).
class CPlatInstance {
public:
    // Tries once, without waiting, to take the lock of name (any text; characters that cannot stand in a
    // file name are replaced). While owned, the socket of the name answers raise requests.
    virtual unsigned Lock(const char* name) = 0;
    // After HELD: waits up to ms for the holder to go, then tries again; OWNED or HELD.
    virtual unsigned WaitLock(unsigned ms) = 0;
    // After HELD: asks the holder to bring forward its window titled title; true when it did.
    virtual bool AskToRaise(const char* title) = 0;
    // Gives the lock up (stopping the socket); nothing when none is held.
    virtual void Release() = 0;

protected:
    ~CPlatInstance() = default;
};

// The system's lock: "<name>.lock" (mode 0600, held with flock, so the kernel releases it when its owner
// dies) and "<name>.sock" in the user's runtime folder ($XDG_RUNTIME_DIR, else the program's folder under
// the user's configuration folder). One per process; called from one thread at a time.
CPlatInstance* PlatInstanceSystem();

// The procedure that the lock's owner runs for a raise request: true when it has a window titled exactly
// title and brought it forward. Runs on the socket's own thread. Null (the default) answers false.
typedef bool (*FPlatInstanceRaise)(const char* title, void* param);
void PlatInstanceSetRaiseProc(FPlatInstanceRaise proc, void* param);
