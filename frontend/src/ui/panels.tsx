// Which panel each sidebar area shows. An area's screen joins here with one line; areas without
// one show a notice.
import type { ComponentType } from 'preact';
import type { ShownAppInfo } from '../api/app-info';
import { AccountPanel } from '../areas/account/AccountPanel';
import { AgentPanel } from '../areas/agent/AgentPanel';
import { LessonPlanPanel } from '../areas/lessonplan/LessonPlanPanel';
import { ProjectsPanel } from '../areas/projects/ProjectsPanel';
import { DeployAreaPanel } from '../areas/publishing/DeployAreaPanel';
import { MarketAreaPanel } from '../areas/publishing/MarketAreaPanel';
import { UpgradePanel } from '../areas/upgrade/UpgradePanel';
import { AboutPanel } from './AboutPanel';

export interface PanelProps {
  info: ShownAppInfo;
  /** Grows each time the teacher picks the area that is already shown (back to its start). */
  visit?: number;
}

export const PANELS: Readonly<Record<string, ComponentType<PanelProps>>> = {
  lesson: LessonPlanPanel,
  about: AboutPanel,
  account: AccountPanel,
  agent: AgentPanel,
  deploy: DeployAreaPanel,
  market: MarketAreaPanel,
  projects: ProjectsPanel,
  upgrade: UpgradePanel,
};
