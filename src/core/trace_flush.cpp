#include "core/trace_flush.h"

#include <atomic>

namespace zel {

namespace {
std::atomic<TraceFlusher> installed{nullptr};
}  // namespace

void set_trace_flusher(TraceFlusher flusher) { installed = flusher; }

void flush_trace() {
  if (TraceFlusher flusher = installed) flusher(true);
}

void flush_trace_quietly() noexcept {
  if (TraceFlusher flusher = installed) {
    try {
      flusher(false);
    } catch (...) {  // guarded: a quiet flush never raises; the lines stay for the next flush
    }
  }
}

}  // namespace zel
