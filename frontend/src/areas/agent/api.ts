// Typed calls of the agent module: agents, conversations, proposals and their approval.
import { invokeModule } from '../../api/invoke';
import type { CommandDecision } from '../../api/command-decision';

export type { CommandDecision };

export interface AgentDescriptor {
  id: string;
  name: string;
  type: 'local_cli' | 'remote_https';
  executable: string;
  installed: boolean;
  description: string;
}

export interface CommandProposal {
  command: string;
  decision: CommandDecision;
}

export interface ChatMessage {
  id: string;
  slug: string;
  sender: 'user' | 'agent' | 'system';
  content: string;
  proposal?: CommandProposal;
  timestamp: string;
}

export interface SendResult {
  content: string;
  id: string;
  proposals: CommandProposal[] | null;
  reply: string;
}

export interface ApproveResult {
  error: boolean;
  output: string;
}

/** The built-in advisor, always offered first. */
export const ADVISOR: AgentDescriptor = {
  id: 'tavelund-ai',
  name: '타벨룬드 AI 어드바이저 (예시 도우미)',
  type: 'local_cli',
  executable: '',
  installed: true,
  description: '정해진 예시 답변만 하는 연습용 도우미입니다. 실제 AI가 아닙니다.',
};

export const listAgents = () => invokeModule<AgentDescriptor[]>('agent', 'listAgents');
export const getHistory = async (slug: string) =>
  (await invokeModule<ChatMessage[] | null>('agent', 'getHistory', { slug })) ?? [];
export const sendMessage = (slug: string, agentId: string, prompt: string) =>
  invokeModule<SendResult>('agent', 'sendMessage', { slug, agentId, prompt });
export const approveCommand = (slug: string, command: string, approved: boolean) =>
  invokeModule<ApproveResult>('agent', 'approveCommand', { slug, command, approved });
export const registerRemoteAgent = (name: string, endpoint: string) =>
  invokeModule<AgentDescriptor>('agent', 'registerRemoteAgent', { name, endpoint });
