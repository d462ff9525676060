// The AI helper area: a conversation per project with the built-in advisor, local coding agents
// or registered remote agents. A proposed command is shown with the policy's verdict and runs
// only when the teacher presses "실행". Its outcome stays with the proposal: leaving the area or
// restarting the editor never offers the same command again. Before the teacher decides, the card
// shows where the sandbox lets the command reach.
import type { JSX } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { useSandbox, type SandboxInfo } from '../../api/sandbox';
import { keptStore, useKept } from '../../ui/common/keptState';
import { SandboxScopeView, WeakerProtectionNotice } from '../../ui/common/Sandbox';
import { ProjectPicker, useProjectChoices } from '../../ui/common/ProjectPicker';
import { showToast } from '../../ui/toasts';
import {
  ADVISOR,
  approveCommand,
  getHistory,
  listAgents,
  registerRemoteAgent,
  sendMessage,
  type AgentDescriptor,
  type ChatMessage,
  type CommandProposal,
} from './api';
import { Markdown } from './Markdown';
import {
  canRegister,
  canRun,
  canSend,
  errorText,
  failedState,
  outcomeKey,
  revivedOutcomes,
  sendFailureNeedsToast,
  sendsOnEnter,
  settledState,
  storedOutcomes,
  verdictOf,
  type ProposalState,
} from './proposal';
import styles from './AgentPanel.module.css';

const DEFAULT_CONVERSATION = 'terminal-session';
/** Replies name the conversation's project; the one without a project has an internal name. */
const shownText = (text: string) => text.replaceAll(`[${DEFAULT_CONVERSATION}] 프로젝트`, '프로젝트');
const SENDER_CLASS = { user: styles.fromUser, agent: styles.fromAgent, system: styles.fromSystem };
const VERDICT_CLASS = { denied: styles.denied, allowed: styles.allowed, approval: styles.approval };

/** The screen's choices and the prompt being typed: kept while the page lives, never written to disk. */
interface ChatView {
  slug: string;
  agentId: string;
  prompt: string;
}
const chatView = () => keptStore<ChatView>('agent.view', { slug: DEFAULT_CONVERSATION, agentId: ADVISOR.id, prompt: '' });
const proposalOutcomes = () =>
  keptStore<Record<string, ProposalState>>('agent.outcomes', {}, { persist: true, revive: revivedOutcomes, toStored: storedOutcomes });

function ProposalCard(props: {
  proposal: CommandProposal;
  state?: ProposalState;
  sandbox: SandboxInfo | null;
  onDecide(approved: boolean): void;
}) {
  const { proposal, state, sandbox } = props;
  const { decision } = proposal;
  const verdict = verdictOf(decision);
  return (
    <div class={styles.proposal} data-testid="proposal">
      <div class={styles.proposalHead}>제안된 명령</div>
      <pre class={styles.command}>
        <code>{proposal.command}</code>
      </pre>
      <div class={styles.verdict}>
        <span class={`${styles.badge} ${VERDICT_CLASS[verdict.tone]}`} data-testid="verdict">
          {verdict.label}
        </span>
        <span>{decision.reason}</span>
      </div>
      {!state && canRun(decision) && (
        <div class={styles.scope}>
          <SandboxScopeView sandbox={sandbox} />
        </div>
      )}
      {!state && (
        <div class={styles.actions}>
          <button type="button" disabled={!canRun(decision)} onClick={() => props.onDecide(true)}>
            실행
          </button>
          <button type="button" class={styles.secondary} onClick={() => props.onDecide(false)}>
            거절
          </button>
        </div>
      )}
      {state?.status === 'running' && <p class={styles.note}>실행 중…</p>}
      {state?.status === 'refused' && <p class={styles.note} data-testid="proposal-result">{state.output}</p>}
      {state?.status === 'done' && state.outputLost && (
        <p class={styles.note} data-testid="proposal-result">
          {state.failed ? '실행했지만 실패한 명령입니다.' : '실행한 명령입니다.'} 출력은 에디터를 다시 시작하면 보이지 않습니다.
        </p>
      )}
      {state?.status === 'done' && !state.outputLost && (
        <pre class={state.failed ? `${styles.output} ${styles.failed}` : styles.output} data-testid="command-output">
          {state.output || '(출력 없음)'}
        </pre>
      )}
    </div>
  );
}

export function AgentPanel() {
  const projects = useProjectChoices();
  const [view, setView] = useKept(chatView());
  const { slug, agentId, prompt } = view;
  const setSlug = (next: string) => setView((v) => ({ ...v, slug: next }));
  const setAgentId = (next: string) => setView((v) => ({ ...v, agentId: next }));
  const setPrompt = (next: string) => setView((v) => ({ ...v, prompt: next }));
  // The conversation on screen, for answers that arrive after the teacher switched projects.
  const shownSlug = useRef(slug);
  shownSlug.current = slug;
  const [agents, setAgents] = useState<AgentDescriptor[]>([ADVISOR]);
  const [messages, setMessages] = useState<ChatMessage[]>([]);
  const [busy, setBusy] = useState(false);
  const [outcomes, setOutcomes] = useKept(proposalOutcomes());
  const [remoteName, setRemoteName] = useState('');
  const [remoteUrl, setRemoteUrl] = useState('');
  const sandbox = useSandbox();

  const refreshAgents = () =>
    listAgents()
      .then((list) => setAgents([ADVISOR, ...list]))
      .catch((e) => showToast(errorText(e)));

  useEffect(() => {
    void refreshAgents();
  }, []);

  useEffect(() => {
    getHistory(slug)
      .then((history) => {
        if (shownSlug.current === slug) setMessages(history);
      })
      .catch((e) => showToast(errorText(e)));
  }, [slug]);

  // `typed` is the box's own value when Enter sends: text an input method committed just now may
  // not have reached the state yet.
  const send = async (event?: Event, typed = prompt) => {
    event?.preventDefault();
    if (!canSend(typed, busy)) return;
    setBusy(true);
    try {
      await sendMessage(slug, agentId, typed);
      setView((v) => (v.slug === slug && (v.prompt === typed || v.prompt === prompt) ? { ...v, prompt: '' } : v));
    } catch (e) {
      if (sendFailureNeedsToast(e)) showToast(errorText(e));
    } finally {
      const history = await getHistory(slug).catch(() => messages);
      // Another project's conversation must not appear under this one: its proposals would run there.
      if (shownSlug.current === slug) setMessages(history);
      setBusy(false);
    }
  };

  const decide = async (message: ChatMessage, approved: boolean) => {
    const command = message.proposal?.command ?? '';
    const key = outcomeKey(slug, message.id);
    setOutcomes((s) => ({ ...s, [key]: { status: 'running' } }));
    try {
      const result = await approveCommand(slug, command, approved);
      setOutcomes((s) => ({ ...s, [key]: settledState(approved, result) }));
    } catch (e) {
      setOutcomes((s) => ({ ...s, [key]: failedState(e) }));
    }
  };

  const onPromptKey = (event: JSX.TargetedKeyboardEvent<HTMLTextAreaElement>) => {
    if (!sendsOnEnter(event)) return;
    event.preventDefault();
    void send(undefined, event.currentTarget.value);
  };

  const register = async (event: Event) => {
    event.preventDefault();
    try {
      const agent = await registerRemoteAgent(remoteName.trim(), remoteUrl.trim());
      showToast(`원격 에이전트를 등록했습니다: ${agent.name}`, 'info');
      setRemoteName('');
      setRemoteUrl('');
      await refreshAgents();
      setAgentId(agent.id);
    } catch (e) {
      showToast(errorText(e));
    }
  };

  return (
    <section class={styles.panel} aria-label="AI 도우미">
      <header class={styles.header}>
        <h1>AI 도우미</h1>
        <ProjectPicker
          label="프로젝트"
          projects={projects}
          value={slug}
          onChange={setSlug}
          none={{ value: DEFAULT_CONVERSATION, text: '프로젝트 없이 대화' }}
        />
      </header>
      <WeakerProtectionNotice sandbox={sandbox} />
      <div class={styles.layout}>
        <aside class={styles.agents}>
          <fieldset class={styles.agentChoice}>
          <legend>에이전트</legend>
          <ul>
            {agents.map((a) => (
              <li key={a.id}>
                <label class={a.installed ? styles.agent : `${styles.agent} ${styles.missing}`}>
                  <input
                    type="radio"
                    name="agent"
                    value={a.id}
                    checked={a.id === agentId}
                    disabled={!a.installed}
                    onChange={() => setAgentId(a.id)}
                  />
                  <span>
                    <strong>{a.name}</strong>
                    <small>{a.installed ? a.description : '설치되어 있지 않음'}</small>
                  </span>
                </label>
              </li>
            ))}
          </ul>
          </fieldset>
          <form class={styles.remote} aria-label="원격 에이전트 등록" onSubmit={register}>
            <h2>원격 에이전트 등록</h2>
            <input placeholder="이름" aria-label="원격 에이전트 이름" value={remoteName}
              onInput={(e) => setRemoteName((e.target as HTMLInputElement).value)} />
            <input placeholder="https://…" aria-label="원격 에이전트 주소" value={remoteUrl}
              onInput={(e) => setRemoteUrl((e.target as HTMLInputElement).value)} />
            <button type="submit" disabled={!canRegister(remoteName, remoteUrl)}>등록</button>
          </form>
        </aside>
        <div class={styles.chat}>
          <ol class={styles.messages} aria-label="대화">
            {messages.length === 0 && <li class={styles.empty}>아직 대화가 없습니다.</li>}
            {messages.map((m) => (
              <li key={m.id} class={`${styles.message} ${SENDER_CLASS[m.sender] ?? ''}`} data-testid={`message-${m.sender}`}>
                {m.sender === 'user' ? <p class={styles.userText}>{m.content}</p> : <Markdown text={shownText(m.content)} />}
                {m.proposal && (
                  <ProposalCard
                    proposal={m.proposal}
                    state={outcomes[outcomeKey(slug, m.id)]}
                    sandbox={sandbox}
                    onDecide={(ok) => void decide(m, ok)} />
                )}
              </li>
            ))}
            {busy && <li class={styles.empty}>에이전트가 답하는 중…</li>}
          </ol>
          <form class={styles.prompt} aria-label="프롬프트" onSubmit={send}>
            <textarea
              aria-label="요청 내용"
              aria-describedby="agent-prompt-keys"
              aria-keyshortcuts="Enter"
              lang="ko"
              placeholder="에이전트에게 요청할 내용을 적어 주세요"
              value={prompt}
              onInput={(e) => setPrompt((e.target as HTMLTextAreaElement).value)}
              onKeyDown={onPromptKey}
            />
            <button type="submit" disabled={!canSend(prompt, busy)}>보내기</button>
          </form>
          <p id="agent-prompt-keys" class={styles.keys}>
            Enter: 보내기 · Shift+Enter: 줄 바꿈
          </p>
        </div>
      </div>
    </section>
  );
}
