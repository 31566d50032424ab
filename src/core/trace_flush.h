#pragma once

namespace zel {

// The trace logs gather an operation's lines in memory and write them in large writes. Whatever
// makes work visible outside the process calls one of these first, so that the trace on disk
// always runs at least as far as what the database, a partner or the host has seen: a commit, a
// rollback, an HTTPS request, a partner package call, a message to the host. Nothing happens
// until a writer has registered how to flush.

// Writes the gathered lines; raises the write failure (IoError). Called before a commit, so a
// closing whose trace cannot be written is rolled back.
void flush_trace();
// Writes the gathered lines and never raises (a rollback, a message to the host: they run in
// failure paths that must finish). Lines that could not be written stay gathered, and the next
// flush_trace writes them or raises the failure.
void flush_trace_quietly() noexcept;

using TraceFlusher = void (*)(bool raise);
void set_trace_flusher(TraceFlusher flusher);

}  // namespace zel
