// The upgrade module's calls. A failing getState is shown as the documented fallback state.
import { InvokeError, invokeModule, messageOf } from '../../api/invoke';
import { readState, stateAfterFailure, type CheckReply, type UpgradeState } from './upgrade';

const rawOf = (reason: unknown) => (reason instanceof InvokeError ? reason.rawMessage : messageOf(reason));

export async function getUpgradeState(): Promise<UpgradeState> {
  try {
    return readState(await invokeModule('upgrade', 'getState'));
  } catch (reason) {
    return stateAfterFailure(rawOf(reason));
  }
}

/** The check; a failure counts as "not available" and carries the back end's message. */
export async function checkForUpdates(): Promise<{ reply: CheckReply | null; error: string | null }> {
  try {
    const reply = await invokeModule<CheckReply>('upgrade', 'checkForUpdates');
    const available = !!reply && typeof reply === 'object' && reply.available === true;
    return { reply: reply && typeof reply === 'object' ? { ...reply, available } : null, error: null };
  } catch (reason) {
    return { reply: null, error: rawOf(reason) };
  }
}

/** Downloads the held candidate; resolves to the back end's message on failure, null on success. */
export async function downloadUpdate(): Promise<string | null> {
  try {
    await invokeModule('upgrade', 'downloadUpdate', {});
    return null;
  } catch (reason) {
    return rawOf(reason);
  }
}

/** Hands the staged installer over; the back end's message on failure, null on success. */
export async function applyUpdate(): Promise<string | null> {
  try {
    await invokeModule('upgrade', 'applyUpdate', {});
    return null;
  } catch (reason) {
    return rawOf(reason);
  }
}
