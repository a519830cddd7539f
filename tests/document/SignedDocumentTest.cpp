// Signed documents: what makes a loaded document signed.

#include <gtest/gtest.h>

#include "PdfBuilder.h"
#include "qzPDFDoc.h"

#include <optional>
#include <string>
#include <vector>

namespace {

using qz::test::PdfBuilder;
using qz::test::TempFile;

// Signed by mutool with a throwaway certificate; pdfsig calls the signature valid.
const std::string kSignedFile = std::string(BREVLET_FIXTURES_DIR) + "/mutool-signed.pdf";
const std::string kSignedReason = "the signature field \"Signature1\" is signed";

const std::string kSignature = "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <0A0B00> >>";

// A one-page document whose catalog also holds catalogEntries, with objects from 4 on.
std::string documentWith(const std::string& catalogEntries, const std::vector<std::string>& objects)
{
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    int number = 4;
    for (const std::string& body : objects)
        builder.Object(number++, body);
    return builder.Trailer("/Root 1 0 R").Build();
}

struct DetectionCase {
    std::string Name;
    std::string CatalogEntries;
    std::vector<std::string> Objects;
    std::optional<std::string> Reason;
};

TEST(SignedDocument, SaysWhetherItIsSignedAndWhy)
{
    const std::string form = "/AcroForm << /Fields [4 0 R] >>";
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
        TempFile file(documentWith(c.CatalogEntries, c.Objects));
        TqzPDFDocument document(nullptr);
        ASSERT_TRUE(document.LoadFromFile(file.Path()));
        EXPECT_EQ(document.SignatureReason(), c.Reason);
    }

    TqzPDFDocument signedByMutool(nullptr);
    ASSERT_TRUE(signedByMutool.LoadFromFile(kSignedFile));
    EXPECT_EQ(signedByMutool.SignatureReason(), kSignedReason);
}

}  // namespace
