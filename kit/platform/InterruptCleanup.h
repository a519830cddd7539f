#pragma once

// Removing the temporary files of saves in progress when the program is interrupted (SIGINT),
// terminated (SIGTERM) or loses its terminal (SIGHUP).
//
// The programs install the handlers once, at start, rather than each save installing and
// restoring them: signal dispositions belong to the whole process, a library that swapped them
// behind its host's back would fight a host with handlers of its own, and saves on several
// threads would restore each other's handlers out of order. A host that keeps its own handlers
// calls RemoveInterruptedFiles from them instead.

#include <string>

namespace qz {

// Installs the handlers for each of the three signals whose disposition is still the default
// (an ignored SIGHUP, as under nohup, stays ignored). A handler removes the registered files,
// then lets the signal end the process as it would have without the handler.
void RemoveInterruptedFilesOnSignals();

// Unlinks every registered name; async-signal-safe.
void RemoveInterruptedFiles();

// Registers one file name for removal on a signal while the object lives. The name is copied
// into storage a signal handler can read; names longer than that, or more saves at once than it
// has room for, go unregistered.
class TInterruptCleanup {
public:
    explicit TInterruptCleanup(const std::string& fileName);
    ~TInterruptCleanup();
    TInterruptCleanup(const TInterruptCleanup&) = delete;
    TInterruptCleanup& operator=(const TInterruptCleanup&) = delete;

private:
    int slot_ = -1;
};

}  // namespace qz
