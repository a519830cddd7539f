#pragma once

// What compressing again did for earlier streams of a save, by kind. Streams of one kind (one
// producer's images or pages' text of about one size, at one zlib level) mostly fare alike, so once
// a few in a row agree, the streams after them follow without a sample of their own; one in so
// many is sampled still, and a sample that disagrees unsettles the kind again. Streams are told in
// file order, so the verdicts are the same whatever the number of threads that write them.

#include <cstddef>
#include <string>
#include <unordered_map>

namespace qz {

class RecompressionHistory {
public:
    enum class Verdict { Unsettled, Pays, DoesNotPay };

    // What the earlier streams of kind say of the next one, which is counted; Unsettled asks for a
    // sample, whose outcome Record then takes.
    Verdict Next(const std::string& kind);
    void Record(const std::string& kind, bool pays);

    // Samples in a row that must agree before a kind is settled.
    static constexpr int kAgreeingSamples = 4;
    // A settled kind has one stream in this many sampled all the same.
    static constexpr int kResampledEvery = 32;

private:
    struct Kind {
        int Agreeing = 0;     // the last samples in a row with the same outcome
        bool Pays = false;    // their outcome
        int SinceSample = 0;  // streams since the last sample
    };
    std::unordered_map<std::string, Kind> FKinds;
};

}  // namespace qz
