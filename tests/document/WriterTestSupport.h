#pragma once

// A document for the writer's tests: values are written as PDF text and parsed with the
// document's own identity, so references in them resolve through its object store.

#include "CheckedCast.h"
#include "qzPDFDoc.h"
#include "qzPDFObjects.h"
#include "qzPDFParsers.h"
#include "qzPDFTypes.h"
#include "qzPDFWriter.h"
#include "qzClasses.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace qz::test {

class WriterDocument : public TqzPDFDocument {
public:
    // A writer of this document, made on first use, over an output that is thrown away.
    TqzPDFWriter& Writer()
    {
        if (!FWriter) {
            FOutput = std::make_unique<TqzWriteOnlyFilter>(&FDiscarded);
            FWriter = std::make_unique<TqzPDFWriter>(*this, *FOutput);
        }
        return *FWriter;
    }

    std::unique_ptr<TqzPDFObject> Parse(std::string_view text)
    {
        TMemoryStream source{std::string(text)};
        TqzPDFStreamReader reader(DocumentID(), &source);
        return reader.ReadObject();
    }

    std::unique_ptr<TqzPDFDictObject> ParseDictionary(std::string_view text)
    {
        std::unique_ptr<TqzPDFObject> value = Parse(text);
        auto* dict = qz::CheckedCast<TqzPDFDictObject>(value.get());
        value.release();
        return std::unique_ptr<TqzPDFDictObject>(dict);
    }

    std::unique_ptr<TqzPDFStreamObject> ParseStream(std::string_view dictionary, std::string data)
    {
        return std::make_unique<TqzPDFStreamObject>(ParseDictionary(dictionary),
                                                    std::make_unique<TMemoryStream>(std::move(data)));
    }

    // Registers an object holding a stream made of a dictionary text and data.
    TqzPDFIndirectObject* RegisterStream(int32_t number, std::string_view dictionary, std::string data)
    {
        return ObjectStore->Add(std::make_unique<TqzPDFIndirectObject>(
            DocumentID(), number, 0, ParseStream(dictionary, std::move(data)), true));
    }

    // Registers object `number` with the parsed value, marked used unless told otherwise.
    TqzPDFIndirectObject* Register(int32_t number, std::string_view valueText, int32_t outputNumber = 0,
                                   bool used = true)
    {
        auto object = std::make_unique<TqzPDFIndirectObject>(DocumentID(), number, 0, Parse(valueText), used);
        object->OutputNumber = outputNumber;
        return ObjectStore->Add(std::move(object));
    }

private:
    TMemoryStream FDiscarded;
    std::unique_ptr<TqzWriteOnlyFilter> FOutput;
    std::unique_ptr<TqzPDFWriter> FWriter;
};

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A directory of its own for one test's files, removed afterwards.
class TempDirectory {
public:
    TempDirectory()
    {
        static int counter = 0;
        FPath = std::filesystem::temp_directory_path() /
                ("brevlet-writer-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(FPath);
    }
    ~TempDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return FPath / name; }
    // The names of the files in the directory.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FPath))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path FPath;
};

}  // namespace qz::test
