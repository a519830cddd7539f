// The inputs of the producer-files test, made by the producers themselves or built here.

#include "ProducerInputs.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include "OracleTools.h"
#include "PdfBuilder.h"
#include "qzMD5.h"
#include "qzRC4.h"

namespace fs = std::filesystem;

namespace qz::test {

namespace {

const fs::path kSources = fs::path(BREVLET_FIXTURES_DIR) / "producers";

// Runs a producer's command line and hands back the file it was to write.
fs::path produce(const std::string& command, const fs::path& output) {
    const RunResult made = run(command);
    if (made.status != 0 || !fs::exists(output))
        throw std::runtime_error(command + " failed with status " + std::to_string(made.status) + ":\n" + made.output);
    return output;
}

fs::path written(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

std::string bytesOf(const TqzMD5Digest& digest) {
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

std::string rc4(const std::string& key, std::string data) {
    qz::RC4InPlace(reinterpret_cast<const uint8_t*>(key.data()), key.size(), reinterpret_cast<uint8_t*>(data.data()),
                   data.size());
    return data;
}

// RC4 twenty times, the key's bytes XORed with 0 to 19, as revisions 3 and 4 encrypt /O and /U.
std::string rc4Rounds(const std::string& key, std::string data) {
    for (int round = 0; round < 20; ++round) {
        std::string roundKey = key;
        for (char& c : roundKey) c = static_cast<char>(c ^ round);
        data = rc4(roundKey, data);
    }
    return data;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

}  // namespace

fs::path pdftexFile(const fs::path& work) {
    fs::copy_file(kSources / "hyperref-sample.tex", work / "hyperref-sample.tex", fs::copy_options::overwrite_existing);
    return produce("cd " + work.string() + " && pdflatex -interaction=nonstopmode -halt-on-error hyperref-sample.tex",
                   work / "hyperref-sample.pdf");
}

fs::path ghostscriptFile(const fs::path& work) {
    const fs::path output = work / "pdfmark-sample.pdf";
    return produce("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + output.string() + " " +
                       (kSources / "pdfmark-sample.ps").string(),
                   output);
}

fs::path cairoFile(const fs::path& work) {
    const fs::path output = work / "cairo.pdf";
    return produce("pdftocairo -pdf " + ghostscriptFile(work).string() + " " + output.string(), output);
}

fs::path withAttachments(const fs::path& base, const fs::path& work) {
    std::ofstream(work / "note.txt", std::ios::binary) << "A note attached by qpdf.\n";
    std::string data;
    uint32_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;
        data += static_cast<char>(state >> 24);
    }
    std::ofstream(work / "data.bin", std::ios::binary) << data;
    const fs::path output = work / "attached.pdf";
    return produce("qpdf " + base.string() + " --add-attachment " + (work / "note.txt").string() +
                       " --description='A note' --mimetype=text/plain -- --add-attachment " +
                       (work / "data.bin").string() + " --key=data -- " + output.string(),
                   output);
}

fs::path qpdfEncrypted(const fs::path& base, const std::string& options, const fs::path& work) {
    const fs::path output = work / "encrypted.pdf";
    return produce("qpdf --allow-weak-crypto --encrypt user owner " + options + " -- " + base.string() + " " +
                       output.string(),
                   output);
}

const std::string kSecretText = "The attachment's secret text, readable with the password alone.\n";

// A file whose strings and streams are in the clear and whose one attachment is encrypted with
// RC4 through a crypt filter that asks for the password only when the attachment is opened:
// the standard security handler at revision 4, user password "user", owner password "owner".
// No producer at hand writes such a file, so its keys are computed here.
fs::path attachmentOnlyEncryptedFile(const fs::path& work) {
    static const std::string padding("\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
                                     "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A",
                                     32);
    auto padded = [](const std::string& password) { return (password + padding).substr(0, 32); };
    const std::string fileId = "brevlet-ef-only!";
    const std::string permissionBytes("\xFC\xFF\xFF\xFF", 4);  // /P -4, low byte first

    // /O: the user password encrypted with a key from the owner password.
    std::string ownerKey = bytesOf(qz::MD5Of({padded("owner")}));
    for (int i = 0; i < 50; ++i) ownerKey = bytesOf(qz::MD5Of({ownerKey}));
    const std::string owner = rc4Rounds(ownerKey, padded("user"));
    // The file key from the user password, /O, /P and the file identifier.
    std::string fileKey = bytesOf(qz::MD5Of({padded("user"), owner, permissionBytes, fileId}));
    for (int i = 0; i < 50; ++i) fileKey = bytesOf(qz::MD5Of({fileKey}));
    // /U: the digest of the padding and the identifier, encrypted with the file key.
    const std::string user = rc4Rounds(fileKey, bytesOf(qz::MD5Of({padding, fileId}))) + std::string(16, '\0');
    // The attachment is object 7, generation 0.
    const std::string objectKey = bytesOf(qz::MD5Of({fileKey, std::string("\x07\x00\x00\x00\x00", 5)}));

    const std::string pdf =
        PdfBuilder("1.6")
            .Object(1, "<< /Type /Catalog /Pages 2 0 R"
                       " /Names << /EmbeddedFiles << /Names [(secret.txt) 6 0 R] >> >> >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R"
                       " /Resources << /Font << /F1 5 0 R >> >> >>")
            .Stream(4, "", "BT /F1 18 Tf 20 45 Td (Open without a password) Tj ET")
            .Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
            .Object(6, "<< /Type /Filespec /F (secret.txt) /UF (secret.txt) /Desc (Encrypted alone)"
                       " /EF << /F 7 0 R >> >>")
            .Stream(7,
                    "/Type /EmbeddedFile /Filter /Crypt /DecodeParms << /Type /CryptFilterDecodeParms /Name /StdCF >>"
                    " /Params << /Size " + std::to_string(kSecretText.size()) + " >>",
                    rc4(objectKey, kSecretText))
            .Object(8, "<< /Filter /Standard /V 4 /R 4 /Length 128 /P -4"
                       " /CF << /StdCF << /Type /CryptFilter /CFM /V2 /AuthEvent /EFOpen /Length 16 >> >>"
                       " /StmF /Identity /StrF /Identity /EFF /StdCF"
                       " /O <" + hex(owner) + "> /U <" + hex(user) + "> >>")
            .Trailer("/Root 1 0 R /Encrypt 8 0 R /ID [<" + hex(fileId) + "> <" + hex(fileId) + ">]")
            .Build();
    return written(work / "attachment-only.pdf", pdf);
}

// Reals a writer must not round, cut or spell in exponent form: tiny line widths and matrix
// entries, a huge miter limit, negative and many-digit values, in the objects and in the
// page's content.
fs::path smallAndLargeRealsFile(const fs::path& work) {
    const std::string pdf =
        PdfBuilder("1.4")
            .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200.000001 100.5] /Contents 4 0 R /Annots [8 0 R]"
                       " /Resources << /Font << /F1 5 0 R >> /ExtGState << /GS0 6 0 R >>"
                       " /XObject << /Fm0 7 0 R >> >> >>")
            .Stream(4, "",
                    "q /GS0 gs 0 0 1 RG 10 10 m 190 90 l S Q\n"
                    "q 0.0000001234 w 1 0 0 1 0.00001 -0.0000001 cm 10 90 m 190 10 l S Q\n"
                    "q 1 0 0 1 120 20 cm /Fm0 Do Q\n"
                    "BT /F1 12 Tf 20 40 Td (Reals) Tj ET")
            .Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
            .Object(6, "<< /Type /ExtGState /LW 0.0000001234 /ML 98765432109876543210.5"
                       " /D [[0.00001 3.14159265358979323846] 0] >>")
            .Stream(7,
                    "/Type /XObject /Subtype /Form /BBox [-0.00001 -0.0000001234 60.123456789012345 30.000001]"
                    " /Matrix [1.00001 0.0000001 -0.0000001 0.99999 0.00001 -0.000099999]",
                    "0 0.5 0 rg 0 0 50 25 re f")
            .Object(8, "<< /Type /Annot /Subtype /Square /Rect [0.00001 0.0000001234 50.5 20.000000001]"
                       " /C [0.00001 0.5 0.99999] /BS << /W 0.0000001234 >> /Contents (Reals)"
                       " /Values [0.00001 0.0000001234 -0.00009 -98765.4321 123456789012.25 0.1 -0.0000005] >>")
            .Trailer("/Root 1 0 R")
            .Build();
    return written(work / "reals.pdf", pdf);
}

// An outline with loops where readers end them: the second-level list runs back to its first
// item, its last item names its own parent as its first child, and a closed item's only child
// names itself as the next. Readers show each item once, and every item after a loop.
fs::path outlineLoopFile(const fs::path& work) {
    const std::string pdf =
        PdfBuilder("1.4")
            .Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /PageMode /UseOutlines >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R"
                       " /Resources << /Font << /F1 5 0 R >> >> >>")
            .Stream(4, "", "BT /F1 24 Tf 20 50 Td (Loop) Tj ET")
            .Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
            .Object(10, "<< /Type /Outlines /First 11 0 R /Last 13 0 R /Count 4 >>")
            .Object(11, "<< /Title (Chapter) /Parent 10 0 R /Next 13 0 R /First 12 0 R /Last 14 0 R /Count 2"
                        " /Dest [3 0 R /Fit] >>")
            .Object(12, "<< /Title (Section one) /Parent 11 0 R /Next 14 0 R /Dest [3 0 R /Fit] >>")
            .Object(14, "<< /Title (Section two) /Parent 11 0 R /Prev 12 0 R /Next 12 0 R /First 11 0 R /Last 11 0 R"
                        " /Dest [3 0 R /Fit] >>")
            .Object(13, "<< /Title (Appendix) /Parent 10 0 R /Prev 11 0 R /First 15 0 R /Last 15 0 R /Count -1"
                        " /Dest [3 0 R /Fit] >>")
            .Object(15, "<< /Title (Appendix note) /Parent 13 0 R /Next 15 0 R /Dest [3 0 R /Fit] >>")
            .Trailer("/Root 1 0 R")
            .Build();
    return written(work / "outline-loop.pdf", pdf);
}

}  // namespace qz::test
