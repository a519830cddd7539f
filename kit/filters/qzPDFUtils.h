#pragma once

// Errors of the reading and filter-chain helpers.

#include "qzObjectErrors.h"
