#pragma once

// A small PDF writer for tests: indirect objects go in as text, and a file with correct offsets,
// cross-reference tables, trailers and startxref comes out. Incremental updates and deliberate
// damage are switches, so a test shows its one feature or fault in a few lines:
//
//   std::string pdf = PdfBuilder()
//       .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
//       .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
//       .Trailer("/Root 1 0 R")
//       .Build();
//
// Only the standard library is used, so every test program can include it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace qz::test {

class PdfBuilder {
public:
    explicit PdfBuilder(std::string version = "1.4") : header_("%PDF-" + std::move(version)) {
        sections_.emplace_back();
    }

    // --- content -------------------------------------------------------------------------

    // Replaces the whole first line (normally "%PDF-1.x").
    PdfBuilder& Header(std::string firstLine) {
        header_ = std::move(firstLine);
        return *this;
    }

    // Bytes written before the header line (a file that does not start with it).
    PdfBuilder& Preamble(std::string bytes) {
        preamble_ = std::move(bytes);
        return *this;
    }

    // An indirect object "number generation obj <body> endobj" in the current section.
    PdfBuilder& Object(int number, std::string body, int generation = 0) {
        current().items.push_back(Item{number, generation,
            std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body +
                "\nendobj\n"});
        return *this;
    }

    // A stream object. `dictEntries` is the inside of its dictionary; a "/Length" with the
    // data's size is added unless the entries already name one (a wrong or indirect length).
    PdfBuilder& Stream(int number, std::string dictEntries, const std::string& data,
                       int generation = 0) {
        std::string dict = std::move(dictEntries);
        if (dict.find("/Length") == std::string::npos) {
            if (!dict.empty()) dict += ' ';
            dict += "/Length " + std::to_string(data.size());
        }
        current().items.push_back(Item{number, generation,
            std::to_string(number) + " " + std::to_string(generation) + " obj\n<< " + dict +
                " >>\nstream\n" + data + "\nendstream\nendobj\n"});
        return *this;
    }

    // Bytes placed in the body as they are (junk, or an object written by hand); they get
    // no cross-reference entry.
    PdfBuilder& Raw(std::string bytes) {
        current().items.push_back(Item{-1, 0, std::move(bytes)});
        return *this;
    }

    // Entries of the current section's trailer besides /Size and /Prev, e.g. "/Root 1 0 R".
    PdfBuilder& Trailer(std::string entries) {
        current().trailerEntries = std::move(entries);
        return *this;
    }

    // Starts an incremental update: the objects added from now on go into a new section
    // appended to the file, whose trailer points back to the previous one with /Prev.
    PdfBuilder& Update() {
        sections_.emplace_back();
        return *this;
    }

    // --- damage --------------------------------------------------------------------------

    // The current section's cross-reference entry for `number` gives this offset instead of
    // the object's real one (0 declares "no object"; an object need not exist for this).
    PdfBuilder& XRefOffset(int number, int64_t offset) {
        current().offsetOverrides[number] = offset;
        return *this;
    }

    // The current section's trailer gets this /Prev instead of the previous section's offset.
    PdfBuilder& Prev(int64_t offset) {
        current().prevOverride = PrevTarget{offset, -1};
        return *this;
    }

    // The current section's /Prev points at the cross-reference table of section `index`
    // (0 = the original file), e.g. at itself or at a newer section to make a loop.
    PdfBuilder& PrevToSection(int index) {
        current().prevOverride = PrevTarget{0, index};
        return *this;
    }

    // The end of every cross-reference entry line; the correct forms are two bytes
    // ("\r\n", " \n", " \r"); "\n" makes the malformed 19-byte entries.
    PdfBuilder& EntryEnd(std::string eol) {
        entryEnd_ = std::move(eol);
        return *this;
    }

    // Replaces the current section's trailer, from "trailer" up to "startxref", with these bytes.
    PdfBuilder& TrailerText(std::string text) {
        current().trailerText = std::move(text);
        return *this;
    }

    // Writes these bytes after the last "startxref" instead of the real offset.
    PdfBuilder& StartXRefText(std::string text) {
        startXRefText_ = std::move(text);
        return *this;
    }

    // Leaves out the last section's "startxref" line and its offset.
    PdfBuilder& NoStartXRef() {
        noStartXRef_ = true;
        return *this;
    }

    // Cuts the finished file after `size` bytes.
    PdfBuilder& TruncateTo(size_t size) {
        truncateTo_ = size;
        return *this;
    }

    // Replaces the first occurrence of `from` in the finished file by `to` (offsets are not
    // adjusted: that is the point).
    PdfBuilder& Patch(std::string from, std::string to) {
        patches_.emplace_back(std::move(from), std::move(to));
        return *this;
    }

    // --- output --------------------------------------------------------------------------

    std::string Build() {
        // A /Prev may point forward (a loop), so the section offsets are settled by building
        // until they no longer change.
        std::string out;
        for (int pass = 0; pass < 4; ++pass) {
            std::vector<int64_t> before = xrefOffsets_;
            out = buildOnce();
            if (before == xrefOffsets_) break;
        }
        for (const auto& [from, to] : patches_) {
            size_t at = out.find(from);
            if (at == std::string::npos) throw std::logic_error("PdfBuilder: patch text not found: " + from);
            out.replace(at, from.size(), to);
        }
        if (truncateTo_ && *truncateTo_ < out.size()) out.resize(*truncateTo_);
        return out;
    }

    // After Build: the offset of the newest copy of an object.
    int64_t OffsetOf(int number) const { return objectOffsets_.at(number); }

    // After Build: the offset of the "xref" keyword of section `index`.
    int64_t XRefOffsetOf(int index) const { return xrefOffsets_.at(static_cast<size_t>(index)); }

private:
    struct Item {
        int number;  // -1 for raw bytes
        int generation;
        std::string text;
    };
    struct PrevTarget {
        int64_t offset;
        int section;  // -1: use offset
    };
    struct Section {
        std::vector<Item> items;
        std::string trailerEntries;
        std::map<int, int64_t> offsetOverrides;
        std::optional<PrevTarget> prevOverride;
        std::optional<std::string> trailerText;
    };
    struct Entry {
        int64_t offset;
        int generation;
        char type;
    };

    Section& current() { return sections_.back(); }

    static std::string padded(int64_t value, size_t width) {
        std::string digits = std::to_string(value);
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        return digits;
    }

    std::string entryLine(const Entry& e) const {
        return padded(e.offset, 10) + " " + padded(e.generation, 5) + " " + e.type + entryEnd_;
    }

    // Cross-reference table of one section: the first lists 0..highest with free entries in
    // the gaps; an update lists one subsection for each run of consecutive object numbers.
    std::string xrefTable(const std::map<int, Entry>& entries, bool first) const {
        std::string table = "xref\n";
        if (first) {
            int highest = entries.empty() ? 0 : entries.rbegin()->first;
            table += "0 " + std::to_string(highest + 1) + "\n";
            for (int n = 0; n <= highest; ++n) {
                auto it = entries.find(n);
                if (it != entries.end()) table += entryLine(it->second);
                else table += entryLine(Entry{0, n == 0 ? 65535 : 0, 'f'});
            }
            return table;
        }
        for (auto it = entries.begin(); it != entries.end();) {
            auto runEnd = it;
            int count = 0;
            while (runEnd != entries.end() && runEnd->first == it->first + count) {
                ++runEnd;
                ++count;
            }
            table += std::to_string(it->first) + " " + std::to_string(count) + "\n";
            for (; it != runEnd; ++it) table += entryLine(it->second);
        }
        return table;
    }

    std::string buildOnce() {
        std::vector<int64_t> previousXrefOffsets = xrefOffsets_;
        xrefOffsets_.assign(sections_.size(), 0);
        objectOffsets_.clear();
        std::string out = preamble_ + header_ + "\n%\xE2\xE3\xCF\xD3\n";
        int highest = 0;
        for (size_t s = 0; s < sections_.size(); ++s) {
            const Section& section = sections_[s];
            std::map<int, Entry> entries;
            for (const Item& item : section.items) {
                if (item.number >= 0) {
                    objectOffsets_[item.number] = static_cast<int64_t>(out.size());
                    entries[item.number] = Entry{static_cast<int64_t>(out.size()), item.generation, 'n'};
                    highest = std::max(highest, item.number);
                }
                out += item.text;
            }
            for (const auto& [number, offset] : section.offsetOverrides) {
                auto it = entries.find(number);
                int generation = it == entries.end() ? 0 : it->second.generation;
                entries[number] = Entry{offset, generation, 'n'};
                highest = std::max(highest, number);
            }
            if (s == 0) entries.emplace(0, Entry{0, 65535, 'f'});

            int64_t xrefOffset = static_cast<int64_t>(out.size());
            xrefOffsets_[s] = xrefOffset;
            out += xrefTable(entries, s == 0);

            if (section.trailerText) {
                out += *section.trailerText;
            } else {
                out += "trailer\n<< /Size " + std::to_string(highest + 1);
                std::optional<int64_t> prev;
                if (section.prevOverride) {
                    const PrevTarget& target = *section.prevOverride;
                    if (target.section < 0) prev = target.offset;
                    else if (static_cast<size_t>(target.section) < previousXrefOffsets.size())
                        prev = previousXrefOffsets[static_cast<size_t>(target.section)];
                    else prev = 0;
                } else if (s > 0) {
                    prev = xrefOffsets_[s - 1];
                }
                if (prev) out += " /Prev " + std::to_string(*prev);
                if (!section.trailerEntries.empty()) out += " " + section.trailerEntries;
                out += " >>\n";
            }
            bool last = s + 1 == sections_.size();
            if (last && noStartXRef_) {
                out += "%%EOF\n";
            } else {
                out += "startxref\n";
                out += last && startXRefText_ ? *startXRefText_ : std::to_string(xrefOffset);
                out += "\n%%EOF\n";
            }
        }
        return out;
    }

    std::string preamble_;
    std::string header_;
    std::vector<Section> sections_;
    std::string entryEnd_ = "\r\n";
    std::optional<std::string> startXRefText_;
    bool noStartXRef_ = false;
    std::optional<size_t> truncateTo_;
    std::vector<std::pair<std::string, std::string>> patches_;
    std::map<int, int64_t> objectOffsets_;
    std::vector<int64_t> xrefOffsets_;
};

// A complete small document: catalog 1, page tree 2, pages 3 .. 2 + pageCount. Add objects
// from number 3 + pageCount on, or open an Update() to change it.
inline PdfBuilder MinimalDocument(int pageCount = 1, std::string version = "1.4") {
    PdfBuilder builder(std::move(version));
    std::string kids;
    for (int i = 0; i < pageCount; ++i) kids += std::to_string(3 + i) + " 0 R ";
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pageCount) + " >>");
    for (int i = 0; i < pageCount; ++i)
        builder.Object(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    builder.Trailer("/Root 1 0 R");
    return builder;
}

// A file in the temporary directory holding the given bytes, removed again when the object
// goes out of scope.
class TempFile {
public:
    explicit TempFile(const std::string& bytes, const std::string& extension = ".pdf") {
        static int counter = 0;
        path_ = (std::filesystem::temp_directory_path() /
                 ("brevlet-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + extension))
                    .string();
        std::ofstream file(path_, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) throw std::runtime_error("TempFile: cannot write " + path_);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace qz::test
