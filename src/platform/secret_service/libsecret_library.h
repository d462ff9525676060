// libsecret, opened at the first keyring call instead of at process start.
//
// libsecret brings GLib, GIO, GObject and libgcrypt with it. The command-line program (`invoke`,
// `--serve`) loads none of them otherwise, and most of its runs never touch a secret; the window
// program has GLib already and pays only for libsecret itself. So neither program links it: the
// calls the keyring makes are looked up here once, by soname, as the loader would have. Only
// this folder sees libsecret's and GLib's headers.
#pragma once

#include <libsecret/secret.h>

#include "core/result.h"

namespace tavelund::platform::secret_service {

struct LibSecret {
  decltype(&::secret_service_get_type) service_get_type = nullptr;
  decltype(&::secret_service_open_sync) service_open_sync = nullptr;
  decltype(&::secret_service_search_sync) service_search_sync = nullptr;
  decltype(&::secret_service_lock_sync) service_lock_sync = nullptr;
  decltype(&::secret_collection_for_alias_sync) collection_for_alias_sync = nullptr;
  decltype(&::secret_collection_get_locked) collection_get_locked = nullptr;
  decltype(&::secret_item_create_sync) item_create_sync = nullptr;
  decltype(&::secret_item_get_locked) item_get_locked = nullptr;
  decltype(&::secret_item_get_secret) item_get_secret = nullptr;
  decltype(&::secret_item_delete_sync) item_delete_sync = nullptr;
  decltype(&::secret_value_new) value_new = nullptr;
  decltype(&::secret_value_get) value_get = nullptr;
  decltype(&::secret_value_unref) value_unref = nullptr;
  // GLib, GObject and GIO, found through libsecret's own dependencies.
  decltype(&::g_hash_table_new) hash_table_new = nullptr;
  decltype(&::g_hash_table_insert) hash_table_insert = nullptr;
  decltype(&::g_hash_table_unref) hash_table_unref = nullptr;
  decltype(&::g_str_hash) str_hash = nullptr;
  decltype(&::g_str_equal) str_equal = nullptr;
  decltype(&::g_list_free) list_free = nullptr;
  decltype(&::g_object_unref) object_unref = nullptr;
  decltype(&::g_error_free) error_free = nullptr;
  decltype(&::g_cancellable_new) cancellable_new = nullptr;
  decltype(&::g_cancellable_cancel) cancellable_cancel = nullptr;
  decltype(&::g_io_error_quark) io_error_quark = nullptr;
};

// The library's calls, or why it cannot be opened (not installed, a symbol missing). Opened once
// per process and never closed.
const core::Result<LibSecret>& LoadLibSecret();

}  // namespace tavelund::platform::secret_service
