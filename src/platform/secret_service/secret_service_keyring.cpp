/*
 * Stores, reads and deletes secrets through libsecret's blocking calls, one operation at a time
 * per keyring object. Get, Set and Delete share one path: check the names, take the mutex, get the
 * loaded library, start a Deadline, open the service, then search or create. The same Deadline
 * goes into each bus call, so the time limit covers the operation as a whole. Small owner classes
 * release what libsecret hands out. They are declared after the Deadline, so they are released
 * before it, and the mutex is let go last.
 */
#include "platform/secret_service/secret_service_keyring.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "platform/secret_service/libsecret_library.h"

namespace tavelund::platform::secret_service {

namespace {

// What our entries are saved under.
const SecretSchema kSchema = {
    "kr.tavelund.Editor.Secret",
    SECRET_SCHEMA_NONE,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
};
// What Get and Delete look for: the same two attributes under any schema, so an entry another
// program keeps for us (the launcher's account) is found whatever schema that program saves with.
const SecretSchema kLookupSchema = {
    "kr.tavelund.Editor.Secret",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
};

// Puts the sentinel in front of the reason, so callers can still match ErrKeyringUnavailable with
// core::Is while the message says what happened.
core::Error Unavailable(std::string_view reason) {
  return core::Errorf("{}: {}", ErrKeyringUnavailable, reason);
}

// A cancellable that a timer cancels once the operation's time is up. Every libsecret call of one
// operation takes it, so a bus or a service that never answers ends the call instead of the
// request thread.
class Deadline {
 public:
  Deadline(const LibSecret& lib, std::chrono::milliseconds timeout)
      : lib_(lib), cancellable_(lib.cancellable_new()), timeout_(timeout) {
    // Started in the body, when the mutex, condition variable and flags the thread uses have all
    // been constructed.
    timer_ = std::thread([this] {
      std::unique_lock lock(mu_);
      // The predicate form ignores spurious wake-ups and gives false only when the time has run
      // out with done_ still unset. An operation that finishes first is therefore never marked as
      // expired.
      if (!done_changed_.wait_for(lock, timeout_, [this] { return done_; })) {
        // Set before the cancel and under the mutex, so by the time a cancelled call returns and
        // Failure takes the lock, the time-out is already on record.
        expired_ = true;
        lib_.cancellable_cancel(cancellable_);
      }
    });
  }
  ~Deadline() {
    {
      // The flag changes under the mutex, so the timer cannot miss it between testing the
      // predicate and going to sleep.
      std::lock_guard lock(mu_);
      done_ = true;
    }
    done_changed_.notify_all();
    // The join has to come before the unref, because the timer may still be inside
    // cancellable_cancel. It also keeps the thread from outliving the members and the library
    // reference it uses.
    timer_.join();
    lib_.object_unref(cancellable_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* get() const { return cancellable_; }

  // ErrKeyringUnavailable for a failed call: the time-out when it struck, else what the bus or
  // the service said. Frees `error`.
  core::Error Failure(GError* error, std::string_view doing) {
    std::string reason;
    {
      std::lock_guard lock(mu_);
      // A cancelled call only reports a generic cancellation, so the flag decides the wording.
      // With a 300 ms limit, an open that takes 200 ms leaves 100 ms for the search, and the
      // message still names 300.
      if (expired_) {
        reason = fmt::format("비밀 저장 서비스가 {}밀리초 안에 응답하지 않았습니다", timeout_.count());
      }
    }
    if (reason.empty()) {
      reason = fmt::format("{}: {}", doing, error != nullptr ? error->message : "알 수 없는 오류");
    }
    if (error != nullptr) lib_.error_free(error);
    return Unavailable(reason);
  }

 private:
  const LibSecret& lib_;
  GCancellable* const cancellable_;
  const std::chrono::milliseconds timeout_;
  std::mutex mu_;
  std::condition_variable done_changed_;
  bool done_ = false;
  bool expired_ = false;
  std::thread timer_;
};

// The attributes that name an entry; the table borrows the two texts.
class Attributes {
 public:
  // The table is created without destroy functions and keeps bare pointers to the characters. Both
  // strings must outlive this object, so pass named strings and never temporaries.
  Attributes(const LibSecret& lib, const std::string& service, const std::string& account)
      : lib_(lib), table_(lib.hash_table_new(lib.str_hash, lib.str_equal)) {
    lib_.hash_table_insert(table_, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    lib_.hash_table_insert(table_, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  }
  ~Attributes() { lib_.hash_table_unref(table_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* get() const { return table_; }

 private:
  const LibSecret& lib_;
  GHashTable* const table_;
};

// A GObject reference, released at the end of its scope.
template <typename T>
class Ref {
 public:
  // Takes over the caller's reference without adding one. Null is accepted, so a call's result can
  // be wrapped before its error is checked.
  Ref(const LibSecret& lib, T* object) : lib_(lib), object_(object) {}
  ~Ref() {
    if (object_ != nullptr) lib_.object_unref(object_);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  const LibSecret& lib_;
  T* const object_;
};

// The items of a search, released with the list.
class ItemList {
 public:
  ItemList(const LibSecret& lib, GList* list) : lib_(lib), list_(list) {}
  ~ItemList() {
    // The list and a reference to each item both belong to this object, so the items are released
    // first and the nodes after them. An empty list is null and skips the loop.
    for (GList* node = list_; node != nullptr; node = node->next) lib_.object_unref(node->data);
    lib_.list_free(list_);
  }
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  // Hands out borrowed items: `fn` must not release them or keep them beyond the life of the list.
  // A return inside `fn` ends only that item's turn, not the walk.
  template <typename Fn>
  void ForEach(Fn fn) const {
    for (GList* node = list_; node != nullptr; node = node->next) {
      fn(static_cast<SecretItem*>(node->data));
    }
  }

 private:
  const LibSecret& lib_;
  GList* const list_;
};

constexpr std::string_view kLocked =
    "키체인이 잠겨 있습니다. 데스크톱에서 키체인(암호 및 키)을 잠금 해제한 뒤 다시 시도해 주세요";

class SecretServiceKeyring final : public KeyringStore {
 public:
  explicit SecretServiceKeyring(SecretServiceOptions options) : options_(options) {}

  core::Result<std::string> Get(std::string_view service, std::string_view account) override {
    if (core::Error refused = CheckKeyringEntry(service, account)) return refused;
    std::lock_guard lock(mu_);
    const LibSecret& lib = *TRY(Library());
    Deadline deadline(lib, options_.timeout);
    Ref<SecretService> bus_service(lib, TRY(OpenService(lib, deadline)));
    // The views need not end in NUL, but the table needs C strings. These copies are declared
    // before the table so that they are destroyed after it.
    const std::string service_text(service), account_text(account);
    Attributes attributes(lib, service_text, account_text);
    GError* error = nullptr;
    // Without SECRET_SEARCH_ALL the search would stop at one match, and a locked entry could hide
    // a readable one. No unlock flag is passed, so locked items come back still locked and without
    // a prompt.
    ItemList items(lib, lib.service_search_sync(
                            bus_service.get(), &kLookupSchema, attributes.get(),
                            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL |
                                                           SECRET_SEARCH_LOAD_SECRETS),
                            deadline.get(), &error));
    if (error != nullptr) return deadline.Failure(error, "비밀 값을 찾지 못했습니다");
    std::optional<std::string> found;
    bool saw_locked = false;
    items.ForEach([&](SecretItem* item) {
      // The first readable secret wins. Locked items and items without a loaded secret are passed
      // over, since a later match may still have one.
      if (found) return;
      if (lib.item_get_locked(item)) {
        saw_locked = true;
        return;
      }
      SecretValue* value = lib.item_get_secret(item);
      if (value == nullptr) return;
      gsize length = 0;
      const gchar* bytes = lib.value_get(value, &length);
      // Copied by length before the value is released, because `bytes` points into the value's own
      // memory.
      found = std::string(bytes, length);
      lib.value_unref(value);
    });
    if (found) return *std::move(found);
    // A locked match counts only when nothing could be read: one locked and one readable match
    // give the secret, a locked one alone gives this error, and no match at all gives
    // ErrSecretNotFound.
    if (saw_locked) return Unavailable(kLocked);
    return ErrSecretNotFound;
  }

  core::Error Set(std::string_view service, std::string_view account,
                  std::string_view secret) override {
    if (core::Error refused = CheckKeyringEntry(service, account, secret)) return refused;
    std::lock_guard lock(mu_);
    const core::Result<const LibSecret*> loaded = Library();
    if (!loaded) return loaded.error();
    const LibSecret& lib = **loaded;
    Deadline deadline(lib, options_.timeout);
    core::Result<SecretService*> opened = OpenService(lib, deadline);
    if (!opened) return opened.error();
    Ref<SecretService> bus_service(lib, *opened);
    GError* error = nullptr;
    Ref<SecretCollection> collection(
        lib, lib.collection_for_alias_sync(bus_service.get(), SECRET_COLLECTION_DEFAULT,
                                           SECRET_COLLECTION_NONE, deadline.get(), &error));
    if (error != nullptr) return deadline.Failure(error, "기본 키체인을 찾지 못했습니다");
    // libsecret gives null without an error when no collection carries the default alias, so this
    // needs its own test after the error check.
    if (!collection) return Unavailable("기본 키체인이 없습니다");
    // Never unlocked from here: that would put up a prompt this thread would have to wait on.
    if (lib.collection_get_locked(collection.get())) return Unavailable(kLocked);

    const std::string service_text(service), account_text(account);
    Attributes attributes(lib, service_text, account_text);
    const std::string label = KeyringEntryLabel(service, account);
    SecretValue* value = lib.value_new(secret.data(), static_cast<gssize>(secret.size()),
                                       "text/plain");
    // With SECRET_ITEM_CREATE_REPLACE, saving the same service and account again overwrites the
    // entry instead of adding a second one.
    Ref<SecretItem> item(lib, lib.item_create_sync(collection.get(), &kSchema, attributes.get(),
                                                   label.c_str(), value,
                                                   SECRET_ITEM_CREATE_REPLACE, deadline.get(),
                                                   &error));
    // Released before the error checks, so that the early returns below do not leak our reference
    // to the secret.
    lib.value_unref(value);
    if (error != nullptr) return deadline.Failure(error, "비밀 값을 저장하지 못했습니다");
    if (!item) return Unavailable("비밀 값을 저장하지 못했습니다");
    return {};
  }

  core::Error Delete(std::string_view service, std::string_view account) override {
    if (core::Error refused = CheckKeyringEntry(service, account)) return refused;
    std::lock_guard lock(mu_);
    const core::Result<const LibSecret*> loaded = Library();
    if (!loaded) return loaded.error();
    const LibSecret& lib = **loaded;
    Deadline deadline(lib, options_.timeout);
    core::Result<SecretService*> opened = OpenService(lib, deadline);
    if (!opened) return opened.error();
    Ref<SecretService> bus_service(lib, *opened);
    const std::string service_text(service), account_text(account);
    Attributes attributes(lib, service_text, account_text);
    GError* error = nullptr;
    // Asks for all matches, since the same two attributes may exist under several schemas. The
    // secrets themselves are not loaded, as deleting does not need them.
    ItemList items(lib, lib.service_search_sync(bus_service.get(), &kLookupSchema, attributes.get(),
                                                SECRET_SEARCH_ALL, deadline.get(), &error));
    if (error != nullptr) return deadline.Failure(error, "비밀 값을 찾지 못했습니다");
    bool found = false;
    bool saw_locked = false;
    core::Error failure;
    items.ForEach([&](SecretItem* item) {
      found = true;
      if (lib.item_get_locked(item)) {
        saw_locked = true;
        return;
      }
      // After the first failure nothing more is deleted, so a run-out deadline is not tried again
      // on each remaining item. Items already deleted stay deleted.
      if (failure) return;
      GError* delete_error = nullptr;
      if (!lib.item_delete_sync(item, deadline.get(), &delete_error)) {
        failure = deadline.Failure(delete_error, "비밀 값을 지우지 못했습니다");
      }
    });
    // A failed deletion outranks a locked item, and a locked item outranks success. With two
    // unlocked matches and one locked, the two are deleted and the call still reports the lock.
    if (failure) return failure;
    if (saw_locked) return Unavailable(kLocked);
    if (!found) return ErrSecretNotFound;
    return {};
  }

 private:
  static core::Result<const LibSecret*> Library() {
    const core::Result<LibSecret>& loaded = LoadLibSecret();
    if (!loaded) return Unavailable(loaded.error().message());
    // Points into the result that LoadLibSecret returns by reference, so no copy of the function
    // table is made.
    return &*loaded;
  }

  // The caller owns the returned service and wraps it in a Ref at once. The session opened here is
  // what secrets travel through later.
  static core::Result<SecretService*> OpenService(const LibSecret& lib, Deadline& deadline) {
    GError* error = nullptr;
    SecretService* opened =
        lib.service_open_sync(lib.service_get_type(), nullptr, SECRET_SERVICE_OPEN_SESSION,
                              deadline.get(), &error);
    if (error != nullptr || opened == nullptr) {
      if (opened != nullptr) lib.object_unref(opened);
      return deadline.Failure(error, "세션 버스의 비밀 저장 서비스에 연결하지 못했습니다");
    }
    return opened;
  }

  const SecretServiceOptions options_;
  // One call at a time: each is short, and libsecret's synchronous calls then never share state.
  std::mutex mu_;
};

}  // namespace

std::shared_ptr<KeyringStore> NewSecretServiceKeyring(SecretServiceOptions options) {
  return std::make_shared<SecretServiceKeyring>(options);
}

}  // namespace tavelund::platform::secret_service
