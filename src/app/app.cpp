#include "app/app.h"

#include "core/log.h"

namespace tavelund::app {

core::Context App::context() const {
  const std::shared_ptr<const core::Context> stored = ctx_.load();
  return stored ? *stored : core::Context::Background();
}

core::Partial<std::string> App::InvokeModule(std::string_view module_id, std::string_view operation,
                                             std::string_view payload) const {
  return registry_.Invoke(context(), module_id, operation, payload);
}

void App::Startup(const core::Context& ctx) {
  ctx_.store(std::make_shared<const core::Context>(ctx));
  for (const core::Error& failure : registry_.InitAll(ctx)) {
    core::Logf("모듈 초기화 실패: {}", failure.message());
  }
}

}  // namespace tavelund::app
