#pragma once

#include <stdexcept>
#include <string>

namespace tandrel {

// A failure that the engine raises itself; its text is the description the error report shows,
// and its details, when it has any, the whole story behind it.
class JoinError : public std::runtime_error {
public:
    explicit JoinError(const std::string& what, std::string details = {})
        : std::runtime_error(what), details_(std::move(details)) {}
    const std::string& details() const { return details_; }

private:
    std::string details_;
};

// Memory ran out where the run could not go on as asked: "out of memory while <doing>".
class OutOfMemory : public JoinError {
public:
    explicit OutOfMemory(const std::string& doing) : JoinError("out of memory while " + doing) {}
};

} // namespace tandrel
