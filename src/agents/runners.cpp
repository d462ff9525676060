#include "agents/runners.h"

#include <re2/re2.h>

#include <fmt/format.h>

#include "core/strings.h"
#include "core/subprocess.h"
#include "harness/refuse_nul.h"
#include "platform/sandbox.h"

namespace tavelund::agents {

namespace {

// The last element of a path written with "/" or "\" separators.
std::string_view LastPathElement(std::string_view name) {
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  const std::size_t cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

const RE2& ProposalPattern() {
  static const RE2 pattern(R"((?i)```(?:bash|sh|cmd|powershell|ps1)?\s*\n\s*([\s\S]*?)\s*\n```)");
  return pattern;
}

}  // namespace

const std::vector<KnownAgent>& KnownAgents() {
  static const std::vector<KnownAgent> agents = {
      {"claude", "Claude Code"}, {"codex", "Codex CLI"}, {"agy", "Antigravity (AGY)"}};
  return agents;
}

std::vector<AgentDescriptor> DetectInstalledCLIs() {
  std::vector<AgentDescriptor> found;
  for (const KnownAgent& agent : KnownAgents()) {
    core::Result<std::string> path = core::LookPath(agent.id);
    found.push_back({.ID = std::string(agent.id),
                     .Name = std::string(agent.name),
                     .Type = std::string(kTypeLocalCLI),
                     .Executable = path ? *path : std::string(),
                     .Installed = path.has_value(),
                     .Description = fmt::format("{} local development assistant CLI", agent.name)});
  }
  return found;
}

bool IsPermittedAgentBinary(std::string_view name) {
  std::string base = core::ToLowerAscii(LastPathElement(name));
  for (std::string_view suffix : {".exe", ".cmd", ".bat"}) {
    if (base.size() > suffix.size() && base.ends_with(suffix)) base.resize(base.size() - suffix.size());
  }
  for (const KnownAgent& agent : KnownAgents()) {
    if (base == agent.id) return true;
  }
  return false;
}

std::vector<std::string> AgentArguments(std::string_view agent_id, std::string_view prompt) {
  const std::string id = core::ToLowerAscii(agent_id);
  // Never with a flag that turns off the agent's own permission prompts: the agent could then run
  // commands the teacher never sees. Commands reach the project only as proposals that the
  // command policy judges and the teacher approves.
  if (id == "claude" || id == "agy") return {"-p", std::string(prompt)};
  if (id == "codex") return {"exec", std::string(prompt)};
  return {"--print", std::string(prompt)};
}

core::Result<AgentReply> RunAgentCLI(const core::Context& ctx, std::string_view agent_id,
                                     std::string_view work_dir, std::string_view prompt,
                                     std::chrono::milliseconds time_limit) {
  // Each of these reaches a system call, which would see only the text before a NUL.
  TRY(harness::RefuseNul("에이전트 ID", agent_id));
  TRY(harness::RefuseNul("작업 폴더", work_dir));
  TRY(harness::RefuseNul("프롬프트", prompt));
  // An id with a folder part would run whatever program of that name the folder holds, not the
  // agent installed on the search path: refused like any other unknown program.
  if (!IsPermittedAgentBinary(agent_id) || agent_id.find_first_of("/\\") != std::string_view::npos) {
    return core::Error::New(fmt::format(
        "허용되지 않은 외부 에이전트 실행 파일입니다: {} (허용: claude, codex, agy)", agent_id));
  }
  core::Result<std::string> path = core::LookPath(agent_id);
  if (!path) {
    return core::Errorf("{} CLI가 시스템 PATH에 설치되어 있지 않습니다: {}", agent_id, path.error());
  }

  auto [run_ctx, cancel] = core::WithTimeout(ctx, time_limit);
  core::Command command{
      .program = *path,
      .args = AgentArguments(agent_id, prompt),
      .working_dir = std::filesystem::path(std::string(work_dir)),
      .extra_env = {"CI=1", "TERM=dumb", "NONINTERACTIVE=1", "NO_COLOR=1"},
      .output = core::OutputMode::kSeparate,
  };
  // The agent program reads and writes the project and its own settings folder, nothing else of
  // the teacher's.
  core::Partial<core::ProcessOutput> run = platform::sandbox::RunConfined(
      run_ctx, command,
      {.project_root = std::string(work_dir),
       .purpose = platform::sandbox::Purpose::kAgent,
       .agent_id = core::ToLowerAscii(agent_id)});
  cancel();
  if (run.error) {
    std::string_view stderr_text = core::TrimSpace(run.value.err);
    return core::Error::New(fmt::format("에이전트 실행 실패: {}",
                                        stderr_text.empty() ? run.error.message() : stderr_text));
  }
  AgentReply reply{.reply = std::move(run.value.out)};
  reply.commands = ExtractProposedCommands(reply.reply);
  return reply;
}

std::vector<std::string> ExtractProposedCommands(std::string_view text) {
  std::vector<std::string> commands;
  re2::StringPiece rest(text.data(), text.size());
  re2::StringPiece piece;
  while (RE2::FindAndConsume(&rest, ProposalPattern(), &piece)) {
    const std::string_view block(piece.data(), piece.size());
    std::size_t start = 0;
    while (start <= block.size()) {
      std::size_t end = block.find('\n', start);
      if (end == std::string_view::npos) end = block.size();
      std::string_view line = core::TrimSpace(block.substr(start, end - start));
      if (!line.empty() && !line.starts_with('#')) commands.emplace_back(line);
      start = end + 1;
    }
  }
  return commands;
}

}  // namespace tavelund::agents
