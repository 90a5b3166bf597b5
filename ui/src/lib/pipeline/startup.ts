// What the page does once when it starts: subscribe to drops and export progress,
// make style changes schedule previews, and fit the window to the first view.
import { setChangeListener } from '../model/editing';
import { page } from '../model/state.svelte';
import { autoHeight } from '../interaction/auto-height';
import { exportFlow } from './export-flow';
import { intake } from './intake';
import { preview } from './preview';

export async function startPage(): Promise<void> {
  setChangeListener(page, () => preview.schedulePreview());
  autoHeight.onStart();
  await Promise.all([intake.subscribe(), exportFlow.subscribe()]);
}
