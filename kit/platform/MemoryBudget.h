#pragma once

// Memory that several threads hold data in, counted against one bound. TryTake refuses what is
// not left, and the asker takes another way (a file, pieces); Take waits until it is left, for
// work that cannot be done another way and gives its memory back when it is done.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace qz {

class TMemoryBudget {
public:
    explicit TMemoryBudget(int64_t bytes) : FTotal(bytes), FLeft(bytes) {}
    TMemoryBudget(const TMemoryBudget&) = delete;
    TMemoryBudget& operator=(const TMemoryBudget&) = delete;

    // Takes bytes when that many are left.
    bool TryTake(size_t bytes);
    // Takes bytes, waiting until that many are left; more than the whole budget waits until all
    // of it is left and takes all of it. Returns what it took. Only work that gives its memory
    // back without waiting for anything else may wait here.
    size_t Take(size_t bytes);
    void Give(size_t bytes);
    int64_t Total() const { return FTotal; }

private:
    const int64_t FTotal;
    int64_t FLeft;
    std::mutex FLock;
    std::condition_variable FGiven;
};

// What one holder has taken from a budget, given back when it goes. A holder without a budget
// is granted anything.
class TBudgetShare {
public:
    explicit TBudgetShare(TMemoryBudget* budget) : FBudget(budget) {}
    ~TBudgetShare() { Release(); }
    TBudgetShare(const TBudgetShare&) = delete;
    TBudgetShare& operator=(const TBudgetShare&) = delete;

    // Makes the share at least bytes; false, and the share unchanged, when the budget refuses.
    bool GrowTo(size_t bytes);
    // Makes the share bytes, waiting for the budget as TMemoryBudget::Take does.
    void WaitFor(size_t bytes);
    void Release();
    size_t Held() const { return FHeld; }

private:
    TMemoryBudget* FBudget;
    size_t FHeld = 0;
};

}  // namespace qz
