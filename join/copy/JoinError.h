#pragma once

#include "join/copy/CopyFailures.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace tandrel {

// A failure that the engine raises itself; its text is the description the error report shows,
// and its details, when it has any, the whole story behind it.
class JoinError : public std::runtime_error {
public:
    explicit JoinError(const std::string& what, std::string details = {})
        : std::runtime_error(what), details_(std::move(details)) {}
    // The failures of an entry: counted and the first named in the description, every one in
    // the details, and kept as they are for a front that shows them otherwise.
    // Taken whole: a long list is moved, never copied.
    explicit JoinError(CopyFailures failures)
        : std::runtime_error(failures.headline() + "; the first: " + first(failures)),
          details_(failures.details()),
          failures_(std::make_shared<CopyFailures>(std::move(failures))) {}
    // One failure of an entry, said as what, and kept as it is for a front that words it.
    JoinError(const std::string& what, const CopyFailures::Line& failure)
        : std::runtime_error(what), failures_(std::make_shared<CopyFailures>()) {
        failures_->add(failure.kind, failure.path, failure.reason, failure.target, failure.code);
    }
    const std::string& details() const { return details_; }
    const CopyFailures* failures() const { return failures_.get(); }

private:
    static std::string first(const CopyFailures& failures) {
        return failures.size() > 0 ? CopyFailures::line(failures.all().front())
                                   : failures.unlistedLine();
    }
    std::string details_;
    std::shared_ptr<CopyFailures> failures_; // shared: an exception is copied as it goes
};

// Memory ran out where the run could not go on as asked: "out of memory while <doing>".
class OutOfMemory : public JoinError {
public:
    explicit OutOfMemory(const std::string& doing) : JoinError("out of memory while " + doing) {}
};

} // namespace tandrel
