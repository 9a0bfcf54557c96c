#pragma once
// The dialog seam with scripted answers: folder and file pickers answer from queues, every box
// is recorded and closed at once.

#include "shell/Dialogs.h"

#include <deque>
#include <functional>
#include <vector>

namespace tandrel::test {

class ScriptedDialogs : public shell::Dialogs {
public:
    std::deque<std::filesystem::path> folderAnswers; // empty path: the user cancels
    std::deque<std::vector<std::filesystem::path>> fileAnswers;
    std::vector<Message> boxes;
    std::vector<QString> prompts;
    std::function<void(const Message&)> onMessage;

    void showMessage(const Message& message) override {
        boxes.push_back(message);
        if (onMessage)
            onMessage(message);
    }
    std::filesystem::path pickFolder(const QString& prompt) override {
        prompts.push_back(prompt);
        if (folderAnswers.empty())
            return {};
        auto answer = folderAnswers.front();
        folderAnswers.pop_front();
        return answer;
    }
    std::vector<std::filesystem::path> pickFiles(const QString& title, const QString&) override {
        prompts.push_back(title);
        if (fileAnswers.empty())
            return {};
        auto answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& b : boxes)
            out.push_back(b.text);
        return out;
    }
};

} // namespace tandrel::test
