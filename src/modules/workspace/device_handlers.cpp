// Linking the editor to the teacher's platform account, and the token it keeps for deploying.
#include "core/log.h"
#include "deploy/device_link.h"
#include "deploy/device_link_account.h"
#include "deploy/device_token.h"
#include "modules/workspace/workspace_module.h"
#include "platform/browser_opener.h"

namespace tavelund::modules::workspace {

core::Result<LinkedAccountReply> Module::GetLinkedAccount(const core::Context&) {
  return LinkedAccountReply{.account = deploy::GetLinkedAccount(),
                            .hasDeviceToken = !deploy::GetLinkedDeviceToken().empty()};
}

// Blocks until the browser flow ends (at most 180 seconds). The teacher reads only the
// explanation; the raw reason goes to the log for whoever helps them.
core::Result<DeviceTokenReply> Module::LinkDevice(const core::Context& ctx,
                                                  const ProviderRequest& request) {
  core::Result<std::string> masked = deploy::LinkDevice(ctx, request.provider, platform::OpenBrowser);
  if (!masked) {
    core::Logf("기기 연동 실패: {}", masked.error().message());
    return core::Error::New(deploy::AutoLinkMessage(masked.error()));
  }
  return DeviceTokenReply{.maskedToken = *masked};
}

core::Result<DeviceTokenReply> Module::SaveDeviceToken(const core::Context&,
                                                       const TokenRequest& request) {
  if (core::Error err = deploy::SaveLinkedDeviceToken(request.deviceToken)) return err;
  return DeviceTokenReply{.maskedToken = deploy::MaskDeviceToken(request.deviceToken)};
}

core::Result<UnlinkedReply> Module::UnlinkDevice(const core::Context&) {
  if (core::Error err = deploy::DeleteLinkedDeviceToken()) return err;
  return UnlinkedReply{};
}

}  // namespace tavelund::modules::workspace
