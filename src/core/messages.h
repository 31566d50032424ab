#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// A message catalogue: entries stored as "key|text", looked up by key. An unknown key answers
// empty text.
class TMessages {
 public:
  TMessages() = default;
  TMessages(std::initializer_list<std::string_view> entries);
  void add(std::string_view entry);
  std::string Msg(std::string_view key) const;
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
  std::map<std::string, std::string, std::less<>> by_key_;
};

// The module's catalogue `msgPadrao`, exactly the four messages the system shows its users.
const TMessages& msgPadrao();

// What the library hands to the host for a user to see. The library never writes to a terminal;
// the host installs a sink and shows or collects what reaches it.
struct HostMessage {
  std::string text;
  int kind = 0;               // Mensagem kinds 0, 2 and 3
  bool modal_dialog = false;  // the platform's modal dialog (ShowMessage)
  std::string flag1 = "N";
  std::string flag2 = "N";
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void deliver(const HostMessage& message) = 0;
};

// The installed sink, or nullptr: without a host the messages go nowhere.
MessageSink* message_sink();
void set_message_sink(MessageSink* sink);

// Collects every message while it lives; restores the previous sink at the end.
class CollectingMessageSink : public MessageSink {
 public:
  CollectingMessageSink();
  ~CollectingMessageSink() override;
  CollectingMessageSink(const CollectingMessageSink&) = delete;
  CollectingMessageSink& operator=(const CollectingMessageSink&) = delete;
  void deliver(const HostMessage& message) override { messages_.push_back(message); }
  const std::vector<HostMessage>& messages() const { return messages_; }

 private:
  MessageSink* previous_;
  std::vector<HostMessage> messages_;
};

// Hands a message for the user to the host, with its kind and two flags.
void Mensagem(const std::string& text, int kind, const std::string& flag1 = "N",
              const std::string& flag2 = "N");
// The platform's modal dialog, routed to the same sink.
void ShowMessage(const std::string& text);

}  // namespace zel
