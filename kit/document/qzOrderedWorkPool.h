// Work on numbered jobs done by worker threads ahead of one consumer that takes the results in
// job order: the order of what the consumer does with them, and so its output, is that of a
// serial run, whatever the number of workers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qzCryptFilters.h"
#include "qzStreamPayload.h"

namespace qz {

// What a job leaves for the consumer: text to write, a stream's data after it, text after that.
struct WorkResult {
    std::string Text;
    StreamPayload Payload;
    // The cipher the data goes through as it is written; Identity writes it as it is.
    TqzCryptMethod PayloadCipher = TqzCryptMethod::Identity;
    std::string Tail;
    std::vector<std::string> Warnings;  // for the consumer to report, in job order
    std::exception_ptr Error;           // raised again when the result is taken
};

class OrderedWorkPool {
public:
    using Job = std::function<WorkResult(size_t index)>;

    // Starts workers on jobs 0 to count - 1; a worker starts no job more than `ahead` places
    // past the one the consumer waits for, so that few finished results are held at a time.
    OrderedWorkPool(size_t count, size_t workers, size_t ahead, Job job);
    // Stops the workers after the jobs they are on, taken or not.
    ~OrderedWorkPool();
    OrderedWorkPool(const OrderedWorkPool&) = delete;
    OrderedWorkPool& operator=(const OrderedWorkPool&) = delete;

    // The result of job index, once done; results are taken in order, each once.
    WorkResult Take(size_t index);

private:
    void Work();

    const size_t FCount;
    const size_t FAhead;
    const Job FJob;
    std::mutex FLock;
    std::condition_variable FChanged;
    size_t FNextJob = 0;
    size_t FNextTaken = 0;
    bool FStopping = false;
    std::map<size_t, WorkResult> FDone;
    std::vector<std::thread> FWorkers;
};

// Worker threads for a save: one a core, up to a bound, as each holds a working set of its own.
size_t SaveWorkerCount();

}  // namespace qz
