/*
 * Gives each input its target and settles clashes of names before the items are handed on. Each
 * item still free to run claims the resolved name of the file it would write in a map shared by
 * the whole pass; the first claim stands, and a later one gets a Skip or Failure text. Every input
 * yields one item, in input order, even when it is not to be worked on.
 */
#include "qzRunPlan.h"

#include "Exception.h"

#include <filesystem>
#include <map>
#include <system_error>

#include <sys/stat.h>

namespace qz {

namespace {

std::string resolvedName(const std::string& name)
{
    // Works for an output not made yet: out/x/../a.pdf and out/a.pdf give one name. On an error
    // the name is compared as given.
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(name, error);
    return error ? name : resolved.string();
}

std::optional<TOutputTarget> targetOf(const TBatchInput& input, const TOutputPlan& outputs)
{
    if (outputs.Folder)
        return TargetFor(OutputNameFor(*outputs.Folder, input.Relative, outputs.Suffix));
    if (!outputs.Output.empty())
        return TargetFor(outputs.Output);
    // In-place work has no target; PlanRun claims the input's own name instead.
    return std::nullopt;
}

}  // namespace

bool SameFile(const std::string& first, const std::string& second)
{
    struct stat firstStatus {};
    struct stat secondStatus {};
    // Device and inode also match hard links, whose paths differ.
    if (::stat(first.c_str(), &firstStatus) == 0 && ::stat(second.c_str(), &secondStatus) == 0)
        return firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
    return resolvedName(first) == resolvedName(second);
}

std::vector<TJobItem> PlanRun(const std::vector<TBatchInput>& inputs, const TOutputPlan& outputs)
{
    std::vector<TJobItem> items;
    std::map<std::string, std::string> writers;  // the file written -> the input first writing it
    for (const TBatchInput& input : inputs) {
        TJobItem item{input.Path, targetOf(input, outputs), outputs.InPlace, input.Skip, input.Failure};
        item.MakesFolder = outputs.Folder.has_value();
        // An input already ruled out claims no name, so it cannot block a later one.
        if ((item.Target || item.InPlace) && item.Skip.empty() && item.Failure.empty()) {
            const std::string& name = item.Target ? item.Target->Name : item.Input;
            const auto [first, isNew] = writers.emplace(resolvedName(name), item.Input);
            // A repeated in-place input is merely redundant, whereas a second copy would overwrite
            // the first: a/x.pdf and b/x.pdf both become out/x.pdf.
            if (!isNew && item.InPlace) {
                item.Skip = "the same file as " + QuotedName(first->second) + ", named before";
            } else if (!isNew) {
                item.Failure = "its output " + QuotedName(item.Target->Name) + " is also that of " +
                               QuotedName(first->second);
            } else if (outputs.Folder && item.Input != "-" && SameFile(item.Input, item.Target->Name)) {
                // Replacing it would break in-place work's promise to keep the smaller file.
                item.Failure = "the output " + QuotedName(item.Target->Name) + " is the input itself";
                item.Hint = TJobHint::InPlace;
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace qz
