// Which panel each sidebar area shows. An area's screen joins here with one line; areas without
// one show a notice.
import type { ComponentType } from 'preact';
import type { ShownAppInfo } from '../api/app-info';
import { AgentPanel } from '../areas/agent/AgentPanel';
import { LessonPlanPanel } from '../areas/lessonplan/LessonPlanPanel';
import { ProjectsPanel } from '../areas/projects/ProjectsPanel';
import { AboutPanel } from './AboutPanel';

export interface PanelProps {
  info: ShownAppInfo;
}

export const PANELS: Readonly<Record<string, ComponentType<PanelProps>>> = {
  lesson: LessonPlanPanel,
  about: AboutPanel,
  agent: AgentPanel,
  projects: ProjectsPanel,
};
