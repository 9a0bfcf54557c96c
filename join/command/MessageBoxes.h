#pragma once
// The one seam through which the engine and the window show message boxes.

#include "join/copy/CopyFailures.h"

#include <string>

namespace tandrel {

enum class BoxStyle {
    Plain = 0,        // OK button, no icon
    Exclamation = 48, // OK button and the exclamation icon
    Information = 64  // OK button and the information icon: a note, not a failure
};

struct Message {
    std::string text;  // UTF-8; line breaks as the program builds them (CR LF, lone CR)
    std::string title; // shown in the box's title bar
    BoxStyle style = BoxStyle::Plain;
    std::string details; // longer text behind a "details" button; empty for none
    // The failures the box lists, as they are: a front that shows them otherwise (a terminal)
    // takes each one whole, whatever its names hold. None for any other box; valid while the
    // box is being shown.
    const CopyFailures* failures = nullptr;
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box and returns when the user has closed it.
    virtual void showMessage(const Message& message) = 0;
};

// The text with every CR LF and every lone CR turned into "\n", for displays that want newlines.
std::string withNewlines(const std::string& text);

} // namespace tandrel
