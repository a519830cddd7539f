// Damaged files that other readers open, run through brevlet-cli: each loads with a warning that
// names the repair, and the output passes qpdf --check with the input's page count. And the
// /Contents of a signature, which the standard leaves unencrypted in an encrypted file, read and
// written as it stands.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "OracleTools.h"
#include "PdfBuilder.h"

namespace fs = std::filesystem;

using qz::test::MinimalDocument;
using qz::test::PdfBuilder;
using qz::test::readFile;
using qz::test::run;
using qz::test::RunResult;
using qz::test::successStatus;

namespace {

const std::string kCli = BREVLET_CLI_PATH;

class RepairedFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps two runs at once out of each other's files. The tests of one
        // process share the path, which TearDown clears between them.
        directory_ = fs::temp_directory_path() / ("brevlet-repaired-" + std::to_string(::getpid()));
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    fs::path write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = directory_ / name;
        // The unnamed stream closes at the end of this statement, so the bytes are on disk before
        // a command opens the path. Binary mode keeps line ends as they are, on which the offsets
        // in a PDF depend.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path directory_;
};

// One input and what info must say of it. An empty Warning stands for a load with exit status 0;
// with any other text the status must be 3.
struct DamagedFile {
    std::string Name;
    std::string Bytes;
    std::string Warning;  // part of the warning the load gives
    int Pages;
};

// Cuts up to and including the first newline, so every later byte moves forward and the offsets
// already written are too large by the length of that line.
std::string withoutHeaderLine(const std::string& pdf)
{
    return pdf.substr(pdf.find('\n') + 1);
}

TEST_F(RepairedFiles, LoadWithAWarningAndPassQpdfCheck)
{
    // The stream cases hang object 4 on the page by patching /Contents in before /MediaBox. "BT
    // ET" is 5 bytes, so /Length 99 runs past its end, while /Length 5 0 R names an object the
    // case never adds. The 5000 marks and their newline move every offset by 5001, yet that file
    // must load without a warning. The hex digits 42 54 20 45 54 spell "BT ET" again.
    const DamagedFile files[] = {
        {"wrong-length", MinimalDocument().Stream(4, "/Length 99", "BT ET").Patch("/MediaBox", "/Contents 4 0 R /MediaBox").Build(),
         "is 99, which is wrong", 1},
        {"missing-length", MinimalDocument().Stream(4, "/Length 5 0 R", "BT ET").Patch("/MediaBox", "/Contents 4 0 R /MediaBox").Build(),
         "is missing", 1},
        {"version-1.9", MinimalDocument(2, "1.9").Build(), "names a version this reader does not know", 2},
        {"version-2.1", MinimalDocument(1, "2.1").Build(), "names a version this reader does not know", 1},
        {"junk-before-header", std::string(5000, '#') + "\n" + MinimalDocument(2).Build(), "", 2},
        {"no-header", withoutHeaderLine(MinimalDocument(2).Build()), "rebuilt it from the objects in the file", 2},
        {"short-filter-name",
         MinimalDocument().Stream(4, "/Filter /AHx", "42 54 20 45 54>").Patch("/MediaBox", "/Contents 4 0 R /MediaBox").Build(),
         "short forms of inline images (/AHx)", 1},
        {"empty-object", MinimalDocument().Object(4, "").Patch("/MediaBox", "/Thumb 4 0 R /MediaBox").Build(),
         "Object 4 0 has no value; read as null", 1},
        {"spaced-entries", MinimalDocument(2).EntryEnd("\n").Build(), "entries spaced otherwise", 2},
        {"fields-not-an-array",
         PdfBuilder().Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields 7 >> >>")
             .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
             .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
             .Trailer("/Root 1 0 R")
             .Build(),
         "Skipped the form's /Fields of the wrong kind (Integer Object)", 1},
        {"no-page-tree", PdfBuilder().Object(1, "<< /Type /Catalog >>").Trailer("/Root 1 0 R").Build(),
         "has no page tree", 0},
    };
    for (const DamagedFile& file : files) {
        SCOPED_TRACE(file.Name);
        const fs::path input = write(file.Name + ".pdf", file.Bytes);
        const fs::path output = directory_ / (file.Name + "-out.pdf");
        const RunResult info = run(kCli + " info " + input.string() + " 2>&1");
        EXPECT_EQ(info.status, file.Warning.empty() ? 0 : 3) << info.output;
        // The newline closes the number, so that a count of 1 is not met by "Pages: 12".
        EXPECT_NE(info.output.find("Pages: " + std::to_string(file.Pages) + "\n"), std::string::npos) << info.output;
        if (!file.Warning.empty()) {
            EXPECT_NE(info.output.find("warning: "), std::string::npos) << info.output;
        }
        // An empty Warning is found at position 0, so this asks nothing of the junk-before-header
        // case.
        EXPECT_NE(info.output.find(file.Warning), std::string::npos) << info.output;
        const RunResult compress = run(kCli + " compress " + input.string() + " " + output.string() + " 2>&1");
        // The qpdf calls below need this output. A fatal failure ends the whole test, so the files
        // later in the array are then not tried.
        ASSERT_EQ(compress.status, successStatus(compress)) << compress.output;
        const RunResult check = run("qpdf --check " + output.string() + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
        const RunResult pages = run("qpdf --show-npages " + output.string() + " 2>&1");
        EXPECT_EQ(pages.output, std::to_string(file.Pages) + "\n");
    }
}

// A signed form: qpdf encrypts it (leaving the signature's /Contents plain, as the standard
// says); Brevlet reads it with the password and writes it encrypted again; qpdf then finds the
// signature's bytes unchanged. Brevlet's own decrypted output holds them as well.
TEST_F(RepairedFiles, SignatureContentsStayUnencrypted)
{
    const std::string signature = "DEADBEEF0102";
    const fs::path plain = write("signed.pdf",
                                 PdfBuilder("1.7")
                                     .Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>")
                                     .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
                                     .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>")
                                     .Object(4, "<< /FT /Sig /T (Signature1) /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R "
                                                "/V 5 0 R >>")
                                     .Object(5, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
                                                "/ByteRange [0 10 20 30] /Contents <" + signature + "> /Name (Signer) >>")
                                     .Trailer("/Root 1 0 R")
                                     .Build());
    // AES with a 256-bit key, AES with 128 bits, and RC4 with 128 bits, for which
    // --allow-weak-crypto is given. Each round overwrites the files of the one before.
    for (const std::string bits : {"256", "128 --use-aes=y", "128 --use-aes=n"}) {
        SCOPED_TRACE(bits);
        const fs::path encrypted = directory_ / "encrypted.pdf";
        ASSERT_EQ(run("qpdf --allow-weak-crypto --encrypt user owner " + bits + " -- " + plain.string() + " " + encrypted.string()).status, 0);
        const fs::path output = directory_ / "out.pdf";
        const RunResult compress =
            run(kCli + " compress --invalidate-signatures --password user " + encrypted.string() + " " + output.string() + " 2>&1");
        ASSERT_EQ(compress.status, successStatus(compress)) << compress.output;
        const fs::path shown = directory_ / "shown.pdf";
        // The --qdf form leaves streams uncompressed, and with object streams disabled each
        // dictionary stands as plain text that a search can find.
        ASSERT_EQ(run("qpdf --password=user --decrypt --qdf --object-streams=disable " + output.string() + " " +
                      shown.string() + " 2>&1")
                      .status,
                  0);
        std::string text = readFile(shown);
        // Hex digits may be written in either case, so the whole text is raised, and the searches
        // ask for /CONTENTS and (SIGNER). The cast is needed because toupper is undefined for most
        // negative values, which bytes above 127 become where char is signed.
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(text.find("/CONTENTS <" + signature + ">"), std::string::npos);
        EXPECT_NE(text.find("(SIGNER)"), std::string::npos) << "other strings decrypt as before";
        const fs::path decompressed = directory_ / "plain-out.pdf";
        // The owner password opens the file here and the user password did above, so each round
        // tries both.
        ASSERT_EQ(run(kCli + " decompress --invalidate-signatures --decrypt --password owner " + encrypted.string() + " " + decompressed.string() +
                      " 2>&1")
                      .status,
                  0);
        EXPECT_EQ(run("qpdf --check " + decompressed.string()).status, 0);
        // Searched as Brevlet wrote it, without qpdf in between, so the signature's dictionary
        // must not sit inside a compressed object stream.
        std::string decrypted = readFile(decompressed);
        for (char& c : decrypted)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(decrypted.find("/CONTENTS <" + signature + ">"), std::string::npos);
    }
}

}  // namespace
