#include "platform/sandbox_status.h"

#include <fmt/format.h>

#include "core/paths.h"
#include "core/strings.h"

namespace tavelund::platform::sandbox {

namespace {

std::vector<std::string> ConfinedWrites() {
  return {"프로젝트 폴더", "명령마다 새로 만들고 끝나면 지우는 임시 폴더",
          "빌드에 필요한 패키지 캐시(npm, pnpm, Go, corepack)"};
}

std::vector<std::string> ConfinedSecrets() {
  return {"SSH 키와 GnuPG 열쇠(~/.ssh, ~/.gnupg)",
          "키링과 브라우저 프로필",
          "타벨룬드 에디터의 데이터(프로젝트 목록, 감사 기록, 대화, 배포 기록)",
          "기기 토큰과 배포 정보 파일",
          "다른 프로젝트",
          "홈 폴더의 나머지(빌드 도구와 캐시 제외)"};
}

std::string SizeLimitSentence() {
  return fmt::format("파일 하나는 {} MiB까지만 쓸 수 있습니다.", kMaxWrittenFileBytes / (1024 * 1024));
}

}  // namespace

SandboxInfo DescribeSandbox() {
  const std::string setting = core::ToLowerAscii(core::TrimSpace(core::GetEnv(kModeVariable)));
  const Mode mode = ActiveMode();
  return DescribeSandbox(mode, mode == Mode::kLandlock ? LandlockAbi() : 0, setting == ModeName(mode));
}

SandboxInfo DescribeSandbox(Mode mode, int landlock_abi, bool forced) {
  SandboxInfo info{.mode = std::string(ModeName(mode))};
  switch (mode) {
    case Mode::kLandlock:
      info.landlockAbi = landlock_abi;
      info.summary = fmt::format(
          "리눅스 커널의 Landlock(ABI {})으로 명령을 격리해, 프로젝트 폴더 밖에는 쓸 수 없고 "
          "비밀 정보는 읽을 수 없습니다. {}",
          landlock_abi, SizeLimitSentence());
      break;
    case Mode::kBubblewrap:
      info.summary = fmt::format(
          "bubblewrap으로 명령을 격리해, 프로젝트 폴더 밖에는 쓸 수 없고 비밀 정보는 읽을 수 "
          "없습니다. {}",
          SizeLimitSentence());
      break;
    case Mode::kNone:
      info.weaker = true;
      info.summary = "이 컴퓨터에서는 명령을 격리할 수 없어, 모든 명령을 실행 전에 확인합니다.";
      info.canWrite = {"선생님 계정이 쓸 수 있는 모든 파일(격리 없음)"};
      info.notice =
          forced ? "설정(TAVELUND_SANDBOX=none)으로 명령 격리를 껐습니다. 명령이 홈 폴더와 다른 "
                   "프로젝트, 비밀 정보에 닿을 수 있어 보호가 약합니다. 그래서 모든 명령을 "
                   "실행하기 전에 선생님께 확인을 받습니다."
                 : "이 컴퓨터의 커널은 Landlock을 제공하지 않고 bubblewrap(bwrap)도 설치되어 있지 "
                   "않아, 명령을 격리할 수 없습니다. 명령이 홈 폴더와 다른 프로젝트, 비밀 정보에 "
                   "닿을 수 있어 보호가 약합니다. 그래서 모든 명령을 실행하기 전에 선생님께 확인을 "
                   "받습니다. bubblewrap 패키지를 설치하면 보호가 강해집니다.";
      return info;
  }
  info.canWrite = ConfinedWrites();
  info.cannotRead = ConfinedSecrets();
  return info;
}

}  // namespace tavelund::platform::sandbox
