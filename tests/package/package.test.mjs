// The Debian package and the install rules, checked as a user's machine would
// see them: the package is built with CPack, unpacked into a throw-away root,
// its desktop entry validated, its declared dependencies read back, and the
// unpacked executable started once under Xvfb.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { App, requireEnv, run } from '../e2e/harness.mjs';
import { smokeCheck } from '../e2e/smoke.mjs';

const buildDir = requireEnv('VORLINT_BUILD_DIR');
const sourceDir = requireEnv('VORLINT_SOURCE_DIR');
const appId = 'se.vorlint.Vorlint';

let work;
let deb;
let root;

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'vorlint-package-'));
  await run('cpack', ['-G', 'DEB', '-B', work], { cwd: buildDir });
  const arch = (await run('dpkg', ['--print-architecture'])).trim();
  deb = path.join(work, `vorlint_0.1.0_${arch}.deb`);
  root = path.join(work, 'root');
  await run('dpkg', ['-x', deb, root]);
});
after(() => {
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

function depends(control) {
  const line = control.split('\n').find((l) => /^\s*Depends:/.test(l));
  assert.ok(line, `no Depends in\n${control}`);
  return line
    .replace(/^\s*Depends:/, '')
    .split(',')
    .map((d) => d.trim().split(/\s/)[0]);
}

test('the package is vorlint 0.1.0 and declares what the app needs at run time', async () => {
  const control = await run('dpkg-deb', ['-I', deb]);
  assert.match(control, /^\s*Package: vorlint$/m);
  assert.match(control, /^\s*Version: 0\.1\.0$/m);
  const deps = depends(control);
  const fonts = fs
    .readFileSync(path.join(sourceDir, 'scripts/debian-packages.txt'), 'utf8')
    .split('\n')
    .filter((l) => l.startsWith('fonts-'));
  assert.ok(fonts.length > 0);
  for (const need of [
    'ffmpeg',
    'fontconfig',
    'gstreamer1.0-plugins-good',
    'gstreamer1.0-libav',
    'gstreamer1.0-gl',
    ...fonts,
  ]) {
    assert.ok(deps.includes(need), `Depends lacks ${need}: ${deps.join(', ')}`);
  }
  // The linked libraries come from dpkg-shlibdeps.
  for (const lib of [/^libwebkitgtk-6\.0-4$/, /^libgtk-4-1$/, /^libstdc\+\+6$/]) {
    assert.ok(deps.some((d) => lib.test(d)), `Depends lacks ${lib}: ${deps.join(', ')}`);
  }
});

test('the desktop entry is valid and names an icon the package ships', async () => {
  const entry = path.join(root, 'usr/share/applications', `${appId}.desktop`);
  await run('desktop-file-validate', [entry]);
  const text = fs.readFileSync(entry, 'utf8');
  assert.match(text, /^Exec=vorlint$/m);
  assert.match(text, new RegExp(`^Icon=${appId.replace(/\./g, '\\.')}$`, 'm'));
  const icons = path.join(root, 'usr/share/icons/hicolor');
  assert.ok(fs.existsSync(path.join(icons, 'scalable/apps', `${appId}.svg`)));
  for (const size of [16, 32, 48, 64, 128, 256, 512]) {
    assert.ok(fs.existsSync(path.join(icons, `${size}x${size}/apps`, `${appId}.png`)), `${size}px icon`);
  }
});

test('the AppStream metadata is valid and names the desktop entry and icon the package ships', async () => {
  const metainfo = path.join(root, 'usr/share/metainfo', `${appId}.metainfo.xml`);
  await run('appstreamcli', ['validate', '--no-net', metainfo]);
  const text = fs.readFileSync(metainfo, 'utf8');
  assert.match(text, new RegExp(`<launchable type="desktop-id">${appId.replace(/\./g, '\\.')}\\.desktop</launchable>`));
  assert.ok(fs.existsSync(path.join(root, 'usr/share/applications', `${appId}.desktop`)));
  assert.match(text, new RegExp(`<icon type="stock">${appId.replace(/\./g, '\\.')}</icon>`));
  for (const lang of ['', ' xml:lang="en"']) {
    assert.match(text, new RegExp(`<summary${lang}>[^<]+</summary>`), `summary${lang}`);
    assert.match(text, new RegExp(`<p${lang}>`), `description${lang}`);
  }
  assert.match(text, /<content_rating type="oars-1\.1"\/>/);
  assert.match(text, /<screenshot type="default">/);
});

test('the typeface aliases are installed and switched on for fontconfig', () => {
  const confs = fs.readdirSync(path.join(sourceDir, 'fonts')).filter((f) => f.endsWith('.conf'));
  assert.ok(confs.length > 0);
  for (const conf of confs) {
    const avail = path.join(root, 'usr/share/fontconfig/conf.avail', conf);
    assert.ok(fs.existsSync(avail), `${conf} in conf.avail`);
    const link = path.join(root, 'etc/fonts/conf.d', conf);
    assert.equal(fs.readlinkSync(link), `../../../usr/share/fontconfig/conf.avail/${conf}`);
    // The link resolves inside the unpacked root the same way it will on the system.
    assert.equal(fs.realpathSync(link), fs.realpathSync(avail));
  }
});

test('the unpacked executable starts and shows its page', async () => {
  const binary = path.join(root, 'usr/bin/vorlint');
  const app = await App.start({ binary, name: 'package' });
  try {
    await smokeCheck(app);
  } catch (e) {
    await app.captureFailure('package-smoke');
    throw e;
  } finally {
    await app.stop();
  }
});

test('cmake --install puts everything under another prefix', async () => {
  const prefix = path.join(work, 'prefix');
  await run('cmake', ['--install', buildDir, '--prefix', prefix]);
  for (const f of [
    'bin/vorlint',
    `share/applications/${appId}.desktop`,
    `share/metainfo/${appId}.metainfo.xml`,
    `share/icons/hicolor/scalable/apps/${appId}.svg`,
  ]) {
    assert.ok(fs.existsSync(path.join(prefix, f)), f);
  }
  for (const conf of fs.readdirSync(path.join(prefix, 'share/fontconfig/conf.avail'))) {
    assert.equal(fs.realpathSync(path.join(prefix, 'etc/fonts/conf.d', conf)), path.join(fs.realpathSync(prefix), 'share/fontconfig/conf.avail', conf));
  }

  // Installed, the window takes its icon from the theme under the prefix's data dir.
  const app = await App.start({
    binary: path.join(prefix, 'bin/vorlint'),
    name: 'prefix',
    env: { XDG_DATA_DIRS: `${path.join(prefix, 'share')}:/usr/local/share:/usr/share` },
  });
  try {
    const icon = await run('xprop', ['-id', app.window, '_NET_WM_ICON'], { env: app.env });
    assert.match(icon, /Icon \(\d+ x \d+\)/);
  } catch (e) {
    await app.captureFailure('prefix-icon');
    throw e;
  } finally {
    await app.stop();
  }
});
