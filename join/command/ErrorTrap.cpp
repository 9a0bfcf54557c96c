/*
 * Builds and shows the "Application Error" report, and implements the trap that reports each
 * failed step of a command. A trap built from a MessageBoxes formats each failure into an
 * exclamation box, after reading the caller's extra block at that moment. A silent trap only
 * counts failures.
 */
#include "join/command/ErrorTrap.h"

#include "join/command/About.h"

namespace tandrel {

std::string ReportErrorPrompt(const std::string& description, const std::string& location,
                              int line) {
    return description + "\r\n" + location + "at line " + std::to_string(line) + "\r\r" +
           "Please email screenshot of this message to " + about::kSupportEmail;
}

void ReportError(MessageBoxes& boxes, const std::string& description, const std::string& location,
                 int line, const std::string& extraBlock, const std::string& details,
                 const CopyFailures* failures) {
    Message box;
    box.text = ReportErrorPrompt(description, location, line) + extraBlock;
    box.title = "Application Error";
    box.style = BoxStyle::Exclamation;
    box.details = details;
    box.failures = failures;
    boxes.showMessage(box);
}

// Captures boxes by reference, so the MessageBoxes must outlive the trap.
ErrorTrap::ErrorTrap(MessageBoxes& boxes, std::string location, ExtraBlock extraBlock)
    : report_([&boxes, location = std::move(location), extraBlock = std::move(extraBlock)](
                  int number, const std::string& description, const std::string& details,
                  const CopyFailures* failures) {
          // The report itself has no trap: a failure while building it must not escape the
          // handler.
          std::string extra;
          try {
              if (extraBlock)
                  extra = extraBlock();
          } catch (...) {
          }
          ReportError(boxes, description, location, number, extra, details, failures);
      }) {}

ErrorTrap ErrorTrap::silent() {
    return ErrorTrap();
}

void ErrorTrap::fail(int number, const std::string& description, const std::string& details,
                     const CopyFailures* failures) {
    // The count rises even when nothing is shown, so callers of failures() also see the failures
    // of a silent trap.
    ++failures_;
    if (report_)
        report_(number, description, details, failures);
}

} // namespace tandrel
