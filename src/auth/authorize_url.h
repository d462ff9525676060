// Where the sign-in service lives and the address the browser is sent to.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "auth/pkce.h"
#include "core/result.h"

namespace tavelund::auth {

// Reads one environment variable ("" when unset); tests pass their own.
using EnvLookup = std::function<std::string(const char* name)>;

// The sign-in service's base URL: VELMORA_AUTH_BASE_URL, else VELMORA_BASE_URL, else the built-in
// origin. A value of only white space counts as unset; a taken value loses its trailing "/".
std::string ResolveAuthBaseURL(const EnvLookup& env);
std::string ResolveAuthBaseURL();

// `baseURL`'s scheme and host with the path /api/auth/native/authorize and the query client_id,
// code_challenge, code_challenge_method=S256, prompt=select_account, provider (lower case),
// redirect_uri and state, in that order. The nonce is not sent. A base that cannot be parsed
// gives the parser's error.
core::Result<std::string> BuildSocialAuthorizeURL(std::string_view baseURL,
                                                  std::string_view provider,
                                                  std::string_view redirectURI,
                                                  const PKCEParams& params);

// `text` escaped as a form value ("+" for a blank, %XX for everything but letters, digits and
// "-_.~").
std::string QueryEscape(std::string_view text);

}  // namespace tavelund::auth
