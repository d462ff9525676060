// The project's published deployments as history rows: newest first, the time in the teacher's
// clock, the app by its title when the app list knows it, the revision, the address and a short
// digest a teacher can compare with what the platform shows.
import { webAddress, type CloudApp, type DeploymentRecord } from './replies';

export interface HistoryRow {
  key: string;
  /** "2026-12-15 21:05" in local time; the stored text when it cannot be read. */
  when: string;
  /** The machine-readable time for a <time> element; "" when unknown. */
  isoTime: string;
  app: string;
  revision: string;
  /** The address as a link target; null when it is not a web address. */
  link: string | null;
  address: string;
  digest: string;
  /** The full digest and archive hash, for a tooltip or "자세히". */
  fullDigest: string;
}

export const SHORT_DIGEST = 12;

const pad = (n: number) => String(n).padStart(2, '0');

export function formatWhen(stamp: string): { when: string; iso: string; time: number } {
  const time = Date.parse(stamp);
  if (!stamp || Number.isNaN(time)) return { when: stamp || '시각 모름', iso: '', time: Number.NEGATIVE_INFINITY };
  const d = new Date(time);
  return {
    when: `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`,
    iso: d.toISOString(),
    time,
  };
}

/** A digest shortened for a table cell: "sha256:" and similar prefixes kept, the hex cut. */
export function shortDigest(digest: string): string {
  const match = /^([a-z0-9]+:)?(.*)$/i.exec(digest.trim());
  const prefix = match?.[1] ?? '';
  const body = match?.[2] ?? '';
  if (!body) return '—';
  return body.length > SHORT_DIGEST ? `${prefix}${body.slice(0, SHORT_DIGEST)}…` : `${prefix}${body}`;
}

export function appName(appId: number, apps: readonly CloudApp[] | null): string {
  const app = apps?.find((a) => a.id === appId);
  return app ? `${app.title} (#${appId})` : `앱 #${appId}`;
}

/** History rows, newest first; records with the same time keep the back end's order. */
export function historyRows(records: readonly DeploymentRecord[], apps: readonly CloudApp[] | null): HistoryRow[] {
  return records
    .map((record, index) => ({ record, index, stamp: formatWhen(record.deployedAt) }))
    .sort((a, b) => b.stamp.time - a.stamp.time || a.index - b.index)
    .map(({ record, stamp }) => ({
      key: `${record.appId}:${record.seq}`,
      when: stamp.when,
      isoTime: stamp.iso,
      app: appName(record.appId, apps),
      revision: `리비전 ${record.seq}`,
      link: webAddress(record.url),
      address: record.url || '주소 없음',
      digest: shortDigest(record.digest),
      fullDigest: [record.digest && `digest ${record.digest}`, record.artifactSha256 && `파일 SHA-256 ${record.artifactSha256}`]
        .filter(Boolean)
        .join(' · '),
    }));
}
