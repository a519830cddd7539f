#include "qzOrderedWorkPool.h"

#include <algorithm>

namespace qz {

OrderedWorkPool::OrderedWorkPool(size_t count, size_t workers, size_t ahead, Job job, InOrderStep first)
    : FCount(count), FAhead(std::max<size_t>(ahead, 1)), FJob(std::move(job)), FFirst(std::move(first))
{
    for (size_t i = 0; i < workers; ++i)
        FWorkers.emplace_back([this] { Work(); });
}

OrderedWorkPool::~OrderedWorkPool()
{
    {
        const std::lock_guard lock(FLock);
        FStopping = true;
    }
    FChanged.notify_all();
    for (std::thread& worker : FWorkers)
        worker.join();
}

WorkResult OrderedWorkPool::Take(size_t index)
{
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [&] { return FDone.count(index) != 0; });
    WorkResult result = std::move(FDone[index]);
    FDone.erase(index);
    FNextTaken = index + 1;
    lock.unlock();
    FChanged.notify_all();
    return result;
}

void OrderedWorkPool::Work()
{
    for (;;) {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [&] { return FStopping || (FNextJob < FCount && FNextJob < FNextTaken + FAhead); });
        if (FStopping)
            return;
        const size_t index = FNextJob++;
        WorkResult result;
        try {
            RunInOrderStep(index, lock);
            lock.unlock();
            result = FJob(index);
        } catch (...) {
            result.Error = std::current_exception();
        }
        if (!lock.owns_lock())
            lock.lock();
        FDone.emplace(index, std::move(result));
        lock.unlock();
        FChanged.notify_all();
    }
}

// Jobs are taken in order, so the worker of job index - 1 is on its step or past it: waiting here
// cannot block it. The step runs unlocked; the order of the count makes it one at a time.
void OrderedWorkPool::RunInOrderStep(size_t index, std::unique_lock<std::mutex>& lock)
{
    if (!FFirst)
        return;
    FInOrderTurn.wait(lock, [&] { return FNextInOrder == index; });
    lock.unlock();
    const auto advance = [&] {
        lock.lock();
        ++FNextInOrder;
        FInOrderTurn.notify_all();
    };
    try {
        FFirst(index);
    } catch (...) {
        advance();
        throw;
    }
    advance();
}

size_t SaveWorkerCount()
{
    // Past this many, more workers add more memory than speed: the file is written by one thread.
    constexpr unsigned kMostWorkers = 8;
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers);
}

}  // namespace qz
