#pragma once

// Stream data decoded and encoded as a pipeline: each stage takes bytes in pieces, does its work,
// and hands what it makes to the next stage as it goes, so that no stage holds more than a piece
// and a little state, however long the data.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

class TStage {
public:
    virtual ~TStage() = default;
    // The next piece of the data.
    virtual void Write(std::string_view data) = 0;
    // The end of the data: the stage passes on what it still holds, then ends the next stage.
    virtual void Finish() = 0;
    // All of the data in one piece, then its end; stages that do better with the whole data at
    // once (Flate) take this way when they are first in a pipeline.
    virtual void WriteWhole(std::string_view data)
    {
        Write(data);
        Finish();
    }
};

// What a stage makes, gathered into pieces of a useful size before it goes to the next stage.
class TStageOutput {
public:
    static constexpr size_t kPieceSize = size_t{64} << 10;

    explicit TStageOutput(TStage& next) : FNext(next) { FPiece.reserve(kPieceSize); }

    void Put(char byte)
    {
        FPiece += byte;
        if (FPiece.size() >= kPieceSize)
            Flush();
    }
    void Append(std::string_view bytes);
    // n copies of byte.
    void Repeat(char byte, size_t n);
    void Flush();
    // Flushes and ends the next stage.
    void Finish();

private:
    TStage& FNext;
    std::string FPiece;
};

// The end of a pipeline that appends everything to a string.
class TStringSink final : public TStage {
public:
    explicit TStringSink(std::string& out) : FOut(out) {}
    void Write(std::string_view data) override { FOut += data; }
    void Finish() override {}

private:
    std::string& FOut;
};

// Passes the data on and adds its size to counted, which other pipelines may share; once the
// count passes limit (or has passed it when the stage is made), raise is called, and must throw.
class TCountingStage final : public TStage {
public:
    TCountingStage(TStage& next, std::atomic<int64_t>& counted, int64_t limit, std::function<void()> raise);
    void Write(std::string_view data) override;
    void Finish() override { FNext.Finish(); }

private:
    TStage& FNext;
    std::atomic<int64_t>& FCounted;
    const int64_t FLimit;
    const std::function<void()> FRaise;
};

// The stages of one pipeline, owned together; the first one added is the last one data reaches.
class TStageChain {
public:
    // Adds a stage in front of the ones added before; make takes the stage it feeds.
    template <class Make>
    TStage& AddFront(Make&& make)
    {
        FStages.push_back(make(Head()));
        return *FStages.back();
    }
    // The stage data enters by: the last one added, or the end given at the start.
    TStage& Head() { return FStages.empty() ? *FEnd : *FStages.back(); }

    explicit TStageChain(TStage& end) : FEnd(&end) {}

private:
    TStage* FEnd;
    std::vector<std::unique_ptr<TStage>> FStages;
};

}  // namespace qz
