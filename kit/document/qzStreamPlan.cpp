// The one place that decides what a save does with each stream: a rewriter's new form (images,
// fonts), its bytes as read where compressing again would not pay, or the save's own stages;
// and what the rewriters see of the save.

#include "qzPDFWriter.h"

#include "qzCstPDFDoc.h"

TqzPDFWriter::StreamPlan TqzPDFWriter::PlanStream(const TqzPDFStreamObject& stream)
{
    for (TqzStreamRewriter* rewriter : FRewriters) {
        if (rewriter->Takes(stream))
            return {TqzStreamFate::Rewritten, rewriter};
    }
    if (RecompressingWouldNotPay(stream))
        return {TqzStreamFate::KeepAsRead, nullptr};
    return {TqzStreamFate::Reencode, nullptr};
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
