/*
 * Drives the workspace module mostly through a real kernel, so payload checks and forbidden names
 * are tested along with the handlers. SetUp builds a registry in the test home, gives it to one
 * module and registers that module; tests then send JSON with Call and compare the JSON or error
 * that comes back. State builds up inside a test, where later calls rely on the project an earlier
 * one created. Manifest, capabilities and the answer to an unknown operation are asked of the
 * module directly.
 */
#include "modules/workspace/workspace_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "builder/errors.h"
#include "builder/shell_runner.h"
#include "core/files.h"
#include "kernel/errors.h"
#include "kernel/registry.h"
#include "support/temp_home.h"
#include "workspace/copyright/errors.h"
#include "workspace/errors.h"
#include "support/error_matchers.h"

namespace tavelund::modules::workspace {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Keeps the module as well as the kernel, so a test can choose between the dispatched path and a
// direct call. Previews and deployments are left at their process-wide defaults, which no test
// here opens or lists.
class WorkspaceModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_ = std::make_shared<tavelund::workspace::ProjectRegistry>(
        test_support::TestHome() / "TavelundEditor" / "projects.json", test_support::TestHome() / "TavelundProjects",
        [](const std::string& dir, const std::string&, const std::string& name, const std::string&) {
          return core::WriteWholeFile(fs::path(dir) / "index.html", "<h1>" + name + "</h1>");
        });
    module_ = std::make_shared<Module>(registry_);
    ASSERT_FALSE(kernel_.Register(module_));
  }
  // The default payload is an empty object, not empty text: a strict operation accepts it, reaches
  // its handler and fails there for want of a slug or root.
  core::Partial<std::string> Call(std::string_view operation, std::string_view payload = "{}") {
    return kernel_.Invoke(core::Context::Background(), "workspace", operation, payload);
  }
  // Takes the slug as the registry stores it, in lower case: a project asked for as "Fraction"
  // becomes "fraction".
  fs::path ProjectDir(std::string_view slug) { return test_support::TestHome() / "TavelundProjects" / slug; }

  std::shared_ptr<tavelund::workspace::ProjectRegistry> registry_;
  std::shared_ptr<Module> module_;
  kernel::ModuleRegistry kernel_;
};

TEST_F(WorkspaceModuleTest, ManifestDeclaresItsOperationsAndTheCapabilityMap) {
  const kernel::ModuleManifest manifest = module_->Manifest();
  // Positions count from 0 in table order, so the last of 35 rows is number 34. A row put in the
  // middle shifts those behind it and fails the checks below.
  ASSERT_EQ(manifest.Operations.size(), 35u);
  EXPECT_EQ(manifest.Operations.front(), "listProjects");
  EXPECT_EQ(manifest.Operations[23], "runTerminal");
  EXPECT_EQ(manifest.Operations[27], "openSystemTerminal");
  EXPECT_EQ(manifest.Operations[28], "evaluateCommand");
  EXPECT_EQ(manifest.Operations[29], "readFileBytes");
  EXPECT_EQ(manifest.Operations[30], "inspectDeploy");
  EXPECT_EQ(manifest.Operations[31], "saveProvenance");
  EXPECT_EQ(module_->RequiredCapability("saveProvenance"), "workspace:write");
  EXPECT_EQ(manifest.Operations[32], "listDeployments");
  EXPECT_EQ(manifest.Operations.back(), "buildFreshness");
  EXPECT_EQ(module_->RequiredCapability("listDeployments"), "workspace:read");
  EXPECT_EQ(module_->RequiredCapability("inspectDeploy"), "workspace:read");
  EXPECT_EQ(module_->RequiredCapability("evaluateCommand"), "workspace:read");
  // Matches the text from its first brace, so the order of the keys is checked too, not only their
  // values.
  EXPECT_THAT(json::Write(manifest), StartsWith(R"({"id":"workspace","displayName":"프로젝트 워크스페이스","category":"workspace",)"));
  EXPECT_THAT(json::Write(manifest), HasSubstr(R"("icon":"fi fi-rr-folder","order":1})"));
  EXPECT_EQ(module_->RequiredCapability("linkDevice"), "workspace:deploy");
  // A declared row that asks for no capability gives the same empty answer as the misspelt name on
  // the next line.
  EXPECT_EQ(module_->RequiredCapability("listTemplates"), "");
  EXPECT_EQ(module_->RequiredCapability("ListProjects"), "") << "names are exact";
  EXPECT_FALSE(module_->Init(core::Context::Background()));
}

TEST_F(WorkspaceModuleTest, EvaluateCommandAnswersThePolicyWithoutRunningAnything) {
  // A file that would appear only if judging the touch command below also ran it.
  const fs::path marker = test_support::TestHome() / "ran";
  auto answer = Call("evaluateCommand", R"({"command":"rm -rf /"})");
  ASSERT_FALSE(answer.error) << answer.error.message();
  // A denied command is a successful answer, not an error. It does not ask for approval either,
  // since approval cannot lift a denial; the shutdown case of runTerminal shows the same.
  EXPECT_THAT(answer.value, StartsWith(R"({"allowed":false,"denied":true,"requiresApproval":false,"reason":")"));
  EXPECT_THAT(Call("evaluateCommand", R"({"command":"npm run build"})").value,
              StartsWith(R"({"allowed":true,)"));
  (void)Call("evaluateCommand", R"({"command":"touch )" + marker.string() + R"("})");
  EXPECT_FALSE(fs::exists(marker));
  // The command is sent under a key the request does not declare, so the strict row refuses it
  // before any judging.
  EXPECT_THAT(Call("evaluateCommand", R"({"cmd":"ls"})").error, test_support::IsError(kernel::ErrInvalidPayload));
}

TEST_F(WorkspaceModuleTest, ProjectLifecycleThroughTheKernel) {
  // listProjects does not read its payload, so text that is not JSON still gets the list, empty at
  // this point.
  EXPECT_EQ(Call("listProjects", "not json at all").value, "[]");
  // The name loses its outer spaces and the slug its capital. The lookup below asks for "FRACTION"
  // and still finds the project, so case does not matter there either.
  auto created = Call("createProject", R"({"name":" 분수 퀴즈 ","slug":"Fraction","template":"web-static"})");
  ASSERT_FALSE(created.error) << created.error.message();
  EXPECT_THAT(created.value, HasSubstr(R"("slug":"fraction","template":"web-static")"));
  EXPECT_THAT(Call("getProject", R"({"slug":"FRACTION"})").value, HasSubstr(R"("name":"분수 퀴즈")"));
  EXPECT_THAT(Call("renameProject", R"({"slug":"fraction","name":"새 이름"})").value, HasSubstr(R"("name":"새 이름")"));
  auto templates = Call("listTemplates", "ignored");
  EXPECT_THAT(templates.value, StartsWith(R"x([{"id":"web-static","name":"정적 웹 (Vanilla Web)","description":)x"));
  EXPECT_THAT(templates.value, ::testing::Not(HasSubstr(R"("files")")));
  EXPECT_EQ(Call("deleteProject", R"({"slug":"fraction"})").value, R"({"ok":true})");
  auto missing = Call("getProject", R"({"slug":"fraction"})");
  // The registry's own error comes through the kernel unchanged, with no partial value beside it.
  EXPECT_EQ(missing.error, tavelund::workspace::ErrProjectNotFound);
  EXPECT_EQ(missing.value, "");
}

TEST_F(WorkspaceModuleTest, FilesByProjectOrRoot) {
  ASSERT_FALSE(Call("createProject", R"({"name":"A","slug":"a","template":"web-static"})").error);
  const fs::path elsewhere = test_support::TestHome() / "elsewhere";
  ASSERT_FALSE(core::MakeDirs(elsewhere));
  ASSERT_FALSE(core::WriteWholeFile(elsewhere / "other.txt", "other"));

  // Both keys point at real folders with different files, so the tree that comes back shows which
  // one was used.
  const std::string both = R"({"slug":"a","root":")" + elsewhere.string() + R"("})";
  auto tree = Call("getTree", both);
  ASSERT_FALSE(tree.error);
  EXPECT_THAT(tree.value, HasSubstr(R"("name":"index.html")")) << "the slug wins over the root";
  EXPECT_THAT(Call("getTree", R"({"root":")" + elsewhere.string() + R"("})").value, HasSubstr("other.txt"));
  EXPECT_EQ(Call("getTree").error.message(), "프로젝트 식별자(slug) 또는 루트 경로가 필요합니다");

  // The folder src does not exist yet; writeFile makes it on the way. In the raw literal \n stays
  // a JSON escape, so the file gets a real line break and readFile escapes it again.
  EXPECT_EQ(Call("writeFile", R"({"slug":"a","path":"src/app.js","content":"let 점수 = 0;\n"})").value,
            R"({"ok":true})");
  EXPECT_EQ(Call("readFile", R"({"slug":"a","path":"src/app.js"})").value, R"({"content":"let 점수 = 0;\n"})");
  // createFile refuses a path that is already there, where writeFile would put new content in it.
  EXPECT_EQ(Call("createFile", R"({"slug":"a","path":"src/app.js"})").error, tavelund::workspace::ErrFileExists);
  EXPECT_EQ(Call("createFolder", R"({"slug":"a","path":"img"})").value, R"({"ok":true})");
  // Two steps up from the project leave its folder; the path itself is refused, whether or not
  // such a file exists.
  EXPECT_THAT(Call("readFile", R"({"slug":"a","path":"../../outside"})").error.message(),
              StartsWith("safepath violation: "));
  // The explicit length of 5 keeps the zero byte, which a plain C string would lose. The bytes 89
  // 50 4E 47 00 become "iVBORwA=", with one "=" because the last group holds two bytes.
  ASSERT_FALSE(core::WriteWholeFile(ProjectDir("a") / "img" / "dot.png", std::string("\x89PNG\0", 5)));
  EXPECT_EQ(Call("readFileBytes", R"({"slug":"a","path":"img/dot.png"})").value,
            R"({"base64":"iVBORwA=","size":5})");
  EXPECT_THAT(Call("readFileBytes", R"({"slug":"a","path":"../../outside"})").error.message(),
              StartsWith("safepath violation: "));
  auto unknown_key = Call("readFile", R"({"slug":"a","path":"x","mode":"r"})");
  EXPECT_THAT(unknown_key.error, test_support::IsError(kernel::ErrInvalidPayload));
  // The message names the offending key, so a caller can tell which part of the payload was
  // refused.
  EXPECT_EQ(unknown_key.error.message(),
            "invalid_operation_payload: 선언되지 않은 항목이 있습니다 (unknown field \"mode\")");
}

// Separates two kinds of bad news: a refused or unreadable project is a verdict inside a good
// answer, while a root that cannot be resolved is an error.
TEST_F(WorkspaceModuleTest, InspectDeployAnswersTheVerdictAndFailsOnlyWithoutARoot) {
  ASSERT_FALSE(Call("createProject", R"({"name":"A","slug":"a"})").error);
  auto clean = Call("inspectDeploy", R"({"slug":"a"})");
  ASSERT_FALSE(clean.error) << clean.error.message();
  EXPECT_THAT(clean.value, StartsWith(R"({"copyright":{"status":"clean","totalFiles":1,)"));
  // Nothing can build this project (no index.html, no build script): it is checked as it stands.
  EXPECT_THAT(clean.value, HasSubstr(R"("verdict":{"ok":true,"reason":"","message":""},"findings":[])"));

  // The project passed a moment ago, so this one file is what turns the verdict.
  ASSERT_FALSE(core::WriteWholeFile(ProjectDir("a") / "names.txt", "student_name: 김민수\n"));
  // Asked by root this time: the folder alone is enough, without its slug.
  auto refused = Call("inspectDeploy", R"({"root":")" + ProjectDir("a").string() + R"("})");
  ASSERT_FALSE(refused.error) << "a refusal is an answer, not a failure";
  EXPECT_THAT(refused.value, HasSubstr(R"("verdict":{"ok":false,"reason":"student","message":"배포 아티팩트에 학생 식별자가)"));

  const fs::path missing = test_support::TestHome() / "no-such-project";
  auto unreadable = Call("inspectDeploy", R"({"root":")" + missing.string() + R"("})");
  ASSERT_FALSE(unreadable.error);
  EXPECT_THAT(unreadable.value, StartsWith(R"({"copyright":null,"verdict":{"ok":false,"reason":"failed",)"));

  EXPECT_EQ(Call("inspectDeploy").error.message(), "프로젝트 식별자(slug) 또는 루트 경로가 필요합니다");
  // An unknown slug fails here, though the same slug mistake in runTerminal falls back to the
  // projects folder.
  EXPECT_EQ(Call("inspectDeploy", R"({"slug":"zz"})").error, tavelund::workspace::ErrProjectNotFound);
  EXPECT_THAT(Call("inspectDeploy", R"({"slug":"a","path":"x"})").error,
              test_support::IsError(kernel::ErrInvalidPayload));
}

// The "출처 관리" path: a picture without a record blocks publishing and is listed as needing
// one; registering it through saveProvenance writes the provenance file and the gate passes.
TEST_F(WorkspaceModuleTest, APictureRegisteredThroughSaveProvenancePassesTheGate) {
  ASSERT_FALSE(Call("createProject", R"({"name":"A","slug":"a"})").error);
  fs::create_directories(ProjectDir("a") / "img");
  // The first bytes of a picture are enough: the gate asks for its record, not for an image that
  // can be shown.
  ASSERT_FALSE(core::WriteWholeFile(ProjectDir("a") / "img" / "cat.png", std::string("\x89PNG\0", 5)));
  auto before = Call("inspectDeploy", R"({"slug":"a"})");
  EXPECT_THAT(before.value, HasSubstr(R"("reason":"restricted")"));
  EXPECT_THAT(before.value, HasSubstr(R"({"file":"img/cat.png","line":0,"kind":"provenance",)"));

  EXPECT_THAT(Call("saveProvenance", R"({"slug":"a","filePath":"img/cat.png","source":"직접 찍음","license":"TODO"})").error,
              test_support::IsError(tavelund::workspace::copyright::ErrProvenanceLicenceMissing));
  auto saved = Call("saveProvenance",
                    R"({"slug":"a","filePath":"img/cat.png","source":"직접 찍은 사진","author":"김선생","license":"직접 만듦","attribution":"사진: 김선생"})");
  ASSERT_FALSE(saved.error) << saved.error.message();
  EXPECT_THAT(saved.value, StartsWith(R"({"filePath":"img/cat.png","source":"직접 찍은 사진","author":"김선생","license":"직접 만듦",)"));

  // Nothing but the record has changed since the first inspection, so the new verdict comes from
  // it.
  auto after = Call("inspectDeploy", R"({"slug":"a"})");
  EXPECT_THAT(after.value, HasSubstr(R"("verdict":{"ok":true,)"));
  auto file = core::ReadWholeFile(ProjectDir("a") / ".oskaro" / "provenance.json");
  ASSERT_TRUE(file);
  // The file has a space after the colon, unlike the replies, so these texts differ in form from
  // the ones checked above.
  EXPECT_THAT(*file, HasSubstr(R"("filePath": "img/cat.png")"));
  EXPECT_THAT(*file, HasSubstr(R"("license": "직접 만듦")"));
}

TEST_F(WorkspaceModuleTest, TerminalRunsInTheProjectOrTheProjectsFolder) {
  ASSERT_FALSE(Call("createProject", R"({"name":"A","slug":"a"})").error);
  auto in_project = Call("runTerminal", R"({"command":"pwd","slug":"a","approved":true})");
  // The closing quote right after the folder shows that the line break pwd prints is not part of
  // the output.
  EXPECT_THAT(in_project.value, HasSubstr(R"("output":")" + ProjectDir("a").string() + "\""));
  // TerminalFolder turns the failed lookup into an empty folder name, and the runner then starts
  // in the projects folder. The call succeeds, so a caller learns of the fallback only from "cwd".
  auto fallback = Call("runTerminal", R"({"command":"pwd","slug":"missing","approved":true})");
  EXPECT_FALSE(fallback.error);
  EXPECT_THAT(fallback.value, HasSubstr(R"("cwd":")" + (test_support::TestHome() / "TavelundProjects").string()));

  // Sent with approval on purpose: a denied command stays denied. The reply is partial, carrying a
  // result and an error together, so both are checked.
  auto refused = Call("runTerminal", R"({"command":"shutdown -h now","approved":true})");
  EXPECT_THAT(refused.value, HasSubstr(R"("exitCode":126)"));
  EXPECT_THAT(refused.error.message(), StartsWith("보안 정책상 차단된 위험 명령입니다: "));

  // A command that needs approval runs only with the teacher's approval.
  auto unapproved = Call("runTerminal", R"({"command":"touch made","slug":"a"})");
  EXPECT_THAT(unapproved.value, HasSubstr(R"("exitCode":126)"));
  EXPECT_THAT(unapproved.error, test_support::IsError(builder::ErrApprovalRequired));
  // The exit code alone would not prove that the command was held back; the missing file does. The
  // approved call below then makes it.
  EXPECT_FALSE(fs::exists(ProjectDir("a") / "made"));
  EXPECT_FALSE(Call("runTerminal", R"({"command":"touch made","slug":"a","approved":true})").error);
  EXPECT_TRUE(fs::exists(ProjectDir("a") / "made"));
}

// With no sandbox to confine it, even a harmless echo is neither allowed nor denied but waits for
// approval, and the reason says why.
TEST_F(WorkspaceModuleTest, WithoutASandboxEvaluateCommandAsksForApproval) {
  setenv(platform::sandbox::kModeVariable, "none", 1);
  auto unconfined = Call("evaluateCommand", R"({"command":"echo hi"})");
  // The variable belongs to the whole process, so it is removed as soon as the answer is in,
  // before later tests can see it.
  unsetenv(platform::sandbox::kModeVariable);
  EXPECT_THAT(unconfined.value, HasSubstr(R"("allowed":false,"denied":false,"requiresApproval":true)"));
  EXPECT_THAT(unconfined.value, HasSubstr(std::string(builder::kUnconfinedReason)));
}

TEST_F(WorkspaceModuleTest, SystemTerminalIsForbiddenByTheKernelAndLaterOperationsAreUndeclared) {
  // The payload is not JSON, yet the error is about the operation: the kernel refuses the name
  // before the payload is read.
  EXPECT_THAT(Call("openSystemTerminal", "anything").error, test_support::IsError(kernel::ErrForbiddenOperation));
  // Goes to the module itself, past the kernel, so the text compared is the table's own.
  EXPECT_EQ(module_->Invoke(core::Context::Background(), "bogus", "{}").error.message(),
            "선언되지 않은 워크스페이스 동작입니다: bogus");
}

}  // namespace
}  // namespace tavelund::modules::workspace
