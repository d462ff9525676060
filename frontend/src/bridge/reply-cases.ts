import { expect } from 'vitest';
import type { BridgeError } from './types';

// Replies as the back end encodes them (EncodeBridgeReply in src/platform/bridge_protocol.cpp)
// and what a bridge call makes of each. Both bridges are tested against this one table, so
// the window's script and the HTTP bridge cannot drift apart.
export interface ReplyCase {
  name: string;
  reply: string;
  resolves?: unknown;
  rejects?: { message: string; result?: string; code?: string };
}

export const REPLY_CASES: ReplyCase[] = [
  {
    name: 'a record',
    reply: '{"ok":true,"value":{"version":"0.1.96","channel":"buildtest","testBuild":true}}',
    resolves: { version: '0.1.96', channel: 'buildtest', testBuild: true },
  },
  { name: 'a result text', reply: '{"ok":true,"value":"{\\"a\\":1}"}', resolves: '{"a":1}' },
  { name: 'an empty result text', reply: '{"ok":true,"value":""}', resolves: '' },
  {
    name: 'an error with its result',
    reply: '{"ok":false,"code":"ErrBuildFailed","message":"빌드 실패","result":"line1\\n\\u003cb\\u003e"}',
    rejects: { message: '빌드 실패', result: 'line1\n<b>', code: 'ErrBuildFailed' },
  },
  {
    name: 'an error alone',
    reply: '{"ok":false,"code":"ErrUnknownModule","message":"미등록 모듈입니다: \\"x\\""}',
    rejects: { message: '미등록 모듈입니다: "x"', code: 'ErrUnknownModule' },
  },
  { name: 'an error without a message', reply: '{"ok":false,"message":""}', rejects: { message: '' } },
];

/** Checks that `outcome` was refused as `rejects` says: the message and code, and the result only when one came. */
export async function expectRejection(outcome: Promise<unknown>, rejects: NonNullable<ReplyCase['rejects']>) {
  const error = (await outcome.catch((e: unknown) => e)) as BridgeError;
  expect(error).toBeInstanceOf(Error);
  expect(error.message).toBe(rejects.message);
  if (rejects.result === undefined) expect('result' in error).toBe(false);
  else expect(error.result).toBe(rejects.result);
  expect(error.code).toBe(rejects.code);
}
