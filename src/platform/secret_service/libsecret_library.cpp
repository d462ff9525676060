#include "platform/secret_service/libsecret_library.h"

#include <dlfcn.h>

#include <string>

namespace tavelund::platform::secret_service {

namespace {

std::string DlError() {
  const char* reason = ::dlerror();
  return reason != nullptr ? reason : "unknown dynamic loader error";
}

template <typename Fn>
bool Bind(void* library, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(::dlsym(library, name));
  return slot != nullptr;
}

core::Result<LibSecret> Open() {
  void* library = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return core::Errorf("libsecret을 불러올 수 없습니다: {}", DlError());
  }
  LibSecret s;
  const bool bound =
      Bind(library, "secret_service_get_type", s.service_get_type) &&
      Bind(library, "secret_service_open_sync", s.service_open_sync) &&
      Bind(library, "secret_service_search_sync", s.service_search_sync) &&
      Bind(library, "secret_service_lock_sync", s.service_lock_sync) &&
      Bind(library, "secret_collection_for_alias_sync", s.collection_for_alias_sync) &&
      Bind(library, "secret_collection_get_locked", s.collection_get_locked) &&
      Bind(library, "secret_item_create_sync", s.item_create_sync) &&
      Bind(library, "secret_item_get_locked", s.item_get_locked) &&
      Bind(library, "secret_item_get_secret", s.item_get_secret) &&
      Bind(library, "secret_item_delete_sync", s.item_delete_sync) &&
      Bind(library, "secret_value_new", s.value_new) &&
      Bind(library, "secret_value_get", s.value_get) &&
      Bind(library, "secret_value_unref", s.value_unref) &&
      Bind(library, "g_hash_table_new", s.hash_table_new) &&
      Bind(library, "g_hash_table_insert", s.hash_table_insert) &&
      Bind(library, "g_hash_table_unref", s.hash_table_unref) &&
      Bind(library, "g_str_hash", s.str_hash) && Bind(library, "g_str_equal", s.str_equal) &&
      Bind(library, "g_list_free", s.list_free) &&
      Bind(library, "g_object_unref", s.object_unref) &&
      Bind(library, "g_error_free", s.error_free) &&
      Bind(library, "g_cancellable_new", s.cancellable_new) &&
      Bind(library, "g_cancellable_cancel", s.cancellable_cancel) &&
      Bind(library, "g_io_error_quark", s.io_error_quark);
  if (!bound) {
    return core::Errorf("libsecret을 불러올 수 없습니다: {}", DlError());
  }
  return s;
}

}  // namespace

const core::Result<LibSecret>& LoadLibSecret() {
  static const core::Result<LibSecret> library = Open();
  return library;
}

}  // namespace tavelund::platform::secret_service
