// The back end's deploy, link and history replies as the panel keeps them. A reply that does not
// have the expected shape never turns into a success: a deploy result without a boolean
// `published` is no result, an address that is not a web address is kept as text only, and
// history rows without an app and revision are left out.

export interface LinkedAccount {
  email: string;
  displayName: string;
  assurance: string;
}

export interface LinkState {
  account: LinkedAccount | null;
  hasDeviceToken: boolean;
}

export interface CloudApp {
  id: number;
  title: string;
  slug: string;
}

export interface DeployResult {
  success: boolean;
  published: boolean;
  url: string;
  target: string;
  message: string;
  appId: number;
  seq: number;
  digest: string;
  artifactSha256: string;
}

export interface DeploymentRecord {
  slug: string;
  appId: number;
  seq: number;
  digest: string;
  artifactSha256: string;
  url: string;
  deployedAt: string;
}

const isObject = (value: unknown): value is Record<string, unknown> => !!value && typeof value === 'object' && !Array.isArray(value);
const text = (value: unknown) => (typeof value === 'string' ? value : '');
const positive = (value: unknown) => (typeof value === 'number' && Number.isSafeInteger(value) && value > 0 ? value : 0);

export function readLinkState(value: unknown): LinkState | null {
  if (!isObject(value) || typeof value.hasDeviceToken !== 'boolean') return null;
  const a = value.account;
  const account =
    isObject(a) && (text(a.email) || text(a.displayName))
      ? { email: text(a.email), displayName: text(a.displayName), assurance: text(a.assurance) }
      : null;
  return { account, hasDeviceToken: value.hasDeviceToken };
}

/** The masked token of a link or save reply; "" when the reply does not say it is linked. */
export function readLinkedReply(value: unknown): { maskedToken: string } | null {
  if (!isObject(value) || value.hasDeviceToken !== true) return null;
  return { maskedToken: text(value.maskedToken) };
}

/** The teacher's apps; entries without a positive id are dropped, a missing title gets one. */
export function readCloudApps(value: unknown): CloudApp[] | null {
  if (value === null) return []; // an account without apps may be written as null
  if (!Array.isArray(value)) return null;
  const apps: CloudApp[] = [];
  const seen = new Set<number>();
  for (const entry of value) {
    if (!isObject(entry)) continue;
    const id = positive(entry.id);
    if (!id || seen.has(id)) continue;
    seen.add(id);
    apps.push({ id, title: text(entry.title).trim() || `앱 ${id}`, slug: text(entry.slug) });
  }
  return apps;
}

export function readDeployResult(value: unknown): DeployResult | null {
  if (!isObject(value) || typeof value.published !== 'boolean') return null;
  const published = value.published === true && value.success !== false;
  return {
    success: value.success === true,
    published,
    url: text(value.url),
    target: text(value.target),
    message: text(value.message),
    appId: positive(value.appId),
    seq: positive(value.seq),
    digest: text(value.digest),
    artifactSha256: text(value.artifactSha256),
  };
}

export function readDeployments(value: unknown): DeploymentRecord[] | null {
  if (!isObject(value)) return null;
  const list = value.deployments;
  if (list === null) return [];
  if (!Array.isArray(list)) return null;
  const records: DeploymentRecord[] = [];
  for (const entry of list) {
    if (!isObject(entry)) continue;
    const appId = positive(entry.appId);
    const seq = positive(entry.seq);
    if (!appId || !seq) continue;
    records.push({
      slug: text(entry.slug),
      appId,
      seq,
      digest: text(entry.digest),
      artifactSha256: text(entry.artifactSha256),
      url: text(entry.url),
      deployedAt: text(entry.deployedAt),
    });
  }
  return records;
}

/** The address when it is an absolute http(s) address that may become a link; null otherwise. */
export function webAddress(url: string): string | null {
  const trimmed = url.trim();
  if (!/^https?:\/\//i.test(trimmed)) return null;
  try {
    const parsed = new URL(trimmed);
    if ((parsed.protocol !== 'https:' && parsed.protocol !== 'http:') || !parsed.hostname) return null;
    if (parsed.username || parsed.password) return null; // a link that hides where it really goes
    return parsed.href;
  } catch {
    return null;
  }
}
