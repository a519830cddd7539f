#pragma once

// The save's progress on a terminal: one line on standard error, redrawn in place, gone when
// the save ends so that the results stand alone.

#include <cstdint>
#include <ostream>

namespace qz::cli {

class TProgressBar {
public:
    explicit TProgressBar(std::ostream& terminal) : FTerminal(terminal) {}
    ~TProgressBar();
    TProgressBar(const TProgressBar&) = delete;
    TProgressBar& operator=(const TProgressBar&) = delete;

    void Show(int64_t done, int64_t total);

private:
    std::ostream& FTerminal;
    int FShownPercent = -1;
};

// Whether standard error is a terminal, where a progress line belongs.
bool StandardErrorIsTerminal();

}  // namespace qz::cli
