#pragma once

// Progress on a terminal: one line on standard error, redrawn in place, gone when the work ends
// so that the results stand alone.

#include <cstdint>
#include <ostream>
#include <string>

namespace qz::cli {

class TProgressBar {
public:
    explicit TProgressBar(std::ostream& terminal);
    ~TProgressBar();
    TProgressBar(const TProgressBar&) = delete;
    TProgressBar& operator=(const TProgressBar&) = delete;

    // A save's objects written so far, as a bar.
    void Show(int64_t done, int64_t total);
    // Any one line; it is cut to the width of a terminal.
    void ShowText(const std::string& text);
    // Takes the line away so that a message can be printed; the next Show draws it again.
    void Clear();

private:
    std::ostream& FTerminal;
    size_t FColumns;
    std::string FShown;  // the line on the terminal, empty when none
    int FShownPercent = -1;
};

// Whether standard error is a terminal, where a progress line belongs.
bool StandardErrorIsTerminal();

}  // namespace qz::cli
