#pragma once

// The texts the window shows after a command.

#include <QString>

#include <cstdint>

// "IN==>OUT bytes", two line breaks, then doneLine; sizes in plain decimal. A line on the
// images, when given, comes after the sizes.
QString ResultMessage(int64_t inputSize, int64_t outputSize, const QString& doneLine,
                      const QString& imagesLine = QString());

// An error's message as the error box shows it: a full stop is added when the last character
// sorts after ".", so sentences end in one while "(...)" and "..." are left alone.
QString ErrorText(QString message);

// How much smaller outputSize is than inputSize, as a percentage with one decimal ("-4.2 %" for
// a file that grew); empty for an empty input.
QString SavingText(int64_t inputSize, int64_t outputSize);
