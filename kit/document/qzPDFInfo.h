#pragma once

// The document information (title, author, dates, producer ...): one dictionary, written back as
// object 2 of every saved file. Text properties are stored as finished UTF-16BE literals, so the
// writer copies them as they are.

#include "qzPDFObjects.h"

#include <memory>
#include <string>
#include <string_view>

class TqzCustomPDFDocument;

class TqzPDFInfo {
public:
    // document is used for the text-string coding; it is not owned.
    explicit TqzPDFInfo(TqzCustomPDFDocument* document)
        : FDocument(document), FDictionary(std::make_unique<TqzPDFDictObject>())
    {
    }
    TqzPDFInfo(const TqzPDFInfo&) = delete;
    TqzPDFInfo& operator=(const TqzPDFInfo&) = delete;

    TqzCustomPDFDocument* Document() const { return FDocument; }
    TqzPDFDictObject* Dictionary() const { return FDictionary.get(); }
    // Frees the current dictionary and takes dict over; no dictionary leaves an empty one, so the
    // information can always be written and set.
    void SetDictionary(std::unique_ptr<TqzPDFDictObject> dict)
    {
        FDictionary = dict ? std::move(dict) : std::make_unique<TqzPDFDictObject>();
    }

    // Each getter returns the last value set, else the decoded text of the dictionary's string
    // entry, else empty text.
    std::u16string Title() const { return TextProperty(FTitle, "/Title"); }
    std::u16string Author() const { return TextProperty(FAuthor, "/Author"); }
    std::u16string Subject() const { return TextProperty(FSubject, "/Subject"); }
    std::u16string Keywords() const { return TextProperty(FKeywords, "/Keywords"); }
    std::u16string Creator() const { return TextProperty(FCreator, "/Creator"); }
    std::u16string Producer() const { return TextProperty(FProducer, "/Producer"); }
    std::string CreationDate() const { return DateProperty(FCreationDate, "/CreationDate"); }
    std::string ModDate() const { return DateProperty(FModDate, "/ModDate"); }

    void SetTitle(std::u16string_view value) { SetTextProperty(FTitle, "/Title", value); }
    void SetAuthor(std::u16string_view value) { SetTextProperty(FAuthor, "/Author", value); }
    void SetSubject(std::u16string_view value) { SetTextProperty(FSubject, "/Subject", value); }
    void SetKeywords(std::u16string_view value) { SetTextProperty(FKeywords, "/Keywords", value); }
    void SetCreator(std::u16string_view value) { SetTextProperty(FCreator, "/Creator", value); }
    void SetProducer(std::u16string_view value) { SetTextProperty(FProducer, "/Producer", value); }
    void SetCreationDate(std::string_view value) { SetDateProperty(FCreationDate, "/CreationDate", value); }
    void SetModDate(std::string_view value) { SetDateProperty(FModDate, "/ModDate", value); }

private:
    std::u16string TextProperty(const std::u16string& cached, std::string_view key) const;
    std::string DateProperty(const std::string& cached, std::string_view key) const;
    void SetTextProperty(std::u16string& cached, std::string_view key, std::u16string_view value);
    void SetDateProperty(std::string& cached, std::string_view key, std::string_view value);
    // Stores the finished literal of value under key.
    void StoreText(std::string_view key, std::u16string_view value);

    TqzCustomPDFDocument* FDocument;
    std::unique_ptr<TqzPDFDictObject> FDictionary;
    std::u16string FTitle, FAuthor, FSubject, FKeywords, FCreator, FProducer;
    std::string FCreationDate, FModDate;
};
