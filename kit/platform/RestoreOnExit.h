#pragma once

// Sets a variable for the length of a scope and puts its value back when the scope ends, however
// it ends.

#include <utility>

namespace qz {

template <typename T>
class TRestoreOnExit {
public:
    TRestoreOnExit(T& variable, T value) : FVariable(variable), FSaved(std::exchange(variable, std::move(value))) {}
    ~TRestoreOnExit() { FVariable = std::move(FSaved); }
    TRestoreOnExit(const TRestoreOnExit&) = delete;
    TRestoreOnExit& operator=(const TRestoreOnExit&) = delete;

private:
    T& FVariable;
    T FSaved;
};

}  // namespace qz
