#include "ProgressBar.h"

#include <string>

#include <unistd.h>

namespace qz::cli {

namespace {

constexpr int kBarWidth = 30;
constexpr int kPercent = 100;
constexpr const char* kClearLine = "\r\033[K";

}  // namespace

TProgressBar::~TProgressBar()
{
    if (FShownPercent >= 0)
        FTerminal << kClearLine << std::flush;
}

void TProgressBar::Show(int64_t done, int64_t total)
{
    if (total <= 0)
        return;
    const int percent = static_cast<int>(done * kPercent / total);
    // Redrawing only when the figure changes keeps a large file's save from writing a line per object.
    if (percent == FShownPercent)
        return;
    FShownPercent = percent;
    const int filled = percent * kBarWidth / kPercent;
    FTerminal << kClearLine << "Writing objects [" << std::string(static_cast<size_t>(filled), '#')
              << std::string(static_cast<size_t>(kBarWidth - filled), ' ') << "] " << done << '/' << total << ' '
              << percent << '%' << std::flush;
}

bool StandardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace qz::cli
