// The deploy panel's failures in the teacher's words. Each function takes the back end's own
// message (`rawMessage` of the failed call) and gives the Korean text to show, plus the original
// when the text does not already hold it, for "자세히". The back end's texts are matched by their
// fixed beginnings only; anything unknown is shown as the back end wrote it.
import { explainFailure, type Explanation } from '../../../api/explanations';
import { explainGitFailure } from '../git/gitWork';

export interface DeployFailure extends Explanation {
  /** The inspection refused the project: the panel points to the "배포 전 검사" tab. */
  refused: boolean;
  /** The device is not linked (or its token is not one): the panel points to the link section. */
  needsLink: boolean;
  /** A feat/ branch to offer when a git push was refused for its branch name. */
  suggestion: string | null;
}

const INVALID_TOKEN = '유효하지 않은 기기 토큰입니다';
const KEYRING_SAVE = '기기 토큰을 키체인에 저장하지 못했습니다';
const KEYRING_UNAVAILABLE = '키체인을 사용할 수 없습니다';
const SECRET_NOT_FOUND = '저장된 비밀 값을 찾지 못했습니다';

/** The inspection's refusals, by the fixed beginning of their texts. */
const REFUSALS = [
  '배포 아티팩트에 학생 식별자가 포함되어 있어',
  '배포 아티팩트에서 비밀 키/토큰이 발견되어',
  '배포 아티팩트에 비인가/독점 라이선스로 제한된 자산이',
  '검사할 배포 파일이 없습니다',
  'unsupported artifact: ',
  '저작권 검사를 완료하지 못했습니다',
];

export const NOT_LINKED_TEXT = '이 컴퓨터가 아직 tavelund에 연동되어 있지 않습니다. 위의 "기기 연동"에서 먼저 연동해 주세요.';
export const EMPTY_APPS_TEXT =
  'tavelund 계정에 만든 앱이 아직 없습니다. tavelund 웹사이트에서 앱을 먼저 만든 뒤 "다시 불러오기"를 눌러 주세요.';

const plain = (text: string, detail: string | null = null): Explanation => ({ text, detail });

/** A refused token paste or a keyring that could not keep it. */
export function explainTokenSave(raw: string): Explanation {
  if (raw.startsWith(INVALID_TOKEN)) {
    return plain(`${raw}. 붙여 넣은 값이 기기 토큰이 아닙니다. tavelund에서 발급한 토큰 전체를 앞뒤 빈칸 없이 붙여 넣어 주세요.`);
  }
  if (raw.startsWith(KEYRING_SAVE) || raw.includes(KEYRING_UNAVAILABLE)) {
    return plain('이 컴퓨터의 키체인(비밀 저장소)에 토큰을 저장하지 못했습니다. 키체인이 잠겨 있다면 잠금을 푼 뒤 다시 시도해 주세요.', raw);
  }
  return explainFailure(raw);
}

/** A failed unlink; an entry that was already gone is not a failure worth a warning. */
export function explainUnlink(raw: string): Explanation | null {
  if (raw.includes(SECRET_NOT_FOUND)) return null;
  if (raw.includes(KEYRING_UNAVAILABLE)) {
    return plain('키체인을 열 수 없어 연동을 해제하지 못했습니다. 키체인이 잠겨 있다면 잠금을 푼 뒤 다시 시도해 주세요.', raw);
  }
  return explainFailure(raw);
}

/** Why the platform apps could not be listed. */
export function explainAppsFailure(raw: string): Explanation {
  if (raw.startsWith(INVALID_TOKEN)) return plain(NOT_LINKED_TEXT);
  const status = /^앱 목록 요청 실패 \((\d+)\)/.exec(raw);
  if (status) {
    const code = Number(status[1]);
    if (code === 401 || code === 403) {
      return plain('tavelund가 이 컴퓨터의 기기 토큰을 받아 주지 않았습니다. 토큰이 만료되었거나 취소되었을 수 있습니다. 연동을 해제한 뒤 다시 연동해 주세요.', raw);
    }
    return plain(`tavelund에서 앱 목록을 받지 못했습니다 (HTTP ${code}). 잠시 후 "다시 불러오기"를 눌러 주세요.`, raw);
  }
  if (/could not resolve|couldn't connect|timed? ?out|connection|연결/i.test(raw)) {
    return plain('tavelund에 연결하지 못했습니다. 인터넷 연결을 확인한 뒤 "다시 불러오기"를 눌러 주세요.', raw);
  }
  return explainFailure(raw);
}

/**
 * A deploy that failed: the back end's error, told for the target it was sent to. A result that
 * came with the error may name the failure better than the error does (a network failure comes
 * as the transport's own words beside a result saying the upload failed), so both are read.
 */
export function explainDeployFailure(raw: string, context: { target: string; branch: string; slug: string }, resultMessage = ''): DeployFailure {
  const base = { refused: false, needsLink: false, suggestion: null };
  const startsWith = (prefix: string) => raw.startsWith(prefix) || resultMessage.startsWith(prefix);
  if (startsWith(INVALID_TOKEN)) return { ...base, needsLink: true, ...plain(NOT_LINKED_TEXT, raw) };
  if (REFUSALS.some(startsWith)) {
    return {
      ...base,
      refused: true,
      ...plain('배포 전 검사에서 막혀 배포하지 않았습니다. "배포 전 검사" 탭에서 이유와 고치는 방법을 확인해 주세요.', raw),
    };
  }
  if (startsWith('배포 전 자동 빌드 실패')) {
    return { ...base, ...plain('배포하기 전에 빌드하지 못했습니다. "빌드" 탭에서 빌드해 보고 오류를 확인해 주세요.', raw) };
  }
  if (startsWith('배포할 앱을 선택해 주세요')) return { ...base, ...plain('배포할 tavelund 앱을 골라 주세요.') };
  if (startsWith('tavelund 배포 요청에 실패했습니다')) {
    return { ...base, ...plain('tavelund에 배포 파일을 보내지 못했습니다. 인터넷 연결을 확인한 뒤 다시 배포해 주세요.', raw) };
  }
  if (startsWith('tavelund 응답을 해석하지 못했습니다')) {
    return { ...base, ...plain('tavelund가 알아볼 수 없는 응답을 보냈습니다. 배포되었는지 tavelund 웹사이트에서 확인하고, 필요하면 다시 배포해 주세요.', raw) };
  }
  if (startsWith('웹훅 엔드포인트 보안 정책 위반')) {
    return {
      ...base,
      ...plain('이 웹훅 주소로는 보낼 수 없습니다. 보안 정책이 허용하는 https 주소(학교나 tavelund가 알려 준 주소)인지 확인해 주세요.', raw),
    };
  }
  if (startsWith('커스텀 웹훅 전송 실패')) {
    return { ...base, ...plain('웹훅 주소에 연결하지 못했습니다. 주소와 인터넷 연결을 확인해 주세요.', raw) };
  }
  if (startsWith('검사 중 배포 파일이 변경되었습니다') || startsWith('검사 후 배포 파일이 변경되었습니다')) {
    return { ...base, ...plain('배포하는 동안 프로젝트 파일이 바뀌었습니다. 파일 저장이 끝난 뒤 다시 배포해 주세요.', raw) };
  }
  if (context.target === 'git') {
    const git = explainGitFailure(raw, { branch: context.branch, current: '', slug: context.slug });
    return { ...base, text: git.text, detail: git.detail, suggestion: git.suggestion };
  }
  return { ...base, ...explainFailure(raw) };
}

/** What to do about a deploy the target took but did not publish, beside the target's own words. */
export function notPublishedAdvice(target: string): string {
  if (target === 'webhook') return '웹훅 주소가 배포 알림을 받아 주지 않았습니다. 주소가 맞는지, 받는 쪽 서버가 켜져 있는지 확인해 주세요.';
  if (target === 'git') return 'Git 원격 저장소에 올리지 못했습니다. 아래 내용을 확인해 주세요.';
  return 'tavelund가 이 배포를 게시하지 않았습니다. 아래 이유를 확인하고, tavelund 웹사이트에서 앱의 상태를 확인해 주세요.';
}
