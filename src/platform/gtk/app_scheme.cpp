/*
 * Answers the web view's requests for the interface scheme from a lookup function instead of a
 * network. RegisterAppScheme puts the lookup and the policy in one heap-allocated state, which
 * WebKit passes back to OnAppRequest with each request. A request is finished exactly once, either
 * with a not-found error or with a response carrying the asset's bytes and headers.
 */
#include "platform/gtk/app_scheme.h"

#include <libsoup/soup.h>

#include <string_view>

#include "platform/navigation_policy.h"

namespace tavelund::platform::gtk {

namespace {

struct SchemeState {
  AssetLookup lookup;
  std::string content_security_policy;
};

void FinishNotFound(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  // The request does not take over the error, so it is freed here.
  g_error_free(error);
}

void OnAppRequest(WebKitURISchemeRequest* request, gpointer state_data) {
  const auto* state = static_cast<const SchemeState*>(state_data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Another host under the same scheme would be another origin sharing our files.
  if (uri == nullptr || path == nullptr || !IsInterfaceUrl(uri)) return FinishNotFound(request);

  // Calling an empty std::function throws, so a missing lookup is treated like an unknown path.
  const std::optional<Asset> asset = state->lookup ? state->lookup(path) : std::nullopt;
  if (!asset) return FinishNotFound(request);

  // The bytes live in the executable for the whole run: no copy needed.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(asset->bytes.data(), asset->bytes.size(), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
  // The C calls below need a null-terminated string.
  const std::string mime(asset->mime_type);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  // An empty policy leaves the header out altogether.
  if (!state->content_security_policy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                state->content_security_policy.c_str());
  }
  // The page must go by the declared type, so a script or stylesheet given the wrong MIME type by
  // the lookup is refused.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership

  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops only the references created here; the stream and response stay alive as long as WebKit
  // holds its own.
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void RegisterAppScheme(WebKitWebContext* context, AssetLookup lookup,
                       std::string content_security_policy) {
  const std::string scheme(kInterfaceScheme);
  // Must outlive this call, since requests arrive later; the deleter passed below frees it.
  auto* state = new SchemeState{std::move(lookup), std::move(content_security_policy)};
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), &OnAppRequest, state,
      [](gpointer data) { delete static_cast<SchemeState*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tavelund::platform::gtk
