#pragma once
// Input timing of the login session (CoreGraphics CGEventSourceSecondsSinceLastEventType with
// the combined session state).
namespace platform::events {

enum class EventType { LeftMouseDown, RightMouseDown, KeyDown };

// Seconds since the last event of the type; +infinity when there was none. May be NaN or
// negative, as the system's answer may.
double seconds_since_last(EventType type);

}  // namespace platform::events
