#pragma once

// The texts the window shows after a command.

#include "qzJobOutcome.h"

#include <QString>

#include <cstdint>

// A written file's result lines as the command line prints them ("IN==>OUT bytes (-20.0%)", then
// what images and fonts saved), its warnings, a blank line, then doneLine.
QString ResultMessage(const qz::TJobOutcome& outcome, const QString& doneLine);

// An error's message as the error box shows it: a full stop is added when the last character
// sorts after ".", so sentences end in one while "(...)" and "..." are left alone.
QString ErrorText(QString message);

// How much smaller outputSize is than inputSize, as a percentage with one decimal ("-4.2 %" for
// a file that grew); empty for an empty input.
QString SavingText(int64_t inputSize, int64_t outputSize);
