#include "InterruptCleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace qz {

namespace {

constexpr int kSlotCount = 64;  // saves running at the same time: as many as brevlet-cli --jobs allows
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

enum SlotState : int { kFree, kFilling, kRegistered };

// Fixed storage, so that the handler touches no memory a save might be freeing.
struct Slot {
    std::atomic<int> State{kFree};
    char Name[PATH_MAX] = {};
};

Slot slots[kSlotCount];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free state");

void removeAndResignal(int signal)
{
    const int savedErrno = errno;
    RemoveInterruptedFiles();
    errno = savedErrno;
    // SA_RESETHAND has put the default action back; the signal, blocked while this handler runs,
    // ends the process on return, so its exit status tells what ended it.
    ::raise(signal);
}

}  // namespace

void RemoveInterruptedFilesOnSignals()
{
    for (const int signal : kCleanedSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            continue;
        struct sigaction cleanup {};
        cleanup.sa_handler = removeAndResignal;
        cleanup.sa_flags = SA_RESETHAND;
        sigemptyset(&cleanup.sa_mask);
        ::sigaction(signal, &cleanup, nullptr);
    }
}

void RemoveInterruptedFiles()
{
    for (Slot& slot : slots) {
        if (slot.State.load() == kRegistered)
            ::unlink(slot.Name);
    }
}

TInterruptCleanup::TInterruptCleanup(const std::string& fileName)
{
    if (fileName.size() >= PATH_MAX)
        return;
    for (int i = 0; i < kSlotCount; ++i) {
        int expected = kFree;
        if (!slots[i].State.compare_exchange_strong(expected, kFilling))
            continue;
        std::memcpy(slots[i].Name, fileName.c_str(), fileName.size() + 1);
        slots[i].State.store(kRegistered);
        slot_ = i;
        return;
    }
}

TInterruptCleanup::~TInterruptCleanup()
{
    if (slot_ >= 0)
        slots[slot_].State.store(kFree);
}

}  // namespace qz
