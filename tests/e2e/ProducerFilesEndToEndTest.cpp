// Feature-rich files made by the producers Debian ships (pdfTeX with hyperref, Ghostscript's
// pdfmark, cairo, qpdf's attachments and encryption) and three the test builds (attachments
// that alone are encrypted, extreme reals, an outline that loops), made in ProducerInputs.cpp,
// each run through brevlet-cli in every mode. What a reader shows of each output must be what it shows of the input:
// attachments, form fields, annotations, outlines, page labels, the structure tree, XMP
// metadata, encryption, page boxes, document information, text and pixels. Every output must
// also pass qpdf --check without a warning and count its outline items as the format defines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "JsonReader.h"
#include "OracleTools.h"
#include "ProducerInputs.h"

namespace fs = std::filesystem;

using qz::test::attachmentOnlyEncryptedFile;
using qz::test::cairoFile;
using qz::test::ghostscriptFile;
using qz::test::JsonValue;
using qz::test::kSecretText;
using qz::test::outlineLoopFile;
using qz::test::pdftexFile;
using qz::test::qpdfEncrypted;
using qz::test::readFile;
using qz::test::renderPages;
using qz::test::run;
using qz::test::RunResult;
using qz::test::smallAndLargeRealsFile;
using qz::test::successStatus;
using qz::test::withAttachments;

namespace {

const std::string kCli = BREVLET_CLI_PATH;

struct Mode {
    std::string Name;
    std::string Arguments;
};

const Mode kModes[] = {
    {"compress", "compress"},
    {"packed", "compress --object-streams --level=smallest"},
    {"decompress", "decompress"},
};

// --- running the oracles ------------------------------------------------------------------

// Standard output alone; what the tool says on standard error is dropped.
RunResult stdoutOf(const std::string& command) {
    return run("{ " + command + " 2>/dev/null; }");
}

// --password for qpdf and brevlet-cli alike.
std::string passwordOption(const std::string& password) {
    return password.empty() ? "" : " '--password=" + password + "'";
}

std::string popplerPassword(const std::string& password) {
    return password.empty() ? "" : " -opw '" + password + "' -upw '" + password + "'";
}

// A number as its exact value, so that 0.5 and 0.50 read alike; a real cut to fewer digits does
// not, and neither does one spelled 1E-5, which qpdf reads as no number at all.
std::string numberText(const std::string& written) {
    const char* begin = written.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin || *end != '\0') return "?" + written;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

uint64_t fnv1a(const std::string& bytes) {
    uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

bool isReference(const JsonValue& value) {
    static const std::regex reference(R"(\d+ \d+ R)");
    return value.IsString() && std::regex_match(value.Text, reference);
}

// A file as qpdf --json shows it: its objects, its pages in order, and qpdf's views of the
// form, attachments, page labels and encryption.
class QpdfDocument {
public:
    QpdfDocument(const fs::path& file, const std::string& password) {
        // Not the "pages" and "outlines" keys: this qpdf runs out of memory on an outline that loops.
        const RunResult shown = stdoutOf("timeout 60 qpdf --json --json-key=qpdf --json-key=acroform"
                                         " --json-key=attachments --json-key=pagelabels --json-key=encrypt" +
                                         passwordOption(password) + " " + file.string());
        try {
            json_ = qz::test::ParseJson(shown.output);
        } catch (const std::exception& e) {
            Error = std::string("qpdf --json gave no document (") + e.what() + ", status " +
                    std::to_string(shown.status) + ")";
            return;
        }
        std::set<std::string> seen;
        addPages(Root()["/Pages"], 0, seen);
    }

    std::string Error;

    const JsonValue& Json() const { return json_; }
    const JsonValue& Trailer() const { return json_["qpdf"][1]["trailer"]["value"]; }
    const JsonValue& Root() const { return Resolve(Trailer()["/Root"]); }
    size_t PageCount() const { return pages_.size(); }
    // The dictionary of a page, counted from 0.
    const JsonValue& Page(size_t index) const { return Resolve(pages_.at(index)); }
    // The number of the page a destination leads to (an explicit one, a name or a string naming
    // one), or 0.
    size_t PageOf(const JsonValue& destination) const;

    // The object a reference names (a stream's dictionary for a stream); other values as they are.
    const JsonValue& Resolve(const JsonValue& value) const {
        const JsonValue* at = &value;
        for (int hop = 0; hop < 16 && isReference(*at); ++hop) {
            const JsonValue& object = json_["qpdf"][1]["obj:" + at->Text];
            at = object.Has("stream") ? &object["stream"]["dict"] : &object["value"];
        }
        return *at;
    }

    // A value written out with its references followed, the keys in skip left out and numbers
    // written as their values: equal texts for files that differ only in object numbers and in
    // how numbers are spelled.
    std::string Canonical(const JsonValue& value, const std::set<std::string>& skip = {}) const {
        std::set<std::string> path;
        return canonical(value, skip, path);
    }

private:
    std::string canonical(const JsonValue& value, const std::set<std::string>& skip,
                          std::set<std::string>& path) const {
        if (isReference(value)) {
            if (!path.insert(value.Text).second) return "<loop>";
            std::string text = canonical(Resolve(value), skip, path);
            path.erase(value.Text);
            return text;
        }
        switch (value.Type) {
            case JsonValue::Kind::Null: return "null";
            case JsonValue::Kind::Boolean: return value.Boolean ? "true" : "false";
            case JsonValue::Kind::Number: return numberText(value.Text);
            case JsonValue::Kind::String: return "\"" + value.Text + "\"";
            case JsonValue::Kind::Array: {
                std::string text = "[";
                for (const JsonValue& item : value.Items)
                    text += (text.size() > 1 ? " " : "") + canonical(item, skip, path);
                return text + "]";
            }
            case JsonValue::Kind::Object: {
                std::string text = "{";
                for (const auto& [key, member] : value.Members) {
                    if (skip.count(key)) continue;
                    text += (text.size() > 1 ? " " : "") + key + ": " + canonical(member, skip, path);
                }
                return text + "}";
            }
        }
        return "";
    }

    void addPages(const JsonValue& node, int depth, std::set<std::string>& seen) {
        if (depth > 64 || !isReference(node) || !seen.insert(node.Text).second) return;
        const JsonValue& dictionary = Resolve(node);
        if (!dictionary.Has("/Kids")) {
            pages_.push_back(node);
            return;
        }
        for (const JsonValue& kid : Resolve(dictionary["/Kids"]).Items) addPages(kid, depth + 1, seen);
    }

    // The value of key in a name tree.
    const JsonValue* findName(const JsonValue& node, const std::string& key, int depth) const {
        if (depth > 32) return nullptr;
        const JsonValue& names = Resolve(node["/Names"]);
        for (size_t i = 0; i + 1 < names.Items.size(); i += 2) {
            if (Resolve(names.Items[i]).Text == key) return &names.Items[i + 1];
        }
        for (const JsonValue& kid : Resolve(node["/Kids"]).Items) {
            if (const JsonValue* found = findName(Resolve(kid), key, depth + 1)) return found;
        }
        return nullptr;
    }

    JsonValue json_;
    std::vector<JsonValue> pages_;  // references
};

size_t QpdfDocument::PageOf(const JsonValue& destination) const {
    const JsonValue* target = &Resolve(destination);
    if (target->IsString()) {
        // A name looks in the catalog's /Dests, a string in the name tree of destinations.
        const JsonValue* named = target->Text.starts_with("/")
                                     ? &Resolve(Root()["/Dests"])[target->Text]
                                     : findName(Resolve(Resolve(Root()["/Names"])["/Dests"]), target->Text, 0);
        if (named == nullptr) return 0;
        target = &Resolve(*named);
    }
    if (target->IsObject()) target = &Resolve((*target)["/D"]);
    if (!target->IsArray() || !isReference((*target)[0])) return 0;
    for (size_t page = 0; page < pages_.size(); ++page) {
        if (pages_[page].Text == (*target)[0].Text) return page + 1;
    }
    return 0;
}

// --- outlines -----------------------------------------------------------------------------

struct OutlineItem {
    std::string Title;
    size_t Page = 0;  // where the item leads
    bool HasCount = false;
    long long Count = 0;
    std::vector<OutlineItem> Kids;
    // An item with children shows them when its /Count is positive.
    bool Open() const { return HasCount && Count > 0; }
};

// The items from parent's /First along their /Next links; an item met a second time ends a
// list, as readers end a loop.
std::vector<OutlineItem> outlineKids(const QpdfDocument& doc, const JsonValue& parent, std::set<std::string>& seen,
                                     int depth) {
    std::vector<OutlineItem> kids;
    const JsonValue* link = &parent["/First"];
    while (depth < 64 && isReference(*link) && seen.insert(link->Text).second) {
        const JsonValue& node = doc.Resolve(*link);
        OutlineItem item;
        item.Title = doc.Resolve(node["/Title"]).Text;
        const JsonValue& action = doc.Resolve(node["/A"]);
        item.Page = doc.PageOf(action["/S"].Text == "/GoTo" ? action["/D"] : node["/Dest"]);
        if (node["/Count"].IsNumber()) {
            item.HasCount = true;
            item.Count = std::stoll(node["/Count"].Text);
        }
        item.Kids = outlineKids(doc, node, seen, depth + 1);
        kids.push_back(std::move(item));
        link = &node["/Next"];
    }
    return kids;
}

// The outline root as an item: the top-level items are its children.
OutlineItem outlineOf(const QpdfDocument& doc) {
    OutlineItem root;
    const JsonValue& outlines = doc.Resolve(doc.Root()["/Outlines"]);
    if (!outlines.IsObject()) return root;
    std::set<std::string> seen;
    root.Kids = outlineKids(doc, outlines, seen, 0);
    if (outlines["/Count"].IsNumber()) {
        root.HasCount = true;
        root.Count = std::stoll(outlines["/Count"].Text);
    }
    return root;
}

void outlineText(const std::vector<OutlineItem>& items, int depth, std::string& text) {
    for (const OutlineItem& item : items) {
        text += std::string(2 * static_cast<size_t>(depth), ' ') + item.Title;
        if (!item.Kids.empty()) text += item.Open() ? " (open)" : " (closed)";
        text += item.Page == 0 ? ", no page\n" : ", page " + std::to_string(item.Page) + "\n";
        outlineText(item.Kids, depth + 1, text);
    }
}

// The items below item a reader shows while item is open.
long long shownWhenOpen(const OutlineItem& item) {
    long long shown = 0;
    for (const OutlineItem& kid : item.Kids) shown += 1 + (kid.Open() ? shownWhenOpen(kid) : 0);
    return shown;
}

// Each /Count that differs from the format's: the root counts every item shown; an open item
// the items shown below it; a closed item, negated, those that opening it would show. An item
// without children needs none.
void countErrors(const std::vector<OutlineItem>& items, std::string& errors) {
    for (const OutlineItem& item : items) {
        const long long expected = item.Kids.empty() ? 0 : (item.Open() ? 1 : -1) * shownWhenOpen(item);
        if (item.Count != expected)
            errors += item.Title + ": /Count " + (item.HasCount ? std::to_string(item.Count) : "absent") +
                      ", expected " + std::to_string(expected) + "\n";
        countErrors(item.Kids, errors);
    }
}

std::string outlineCountErrors(const OutlineItem& root) {
    if (root.Kids.empty()) return "";
    std::string errors;
    const long long expected = shownWhenOpen(root);
    if (root.Count != expected)
        errors += "outline root: /Count " + (root.HasCount ? std::to_string(root.Count) : "absent") + ", expected " +
                  std::to_string(expected) + "\n";
    countErrors(root.Kids, errors);
    return errors;
}

// --- what a reader shows ------------------------------------------------------------------

std::string attachmentsShown(const QpdfDocument& doc, const fs::path& file, const std::string& password) {
    std::string text;
    for (const auto& [key, attachment] : doc.Json()["attachments"].Members) {
        text += key + ": name " + doc.Canonical(attachment["preferredname"]) + ", description " +
                doc.Canonical(attachment["description"]) + ", names " + doc.Canonical(attachment["names"]) +
                ", streams " + doc.Canonical(attachment["streams"]);
        const RunResult bytes =
            stdoutOf("qpdf --show-attachment='" + key + "'" + passwordOption(password) + " " + file.string());
        text += bytes.status == 0 ? ", " + std::to_string(bytes.output.size()) + " bytes, hash " +
                                        std::to_string(fnv1a(bytes.output))
                                  : ", not readable (status " + std::to_string(bytes.status) + ")";
        text += "\n";
    }
    return text;
}

std::string formShown(const QpdfDocument& doc) {
    const JsonValue& form = doc.Json()["acroform"];
    std::string text = "form " + doc.Canonical(form["hasacroform"]) + ", needs appearances " +
                       doc.Canonical(form["needappearances"]) + "\n";
    for (const JsonValue& field : form["fields"].Items) {
        text += doc.Canonical(field["fullname"]) + ": type " + doc.Canonical(field["fieldtype"]) + ", flags " +
                doc.Canonical(field["fieldflags"]) + ", value " + doc.Canonical(field["value"]) + ", default " +
                doc.Canonical(field["defaultvalue"]) + ", choices " + doc.Canonical(field["choices"]) +
                ", appearance state " + doc.Canonical(field["annotation"]["appearancestate"]) + ", page " +
                doc.Canonical(field["pageposfrom1"]) + "\n";
    }
    return text;
}

std::string annotationsShown(const QpdfDocument& doc) {
    std::string text;
    for (size_t page = 0; page < doc.PageCount(); ++page) {
        const JsonValue& annotations = doc.Resolve(doc.Page(page)["/Annots"]);
        for (const JsonValue& reference : annotations.Items) {
            const JsonValue& annotation = doc.Resolve(reference);
            text += "page " + std::to_string(page + 1) + ": " + doc.Canonical(annotation["/Subtype"]) + " rect " +
                    doc.Canonical(annotation["/Rect"]) + " contents " + doc.Canonical(annotation["/Contents"]) + "\n";
        }
    }
    return text;
}

std::string outlinesShown(const OutlineItem& root) {
    std::string text;
    outlineText(root.Kids, 0, text);
    return text;
}

void structureText(const QpdfDocument& doc, const JsonValue& kids, int depth, std::set<std::string>& seen,
                   std::string& text) {
    if (depth > 64) return;
    if (kids.IsArray()) {
        for (const JsonValue& kid : kids.Items) structureText(doc, kid, depth, seen, text);
        return;
    }
    const std::string indent(2 * static_cast<size_t>(depth), ' ');
    if (kids.IsNumber()) {
        text += indent + "content " + kids.Text + "\n";
        return;
    }
    if (isReference(kids) && !seen.insert(kids.Text).second) {
        text += indent + "<loop>\n";
        return;
    }
    const JsonValue& node = doc.Resolve(kids);
    const std::string type = node["/Type"].Text;
    if (type == "/MCR") {
        text += indent + "content " + doc.Canonical(node["/MCID"]) + "\n";
    } else if (type == "/OBJR") {
        text += indent + "object\n";
    } else if (node.IsObject()) {
        text += indent + doc.Canonical(node["/S"]) + "\n";
        structureText(doc, node["/K"], depth + 1, seen, text);
    }
}

std::string structureShown(const QpdfDocument& doc) {
    const JsonValue& root = doc.Resolve(doc.Root()["/StructTreeRoot"]);
    if (!root.IsObject()) return "no structure tree\n";
    std::string text = "role map " + doc.Canonical(root["/RoleMap"]) + "\n";
    std::set<std::string> seen;
    structureText(doc, root["/K"], 0, seen, text);
    return text;
}

std::string encryptionShown(const QpdfDocument& doc, const fs::path& file, const std::string& password) {
    std::string text = stdoutOf("qpdf --show-encryption" + passwordOption(password) + " " + file.string()).output;
    text += "parameters " + doc.Canonical(doc.Json()["encrypt"]) + "\n";
    // The dictionary without its random values (the password checks and the wrapped keys) and
    // the optional /Type of its crypt filters.
    text += "dictionary " +
            doc.Canonical(doc.Trailer()["/Encrypt"], {"/O", "/U", "/OE", "/UE", "/Perms", "/Type"}) + "\n";
    return text;
}

// The bytes of the catalog's metadata stream, decoded and decrypted by qpdf. (Poppler misreads
// metadata left in the clear in an AES-encrypted file.)
std::string metadataShown(const QpdfDocument& doc, const fs::path& file, const std::string& password) {
    const JsonValue& reference = doc.Root()["/Metadata"];
    if (!isReference(reference)) return "no metadata stream";
    std::string object = reference.Text.substr(0, reference.Text.size() - 2);
    std::replace(object.begin(), object.end(), ' ', ',');
    const RunResult bytes = stdoutOf("qpdf --show-object=" + object + " --filtered-stream-data" +
                                     passwordOption(password) + " " + file.string());
    return bytes.status == 0 ? bytes.output : "metadata not readable (status " + std::to_string(bytes.status) + ")";
}

// The lines of pdfinfo's report whose first word is one of keys.
std::string linesStarting(const std::string& report, const std::vector<std::string>& keys) {
    std::istringstream lines(report);
    std::string line, kept;
    while (std::getline(lines, line)) {
        for (const std::string& key : keys) {
            if (line.starts_with(key)) {
                kept += line + "\n";
                break;
            }
        }
    }
    return kept;
}

const std::vector<std::string> kCategories = {
    "attachments", "form fields", "annotations", "outlines", "page count", "page labels", "structure tree",
    "XMP metadata", "encryption", "page boxes", "document info", "text", "page objects",
};

struct View {
    std::map<std::string, std::string> Shown;  // by category
    OutlineItem Outline;
    std::vector<std::string> Pages;  // rendered
};

View viewOf(const fs::path& file, const std::string& password, const std::string& viewerPassword, bool withObjects,
            const fs::path& renderDirectory) {
    View view;
    const QpdfDocument doc(file, password);
    auto& shown = view.Shown;
    if (!doc.Error.empty()) {
        for (const std::string& category : kCategories) shown[category] = doc.Error;
    } else {
        view.Outline = outlineOf(doc);
        shown["attachments"] = attachmentsShown(doc, file, password);
        shown["form fields"] = formShown(doc);
        shown["annotations"] = annotationsShown(doc);
        shown["outlines"] = outlinesShown(view.Outline);
        shown["page count"] = std::to_string(doc.PageCount());
        shown["page labels"] = doc.Canonical(doc.Json()["pagelabels"]);
        shown["structure tree"] = structureShown(doc);
        shown["encryption"] = encryptionShown(doc, file, password);
        shown["XMP metadata"] = metadataShown(doc, file, password);
        // Every value of every page's dictionaries, numbers compared as numbers; how the streams
        // are encoded may change.
        std::string objects;
        if (withObjects) {
            const std::set<std::string> skip = {"/Parent", "/P", "/Length", "/Filter", "/DecodeParms", "/DL"};
            for (size_t page = 0; page < doc.PageCount(); ++page) objects += doc.Canonical(doc.Page(page), skip) + "\n";
        }
        shown["page objects"] = objects;
    }

    const std::string poppler = popplerPassword(viewerPassword) + " " + file.string();
    const RunResult info = stdoutOf("pdfinfo -box -f 1 -l 1000" + poppler);
    // The producer is left out: the writer names itself there.
    shown["document info"] = "status " + std::to_string(info.status) + "\n" +
                             linesStarting(info.output, {"Title:", "Subject:", "Keywords:", "Author:", "Creator:",
                                                         "CreationDate:", "ModDate:", "Custom Metadata:",
                                                         "Metadata Stream:", "Tagged:", "UserProperties:", "Suspects:",
                                                         "Form:", "JavaScript:", "Pages:", "Encrypted:"});
    shown["page boxes"] = linesStarting(info.output, {"Page "});
    shown["text"] = stdoutOf("pdftotext -q -enc UTF-8" + poppler + " -").output;
    view.Pages = renderPages(file, renderDirectory, viewerPassword);
    return view;
}

// qpdf --check's complaints about a file; empty when it reads the file without a warning.
std::string checkProblems(const fs::path& file, const std::string& password) {
    const RunResult check = run("qpdf --check" + passwordOption(password) + " " + file.string());
    if (check.status == 0 && check.output.find("WARNING") == std::string::npos) return "";
    return "status " + std::to_string(check.status) + "\n" + check.output;
}

// How many bytes of two renderings differ, or why they cannot be compared.
std::string renderingDifference(const std::vector<std::string>& expected, const std::vector<std::string>& rendered) {
    if (expected.empty()) return "the input does not render";
    if (rendered.size() != expected.size())
        return std::to_string(rendered.size()) + " pages rendered, the input " + std::to_string(expected.size());
    std::string differences;
    for (size_t page = 0; page < expected.size(); ++page) {
        const std::string& a = expected[page];
        const std::string& b = rendered[page];
        if (a == b) continue;
        size_t differing = std::max(a.size(), b.size()) - std::min(a.size(), b.size());
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) differing += a[i] != b[i];
        differences += "page " + std::to_string(page + 1) + ": " + std::to_string(differing) + " of " +
                       std::to_string(a.size()) + " bytes differ\n";
    }
    return differences;
}

// --- the cases ----------------------------------------------------------------------------

struct ProducerCase {
    std::string Name;
    std::function<fs::path(const fs::path& work)> Make;
    std::string Password;        // brevlet-cli and qpdf open the file with it
    std::string ViewerPassword;  // poppler opens the file with it
    bool ComparesObjects = false;  // every value of the page dictionaries too
    std::string SecretText;        // what no output may hold in the clear
};

std::vector<ProducerCase> producerCases() {
    return {
        {"pdftex-hyperref", pdftexFile, "", "", false, ""},
        {"ghostscript-pdfmark", ghostscriptFile, "", "", false, ""},
        {"cairo", cairoFile, "", "", false, ""},
        {"qpdf-attachments", [](const fs::path& w) { return withAttachments(ghostscriptFile(w), w); }, "", "", false,
         ""},
        {"qpdf-rc4-crypt-filter",
         [](const fs::path& w) {
             return qpdfEncrypted(withAttachments(pdftexFile(w), w), "128 --use-aes=n --force-V4 --cleartext-metadata",
                                  w);
         },
         "owner", "owner", false, ""},
        {"qpdf-aes-128",
         [](const fs::path& w) {
             return qpdfEncrypted(withAttachments(ghostscriptFile(w), w), "128 --use-aes=y --cleartext-metadata", w);
         },
         "owner", "owner", false, ""},
        {"qpdf-aes-256",
         [](const fs::path& w) {
             return qpdfEncrypted(withAttachments(pdftexFile(w), w), "256 --cleartext-metadata", w);
         },
         "owner", "owner", false, ""},
        // The user password opens the attachment; the document opens without one.
        {"attachment-only-encrypted", attachmentOnlyEncryptedFile, "user", "", false, kSecretText},
        {"small-and-large-reals", smallAndLargeRealsFile, "", "", true, ""},
        {"outline-loop", outlineLoopFile, "", "", false, ""},
    };
}

void PrintTo(const ProducerCase& c, std::ostream* out) {
    *out << c.Name;
}

// A folder removed with what it holds when the test ends, however it ends.
struct WorkFolder {
    fs::path Path;
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
};

class ProducerFiles : public ::testing::TestWithParam<ProducerCase> {};

TEST_P(ProducerFiles, OutputsShowWhatTheInputShows) {
    const ProducerCase& c = GetParam();
    const fs::path work =
        fs::temp_directory_path() / ("brevlet-producers-" + std::to_string(::getpid()) + "-" + c.Name);
    fs::remove_all(work);
    fs::create_directories(work);
    const WorkFolder removedAtTheEnd{work};
    fs::path input;
    try {
        input = c.Make(work);
    } catch (const std::exception& e) {
        FAIL() << c.Name << ": the input could not be made: " << e.what();
    }

    const View expected = viewOf(input, c.Password, c.ViewerPassword, c.ComparesObjects, work / "input-render");
    // The inputs themselves must be sound, or the comparisons below mean nothing.
    ASSERT_EQ(checkProblems(input, c.Password), "") << c.Name << " / input / qpdf --check";
    ASSERT_EQ(outlineCountErrors(expected.Outline), "") << c.Name << " / input / outline /Count";
    ASSERT_FALSE(expected.Pages.empty()) << c.Name << " / input / rendering";
    if (!c.SecretText.empty()) {
        ASSERT_EQ(readFile(input).find(c.SecretText), std::string::npos) << c.Name << " / input / attachment in clear";
        // qpdf accepts the file and decrypts the attachment with the password.
        ASSERT_NE(expected.Shown.at("attachments").find("hash " + std::to_string(fnv1a(c.SecretText))),
                  std::string::npos)
            << c.Name << " / input / attachment: " << expected.Shown.at("attachments");
    }

    for (const Mode& mode : kModes) {
        const std::string where = c.Name + " / " + mode.Arguments + " / ";
        const fs::path output = work / (mode.Name + ".pdf");
        const RunResult cli = run(kCli + " " + mode.Arguments + passwordOption(c.Password) + " " + input.string() +
                                  " " + output.string());
        if (cli.status != successStatus(cli)) {
            ADD_FAILURE() << where << "brevlet-cli failed:\n" << cli.output;
            continue;
        }
        EXPECT_EQ(checkProblems(output, c.Password), "") << where << "qpdf --check";

        const View shown =
            viewOf(output, c.Password, c.ViewerPassword, c.ComparesObjects, work / (mode.Name + "-render"));
        for (const std::string& category : kCategories)
            EXPECT_EQ(expected.Shown.at(category), shown.Shown.at(category)) << where << category;
        EXPECT_EQ(outlineCountErrors(shown.Outline), "") << where << "outline /Count";
        EXPECT_EQ(renderingDifference(expected.Pages, shown.Pages), "") << where << "rendering";

        if (!c.SecretText.empty()) {
            EXPECT_EQ(readFile(output).find(c.SecretText), std::string::npos) << where << "attachment in clear";
        }
        if (c.ViewerPassword.empty()) {
            const RunResult opened = run("pdfinfo " + output.string());
            EXPECT_EQ(opened.status, 0) << where << "opens without a password:\n" << opened.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Producers, ProducerFiles, ::testing::ValuesIn(producerCases()),
                         [](const ::testing::TestParamInfo<ProducerCase>& info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
