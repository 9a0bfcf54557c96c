#pragma once
// Tests of permission bits mean nothing to root, who reads and writes everything.

#include <functional>
#include <string>

namespace tandrel::test {

// Runs body as the user nobody in a child process when the tests run as root, else in this
// process; body returns an empty text on success, else what went wrong.
std::string asOrdinaryUser(const std::function<std::string()>& body);

} // namespace tandrel::test
