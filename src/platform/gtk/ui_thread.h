// Getting work onto the GTK thread from anywhere.
#pragma once

#include <functional>

namespace tavelund::platform::gtk {

// Queues `task` to run on the GTK main loop's thread. Never runs it on the calling thread, even
// when the loop is not running yet (it then runs once the loop starts).
void RunOnUiThread(std::function<void()> task);

}  // namespace tavelund::platform::gtk
