#include "platform/gtk/ui_thread.h"

#include <glib.h>

namespace tavelund::platform::gtk {

void RunOnUiThread(std::function<void()> task) {
  using Task = std::function<void()>;
  // g_main_context_invoke would run the task right here when the loop is idle or not yet
  // started, on whatever thread asked; GTK must only ever be touched from its own thread.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

}  // namespace tavelund::platform::gtk
