// Typed calls of the workspace module's deploy, device-link and history operations. Replies are
// left raw here; replies.ts reads them.
import { invokeModule } from '../../../api/invoke';

const call = (operation: string, payload?: unknown) => invokeModule<unknown>('workspace', operation, payload);

export type DeployTarget = 'tavelund' | 'webhook' | 'git';

export interface DeployRequest {
  slug: string;
  target: DeployTarget;
  /** The platform app to publish into; 0 for the webhook and git targets. */
  appId: number;
  webhookUrl?: string;
  gitRemote?: string;
  gitBranch?: string;
}

export const getLinkedAccount = () => call('getLinkedAccount');
/** Blocks until the browser flow ends (up to three minutes). */
export const linkDevice = () => call('linkDevice', {});
export const saveDeviceToken = (deviceToken: string) => call('saveDeviceToken', { deviceToken });
export const unlinkDevice = () => call('unlinkDevice');
/** The device token comes from the link; the payload names none. */
export const listCloudApps = () => call('listCloudApps', { deviceToken: '' });
export const deployProject = (request: DeployRequest) => call('deployProject', request);
export const listDeployments = (slug: string) => call('listDeployments', { slug });
