// libcurl, loaded at the first HTTP request instead of at process start.
//
// libcurl brings some twenty-five libraries of its own (GnuTLS, Kerberos, LDAP, SSH, IDN, …);
// loading and relocating them cost more than everything else `tavelund-editor --version`,
// `invoke` and `--serve` load, and most of those runs never make a request. So the program does
// not link libcurl: these definitions of the libcurl calls the HTTP client makes stand in for the
// library's own and open it (by its soname, as the loader would have) on first use. The same
// technique as Implib.so's trampolines, written out for the nine calls we use.
//
// If libcurl cannot be opened, curl_global_init and curl_easy_init fail as libcurl itself does
// when it cannot start, so requests end with the client's usual error; the reason is logged once.
// The stand-ins below are functions of libcurl's names; its type-checking macros would rename them.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

#include "core/log.h"

namespace {

struct Curl {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  bool loaded = false;
};

template <typename Fn>
bool Bind(void* library, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(::dlsym(library, name));
  return slot != nullptr;
}

const Curl& Library() {
  static const Curl curl = [] {
    Curl c;
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      tavelund::core::Logf("libcurl을 불러올 수 없습니다: {}", ::dlerror());
      return c;
    }
    c.loaded = Bind(library, "curl_global_init", c.global_init) &&
               Bind(library, "curl_easy_init", c.easy_init) &&
               Bind(library, "curl_easy_cleanup", c.easy_cleanup) &&
               Bind(library, "curl_easy_perform", c.easy_perform) &&
               Bind(library, "curl_easy_strerror", c.easy_strerror) &&
               Bind(library, "curl_easy_setopt", c.easy_setopt) &&
               Bind(library, "curl_easy_getinfo", c.easy_getinfo) &&
               Bind(library, "curl_slist_append", c.slist_append) &&
               Bind(library, "curl_slist_free_all", c.slist_free_all);
    if (!c.loaded) tavelund::core::Logf("libcurl을 불러올 수 없습니다: {}", ::dlerror());
    return c;
  }();
  return curl;
}

// Every libcurl option and information value is one argument of long, curl_off_t, a data
// pointer or a function pointer: on the 64-bit targets we build for, all are passed alike in
// one general register or stack slot, so it is read as a pointer and passed on unchanged (libcurl
// reads it back with the type the option names).
void* OneArgument(va_list args) { return va_arg(args, void*); }

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  const Curl& curl = Library();
  return curl.loaded ? curl.global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
  const Curl& curl = Library();
  return curl.loaded ? curl.easy_init() : nullptr;
}

// Only reached with a handle curl_easy_init gave, so the library is loaded.
void curl_easy_cleanup(CURL* handle) { Library().easy_cleanup(handle); }

CURLcode curl_easy_perform(CURL* handle) { return Library().easy_perform(handle); }

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  va_list args;
  va_start(args, option);
  void* value = OneArgument(args);
  va_end(args);
  return Library().easy_setopt(handle, option, value);
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  va_list args;
  va_start(args, info);
  void* out = OneArgument(args);
  va_end(args);
  return Library().easy_getinfo(handle, info, out);
}

const char* curl_easy_strerror(CURLcode code) {
  const Curl& curl = Library();
  return curl.loaded ? curl.easy_strerror(code) : "libcurl is not available";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  const Curl& curl = Library();
  return curl.loaded ? curl.slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  const Curl& curl = Library();
  if (curl.loaded) curl.slist_free_all(list);
}

}  // extern "C"
