/*
 * Reads and sets viewer preferences in a dictionary and turns them into dictionary text for
 * output. Setting a flag false removes its key, which then reads back as false. Only the keys in
 * the fixed list reach the text, in list order, whatever else the dictionary holds.
 */
#include "qzPDFViewerPreferences.h"

#include <array>

namespace {

// The preferences written back, in the order they are written.
constexpr std::array<std::string_view, 12> kWrittenPreferences = {
    "/HideToolbar",   "/HideMenubar", "/HideWindowUI", "/FitWindow", "/CenterWindow", "/DisplayDocTitle",
    "/NonFullScreenPageMode", "/Direction", "/ViewArea", "/ViewClip", "/PrintArea", "/PrintClip",
};

// "true" for the Boolean true, a name's own text, and nothing for any other value.
std::string_view preferenceText(const TqzPDFObject* value)
{
    if (const auto* flag = qz::KindCast<TqzPDFBooleanObject>(value))
        return flag->Value ? "true" : std::string_view();
    // The view points into the name object, so it must be used before that entry is changed or
    // removed.
    if (const auto* name = qz::KindCast<TqzPDFNameObject>(value))
        return name->Name;
    return {};
}

}  // namespace

bool TqzPDFViewerPreferences::Flag(std::string_view key) const
{
    // An entry of another kind, such as a name, reads as false.
    const auto* flag = qz::KindCast<TqzPDFBooleanObject>(FDictionary->Lookup(key));
    return flag != nullptr && flag->Value;
}

void TqzPDFViewerPreferences::SetFlag(std::string_view key, bool value)
{
    if (value)
        FDictionary->SetBoolean(key, true);
    else
        FDictionary->Remove(key);
}

std::string TqzPDFViewerPreferences::Serialize() const
{
    std::string lines = "<<\r\n";
    bool written = false;
    for (std::string_view key : kWrittenPreferences) {
        const std::string_view text = preferenceText(FDictionary->Lookup(key));
        // Missing entries, false flags and values of other kinds such as numbers all come back
        // empty and are skipped.
        if (text.empty())
            continue;
        lines += key;
        lines += ' ';
        lines += text;
        lines += "\r\n";
        written = true;
    }
    // An empty result, not an empty dictionary, means nothing was written; /FitWindow alone set
    // true gives "<<", "/FitWindow true" and ">>" on three lines.
    if (!written)
        return {};
    return lines + ">>";
}
