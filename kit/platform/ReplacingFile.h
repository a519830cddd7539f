#pragma once

// A new file that takes the place of a name only once it is complete, so that a failed or
// interrupted save never leaves a half-written file in the user's place and a file already
// there stays untouched until then.
//
// Where the file system allows it the file has no name at all while it is written (O_TMPFILE):
// not even SIGKILL or a power cut can leave it behind. It gets a temporary name beside the
// target just before it is renamed over it. Elsewhere it is written under that temporary name
// from the start. Either way the name is registered with the interrupt cleanup.

#include "InterruptCleanup.h"
#include "Streams.h"

#include <memory>
#include <string>

namespace qz {

class TReplacingFile {
public:
    // Prepares the file that is to replace fileName. A symbolic link at fileName is followed: the
    // file it leads to is replaced and the link stays a link. EFCreateError when fileName is a
    // directory or no file can be made beside it; EFReadOnlyError when it is an existing file
    // that may not be written, unless replaceReadOnly.
    TReplacingFile(const std::string& fileName, bool replaceReadOnly);
    // A file never committed disappears.
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    TStream& Stream() { return *file_; }
    // Forces the bytes to the disk and puts the file in the target's place, with the permissions
    // of the file it replaces.
    void Commit();

private:
    void OpenNamedTemporary();
    int LinkUnder(const std::string& name);

    std::string givenName_;  // what messages name
    std::string target_;     // the file replaced, links followed
    std::string temporary_;  // the file's name until it is renamed; empty while it has none
    std::unique_ptr<TInterruptCleanup> cleanup_;
    std::unique_ptr<TFileStream> file_;
    bool committed_ = false;
};

}  // namespace qz
