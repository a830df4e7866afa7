#include "device/poll_loop.hpp"

namespace velto::device {

// Placeholder until the poll loop lands.
void start_polling(const AppHandle& /*app*/) {}

}  // namespace velto::device
