// What a teacher reads when a request to a web service failed on the way: a Korean explanation
// chosen by the failure's identity (the context's end, the body limit, curl's error kind), never
// the client's English text or the address it went to.
#pragma once

#include "core/error.h"

namespace tavelund::core {

// The transport failure `err` of HttpClient::Do as a Korean sentence, keeping `err` reachable
// through Is and As. A failure it does not recognise (one already told in Korean, such as a
// refused address) is given back unchanged.
Error ExplainHttpFailure(const Error& err);

}  // namespace tavelund::core
