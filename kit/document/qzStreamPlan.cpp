// The one place that decides what a save does with each stream: a rewriter's new form (images,
// fonts), its bytes as read where compressing again would not pay, or the save's own stages;
// and what the rewriters see of the save.

#include "qzPDFWriter.h"

#include "qzCstPDFDoc.h"

TqzPDFWriter::StreamPlan TqzPDFWriter::PlanStream(const TqzPDFStreamObject& stream)
{
    for (TqzStreamRewriter* rewriter : FRewriters) {
        if (rewriter->Takes(stream))
            return {TqzStreamFate::Rewritten, TqzKeepReason::None, rewriter};
    }
    const std::optional<RecompressionCandidate> candidate = RecompressionCandidateOf(stream);
    if (!candidate)
        return {TqzStreamFate::Reencode, TqzKeepReason::None, nullptr};
    switch (RecompressionSeen.Next(candidate->Kind)) {
    case qz::RecompressionHistory::Verdict::Pays:
        return {TqzStreamFate::Reencode, TqzKeepReason::None, nullptr};
    case qz::RecompressionHistory::Verdict::DoesNotPay:
        return {TqzStreamFate::KeepAsRead, TqzKeepReason::EarlierStreamsDidNotShrink, nullptr};
    case qz::RecompressionHistory::Verdict::Unsettled:
        break;
    }
    const std::optional<bool> pays = SampleShowsRecompressingPays(stream, candidate->Predictor);
    if (!pays)
        return {TqzStreamFate::Reencode, TqzKeepReason::None, nullptr};
    RecompressionSeen.Record(candidate->Kind, *pays);
    if (*pays)
        return {TqzStreamFate::Reencode, TqzKeepReason::None, nullptr};
    return {TqzStreamFate::KeepAsRead, TqzKeepReason::SampleDidNotShrink, nullptr};
}

const TqzPDFObject* TqzPDFWriter::WrittenValue(const TqzPDFIndirectObject& obj) const
{
    for (const TqzStreamRewriter* rewriter : FRewriters) {
        if (const TqzPDFObject* replacement = rewriter->ReplacementValue(obj))
            return replacement;
    }
    return obj.Value.get();
}

const TqzPDFObjectStore& TqzPDFWriter::Objects() const
{
    return *Document.ObjectStore;
}

const std::vector<TqzPDFIndirectObject*>& TqzPDFWriter::PageObjects() const
{
    return Document.Pages;
}

const TqzPDFObject* TqzPDFWriter::InteractiveForm() const
{
    return Document.Catalog->AcroForm.get();
}
