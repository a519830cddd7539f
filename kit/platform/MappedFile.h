#pragma once

// Reading a whole file without copying it: the file is mapped read-only and private, and the
// stream borrows the mapped bytes. The mapping stays alive as long as any stream borrowing from it
// (see TMemoryStream::Owner), also after the file's name has been given to a new file by rename:
// the mapping keeps the old file.

#include "Streams.h"

#include <memory>
#include <string>

namespace qz {

// The file's bytes, mapped where the system allows it (a regular, non-empty file) and read into
// memory elsewhere. Opening errors are those of TFileStream.
std::unique_ptr<TMemoryStream> MapOrReadFile(const std::string& fileName);

} // namespace qz
