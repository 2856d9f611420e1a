// The one way logic code asks the user something or tells him something: a message box
// behind an interface. The window program installs a Qt implementation; tests install a
// scripted one that records the texts and answers as told.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace common {

enum class MessageKind { kInformation, kWarning, kError, kConfirmation };
enum class MessageButtons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class MessageAnswer { kOk, kCancel, kYes, kNo };

class MessageService {
 public:
  virtual ~MessageService() = default;
  virtual MessageAnswer Show(MessageKind kind, const std::string& text,
                             MessageButtons buttons = MessageButtons::kOk) = 0;
};

// Records every message and answers from a queue (kOk, or kYes for yes/no questions, when
// the queue is empty).
class ScriptedMessageService : public MessageService {
 public:
  struct Message {
    MessageKind kind;
    std::string text;
    MessageButtons buttons;
  };

  MessageAnswer Show(MessageKind kind, const std::string& text, MessageButtons buttons) override {
    messages.push_back({kind, text, buttons});
    if (!answers.empty()) {
      const MessageAnswer answer = answers.front();
      answers.pop_front();
      return answer;
    }
    return buttons == MessageButtons::kYesNo || buttons == MessageButtons::kYesNoCancel
               ? MessageAnswer::kYes
               : MessageAnswer::kOk;
  }

  std::vector<Message> messages;
  std::deque<MessageAnswer> answers;
};

}  // namespace common
