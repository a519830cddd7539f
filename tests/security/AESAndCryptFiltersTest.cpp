// AES-CBC with the IV in front and PKCS#5 padding, and the choice of crypt filter for each
// stream of a file.

#include <gtest/gtest.h>

#include "qzAES.h"
#include "qzCryptFilters.h"
#include "qzPDFObjects.h"

#include <memory>
#include <string>

namespace {

const std::string kKey128(16, 'k');
const std::string kKey256(32, 'K');

TEST(AESWithIV, RoundTripsAnyLengthWithAFreshIVEachTime)
{
    for (const std::string& key : {kKey128, kKey256}) {
        for (size_t length : {0, 1, 15, 16, 17, 1000}) {
            const std::string plain(length, 'p');
            const std::string first = qz::AESEncryptWithIV(key, plain);
            EXPECT_EQ(first.size(), 16 + (length / 16 + 1) * 16) << length;
            EXPECT_EQ(qz::AESDecryptWithIV(key, first), plain) << length;
            EXPECT_NE(qz::AESEncryptWithIV(key, plain).substr(0, 16), first.substr(0, 16)) << "IV reused";
        }
    }
}

TEST(AESWithIV, DamagedDataIsRefusedNeverTruncated)
{
    const std::string encrypted = qz::AESEncryptWithIV(kKey128, "some stream data");
    const struct {
        std::string Data, Message;
    } cases[] = {
        {encrypted.substr(0, encrypted.size() - 1), "AES data is not a whole number of blocks"},
        {encrypted.substr(0, encrypted.size() - 16) + std::string(16, '\0'), "AES padding is damaged"},
        {"", "AES data has no IV"},
    };
    for (const auto& c : cases) {
        try {
            qz::AESDecryptWithIV(kKey128, c.Data);
            FAIL() << c.Message;
        } catch (const EAESDataError& error) {
            EXPECT_EQ(error.what(), c.Message);
        }
    }
    // A lone IV is how some producers write empty data.
    EXPECT_EQ(qz::AESDecryptWithIV(kKey128, std::string(16, 'i')), "");
}

std::unique_ptr<TqzPDFDictObject> dictionaryOf(const std::string& type, const std::string& filter = "")
{
    auto dict = std::make_unique<TqzPDFDictObject>();
    dict->AddName("/Type", type);
    if (filter == "crypt-name") {
        dict->AddName("/Filter", "/Crypt");
        auto parameters = std::make_unique<TqzPDFDictObject>();
        parameters->AddName("/Name", "/Clear");
        dict->AddValue("/DecodeParms", std::move(parameters));
    } else if (filter == "crypt-array") {
        auto filters = std::make_unique<TqzPDFArrayObject>();
        filters->Add(std::make_unique<TqzPDFNameObject>("/Crypt"));
        filters->Add(std::make_unique<TqzPDFNameObject>("/FlateDecode"));
        dict->AddValue("/Filter", std::move(filters));
    }
    return dict;
}

TEST(CryptFilters, EachStreamGetsTheFilterThatCoversIt)
{
    TqzCryptFilters filters;
    filters.Filters = {{"/StdCF", TqzCryptMethod::AESV2}, {"/Clear", TqzCryptMethod::Identity}};
    filters.Streams = TqzCryptMethod::AESV2;
    filters.EmbeddedFiles = TqzCryptMethod::RC4;
    filters.EncryptMetadata = false;
    const struct {
        std::string Type, Filter;
        TqzCryptMethod Method;
        std::string FilterLeft;  // /Filter after the choice, "" for none
    } cases[] = {
        {"/XObject", "", TqzCryptMethod::AESV2, ""},
        {"/Metadata", "", TqzCryptMethod::Identity, ""},
        {"/EmbeddedFile", "", TqzCryptMethod::RC4, ""},
        {"/XRef", "", TqzCryptMethod::Identity, ""},
        // A stream's own crypt filter wins and is taken out; without a name it is /Identity.
        {"/XObject", "crypt-name", TqzCryptMethod::Identity, ""},
        {"/XObject", "crypt-array", TqzCryptMethod::Identity, "/FlateDecode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type + " " + c.Filter);
        const auto dict = dictionaryOf(c.Type, c.Filter);
        EXPECT_EQ(filters.ForStream(*dict), c.Method);
        const TqzPDFObject* left = dict->Lookup("/Filter");
        const auto* list = qz::KindCast<TqzPDFArrayObject>(left);
        const auto* name = qz::KindCast<TqzPDFNameObject>(list != nullptr ? list->Items(0) : left);
        EXPECT_EQ(name != nullptr ? name->Name : "", c.FilterLeft);
        if (list != nullptr) {
            EXPECT_EQ(list->Count(), 1);
        }
    }
}

TEST(CryptFilters, DefaultsFollowTheEncryptionDictionary)
{
    TqzPDFDictObject encrypt;
    auto standard = std::make_unique<TqzPDFDictObject>();
    standard->AddName("/CFM", "/AESV3");
    auto table = std::make_unique<TqzPDFDictObject>();
    table->AddValue("/StdCF", std::move(standard));
    encrypt.AddValue("/CF", std::move(table));
    encrypt.AddName("/StmF", "/StdCF");
    const TqzCryptFilters filters = TqzCryptFilters::FromDictionary(encrypt);
    EXPECT_EQ(filters.Streams, TqzCryptMethod::AESV3);
    EXPECT_EQ(filters.EmbeddedFiles, TqzCryptMethod::AESV3) << "embedded files follow the streams";
    EXPECT_EQ(filters.Strings, TqzCryptMethod::Identity) << "no /StrF: strings are not encrypted";
    EXPECT_TRUE(filters.EncryptMetadata);
}

}  // namespace
