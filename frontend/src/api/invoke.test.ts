// The invokeModule contract: payload encoding, result decoding and the explanation of errors.
import { describe, expect, it, vi } from 'vitest';
import type { BridgeError, TavelundBridge } from '../bridge/types';
import { bridgeError } from '../bridge/http-bridge';
import { InvokeError, UNKNOWN_ERROR_TEXT, decodeResult, encodePayload, explainError, explainFailure, invokeModule } from './invoke';

function fakeBridge(invoke: TavelundBridge['InvokeModule']): TavelundBridge {
  return {
    GetAppInfo: vi.fn(),
    GetModules: vi.fn(),
    InvokeModule: vi.fn(invoke),
  };
}

async function rejection(promise: Promise<unknown>): Promise<InvokeError> {
  try {
    await promise;
  } catch (error) {
    return error as InvokeError;
  }
  throw new Error('the call resolved');
}

describe('payload', () => {
  it('sends "{}" when there is no payload', async () => {
    const bridge = fakeBridge(async () => '');
    await invokeModule('workspace', 'listProjects', undefined, bridge);
    expect(bridge.InvokeModule).toHaveBeenCalledWith('workspace', 'listProjects', '{}');
  });

  it('sends a text payload as it is, even when it is not JSON', async () => {
    const bridge = fakeBridge(async () => '');
    await invokeModule('m', 'op', ' {"a":1} ', bridge);
    await invokeModule('m', 'op', 'not json', bridge);
    await invokeModule('m', 'op', '', bridge);
    expect(vi.mocked(bridge.InvokeModule).mock.calls.map((c) => c[2])).toEqual([' {"a":1} ', 'not json', '']);
  });

  it('sends any other value as its JSON text', () => {
    expect(encodePayload({ slug: '수학-퀴즈', n: 2 })).toBe('{"slug":"수학-퀴즈","n":2}');
    expect(encodePayload([1, 'a'])).toBe('[1,"a"]');
    expect(encodePayload(null)).toBe('null');
    expect(encodePayload(3)).toBe('3');
    expect(encodePayload(false)).toBe('false');
  });
});

describe('result', () => {
  it('parses a non-empty result as JSON', async () => {
    const bridge = fakeBridge(async () => '{"projects":[{"slug":"a"}]}');
    await expect(invokeModule('m', 'op', undefined, bridge)).resolves.toEqual({ projects: [{ slug: 'a' }] });
  });

  it('falls back to the raw text when the result is not JSON', async () => {
    const bridge = fakeBridge(async () => '빌드 완료: dist/');
    await expect(invokeModule('m', 'op', undefined, bridge)).resolves.toBe('빌드 완료: dist/');
  });

  it('returns an empty result as it is', async () => {
    const bridge = fakeBridge(async () => '');
    await expect(invokeModule('m', 'op', undefined, bridge)).resolves.toBe('');
  });

  it('parses JSON scalars too', () => {
    expect(decodeResult('42')).toBe(42);
    expect(decodeResult('"text"')).toBe('text');
    expect(decodeResult('null')).toBeNull();
    expect(decodeResult('  ')).toBe('  ');
  });
});

describe('errors', () => {
  const table: Array<[string, string, string]> = [
    [
      'ErrUnknownModule',
      '미등록 모듈입니다: "nosuch" 모듈이 커널에 등록되어 있지 않습니다. 모듈 ID를 확인해 주세요',
      '요청한 모듈이 커널에 등록되어 있지 않습니다. 모듈 ID를 확인해 주세요 (미등록 모듈입니다: "nosuch" 모듈이 커널에 등록되어 있지 않습니다. 모듈 ID를 확인해 주세요).',
    ],
    [
      'ErrUndeclaredOperation',
      '선언되지 않은 동작입니다: "auth" 모듈에 "nope" 동작이 선언되어 있지 않습니다. 매니페스트를 확인해 주세요',
      '모듈 매니페스트에 선언되지 않은 동작입니다. 허용된 동작 목록을 확인해 주세요 (선언되지 않은 동작입니다: "auth" 모듈에 "nope" 동작이 선언되어 있지 않습니다. 매니페스트를 확인해 주세요).',
    ],
    [
      'ErrCapabilityDenied',
      '권한이 부여되지 않은 동작입니다: x',
      '모듈 매니페스트에 필요한 권한(capability)이 선언되어 있지 않아 실행이 거부되었습니다 (권한이 부여되지 않은 동작입니다: x).',
    ],
    [
      'ErrForbiddenOperation',
      '허용되지 않은 위험 동작입니다: "RunShell" 동작은 런처 샌드박스 보안 정책에 의해 엄격히 금지됩니다',
      '보안 정책에 따라 샌드박스 밖의 임의 명령 또는 파일 접근이 엄격히 차단되었습니다 (허용되지 않은 위험 동작입니다: "RunShell" 동작은 런처 샌드박스 보안 정책에 의해 엄격히 금지됩니다).',
    ],
  ];

  it.each(table)('explains %s by its code', async (code, message, shown) => {
    const bridge = fakeBridge(async () => {
      throw bridgeError(message, undefined, code);
    });
    const error = await rejection(invokeModule('m', 'op', undefined, bridge));
    expect(error).toBeInstanceOf(InvokeError);
    expect(error.code).toBe(code);
    expect(error.message).toBe(shown);
    expect(error.rawMessage).toBe(message);
  });

  it('reads no meaning into the words of a message without its code', () => {
    expect(explainError('미등록 모듈입니다: x')).toBe('미등록 모듈입니다: x');
    expect(explainFailure('x', 'toString').text).toBe('x');
  });

  it('shows other messages unchanged', async () => {
    const bridge = fakeBridge(async () => {
      throw new Error('프로젝트를 찾을 수 없습니다');
    });
    expect((await rejection(invokeModule('m', 'op', undefined, bridge))).message).toBe('프로젝트를 찾을 수 없습니다');
  });

  it('shows the unknown-error text for an empty message', async () => {
    for (const thrown of [new Error(''), '', undefined, null, {}]) {
      const bridge = fakeBridge(async () => {
        throw thrown;
      });
      expect((await rejection(invokeModule('m', 'op', undefined, bridge))).message).toBe(UNKNOWN_ERROR_TEXT);
    }
    expect(UNKNOWN_ERROR_TEXT).toBe('알 수 없는 오류가 발생했습니다.');
  });

  it('accepts a plain string rejection as the message, with no code', async () => {
    const bridge = fakeBridge(async () => {
      throw '선언되지 않은 동작입니다';
    });
    const error = await rejection(invokeModule('m', 'op', undefined, bridge));
    expect(error.message).toBe('선언되지 않은 동작입니다');
    expect(error.code).toBe('');
  });

  it('keeps the result that came with the error, decoded like a result', async () => {
    const bridge = fakeBridge(async () => {
      throw bridgeError('build failed', '{"output":"에러 1개"}');
    });
    const error = await rejection(invokeModule('workspace', 'runBuild', { slug: 'a' }, bridge));
    expect(error.message).toBe('build failed');
    expect(error.hasResult).toBe(true);
    expect(error.result).toEqual({ output: '에러 1개' });

    const raw: BridgeError = new Error('refused');
    raw.result = 'plain output';
    const bridge2 = fakeBridge(async () => {
      throw raw;
    });
    expect((await rejection(invokeModule('m', 'op', undefined, bridge2))).result).toBe('plain output');
  });

  it('has no result when none came with the error', async () => {
    const bridge = fakeBridge(async () => {
      throw new Error('x');
    });
    const error = await rejection(invokeModule('m', 'op', undefined, bridge));
    expect(error.hasResult).toBe(false);
    expect(error.result).toBeUndefined();
  });
});
