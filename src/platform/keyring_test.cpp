/*
 * Checks the entry rules through a table of inputs and expected messages, then the behaviour of
 * the empty keyring slot. No real secret service is needed.
 */
#include "platform/keyring.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelund::platform {
namespace {

// The `s` suffix keeps the NUL inside the names below. A plain literal would be cut at the NUL,
// and the case would test an ordinary name.
TEST(KeyringEntry, NamesAndSizesAreCheckedBeforeAnyStoreSeesThem) {
  using namespace std::string_literals;
  const std::string long_name(kMaxEntryNameBytes + 1, 's');
  // Both sides of each limit are covered: secrets of 2560 and 2561 bytes, names of 511 and 512.
  struct Case {
    std::string service, account, secret;
    std::string refusal;  // "" when allowed
  } cases[] = {
      {"tavelund-integration", "tvt-token", "tvt_x", ""},
      {"tavelund-integration", "tvt-token", std::string(kMaxSecretBytes, 'x'), ""},
      {std::string(kMaxEntryNameBytes, 's'), "a", "x", ""},
      {"tavelund-integration", "tvt-token", std::string(kMaxSecretBytes + 1, 'x'),
       "저장할 비밀 값이 너무 큽니다 (최대 2560바이트)"},
      // A NUL would end the attribute text early and so name another entry.
      {"tavelund-integration\0x"s, "tvt-token", "x",
       "키체인 항목 이름이 올바르지 않습니다: 서비스 이름에 NUL 문자가 있습니다"},
      {"tavelund-integration", "tvt-token\0"s, "x",
       "키체인 항목 이름이 올바르지 않습니다: 계정 이름에 NUL 문자가 있습니다"},
      {long_name, "a", "x", "키체인 항목 이름이 올바르지 않습니다: 서비스 이름이 511바이트를 넘습니다"},
      {"s", "\xff\xfe", "x", "키체인 항목 이름이 올바르지 않습니다: 계정 이름이 UTF-8이 아닙니다"},
      {"교사", "계정", "\xff", ""},  // a secret is bytes
      {"s", long_name, "x", "키체인 항목 이름이 올바르지 않습니다: 계정 이름이 511바이트를 넘습니다"},
  };
  for (const Case& c : cases) {
    // A success has an empty message, so one comparison serves allowed and refused cases; the
    // sizes printed on failure identify the case.
    EXPECT_EQ(CheckKeyringEntry(c.service, c.account, c.secret).message(), c.refusal)
        << c.service.size() << "/" << c.account.size() << "/" << c.secret.size();
  }
  EXPECT_EQ(KeyringEntryLabel("tavelund-integration", "tvt-token"),
            "타벨룬드 에디터: tavelund-integration/tvt-token");
}

TEST(KeyringSlot, WithoutAnInstalledKeyringEveryCallIsUnavailable) {
  // The slot is shared by the whole process, so it is cleared here in case another test filled it.
  SetKeyring(nullptr);
  const auto keyring = CurrentKeyring();
  EXPECT_TRUE(core::Is(keyring->Get("s", "a").error(), ErrKeyringUnavailable));
  EXPECT_TRUE(core::Is(keyring->Set("s", "a", "x"), ErrKeyringUnavailable));
  EXPECT_TRUE(core::Is(keyring->Delete("s", "a"), ErrKeyringUnavailable));
}

}  // namespace
}  // namespace tavelund::platform
