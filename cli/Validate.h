#pragma once
// The one place where options that mean nothing together, or ask for opposite things, are
// refused.

#include "cli/OptionTable.h"

#include <string>

namespace tandrel::cli {

// The usage error of a set of options read without one: one line, or empty when they are fine.
std::string validate(const Options& o);

} // namespace tandrel::cli
