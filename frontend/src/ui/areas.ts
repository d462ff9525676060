// The areas of the sidebar. Later issues give each area its panel; until then they show a notice.
export interface Area {
  id: string;
  label: string;
  icon: string;
}

export const AREAS: readonly Area[] = [
  { id: 'projects', label: '프로젝트', icon: 'fi-rr-folder-open' },
  { id: 'lesson', label: '수업 지도안', icon: 'fi-rr-document' },
  { id: 'agent', label: 'AI 도우미', icon: 'fi-rr-comment-alt' },
  { id: 'deploy', label: '배포', icon: 'fi-rr-rocket-lunch' },
  { id: 'market', label: '마켓', icon: 'fi-rr-box-open' },
  { id: 'account', label: '내 정보', icon: 'fi-rr-user' },
  { id: 'upgrade', label: '업데이트', icon: 'fi-rr-refresh' },
  { id: 'about', label: '에디터 정보', icon: 'fi-rr-info' },
];
