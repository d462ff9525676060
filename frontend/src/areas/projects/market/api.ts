// The calls of the "마켓" panel and the replies as the back end writes them: the project's recorded
// platform deployments (workspace) and the market module's readiness, registration, submission
// and update operations. Replies are read defensively in registration.ts before they are shown.
import { invokeModule } from '../../../api/invoke';

/** One account's registration of a deployment, as the deployment store keeps it. */
export interface StoredRegistration {
  state: string;
  submissionId: string;
  requestId?: string;
  artifactId?: string;
  artifactSha256?: string;
  fileName?: string;
  size?: number;
  updatedAt?: string;
  receipt?: unknown;
}

export interface DeploymentRecord {
  slug: string;
  appId: number;
  seq: number;
  digest: string;
  artifactSha256: string;
  url: string;
  deployedAt: string;
  /** Market account → that account's registration. */
  market?: Record<string, StoredRegistration>;
}

export interface Receipt {
  submissionId: string;
  artifactId: string;
  fileName: string;
  size: number;
  sha256: string;
  status: string;
  submittedAt: string;
  deploymentLinked: boolean;
  deploymentNotice?: string;
}

/** What the market module tells about one deployment for the signed-in account. */
export interface RegistrationReply {
  receipt: Receipt | null;
  recorded: boolean;
  signedIn: boolean;
  account?: string;
  inFlight: boolean;
  canLink?: boolean;
  canResubmit?: boolean;
  withdrawn?: boolean;
  stale?: boolean;
}

export interface DeploymentRef {
  appId: number;
  seq: number;
}

export interface SubmitPayload {
  slug: string;
  title: string;
  description: string;
  category: string;
  audience: string;
  pricing: 'free';
  priceAmount: 0;
  copyright?: Record<string, unknown>;
  deployment: DeploymentRef;
}

export interface SubmitReply {
  success: boolean;
  receipt: Receipt;
  account?: string;
  alreadySubmitted?: boolean;
}

export type UpdateAction = 'link' | 'resubmit';

export interface MarketCalls {
  readiness(): Promise<unknown>;
  deployments(slug: string): Promise<unknown>;
  registration(slug: string, ref: DeploymentRef): Promise<unknown>;
  submit(payload: SubmitPayload): Promise<unknown>;
  update(slug: string, action: UpdateAction, ref: DeploymentRef): Promise<unknown>;
}

export const marketCalls: MarketCalls = {
  readiness: () => invokeModule('market', 'getSubmitReadiness'),
  deployments: (slug) => invokeModule('workspace', 'listDeployments', { slug }),
  registration: (slug, ref) => invokeModule('market', 'getDeploymentRegistration', { slug, appId: ref.appId, seq: ref.seq }),
  submit: (payload) => invokeModule('market', 'submitProject', payload),
  update: (slug, action, ref) =>
    invokeModule('market', 'updateDeploymentSubmission', { slug, action, appId: ref.appId, seq: ref.seq }),
};
