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

ErrorTrap::ErrorTrap(MessageBoxes& boxes, std::string location, ExtraBlock extraBlock)
    : boxes_(&boxes), location_(std::move(location)), extraBlock_(std::move(extraBlock)) {}

ErrorTrap ErrorTrap::silent() {
    return ErrorTrap();
}

void ErrorTrap::fail(int number, const std::string& description, const std::string& details,
                     const CopyFailures* failures) {
    ++failures_;
    if (!boxes_)
        return;
    // The report itself has no trap: a failure while building it must not escape the handler.
    std::string extra;
    try {
        if (extraBlock_)
            extra = extraBlock_();
    } catch (...) {
    }
    ReportError(*boxes_, description, location_, number, extra, details, failures);
}

} // namespace tandrel
