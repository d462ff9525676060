// The project list's order: the most recently changed project first. A stamp that does not parse
// sorts last; equal stamps keep the registry's order (creation order).
import type { Project } from './api';

const timeOf = (stamp: string) => {
  const t = Date.parse(stamp);
  return Number.isNaN(t) ? -Infinity : t;
};

export function byLastChange(projects: readonly Project[]): Project[] {
  return projects
    .map((project, index) => ({ project, index, time: timeOf(project.updatedAt) }))
    .sort((a, b) => (b.time === a.time ? a.index - b.index : b.time > a.time ? 1 : -1))
    .map(({ project }) => project);
}
