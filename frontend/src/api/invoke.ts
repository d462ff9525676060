// The one function through which the interface calls modules: payload encoding, result
// decoding and the teacher-facing explanation of errors.
import { getBridge } from '../bridge/bridge';
import type { TavelundBridge } from '../bridge/types';

export const UNKNOWN_ERROR_TEXT = '알 수 없는 오류가 발생했습니다.';

/** The explanation table: the first entry whose key the message contains wins. */
const EXPLANATIONS: ReadonlyArray<readonly [string, (t: string) => string]> = [
  ['미등록 모듈입니다', (t) => `요청한 모듈이 커널에 등록되어 있지 않습니다. 모듈 ID를 확인해 주세요 (${t}).`],
  ['선언되지 않은 동작입니다', (t) => `모듈 매니페스트에 선언되지 않은 동작입니다. 허용된 동작 목록을 확인해 주세요 (${t}).`],
  ['권한이 부여되지 않은 동작입니다', (t) => `모듈 매니페스트에 필요한 권한(capability)이 선언되어 있지 않아 실행이 거부되었습니다 (${t}).`],
  ['허용되지 않은 위험 동작입니다', (t) => `보안 정책에 따라 샌드박스 밖의 임의 명령 또는 파일 접근이 엄격히 차단되었습니다 (${t}).`],
];

/** The text shown to the teacher for an error message. */
export function explainError(message: string | null | undefined): string {
  if (!message) return UNKNOWN_ERROR_TEXT;
  for (const [key, explain] of EXPLANATIONS) {
    if (message.includes(key)) return explain(message);
  }
  return message;
}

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
 * end's own message, and `result` the decoded result that came with the error (if any).
 */
export class InvokeError extends Error {
  readonly rawMessage: string;
  readonly result: unknown;
  readonly hasResult: boolean;

  constructor(rawMessage: string, resultText?: string) {
    super(explainError(rawMessage));
    this.name = 'InvokeError';
    this.rawMessage = rawMessage;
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
    const carried = (reason as { result?: unknown } | null)?.result;
    throw new InvokeError(messageOf(reason), typeof carried === 'string' ? carried : undefined);
  }
  return decodeResult(typeof text === 'string' ? text : '') as T;
}
