#pragma once
// Input timing as the HID system state records it: CoreGraphics
// CGEventSourceSecondsSinceLastEventType with kCGEventSourceStateHIDSystemState (1), for the
// event types kCGEventLeftMouseDown (1), kCGEventRightMouseDown (3) and kCGEventKeyDown (10).
namespace platform::events {

enum class EventType { LeftMouseDown, RightMouseDown, KeyDown };

// Seconds since the last event of the type; +infinity when there was none. May be NaN or
// negative, as the system's answer may.
double seconds_since_last(EventType type);

}  // namespace platform::events
