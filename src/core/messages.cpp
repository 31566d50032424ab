/*
 * Keeps a key-to-text message catalogue and routes messages meant for the user to one process-wide
 * sink. TMessages keeps every entry in order and indexes each entry holding a '|' by the text
 * before its first bar. Mensagem and ShowMessage first flush the trace quietly, then wrap the text
 * in a HostMessage for the installed sink, or drop it when no sink is installed.
 * CollectingMessageSink installs itself when constructed and puts back the sink it found when
 * destroyed, so nested collectors must end in reverse order.
 */
#include "core/messages.h"

#include "core/trace_flush.h"

namespace zel {

TMessages::TMessages(std::initializer_list<std::string_view> entries) {
  for (std::string_view e : entries) add(e);
}

void TMessages::add(std::string_view entry) {
  entries_.emplace_back(entry);
  // Only the first bar splits: "K|a|b" is found as "a|b". An entry without a bar stays in
  // entries() but no key finds it.
  const size_t bar = entry.find('|');
  if (bar == std::string_view::npos) return;
  // emplace keeps the first text for a repeated key: after "A|x" and "A|y", Msg("A") is "x".
  by_key_.emplace(std::string(entry.substr(0, bar)), std::string(entry.substr(bar + 1)));
}

std::string TMessages::Msg(std::string_view key) const {
  // The transparent std::less<> lets a string_view key search without building a std::string.
  auto it = by_key_.find(key);
  return it == by_key_.end() ? std::string() : it->second;
}

const TMessages& msgPadrao() {
  // A function-local static is built once, on the first call, and C++ makes that initialisation
  // thread-safe.
  static const TMessages catalogue{
      "Ven_Con|Operação bloqueada! Pedido já existe na base de dados ou ele está sendo "
      "processado pelo ZelAut.",
      "FALHA_CONEXAO_SRV_VENDA|Atenção! Não foi possível estabelecer uma conexão com o servidor. "
      "A venda será cancelada.",
      "FALHA_CONEXAO_PAGER|Atenção! Ocorreu um erro inesperado na conexão com o Pager Digital. "
      "Não será possível acompanhar o status do pedido.",
      "FALHA_GCOM|Atenção! Não foi possível realizar uma conexão com a plataforma GCOM.",
  };
  return catalogue;
}

namespace {
MessageSink*& installed_sink() {
  // The pointer lives in a function-local static, so it is initialised before any use, even from
  // another file's static initialisation.
  static MessageSink* sink = nullptr;
  return sink;
}
}  // namespace

MessageSink* message_sink() { return installed_sink(); }
void set_message_sink(MessageSink* sink) { installed_sink() = sink; }

// The current sink is read before this one is installed, so the destructor can restore it.
CollectingMessageSink::CollectingMessageSink() : previous_(message_sink()) {
  set_message_sink(this);
}

CollectingMessageSink::~CollectingMessageSink() { set_message_sink(previous_); }

void Mensagem(const std::string& text, int kind, const std::string& flag1,
              const std::string& flag2) {
  flush_trace_quietly();  // the host may act on the message: the trace runs as far as it
  if (MessageSink* sink = message_sink()) {
    // Mensagem sends modal_dialog false; ShowMessage sends kind 0, modal_dialog true and both
    // flags "N".
    sink->deliver(HostMessage{text, kind, false, flag1, flag2});
  }
}

void ShowMessage(const std::string& text) {
  flush_trace_quietly();
  if (MessageSink* sink = message_sink()) sink->deliver(HostMessage{text, 0, true, "N", "N"});
}

}  // namespace zel
