// What a teacher reads for an error message. The kernel's four refusals (known by their codes)
// keep their long explanation with the message in parentheses; low-level failures of the machine (a missing
// folder, a program that is not installed, a time limit) are told in Korean, with the original
// text kept apart so the interface can fold it under "자세히".

export const UNKNOWN_ERROR_TEXT = '알 수 없는 오류가 발생했습니다.';

/** The time limit the back end gives one terminal command. */
export const TERMINAL_TIME_LIMIT_SECONDS = 60;
export const TIME_LIMIT_TEXT = `${TERMINAL_TIME_LIMIT_SECONDS}초 제한 시간이 지나 중단했습니다.`;

export interface Explanation {
  /** What happened and what to do, in Korean. */
  text: string;
  /** The original message, when `text` does not already show it; null otherwise. */
  detail: string | null;
}

/** The kernel's refusals, by the back end's code. */
const KERNEL_EXPLANATIONS: Readonly<Record<string, (t: string) => string>> = {
  ErrUnknownModule: (t) => `요청한 모듈이 커널에 등록되어 있지 않습니다. 모듈 ID를 확인해 주세요 (${t}).`,
  ErrUndeclaredOperation: (t) => `모듈 매니페스트에 선언되지 않은 동작입니다. 허용된 동작 목록을 확인해 주세요 (${t}).`,
  ErrCapabilityDenied: (t) => `모듈 매니페스트에 필요한 권한(capability)이 선언되어 있지 않아 실행이 거부되었습니다 (${t}).`,
  ErrForbiddenOperation: (t) => `보안 정책에 따라 샌드박스 밖의 임의 명령 또는 파일 접근이 엄격히 차단되었습니다 (${t}).`,
};

/** The program a shell could not find, from its own complaint ("/bin/sh: 1: pnpm: not found"). */
export function missingProgram(text: string): string | null {
  const match = /(?:^|\n)(?:[^\n:]*sh: (?:\d+: |line \d+: )?)([^\s:]+): (?:command )?not found/.exec(text);
  return match ? match[1] : null;
}

/** What to do about a program the shell could not find; `program` null when it is unknown. */
export const programNotFoundText = (program: string | null) =>
  program
    ? `'${program}' 프로그램을 찾을 수 없습니다. 이 컴퓨터에 ${program}이(가) 설치되어 있는지, 이름을 바르게 썼는지 확인해 주세요.`
    : '실행할 프로그램을 찾을 수 없습니다. 명령의 첫 낱말(프로그램 이름)을 바르게 썼는지, 설치되어 있는지 확인해 주세요.';

/** Low-level failures, tried in order; each returns the Korean text or null when it does not fit. */
const MACHINE_EXPLANATIONS: ReadonlyArray<(message: string) => string | null> = [
  (m) =>
    /^chdir .*: no such file or directory$/.test(m)
      ? '명령을 실행할 프로젝트 폴더가 없습니다. 폴더가 지워졌거나 다른 곳으로 옮겨졌을 수 있습니다.'
      : null,
  (m) =>
    /^(?:stat|lstat|open|opendir|openat|read) .*: no such file or directory$/.test(m)
      ? '파일이나 폴더를 찾을 수 없습니다. 지워졌거나 다른 곳으로 옮겨졌을 수 있습니다.'
      : null,
  (m) =>
    /: permission denied$/i.test(m)
      ? '이 파일이나 폴더를 사용할 권한이 없습니다. 폴더의 권한을 확인해 주세요.'
      : null,
  (m) => (/^exit status 127$/.test(m) || missingProgram(m) ? programNotFoundText(missingProgram(m)) : null),
  (m) =>
    /^(?:signal: (?:terminated|killed)|context deadline exceeded)$/.test(m)
      ? '명령이 끝나기 전에 중단되었습니다.'
      : null,
];

/** The teacher's text for an error message and its code, and the original when it is not part of the text. */
export function explainFailure(message: string | null | undefined, code = ''): Explanation {
  if (!message) return { text: UNKNOWN_ERROR_TEXT, detail: null };
  const kernel = Object.hasOwn(KERNEL_EXPLANATIONS, code) ? KERNEL_EXPLANATIONS[code] : undefined;
  if (kernel) return { text: kernel(message), detail: null };
  for (const explain of MACHINE_EXPLANATIONS) {
    const text = explain(message);
    if (text) return { text, detail: message };
  }
  return { text: message, detail: null };
}

/** The text shown to the teacher for an error message. */
export function explainError(message: string | null | undefined): string {
  return explainFailure(message).text;
}
