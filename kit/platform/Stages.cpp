/*
 * Gathers a stage's small outputs into pieces, and counts passing bytes against a limit.
 * TStageOutput holds less than a full piece when a call returns, so the next one has room for at
 * least a byte. Finish must come last, or the held rest may not reach the next stage.
 */
#include "Stages.h"

#include <algorithm>
#include <utility>

namespace qz {

void TStageOutput::Append(std::string_view bytes)
{
    // Large pieces go on as they are, without a copy.
    if (FPiece.empty() && bytes.size() >= kPieceSize) {
        FNext.Write(bytes);
        return;
    }
    while (!bytes.empty()) {
        // With 60 KiB held, 10 KiB more fill the 4 KiB of room, send one piece on and leave 6 KiB.
        const size_t room = kPieceSize - FPiece.size();
        FPiece.append(bytes.substr(0, room));
        bytes.remove_prefix(std::min(room, bytes.size()));
        if (FPiece.size() >= kPieceSize)
            Flush();
    }
}

void TStageOutput::Repeat(char byte, size_t n)
{
    while (n > 0) {
        const size_t now = std::min(n, kPieceSize - FPiece.size());
        FPiece.append(now, byte);
        n -= now;
        if (FPiece.size() >= kPieceSize)
            Flush();
    }
}

void TStageOutput::Flush()
{
    if (FPiece.empty())
        return;
    FNext.Write(FPiece);
    FPiece.clear();
}

TCountingStage::TCountingStage(TStage& next, std::atomic<int64_t>& counted, int64_t limit, std::function<void()> raise)
    : FNext(next), FCounted(counted), FLimit(limit), FRaise(std::move(raise))
{
    if (FCounted.load() >= FLimit)
        FRaise();
}

void TCountingStage::Write(std::string_view data)
{
    // Threads that share the count each add their share in one step.
    const auto size = static_cast<int64_t>(data.size());
    // fetch_add gives the count before this piece, hence the second size. With limit 100 and 90
    // counted, 10 bytes pass; one more raises before it is handed on.
    if (FCounted.fetch_add(size) + size > FLimit)
        FRaise();
    FNext.Write(data);
}

void TStageOutput::Finish()
{
    Flush();
    FNext.Finish();
}

}  // namespace qz
