// PlatDebug.cpp: memory reads through process_vm_readv (or a pipe) and the frame-pointer walk.
#include "Platform/Debug/PlatDebug.h"

#include "Platform/Debug/PlatContext.h"
#include "Platform/Debug/PlatDebugLocal.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Set once process_vm_readv has been refused (seccomp, a hardened kernel): from then on the pipe is used.
std::atomic<bool> s_usePipe{false};

// A frame more than this far above the previous one is taken as garbage, not as a caller.
constexpr uint64_t MAX_FRAME_BYTES = 16u << 20;

bool ReadThroughPipe(void* dest, const void* address, size_t bytes) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    bool ok = true;
    // Why: write() copies from our own memory in the kernel, which answers EFAULT for a bad address; the
    // chunk stays within the pipe's buffer so the write never blocks.
    while (ok && bytes) {
        size_t chunk = bytes < 4096 ? bytes : 4096;
        ssize_t written = write(fds[1], address, chunk);
        ok = written == (ssize_t)chunk && read(fds[0], dest, chunk) == (ssize_t)chunk;
        address = (const char*)address + chunk;
        dest = (char*)dest + chunk;
        bytes -= chunk;
    }
    close(fds[0]);
    close(fds[1]);
    return ok;
}

} // namespace

bool PlatDebugReadMemory(void* dest, const void* address, size_t bytes) {
    if (!bytes) return true;
    if (!s_usePipe.load(std::memory_order_relaxed)) {
        int savedErrno = errno;
        struct iovec local = {dest, bytes};
        struct iovec remote = {const_cast<void*>(address), bytes};
        ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        bool refused = got < 0 && (errno == ENOSYS || errno == EPERM);
        errno = savedErrno;
        if (!refused) return got == (ssize_t)bytes;
        s_usePipe.store(true, std::memory_order_relaxed);
    }
    int savedErrno = errno;
    bool ok = ReadThroughPipe(dest, address, bytes);
    errno = savedErrno;
    return ok;
}

void PlatDebugForcePipeRead(bool force) {
    s_usePipe.store(force);
}

unsigned PlatDebugWalkStack(const PlatContext& context, PlatStackFrame* frames, unsigned maxFrames) {
    uint64_t pc = context.rip;
    uint64_t fp = context.rbp;
    unsigned count = 0;
    while (count < maxFrames) {
        PlatStackFrame& f = frames[count];
        f = {pc, fp, 0, {0, 0, 0, 0}};
        uint64_t link[2]; // saved rbp of the caller, return address
        bool linked = (fp & 7) == 0 && PlatDebugReadMemory(link, (const void*)fp, sizeof(link));
        if (linked) {
            f.returnAddress = link[1];
            for (unsigned i = 0; i < 4; ++i)
                if (!PlatDebugReadMemory(&f.args[i], (const void*)(fp + 16 + 8 * i), 8)) break;
        }
        ++count;
        // Why: a stack grows down, so every caller's frame lies above its callee's; anything else is a
        // register that no longer holds a frame pointer, and following it would print garbage.
        if (!linked || !link[1] || link[0] <= fp || link[0] - fp > MAX_FRAME_BYTES) break;
        pc = link[1];
        fp = link[0];
    }
    return count;
}
