/*
 * Record keeps each kind's run of agreeing samples, from which Next answers.
 */
#include "qzRecompressionHistory.h"

namespace qz {

RecompressionHistory::Verdict RecompressionHistory::Next(const std::string& kind)
{
    Kind& seen = FKinds[kind];
    // Once settled, 31 calls get the verdict; from the 32nd it is Unsettled until Record.
    if (seen.Agreeing < kAgreeingSamples || ++seen.SinceSample >= kResampledEvery)
        return Verdict::Unsettled;
    return seen.Pays ? Verdict::Pays : Verdict::DoesNotPay;
}

void RecompressionHistory::Record(const std::string& kind, bool pays)
{
    Kind& seen = FKinds[kind];
    // A disagreeing sample counts as the first of its own run.
    seen.Agreeing = seen.Agreeing > 0 && seen.Pays == pays ? seen.Agreeing + 1 : 1;
    seen.Pays = pays;
    seen.SinceSample = 0;
}

}  // namespace qz
