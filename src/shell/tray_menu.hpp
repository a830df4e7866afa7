#pragma once
// What a click on a tray menu item does.
#include <string_view>

#include "runtime/app_handle.hpp"

namespace velto {

// The tray menu handler, on the main thread: acts on the item's id; an unknown id does nothing.
void handle_tray_menu(const AppHandle& app, std::string_view item_id);

}  // namespace velto
