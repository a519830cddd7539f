// Work on numbered jobs done by worker threads ahead of one consumer that takes the results in
// job order: the order of what the consumer does with them, and so its output, is that of a
// serial run, whatever the number of workers. A job may open with a step that runs in job order,
// one at a time, so that what it learns can inform the jobs after it just as in a serial run.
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
    using InOrderStep = std::function<void(size_t index)>;

    // Starts workers on jobs 0 to count - 1; a worker starts no job more than `ahead` places
    // past the one the consumer waits for, so that few finished results are held at a time.
    // first, when set, runs before each job on its worker, after that of every earlier job.
    OrderedWorkPool(size_t count, size_t workers, size_t ahead, Job job, InOrderStep first = {});
    // Stops the workers after the jobs they are on, taken or not.
    ~OrderedWorkPool();
    OrderedWorkPool(const OrderedWorkPool&) = delete;
    OrderedWorkPool& operator=(const OrderedWorkPool&) = delete;

    // The result of job index, once done; results are taken in order, each once.
    WorkResult Take(size_t index);

private:
    void Work();
    // Runs the in-order step of job index once every earlier job's has run.
    void RunInOrderStep(size_t index, std::unique_lock<std::mutex>& lock);

    const size_t FCount;
    const size_t FAhead;
    const Job FJob;
    const InOrderStep FFirst;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::condition_variable FInOrderTurn;  // apart, so that the consumer is not woken for a turn
    size_t FNextJob = 0;
    size_t FNextTaken = 0;
    size_t FNextInOrder = 0;  // the job whose in-order step runs next
    bool FStopping = false;
    std::map<size_t, WorkResult> FDone;
    std::vector<std::thread> FWorkers;
};

// Worker threads for a save: one a core, up to a bound, as each holds a working set of its own.
size_t SaveWorkerCount();

}  // namespace qz
