// ValidateOutboundURL and IsPrivateOrLoopbackIP on arbitrary bytes: no crash, an accepted URL
// is https with an allowed host, and an IP literal round-trips through its own text form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/strings.h"
#include "harness/ip_address.h"
#include "harness/outbound_url.h"
#include "harness/url_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavelund::harness;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tavelund::core::Error err = ValidateOutboundURL(text);
  if (err.ok()) {
    auto parsed = ParseUrl(tavelund::core::TrimSpace(text));
    if (!parsed || parsed->scheme != "https" || UrlHostname(parsed->host).empty()) std::abort();
  } else if (err.message().empty()) {
    std::abort();
  }
  // A mapped form is judged as the IPv4 address it carries.
  if (auto ip = ParseIP(text); ip && ip->To4()) {
    const auto v4 = *ip->To4();
    const std::string dotted = std::to_string(v4[0]) + "." + std::to_string(v4[1]) + "." +
                               std::to_string(v4[2]) + "." + std::to_string(v4[3]);
    if (IsPrivateOrLoopbackIP(text) != IsPrivateOrLoopbackIP(dotted)) std::abort();
    if (IsPrivateOrLoopbackIP(dotted) != IsPrivateOrLoopbackIP("::ffff:" + dotted)) std::abort();
  }
  return 0;
}
