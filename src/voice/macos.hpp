#pragma once
// Speech sessions on the main thread.

namespace velto::voice::macos {

// Ends the audio of a running dictation session; main thread only.
void stop();

}  // namespace velto::voice::macos
