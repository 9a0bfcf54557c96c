#pragma once
// The error trap of a command handler: each numbered step runs under it; a step that fails is
// shown in the "Application Error" report with its number, and the handler goes on with the
// next step (nothing is rolled back, the command is not aborted).

#include "join/command/MessageBoxes.h"
#include "join/copy/JoinError.h"

#include <exception>
#include <functional>
#include <new>
#include <string>
#include <utility>

namespace tandrel {

// The report's prompt: description, CR LF, location, "at line ", number, CR CR, support sentence.
std::string ReportErrorPrompt(const std::string& description, const std::string& location,
                              int line);

// Shows the "Application Error" report (style 48); extraBlock is appended to the prompt, and
// details, when there are any, stand behind the box's details button.
void ReportError(MessageBoxes& boxes, const std::string& description, const std::string& location,
                 int line, const std::string& extraBlock = {}, const std::string& details = {},
                 const CopyFailures* failures = nullptr);

class ErrorTrap {
public:
    // What a step that ran out of memory is reported as ("std::bad_alloc" says nothing).
    static constexpr char kOutOfMemory[] = "out of memory while joining";

    using ExtraBlock = std::function<std::string()>;
    // What a failed step reports: its number, its description, the details behind it, and the
    // failures it carries as they are, when it carries any.
    using Report = std::function<void(int number, const std::string& description,
                                      const std::string& details, const CopyFailures* failures)>;

    // A trap that reports through boxes; extraBlock, when given, is read at each report.
    ErrorTrap(MessageBoxes& boxes, std::string location, ExtraBlock extraBlock = {});
    // A trap that hands each failed step to report, in its own words.
    explicit ErrorTrap(Report report) : report_(std::move(report)) {}
    // A silent trap: failing steps are skipped without any message.
    static ErrorTrap silent();

    // Runs one numbered step. Returns false when it failed (after the report has been closed).
    template <typename Body> bool step(int number, Body&& body) {
        try {
            std::forward<Body>(body)();
            return true;
        } catch (const JoinError& e) {
            fail(number, e.what(), e.details(), e.failures());
        } catch (const std::bad_alloc&) {
            fail(number, kOutOfMemory);
        } catch (const std::exception& e) {
            fail(number, e.what());
        } catch (...) {
            fail(number, "Unknown error");
        }
        return false;
    }

    int failures() const { return failures_; }

private:
    ErrorTrap() = default;
    void fail(int number, const std::string& description, const std::string& details = {},
              const CopyFailures* failures = nullptr);

    Report report_;
    int failures_ = 0;
};

} // namespace tandrel
