// Reading the relay's record of a submission: the receipt made from it, and what it tells.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json_value.h"
#include "market/records.h"

namespace tavelund::market {

// The notice a receipt carries when a deployment was given but the relay does not state the link.
inline constexpr std::string_view kLinkUnconfirmedNotice =
    "배포 링크 없이 마켓 등록을 신청했습니다: 배포 연결이 확인되지 않았습니다";

// The text form of a JSON value: a number as written, a string unchanged, null as "<nil>", true
// and false as words; objects and arrays as their compact JSON.
std::string TextForm(const json::Value& value);

// The RemoteSubmission of a relay `submission` object asked for by `id` (the id unchanged).
RemoteSubmission RemoteFromRecord(const std::string& id, const json::Value& submission);

// The relay states the entry was withdrawn (it answers such an entry with status "withdrawn").
bool IsWithdrawn(const RemoteSubmission& remote);

// The receipt of an entry read back from the relay: linked when the relay states the link to
// `deployment`; the notice (or, with a deployment, kLinkUnconfirmedNotice) otherwise; ids, digest,
// status and time from the relay where it gives them, else from `plan`.
Receipt MakeReceipt(const RemoteSubmission& remote,
                    const std::optional<SourceDeployment>& deployment, std::string_view notice,
                    const Plan& plan);

}  // namespace tavelund::market
