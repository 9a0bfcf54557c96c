#pragma once

#include <stdexcept>
#include <string>

namespace tandrel {

// A failure that the engine raises itself; its text is the description the error report shows.
class JoinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tandrel
