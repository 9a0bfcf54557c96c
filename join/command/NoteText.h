#pragma once
// The words of a note, made at the fronts' edge: the window's run and tandrel-join say every
// note in these same words.

#include "join/command/JoinNote.h"

#include <string>

namespace tandrel {

std::string noteText(const JoinNote& note);
// A sweep's note alone, as noteText says it.
std::string leftoverText(const LeftoverNote& note);

} // namespace tandrel
