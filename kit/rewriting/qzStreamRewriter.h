#pragma once

// What a save does with each stream, and the work that may give a stream a new form. Image work
// (and, beside it, font work) implements TqzStreamRewriter; the document hands a save its
// rewriters, and the writer asks them through one seat, so that it knows neither images nor
// fonts. A rewriter sees the save through TqzRewriteHost.

#include "SpillBuffer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TqzPDFDictObject;
class TqzPDFIndirectObject;
class TqzPDFObject;
class TqzPDFObjectStore;
class TqzPDFStreamObject;

enum class TqzStreamFate : uint8_t {
    Reencode,    // decoded and compressed by the save's own stages
    KeepAsRead,  // written with its bytes as read
    Rewritten,   // a rewriter's new form, which no later stage changes
};

// Why the save itself keeps a stream's bytes as read, rather than compressing them again.
enum class TqzKeepReason : uint8_t {
    None,                        // not kept by the save's own judgement
    SampleDidNotShrink,          // a sample of its data, compressed again, did not shrink enough
    EarlierStreamsDidNotShrink,  // the samples of the earlier streams of its kind did not
};

// A stream decoded as far as the save decodes: its dictionary with the decoded filters taken off,
// and the decoded data (none when no filter was decoded: the data is as read).
struct TqzDecodedStream {
    std::unique_ptr<TqzPDFDictObject> Dictionary;
    std::unique_ptr<qz::TSpillBuffer> Data;
    // The data is a new form that other objects describe (a converted font program): it is
    // written even where the bytes read would be smaller.
    bool NewForm = false;
};

// What a rewriter made of a stream.
struct TqzRewrite {
    TqzStreamFate Fate = TqzStreamFate::Reencode;
    // Rewritten: the new dictionary (its /Length is the writer's to set) and data.
    std::unique_ptr<TqzPDFDictObject> Dictionary;
    std::string Data;
    // Reencode after the rewriter had the stream decoded: the stages go on from there.
    std::optional<TqzDecodedStream> Decoded;
};

// Written objects that stand for the same as an earlier one, which is written in their place.
using TqzDuplicateObjects = std::unordered_map<const TqzPDFIndirectObject*, TqzPDFIndirectObject*>;

// What a rewriter may ask of the save it works in. Decode may be called on several threads.
class TqzRewriteHost {
public:
    virtual ~TqzRewriteHost() = default;
    virtual const TqzPDFObjectStore& Objects() const = 0;
    virtual const std::vector<TqzPDFIndirectObject*>& PageObjects() const = 0;
    virtual const TqzDuplicateObjects& Duplicates() const = 0;
    // The catalog's /AcroForm entry (it may be a direct dictionary), or nullptr.
    virtual const TqzPDFObject* InteractiveForm() const = 0;
    // stream decoded whole within the save's budgets; nothing when its data cannot be decoded,
    // which the save has then reported, and the stream is best kept as read.
    virtual std::optional<TqzDecodedStream> Decode(const TqzPDFStreamObject& stream) = 0;
    // An empty buffer for stream data, within the save's budgets.
    virtual std::unique_ptr<qz::TSpillBuffer> NewBuffer() = 0;
    // The save's memory for work that holds a stream's data whole (an image's pixels): a
    // rewriter takes what its work holds before it starts, and gives it back when it is done.
    virtual qz::TMemoryBudget& WorkBudget() = 0;
};

class TqzStreamRewriter {
public:
    virtual ~TqzStreamRewriter() = default;
    // Once per save, before any stream is written: what the rewriter must know of the whole
    // document (where images are drawn, which fonts are used).
    virtual void Prepare(TqzRewriteHost& host) = 0;
    // Whether this rewriter decides the form of stream.
    virtual bool Takes(const TqzPDFStreamObject& stream) const = 0;
    // The form of stream, the value of object (nullptr when written outside an object). Called on
    // the save's worker threads, several streams at once.
    virtual TqzRewrite Rewrite(TqzRewriteHost& host, const TqzPDFIndirectObject* object,
                               const TqzPDFStreamObject& stream) = 0;
    // The value the save writes for object in place of the loaded one (a font descriptor that
    // names a rewritten program under another key), or nullptr to write it as loaded.
    virtual const TqzPDFObject* ReplacementValue(const TqzPDFIndirectObject& object) const;
    // The bytes stream, whose form this rewriter decided, takes in the file once the save's
    // stages are done with it (for what the rewriter saved). Called on the worker threads.
    virtual void Written(const TqzPDFStreamObject& stream, uint64_t bytes);
    // Objects that Prepare joined into another (font programs of one font), each with the object
    // written in its place.
    virtual TqzDuplicateObjects Joined() const;
};
