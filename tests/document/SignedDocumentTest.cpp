// Signed documents: what makes a loaded document signed, and the signature's /Contents and
// /ByteRange written as they were read, in either layout and under encryption.

#include <gtest/gtest.h>

#include "PdfBuilder.h"
#include "WriterTestSupport.h"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qz::test::PdfBuilder;
using qz::test::ReadWholeFile;
using qz::test::TempDirectory;
using qz::test::TempFile;

// Signed by mutool with a throwaway certificate; pdfsig calls the signature valid.
const std::string kSignedFile = std::string(BREVLET_FIXTURES_DIR) + "/mutool-signed.pdf";
// Expected for both the fixture and the hand-made files, whose signature field also bears the name
// "Signature1".
const std::string kSignedReason = "the signature field \"Signature1\" is signed";

// The byte range fits no real file. Detection goes by the presence of the entries and checks no
// digest, so made-up numbers will do.
const std::string kSignature = "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <0A0B00> >>";

// A one-page document whose catalog also holds catalogEntries, with objects from 4 on.
std::string documentWith(const std::string& catalogEntries, const std::vector<std::string>& objects)
{
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    // The given objects are numbered by their place in the list, so catalogEntries and the bodies
    // refer to the first as 4, the second as 5 and so on.
    int number = 4;
    for (const std::string& body : objects)
        builder.Object(number++, body);
    return builder.Trailer("/Root 1 0 R").Build();
}

// One small file and the reason expected for it; an empty Reason means the document does not count
// as signed.
struct DetectionCase {
    std::string Name;
    std::string CatalogEntries;
    std::vector<std::string> Objects;
    std::optional<std::string> Reason;
};

TEST(SignedDocument, SaysWhetherItIsSignedAndWhy)
{
    const std::string form = "/AcroForm << /Fields [4 0 R] >>";
    // A field counts once its /V leads to a dictionary with a /ByteRange. Names are joined from
    // parent to child with a dot and come out in UTF-8: FEFF 00DC 0062 under "Form" gives
    // "Form.Üb". The looping kids (4 to 5, then 5 to 4 and to itself) check that the walk ends.
    const DetectionCase cases[] = {
        {"no form", "", {}, std::nullopt},
        {"an empty signature field", form, {"<< /FT /Sig /T (Signature1) >>"}, std::nullopt},
        {"a value without a byte range", form,
         {"<< /FT /Sig /T (Signature1) /V 5 0 R >>", "<< /Type /Sig /Contents <00> >>"}, std::nullopt},
        {"a value the file lacks", form, {"<< /FT /Sig /T (Signature1) /V 9 0 R >>"}, std::nullopt},
        {"a signed field", form, {"<< /FT /Sig /T (Signature1) /V 5 0 R >>", kSignature}, kSignedReason},
        {"a signed field under another, named in UTF-16", form,
         {"<< /T (Form) /Kids [5 0 R] >>", "<< /FT /Sig /Parent 4 0 R /T <FEFF00DC0062> /V 6 0 R >>", kSignature},
         "the signature field \"Form.\xC3\x9C" "b\" is signed"},
        {"a value in place, without a name", "/AcroForm << /Fields [<< /FT /Sig /V " + kSignature + " >>] >>", {},
         "a signature field without a name is signed"},
        {"kids that loop", form, {"<< /T (A) /Kids [5 0 R] >>", "<< /T (B) /Kids [4 0 R 5 0 R] >>"}, std::nullopt},
        {"kids of the wrong kind", form, {"<< /T (A) /Kids 7 >>"}, std::nullopt},
        {"a DocMDP signature", "/Perms << /DocMDP 4 0 R >>", {kSignature},
         "the catalog's /Perms holds a DocMDP signature"},
        {"a UR3 signature", "/Perms 4 0 R", {"<< /UR3 5 0 R >>", kSignature},
         "the catalog's /Perms holds a UR3 signature"},
        {"permissions that name no signature", "/Perms << /DocMDP null >>", {}, std::nullopt},
    };
    for (const DetectionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared before the document, so the file outlives the document that loaded it.
        TempFile file(documentWith(c.CatalogEntries, c.Objects));
        TqzPDFDocument document(nullptr);
        ASSERT_TRUE(document.LoadFromFile(file.Path()));
        EXPECT_EQ(document.SignatureReason(), c.Reason);
    }

    TqzPDFDocument signedByMutool(nullptr);
    ASSERT_TRUE(signedByMutool.LoadFromFile(kSignedFile));
    EXPECT_EQ(signedByMutool.SignatureReason(), kSignedReason);
}

// The signature's /Contents as written (delimiters included) and its /ByteRange numbers.
struct SignatureBytes {
    std::string Contents;
    std::vector<long> ByteRange;
    // Compares the contents with their delimiters and the numbers in order, so a change of letter
    // case or a dropped zero makes two signatures unequal.
    bool operator==(const SignatureBytes&) const = default;
};

// Lets a failed comparison print something readable: the first 40 characters and the size instead
// of a signature that may run to thousands of digits.
std::ostream& operator<<(std::ostream& out, const SignatureBytes& bytes)
{
    out << bytes.Contents.substr(0, 40) << "... (" << bytes.Contents.size() << " bytes) [";
    for (long n : bytes.ByteRange)
        out << ' ' << n;
    return out << " ]";
}

// Read straight from a file's bytes, as a signature's checker finds them.
SignatureBytes signatureBytesIn(const std::string& file)
{
    SignatureBytes found;
    // Pages have a /Contents as well, but theirs is normally a reference or an array. The search
    // moves on until the value starts with "<", and the 9 skips the length of the key itself.
    for (size_t at = file.find("/Contents"); at != std::string::npos; at = file.find("/Contents", at + 1)) {
        const size_t open = file.find_first_not_of(" \r\n", at + 9);
        if (open != std::string::npos && file[open] == '<') {
            // Both angle brackets are included, and line breaks between the digits are kept as
            // they stand.
            found.Contents = file.substr(open, file.find('>', open) + 1 - open);
            break;
        }
    }
    const size_t range = file.find("/ByteRange");
    if (range != std::string::npos) {
        const size_t open = file.find('[', range);
        std::istringstream numbers(file.substr(open + 1, file.find(']', open) - open - 1));
        // Extraction stops at the end of the bracketed text. With no /ByteRange in the file the
        // list stays empty, which the caller has to rule out.
        for (long n = 0; numbers >> n;)
            found.ByteRange.push_back(n);
    }
    return found;
}

// Written again, packed or not, compressed and encrypted or not, the signature's bytes stand in
// the output as they stood in the input (the digits of /Contents as written, letter case, zero
// padding and line breaks included, never encrypted), and the output reads back as signed.
TEST(SignedDocument, KeepsTheSignatureBytesAsTheyWereRead)
{
    // Lower-case digits, a line break and zero padding are the details that parsing to bytes and
    // writing hex again would lose. The fixture alone might not contain all of them.
    TempFile padded(documentWith("/AcroForm << /Fields [4 0 R] >>",
                                 {"<< /FT /Sig /T (Signature1) /V 5 0 R >>",
                                  "<< /Type /Sig /ByteRange [0 10 20 30] /Contents <3082ab\n0000000000> >>"}));
    // The empty entry stands for a save without encryption.
    const std::optional<TqzPDFEncryptionLevel> encryptions[] = {std::nullopt, el128bit, el128bitAES};
    for (const std::string& input : {kSignedFile, padded.Path()}) {
        const SignatureBytes original = signatureBytesIn(ReadWholeFile(input));
        // Two failed searches would compare equal later on, so the test stops here unless the
        // input really yields a signature with four numbers.
        ASSERT_FALSE(original.Contents.empty());
        ASSERT_EQ(original.ByteRange.size(), 4u);
        for (bool packed : {false, true}) {
            for (const std::optional<TqzPDFEncryptionLevel>& encryption : encryptions) {
                SCOPED_TRACE(input + (packed ? ", packed" : ", classic") +
                             (encryption ? ", encryption level " + std::to_string(*encryption) : ""));
                TempDirectory directory;
                const std::string output = (directory / "out.pdf").string();
                TqzPDFDocument document(nullptr);
                ASSERT_TRUE(document.LoadFromFile(input));
                document.SetObjectStreams(packed);
                document.EnableStreamDecoding();
                // Flate compression is switched on so that the rest of the file is really
                // rewritten around the signature.
                document.SetCompression(0, 2);
                if (encryption) {
                    document.Encryption()->SetEnabled(true);
                    document.Encryption()->SetLevel(*encryption);
                    document.Encryption()->SetUserPassword("user");
                    document.Encryption()->SetOwnerPassword("owner");
                }
                document.SaveToFile(output);
                EXPECT_EQ(signatureBytesIn(ReadWholeFile(output)), original);

                TqzPDFDocument reread(nullptr);
                // Supplies the owner password when the loader asks for one in the encrypted cases.
                reread.OnPassword = [](TqzCustomPDFDocument*, std::string& password, bool&) { password = "owner"; };
                ASSERT_TRUE(reread.LoadFromFile(output));
                EXPECT_EQ(reread.SignatureReason(), kSignedReason);
                const std::string again = (directory / "again.pdf").string();
                // Saved once more without encryption. Had loading wrongly run /Contents through
                // decryption, nothing would undo that here, and the garbled bytes would show in
                // the plain output.
                reread.Encryption()->SetEnabled(false);
                reread.SaveToFile(again);
                EXPECT_EQ(signatureBytesIn(ReadWholeFile(again)), original) << "read back without being decrypted";
            }
        }
    }
}

}  // namespace
