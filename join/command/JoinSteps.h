#pragma once
// The numbers of the join run's steps, as the error report names them ("at line 132"). The
// window runs every step; tandrel-join runs those of each entry under the same numbers.

namespace tandrel::JoinSteps {

constexpr int kRunEvents = 118;       // the window's events run before an entry's turn
constexpr int kMakeDestination = 130; // folders mode: the destination's path made, and the
constexpr int kNameEntry = 130;       // entry named: one line of the handler
constexpr int kCopyFolder = 132;      // folders mode: the entry's tree copied
constexpr int kBetweenSteps = 170;    // a failure outside every numbered step: the last line

} // namespace tandrel::JoinSteps
