// The one function through which the interface calls modules: payload encoding, result
// decoding and the teacher-facing explanation of errors.
import { getBridge } from '../bridge/bridge';
import type { TavelundBridge } from '../bridge/types';
import { explainFailure } from './explanations';

export { UNKNOWN_ERROR_TEXT, explainError, explainFailure } from './explanations';

/** The message of whatever a bound call rejected with. */
export function messageOf(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  if (typeof reason === 'string') return reason;
  if (reason && typeof reason === 'object' && typeof (reason as { message?: unknown }).message === 'string') {
    return (reason as { message: string }).message;
  }
  return '';
}

/** The payload text sent for a call: "{}" when absent, a text as it is, anything else as JSON. */
export function encodePayload(payload?: unknown): string {
  if (payload === undefined) return '{}';
  if (typeof payload === 'string') return payload;
  return JSON.stringify(payload);
}

/** A non-empty result text parsed as JSON, the raw text when that fails; an empty text as is. */
export function decodeResult(text: string): unknown {
  if (text === '') return text;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

/**
 * A failed module call. `message` is the explanation shown to the teacher, `rawMessage` the back
 * end's own message, `detail` that message when the explanation does not already show it (the
 * interface folds it under "자세히"), `result` the decoded result that came with the error, and
 * `code` what to key on: the name of the back end's error ("ErrProjectNotFound"), "" when none came.
 */
export class InvokeError extends Error {
  readonly code: string;
  readonly rawMessage: string;
  readonly detail: string | null;
  readonly result: unknown;
  readonly hasResult: boolean;

  constructor(rawMessage: string, resultText?: string, code = '') {
    const explained = explainFailure(rawMessage, code);
    super(explained.text);
    this.name = 'InvokeError';
    this.code = code;
    this.rawMessage = rawMessage;
    this.detail = explained.detail;
    this.hasResult = typeof resultText === 'string' && resultText !== '';
    this.result = this.hasResult ? decodeResult(resultText as string) : undefined;
  }
}

/**
 * Calls `operation` of module `moduleId`. Resolves with the decoded result; rejects with an
 * InvokeError carrying the explanation.
 */
export async function invokeModule<T = unknown>(
  moduleId: string,
  operation: string,
  payload?: unknown,
  bridge: TavelundBridge = getBridge(),
): Promise<T> {
  let text: string;
  try {
    text = await bridge.InvokeModule(moduleId, operation, encodePayload(payload));
  } catch (reason) {
    const { result: carried, code } = (reason ?? {}) as { result?: unknown; code?: unknown };
    throw new InvokeError(messageOf(reason), typeof carried === 'string' ? carried : undefined, typeof code === 'string' ? code : '');
  }
  return decodeResult(typeof text === 'string' ? text : '') as T;
}
