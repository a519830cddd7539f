/*
 * Counts bytes against one bound under a mutex, so that a thread asking for more than is left is
 * either refused at once or sleeps until enough has been given back. A share remembers what its
 * holder took, so it asks only for the difference when growing and returns exactly that amount on
 * release.
 */
#include "MemoryBudget.h"

#include <algorithm>

namespace qz {

bool TMemoryBudget::TryTake(size_t bytes)
{
    const std::lock_guard<std::mutex> lock(FLock);
    if (static_cast<int64_t>(bytes) > FLeft)
        return false;
    FLeft -= static_cast<int64_t>(bytes);
    return true;
}

size_t TMemoryBudget::Take(size_t bytes)
{
    // Cut to the total, or the wait could never end: with a total of 100, asking for 150 takes
    // 100.
    const int64_t wanted = std::min(static_cast<int64_t>(bytes), FTotal);
    std::unique_lock<std::mutex> lock(FLock);
    FGiven.wait(lock, [&] { return FLeft >= wanted; });
    FLeft -= wanted;
    return static_cast<size_t>(wanted);
}

void TMemoryBudget::Give(size_t bytes)
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FLeft += static_cast<int64_t>(bytes);
    }
    // Wakes all waiters, as they may want different amounts; each checks again under the lock.
    FGiven.notify_all();
}

bool TBudgetShare::GrowTo(size_t bytes)
{
    if (bytes <= FHeld)
        return true;
    if (FBudget != nullptr && !FBudget->TryTake(bytes - FHeld))
        return false;
    FHeld = bytes;
    return true;
}

void TBudgetShare::WaitFor(size_t bytes)
{
    if (bytes <= FHeld)
        return;
    if (FBudget == nullptr) {
        FHeld = bytes;
        return;
    }
    // Given back first, so that two holders waiting for more never hold what the other needs.
    Release();
    FHeld = FBudget->Take(bytes);
}

void TBudgetShare::Release()
{
    if (FBudget != nullptr && FHeld > 0)
        FBudget->Give(FHeld);
    FHeld = 0;
}

}  // namespace qz
