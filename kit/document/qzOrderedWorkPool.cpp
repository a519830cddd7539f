#include "qzOrderedWorkPool.h"

#include <algorithm>

namespace qz {

OrderedWorkPool::OrderedWorkPool(size_t count, size_t workers, size_t ahead, Job job)
    : FCount(count), FAhead(std::max<size_t>(ahead, 1)), FJob(std::move(job))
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
        lock.unlock();
        WorkResult result;
        try {
            result = FJob(index);
        } catch (...) {
            result.Error = std::current_exception();
        }
        lock.lock();
        FDone.emplace(index, std::move(result));
        lock.unlock();
        FChanged.notify_all();
    }
}

size_t SaveWorkerCount()
{
    // Past this many, more workers add more memory than speed: the file is written by one thread.
    constexpr unsigned kMostWorkers = 8;
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers);
}

}  // namespace qz
