// Typed calls of the workspace module's preview operations.
import { invokeModule } from '../../../api/invoke';

export interface PreviewAddress {
  ok: boolean;
  url: string;
}

export interface OpenedPreview {
  chrome: boolean;
  ok: boolean;
  url: string;
}

/** The project's preview address (its server starts on the first call and stays). */
export const getPreviewUrl = (slug: string) => invokeModule<PreviewAddress>('workspace', 'getPreviewUrl', { slug });

/** Opens the preview in Chrome when it is installed, else in the default browser. */
export const openBuildResult = (slug: string) => invokeModule<OpenedPreview>('workspace', 'openBuildResult', { slug });
