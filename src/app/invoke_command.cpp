#include "app/invoke_command.h"

namespace tavelund::app {

int RunInvokeCommand(const App& app, std::span<const std::string> args, std::ostream& out,
                     std::ostream& err) {
  if (args.size() < 2 || args.size() > 3) {
    err << "사용법: tavelund-editor invoke MODULE OPERATION [PAYLOAD]\n";
    return 2;
  }
  const std::string payload = args.size() == 3 ? args[2] : "{}";
  const core::Partial<std::string> answer = app.InvokeModule(args[0], args[1], payload);
  if (!answer.value.empty()) out << answer.value << '\n';
  if (answer.error) {
    err << answer.error.message() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace tavelund::app
