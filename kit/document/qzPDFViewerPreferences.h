#pragma once

// The viewer preferences of a document: one dictionary, owned, written back into the catalog.

#include "qzPDFObjects.h"

#include <memory>
#include <string>
#include <string_view>

class TqzPDFViewerPreferences {
public:
    TqzPDFViewerPreferences() : FDictionary(std::make_unique<TqzPDFDictObject>()) {}
    TqzPDFViewerPreferences(const TqzPDFViewerPreferences&) = delete;
    TqzPDFViewerPreferences& operator=(const TqzPDFViewerPreferences&) = delete;

    TqzPDFDictObject* Dictionary() const { return FDictionary.get(); }
    // Frees the current dictionary and takes dict over.
    void SetDictionary(std::unique_ptr<TqzPDFDictObject> dict) { FDictionary = std::move(dict); }

    // True only when the entry is the Boolean true. Setting true stores the entry; setting
    // false removes it.
    bool HideToolbar() const { return Flag("/HideToolbar"); }
    bool HideMenubar() const { return Flag("/HideMenubar"); }
    bool HideWindowUI() const { return Flag("/HideWindowUI"); }
    bool FitWindow() const { return Flag("/FitWindow"); }
    bool CenterWindow() const { return Flag("/CenterWindow"); }
    bool DisplayDocTitle() const { return Flag("/DisplayDocTitle"); }
    void SetHideToolbar(bool value) { SetFlag("/HideToolbar", value); }
    void SetHideMenubar(bool value) { SetFlag("/HideMenubar", value); }
    void SetHideWindowUI(bool value) { SetFlag("/HideWindowUI", value); }
    void SetFitWindow(bool value) { SetFlag("/FitWindow", value); }
    void SetCenterWindow(bool value) { SetFlag("/CenterWindow", value); }
    void SetDisplayDocTitle(bool value) { SetFlag("/DisplayDocTitle", value); }

    // The dictionary as written into the catalog: the known preferences whose value is true or
    // a name, or empty text when there is none.
    std::string Serialize() const;

private:
    bool Flag(std::string_view key) const;
    void SetFlag(std::string_view key, bool value);

    std::unique_ptr<TqzPDFDictObject> FDictionary;
};
