// The release server: the signed manifest and the installer it names.
#include "simulator/service_handlers.h"

namespace tavelund::sim {

SimResponse ReleaseManifest(ServiceContext ctx, const SimRequest& request) {
  // This path needs the app in the query; the other manifest path routed here already names it, so
  // its query is not looked at.
  if (request.path == "/api/releases/buildtest/manifest" && request.Query("app") != "editor-test") {
    return ErrorResponse(404, "not_found", "알 수 없는 앱입니다");
  }
  return JsonResponse(200, ctx.state.release.manifest_json);
}

SimResponse ReleaseFile(ServiceContext ctx, const SimRequest&, std::string_view name) {
  const Release& release = ctx.state.release;
  // The name is only compared with the one stored release and does not reach a file system path.
  if (name != release.file_name) return ErrorResponse(404, "not_found", "없는 파일입니다");
  return {.status = 200,
          .headers = {{"Content-Type", "application/octet-stream"}},
          .body = release.installer};
}

}  // namespace tavelund::sim
