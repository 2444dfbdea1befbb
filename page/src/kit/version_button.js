// The version button: the product version, or "⬆ newest" when the maker's version list has a
// newer one, and its two dialogs (could not load; pick a version to download).
import { el } from './dom.js';
import { afterFirstFrame } from '../bridge/first_frame.js';
import { showDialog } from './dialog.js';
import { notify } from './toast.js';

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

// Compares the first three dot-separated numbers (missing parts count 0).
export function compareVersions(a, b) {
  const parts = (text) => String(text).split('.').slice(0, 3).map((part) => parseInt(part, 10) || 0);
  const [x, y] = [parts(a), parts(b)];
  for (let i = 0; i < 3; ++i) {
    const difference = (x[i] || 0) - (y[i] || 0);
    if (difference) return Math.sign(difference);
  }
  return 0;
}

// "2026-12-05" as "5 Dec 2026"; other texts unchanged.
export function britishDate(text) {
  const match = /^(\d{4})-(\d{1,2})-(\d{1,2})/.exec(String(text ?? ''));
  if (!match || Number(match[2]) < 1 || Number(match[2]) > 12) return String(text ?? '');
  return `${Number(match[3])} ${MONTHS[Number(match[2]) - 1]} ${match[1]}`;
}

export function createVersionButton({ name, version, key, site, openAddress }) {
  let list = null;
  let fetched = false;
  const buttons = new Set();

  const newest = () => (list && list.versions.length ? list.versions[0] : null);
  const hasNewer = () => Boolean(newest()) && compareVersions(newest().version, version) > 0;

  const label = (button) => {
    const newer = hasNewer();
    button.textContent = newer ? `⬆ ${newest().version}` : `v${version}`;
    button.classList.toggle('update', newer);
    button.setAttribute('aria-label', newer ? `Update to ${newest().version}` : `${name} v${version}`);
    button.title = newer
      ? `You have ${name} ${version}. Update to ${newest().version}: ${newest().note ?? ''}`
      : `${name} ${version}. Click for updates and older versions.`;
  };

  const fetchList = async () => {
    if (fetched) return;
    fetched = true;
    try {
      const reply = await fetch(`${site}/plugins/versions.json`, { cache: 'no-store' });
      if (!reply.ok) throw new Error(`status ${reply.status}`);
      const entry = (await reply.json())[key];
      if (!entry || !Array.isArray(entry.versions)) throw new Error('no versions');
      list = {
        name: String(entry.name ?? name),
        versions: entry.versions.filter((v) => v && typeof v === 'object' && v.version !== undefined)
          .map((v) => ({ version: String(v.version), date: String(v.date ?? ''), note: String(v.note ?? '') })),
      };
    } catch (error) {
      console.warn(`Tolvane: the version list could not be loaded (${error.message})`);
      list = null;
    }
    for (const button of buttons) {
      if (button.isConnected) label(button);
      else buttons.delete(button);
    }
  };

  const openNoList = async () => {
    const { index } = await showDialog({
      title: `${name} ${version}`,
      text: `Could not load the list of ${name} versions. Check your internet connection, or find them on the ${name} page.`,
      buttons: ['Open the page', 'Close'],
    });
    if (index === 0) openAddress(`${site}/plugins/tolvane/`);
  };

  const openList = async () => {
    const newer = hasNewer();
    let chosen = newer ? newest().version : null;
    const text = newer
      ? `You have ${version}. ${name} ${newest().version} is out. Pick a version and download it.`
      : `You have ${version}, the newest. If an update causes trouble, pick an older one here.`;
    const build = () => el('div', { class: 'version-list', role: 'radiogroup' }, list.versions.map((entry, i) => {
      const tags = [i === 0 && 'newest', compareVersions(entry.version, version) === 0 && 'installed'].filter(Boolean);
      const radio = el('input', { type: 'radio', name: 'version', value: entry.version,
        onchange: () => { chosen = entry.version; } });
      radio.checked = chosen === entry.version && i === 0;
      return el('label', { class: 'version-row' }, radio,
        el('span', { class: 'version-text' },
          el('span', { class: 'version-number' }, entry.version, tags.length ? ` (${tags.join(', ')})` : ''),
          el('span', { class: 'version-note' }, `${britishDate(entry.date)}: ${entry.note}`)));
    }));
    const { index } = await showDialog({
      title: `${name} versions`, text, build, buttons: ['Download', 'Close'],
      onButton: (pressed) => {
        if (pressed === 0 && !chosen) {
          notify('Pick a version first.');
          return false;
        }
        return true;
      },
    });
    if (index !== 0) return;
    openAddress(`${site}/plugins/tolvane/download/versions/${list.name}-${chosen}-Windows.zip`);
    await showDialog({
      title: `Installing ${name} ${chosen}`,
      text: `Your browser now downloads ${list.name}-${chosen}-Windows.zip. Save your project and close the host. `
        + 'Unpack the zip and replace the installed .vst3 folder of the plug-in (usually C:\\Program Files\\Common Files\\VST3) '
        + `with the new one, then open the host again. Your presets and projects stay as they are.`,
      buttons: ['OK'],
    });
  };

  // A new button for a new header; the list is fetched once per page life.
  return function versionButton() {
    const button = el('button', { type: 'button', class: 'button version-button', dataset: { focus: 'version' }, onclick: () => (list ? openList() : openNoList()) });
    label(button);
    buttons.add(button);
    if (!fetched) afterFirstFrame().then(fetchList);
    return button;
  };
}
