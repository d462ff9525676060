// The tools beside a project's editor (preview, build, git, publishing check …), one entry each.
// A tool is a panel that gets the open project; the tool area shows their tabs in this order.
import type { ComponentType } from 'preact';
import type { Project } from '../api';
import { BuildPanel } from '../build/BuildPanel';
import { DeployPanel } from '../deploy/DeployPanel';
import { GitPanel } from '../git/GitPanel';
import { MarketPanel } from '../market/MarketPanel';
import { PublishCheckPanel } from '../publishcheck/PublishCheckPanel';
import { PreviewPanel } from '../preview/PreviewPanel';

export interface ToolPanelProps {
  project: Project;
}

export interface ProjectTool {
  /** Stable id: remembered as the last tool a teacher had open. */
  id: string;
  /** Korean tab label. */
  label: string;
  /** Icon class of the uicons font, e.g. `fi-rr-eye`. */
  icon: string;
  Panel: ComponentType<ToolPanelProps>;
}

export const PROJECT_TOOLS: readonly ProjectTool[] = [
  { id: 'preview', label: '미리보기', icon: 'fi-rr-eye', Panel: PreviewPanel },
  { id: 'build', label: '빌드', icon: 'fi-rr-hammer', Panel: BuildPanel },
  { id: 'git', label: 'Git', icon: 'fi-rr-code-branch', Panel: GitPanel },
  { id: 'publishcheck', label: '배포 전 검사', icon: 'fi-rr-shield-check', Panel: PublishCheckPanel },
  { id: 'deploy', label: '배포', icon: 'fi-rr-rocket-lunch', Panel: DeployPanel },
  { id: 'market', label: '마켓', icon: 'fi-rr-shop', Panel: MarketPanel },
];
