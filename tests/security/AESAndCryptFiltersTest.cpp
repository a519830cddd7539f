// AES-CBC with the IV in front and PKCS#5 padding, and the choice of crypt filter for each
// stream of a file.

#include <gtest/gtest.h>

#include "qzAES.h"
#include "qzCryptFilters.h"
#include "qzPDFObjects.h"

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kKey128(16, 'k');
const std::string kKey256(32, 'K');

std::string encrypted(qz::AESCipher& cipher, const std::string& key, const std::string& plain)
{
    std::string out;
    cipher.EncryptWithIV(key, plain, out);
    return out;
}

std::string decrypted(qz::AESCipher& cipher, const std::string& key, std::string data)
{
    cipher.DecryptWithIV(key, data);
    return data;
}

TEST(AESWithIV, RoundTripsAnyLengthWithAFreshIVEachTime)
{
    qz::AESCipher cipher;
    for (const std::string& key : {kKey128, kKey256}) {
        for (size_t length : {0, 1, 15, 16, 17, 1000}) {
            const std::string plain(length, 'p');
            const std::string first = encrypted(cipher, key, plain);
            EXPECT_EQ(first.size(), 16 + (length / 16 + 1) * 16) << length;
            EXPECT_EQ(first.size(), qz::AESEncryptedSize(length));
            EXPECT_EQ(decrypted(cipher, key, first), plain) << length;
            EXPECT_NE(encrypted(cipher, key, plain).substr(0, 16), first.substr(0, 16)) << "IV reused";
        }
    }
}

// One cipher serves a whole document: keys and directions change between calls, many more IVs
// are drawn than one batch holds, and what is encrypted lands after what out held.
TEST(AESWithIV, OneCipherServesManyKeysDirectionsAndIVs)
{
    qz::AESCipher cipher;
    std::string out = "kept";
    std::vector<std::string> plains;
    for (int i = 0; i < 200; ++i) {
        plains.push_back(std::string(static_cast<size_t>(i), static_cast<char>('a' + i % 26)));
        cipher.EncryptWithIV(i % 2 ? kKey256 : kKey128, plains.back(), out);
        if (i % 50 == 0) {
            EXPECT_EQ(decrypted(cipher, kKey128, encrypted(cipher, kKey128, "between")), "between");
        }
    }
    ASSERT_EQ(out.substr(0, 4), "kept");
    size_t at = 4;
    for (size_t i = 0; i < plains.size(); ++i) {
        const size_t size = qz::AESEncryptedSize(plains[i].size());
        EXPECT_EQ(decrypted(cipher, i % 2 ? kKey256 : kKey128, out.substr(at, size)), plains[i]) << i;
        at += size;
    }
    EXPECT_EQ(at, out.size());
}

TEST(AESWithIV, DamagedDataIsRefusedNeverTruncated)
{
    qz::AESCipher cipher;
    const std::string data = encrypted(cipher, kKey128, "some stream data");
    // Without its padding block, data whose last plain byte is 0 ends in padding no encoder writes;
    // damaging the ciphertext instead would decrypt to valid padding once in 256 IVs.
    const std::string endsInZero = encrypted(cipher, kKey128, std::string(32, '\0'));
    const struct {
        std::string Data, Message;
    } cases[] = {
        {data.substr(0, data.size() - 1), "AES data is not a whole number of blocks"},
        {endsInZero.substr(0, endsInZero.size() - 16), "AES padding is damaged"},
        {"", "AES data has no IV"},
    };
    for (const auto& c : cases) {
        try {
            decrypted(cipher, kKey128, c.Data);
            FAIL() << c.Message;
        } catch (const EAESDataError& error) {
            EXPECT_EQ(error.what(), c.Message);
        }
    }
    // A lone IV is how some producers write empty data.
    EXPECT_EQ(decrypted(cipher, kKey128, std::string(16, 'i')), "");
    // A refusal leaves the cipher as good as new.
    EXPECT_EQ(decrypted(cipher, kKey128, data), "some stream data");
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
