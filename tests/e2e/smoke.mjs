// The smallest proof that an executable is the real app and works: its window
// shows the compiled-in page, and the page reaches the core through the bridge.
// Shared by the build-tree smoke test and the package check.
import assert from 'node:assert/strict';

export async function smokeCheck(app) {
  assert.equal(await app.eval('document.title'), 'vorlint');
  assert.equal((await app.text('.bar .wm'))?.trim(), 'vorlint');
  const geo = await app.geometry();
  assert.ok(geo.width >= 600 && geo.height >= 480, `window ${geo.width}×${geo.height}`);
  assert.deepEqual(await app.evalAsync("window.vorlint.invoke('list_files', {})"), {
    error: 'Command list_files not found',
  });
}
