#include "ProgressBar.h"

#include <string>

#include <sys/ioctl.h>
#include <unistd.h>

namespace qz::cli {

namespace {

constexpr int kBarWidth = 30;
constexpr int kPercent = 100;
constexpr size_t kDefaultColumns = 80;
constexpr const char* kClearLine = "\r\033[K";

// A line as wide as the terminal would wrap as the cursor reaches its end.
size_t usableColumns()
{
    winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        return size.ws_col - 1U;
    return kDefaultColumns - 1;
}

}  // namespace

TProgressBar::TProgressBar(std::ostream& terminal) : FTerminal(terminal), FColumns(usableColumns()) {}

TProgressBar::~TProgressBar()
{
    Clear();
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
    ShowText("Writing objects [" + std::string(static_cast<size_t>(filled), '#') +
             std::string(static_cast<size_t>(kBarWidth - filled), ' ') + "] " + std::to_string(done) + '/' +
             std::to_string(total) + ' ' + std::to_string(percent) + '%');
}

void TProgressBar::ShowText(const std::string& text)
{
    const std::string line = text.substr(0, FColumns);
    if (line == FShown)
        return;
    FShown = line;
    FTerminal << kClearLine << line << std::flush;
}

void TProgressBar::Clear()
{
    if (FShown.empty())
        return;
    FTerminal << kClearLine << std::flush;
    FShown.clear();
    FShownPercent = -1;
}

bool StandardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace qz::cli
