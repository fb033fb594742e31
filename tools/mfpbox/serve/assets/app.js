// The page of mfpbox serve: boxes, their documents, pages, downloads.
// Everything the device says is put in the page as text, never as markup.
// The server opens its API only to requests that carry its token in a
// header, which a browser never adds by itself: the token comes in the
// address's fragment (never sent anywhere), is kept for this tab only, and
// pictures and files are fetched by script with it.
'use strict';

const $ = (id) => document.getElementById(id);
const state = {
  boxes: [], box: null, documents: [], job: null, pictures: [],
  // The box view's filter and order, kept while the tab moves between boxes.
  filter: '', sort: 'name', selected: new Set(),
};

// The token of the address (#token=..., or ?token=... typed by hand), then
// out of the address bar; a reload of the tab finds it again.
const token = (() => {
  const key = 'mfpbox-token';
  const given = /^#token=([0-9a-f]+)/.exec(location.hash) ||
    /[?&]token=([0-9a-f]+)/.exec(location.search);
  if (given) {
    sessionStorage.setItem(key, given[1]);
    history.replaceState(null, '', location.pathname);
  }
  return sessionStorage.getItem(key) || '';
})();
const tokenHeaders = { 'X-Mfpbox-Token': token };

function el(tag, props, ...children) {
  const node = document.createElement(tag);
  Object.entries(props || {}).forEach(([key, value]) => {
    if (key === 'class') node.className = value;
    else if (key === 'text') node.textContent = value;
    else if (key.startsWith('data-') || key.startsWith('aria-') || key === 'role') node.setAttribute(key, value);
    else node[key] = value;
  });
  children.forEach((child) => child && node.append(child));
  return node;
}

function sizeText(bytes) {
  const units = ['B', 'KiB', 'MiB', 'GiB'];
  let value = Number(bytes) || 0;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit += 1; }
  return (unit === 0 ? value : value.toFixed(1)) + ' ' + units[unit];
}

// The device's save date (its local time, without a zone) for people, in
// the browser's language: "today 09:30", "yesterday 17:05", else the date.
function dateText(saved) {
  const m = /^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d)(?::(\d\d))?/.exec(saved || '');
  if (!m) return saved || '';
  const date = new Date(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +(m[6] || 0));
  const time = new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit' }).format(date);
  const day = (d) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  const days = Math.round((day(new Date()) - day(date)) / 86400000);
  if (days === 0) return 'today ' + time;
  if (days === 1) return 'yesterday ' + time;
  const sameYear = date.getFullYear() === new Date().getFullYear();
  return new Intl.DateTimeFormat(undefined, sameYear
    ? { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' }
    : { day: 'numeric', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit' }).format(date);
}

// A <time> with the date for people and the device's own form in its attribute.
function timeElement(saved) {
  return el('time', { dateTime: saved || '', title: saved || '', text: dateText(saved) });
}

function query(params) {
  return Object.entries(params).map(([k, v]) => k + '=' + encodeURIComponent(v)).join('&');
}

// --- errors: the command line's line, and what to do in this page's words
// where the command line's hint names its own options. The device's error
// code says which; `action` is what the page was doing.
const pageHints = {
  30: () => 'choose a box from the list on the left',
  31: () => 'open the box again and type its password when the page asks',
  40: () => 'choose a document of the box; it may have been renamed or removed meanwhile',
  41: (action) => (action === 'rename'
    ? 'type another name: the box already has a document of that name'
    : 'tick “Replace a document of that name”, or type another name in “Name in that box”'),
  42: () => 'choose a page the document has',
  60: () => 'choose another file type beside “Download document”',
};

function showError(error, action) {
  const own = pageHints[Number(error.device_code)];
  const hint = own ? own(action) : error.hint;
  $('error-message').textContent = error.what || 'The request failed';
  $('error-hint').textContent = hint ? 'What to do: ' + hint : '';
  $('error').hidden = false;
}
function clearError() { $('error').hidden = true; }
$('error-close').addEventListener('click', clearError);

class ApiError extends Error {
  constructor(error) { super(error.what); this.error = error; }
}

// Asks for a box's password in a dialog; resolves false when cancelled.
// It says "refused" only once the device has refused a password typed here.
function askPassword(box, refused) {
  return new Promise((resolve) => {
    const dialog = $('password-dialog');
    $('password-text').textContent = refused
      ? 'The device refused that password for ' + box + '. Type it again.'
      : box + ' is protected by a password. Type it to open the box.';
    $('password-text').classList.toggle('refused', refused);
    $('password-input').value = '';
    dialog.returnValue = '';
    dialog.addEventListener('close', async function done() {
      dialog.removeEventListener('close', done);
      if (dialog.returnValue !== 'ok') return resolve(false);
      await api('/api/box-password', { box, password: $('password-input').value });
      resolve(true);
    });
    dialog.showModal();
  });
}

// A call of the API; a box that wants its password asks for it and tries again.
async function api(path, body, box) {
  let typed = false;
  for (;;) {
    const options = body === undefined ? { headers: tokenHeaders } : {
      method: 'POST',
      headers: { ...tokenHeaders, 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    };
    const res = await fetch(path, options);
    if (res.status === 204) return null;
    if (res.status === 403) throw new ApiError(notLetIn(res));
    const data = await res.json().catch(() => ({ error: { what: 'HTTP ' + res.status } }));
    if (res.ok) return data;
    const error = data.error || { what: 'HTTP ' + res.status };
    if (error.box_password_needed && box && await askPassword(box, typed)) {
      typed = true;
      continue;
    }
    throw new ApiError(error);
  }
}

function notLetIn(res) {
  return {
    what: 'The server did not let this page in (HTTP ' + res.status + ').',
    hint: 'open the address that mfpbox serve printed, with its #token=',
  };
}

// A picture or file of the API as a blob: URL, for an <img> or a link.
async function blobUrl(path) {
  const res = await fetch(path, { headers: tokenHeaders });
  if (!res.ok) throw new Error('HTTP ' + res.status);
  return { url: URL.createObjectURL(await res.blob()), res };
}

// Shows the picture at path in img, or `instead` when it cannot be had.
// Its blob lives until the view is left.
async function showPicture(img, path, instead) {
  try {
    const { url } = await blobUrl(path);
    state.pictures.push(url);
    img.src = url;
    await img.decode().catch(() => null);
    loaded(img);
  } catch (e) {
    loaded(img);
    img.replaceWith(el('span', { class: 'muted', text: instead }));
  }
}

// A spinner in the picture's place until it has come (or failed).
function withSpinner(img) {
  img.classList.add('waiting');
  const spinner = el('span', { class: 'spinner', role: 'status', 'aria-label': 'Loading' });
  const frame = el('div', { class: 'frame loading' }, img, spinner);
  return frame;
}
function loaded(img) {
  const frame = img.parentNode;
  img.classList.remove('waiting');
  if (!frame || !frame.classList.contains('loading')) return;
  frame.classList.remove('loading');
  const spinner = frame.querySelector('.spinner');
  if (spinner) spinner.remove();
}

// A new view: the pictures of the one before are let go.
function leaveView() {
  state.pictures.forEach((url) => URL.revokeObjectURL(url));
  state.pictures = [];
}

// Fetches each picture once it comes near the window, as loading="lazy" would.
const nearWindow = new IntersectionObserver((entries) => {
  entries.forEach((entry) => {
    if (!entry.isIntersecting) return;
    nearWindow.unobserve(entry.target);
    const img = entry.target;
    showPicture(img, img.dataset.path, img.dataset.instead);
  });
}, { rootMargin: '400px' });

function lazyPicture(img, path, instead) {
  img.dataset.path = path;
  img.dataset.instead = instead;
  nearWindow.observe(img);
}

function reportFailure(e, action) {
  if (e instanceof ApiError) showError(e.error, action);
  else showError({ what: String(e) });
}

// --- the boxes
const kindTitles = { user_box: 'User boxes', fax_box: 'Fax boxes', fax_polling_box: 'Polling' };

async function loadBoxes() {
  const nav = $('boxes');
  try {
    const data = await api('/api/boxes');
    state.boxes = data.boxes;
    nav.replaceChildren();
    Object.keys(kindTitles).forEach((kind) => {
      const boxes = data.boxes.filter((b) => b.box_kind === kind);
      if (boxes.length === 0) return;
      nav.append(el('h3', { text: kindTitles[kind] }));
      const list = el('ul', { class: 'box-list' });
      boxes.forEach((b) => {
        const link = el('a', { href: '#/box/' + encodeURIComponent(b.box), 'data-box': b.box });
        if (b.box_kind !== 'fax_polling_box') link.append(el('span', { class: 'box-number', text: b.box }));
        link.append(b.box_name || (b.box_kind === 'fax_polling_box' ? 'Polling box' : b.box));
        if (b.security_option === 'private') link.title = 'Protected by a password';
        list.append(el('li', {}, link));
      });
      nav.append(list);
    });
  } catch (e) {
    nav.replaceChildren(el('p', { class: 'muted', text: 'The boxes could not be listed.' }));
    reportFailure(e);
  }
}

function markCurrentBox(box) {
  document.querySelectorAll('nav a[data-box]').forEach((a) => {
    if (a.dataset.box === box) a.setAttribute('aria-current', 'page');
    else a.removeAttribute('aria-current');
  });
}

function thumbnailUrl(box, doc) {
  return '/api/thumbnail?' + query({ box, name: doc.document_name, saved: doc.save_date });
}

// --- a box's documents as a grid, with a filter, an order and a selection
async function showBox(box) {
  markCurrentBox(box);
  const main = $('content');
  main.replaceChildren(el('p', { class: 'muted', text: 'Loading ' + box + '…' }));
  const asked = location.hash;
  let data;
  try {
    data = await api('/api/documents?' + query({ box }), undefined, box);
    if (location.hash !== asked) return null;  // left meanwhile: the newer view wins
  } catch (e) {
    if (location.hash !== asked) return null;
    main.replaceChildren(el('p', { class: 'muted', text: 'The documents of ' + box + ' could not be listed.' }));
    return reportFailure(e);
  }
  clearError();
  leaveView();
  window.scrollTo(0, 0);
  if (state.box !== box) state.selected = new Set();
  state.box = box;
  state.documents = data.documents;
  const names = new Set(data.documents.map((d) => d.document_name));
  state.selected = new Set([...state.selected].filter((n) => names.has(n)));
  const grid = el('ul', { class: 'grid', id: 'documents' });
  data.documents.forEach((doc) => grid.append(documentCard(box, doc)));
  main.replaceChildren(
    el('div', { class: 'toolbar' },
      el('h2', { text: box + ' · ' + data.document_count + (data.document_count === 1 ? ' document' : ' documents') })),
    data.documents.length ? boxTools(box) : '',
    data.documents.length ? grid : el('p', { class: 'muted', text: 'This box is empty.' }),
    el('p', { class: 'muted', id: 'no-match', hidden: true }));
  applyView();
}

function documentCard(box, doc) {
  const name = doc.document_name;
  const img = el('img', { alt: 'Thumbnail of ' + name });
  const frame = withSpinner(img);
  frame.classList.add('picture');
  // As the pages: only cards near the window (and not filtered out) fetch theirs.
  lazyPicture(img, thumbnailUrl(box, doc), 'no thumbnail');
  const link = el('a', { href: '#/doc/' + encodeURIComponent(box) + '/' + encodeURIComponent(name) },
    frame,
    el('div', { class: 'facts' },
      el('div', { class: 'name', text: name }),
      el('div', { text: doc.page_count + (doc.page_count === 1 ? ' page' : ' pages') + ' · ' + sizeText(doc.data_size) }),
      el('div', { class: 'muted' }, timeElement(doc.save_date))));
  const pick = el('input', { type: 'checkbox', class: 'pick', checked: state.selected.has(name), 'aria-label': 'Select ' + name });
  pick.addEventListener('change', () => {
    if (pick.checked) state.selected.add(name);
    else state.selected.delete(name);
    applyView();
  });
  return el('li', { class: 'card', 'data-document': name }, link, el('label', { class: 'pick-label' }, pick));
}

// The filter, the order and what to do with the documents selected.
function boxTools(box) {
  const filter = el('input', { type: 'search', id: 'filter', value: state.filter, placeholder: 'Filter by name', 'aria-label': 'Filter the documents by name' });
  filter.addEventListener('input', () => { state.filter = filter.value; applyView(); });
  const sort = el('select', { id: 'sort', 'aria-label': 'Order' });
  [['name', 'Name'], ['date', 'Newest first'], ['size', 'Largest first']].forEach(([value, text]) =>
    sort.append(el('option', { value, text, selected: state.sort === value })));
  sort.addEventListener('change', () => { state.sort = sort.value; applyView(); });
  const button = (text, id, handler, cls) => {
    const b = el('button', { type: 'button', text, id, class: cls || '' });
    b.addEventListener('click', handler);
    return b;
  };
  const type = el('select', { id: 'selected-type', 'aria-label': 'File type of the selected documents' });
  ['pdf', 'tiff'].forEach((t) => type.append(el('option', { value: t, text: t.toUpperCase() })));
  return el('div', { class: 'box-tools' },
    el('div', { class: 'toolbar' }, filter, el('label', { class: 'inline' }, 'Sort by ', sort),
      el('span', { class: 'muted', id: 'shown-count', 'aria-live': 'polite' })),
    el('div', { class: 'toolbar selection' },
      button('Select all shown', 'select-shown', () => selectShown(true)),
      button('Clear the selection', 'select-none', () => selectShown(false)),
      el('span', { id: 'selected-count', 'aria-live': 'polite' }),
      type,
      button('Download selected', 'download-selected', () => downloadSelected(box, type.value), 'primary'),
      button('Remove selected', 'remove-selected', () => removeSelected(box), 'danger')));
}

const sorters = {
  name: (a, b) => a.document_name.localeCompare(b.document_name, undefined, { numeric: true }),
  date: (a, b) => (b.save_date || '').localeCompare(a.save_date || ''),
  size: (a, b) => (Number(b.data_size) || 0) - (Number(a.data_size) || 0),
};

function shownDocuments() {
  const wanted = state.filter.trim().toLowerCase();
  return state.documents.filter((d) => d.document_name.toLowerCase().includes(wanted))
    .sort(sorters[state.sort] || sorters.name);
}

// Puts the cards in the order chosen and hides those the filter leaves out;
// the cards and their pictures stay as they are.
function applyView() {
  const grid = $('documents');
  if (!grid) return;
  const shown = shownDocuments();
  const cards = new Map([...grid.children].map((li) => [li.dataset.document, li]));
  const visible = new Set(shown.map((d) => d.document_name));
  shown.forEach((d) => grid.append(cards.get(d.document_name)));
  cards.forEach((li, name) => {
    li.hidden = !visible.has(name);
    li.classList.toggle('selected', state.selected.has(name));
    li.querySelector('.pick').checked = state.selected.has(name);
  });
  $('shown-count').textContent = shown.length === state.documents.length ? ''
    : shown.length + ' of ' + state.documents.length + ' shown';
  const none = $('no-match');
  none.hidden = shown.length !== 0;
  none.textContent = 'No document of this box has “' + state.filter.trim() + '” in its name.';
  const count = state.selected.size;
  $('selected-count').textContent = count ? count + ' selected' : 'None selected';
  $('download-selected').disabled = count === 0;
  $('remove-selected').disabled = count === 0;
}

function selectShown(on) {
  if (on) shownDocuments().forEach((d) => state.selected.add(d.document_name));
  else state.selected.clear();
  applyView();
}

async function downloadSelected(box, type) {
  const names = state.documents.map((d) => d.document_name).filter((n) => state.selected.has(n));
  const saved = [];
  for (const name of names) {
    const file = await download(box, name, 0, type, { quiet: true });
    if (!file) break;
    saved.push(file);
  }
  if (saved.length) finishTransfer(saved);
}

async function removeSelected(box) {
  const names = state.documents.map((d) => d.document_name).filter((n) => state.selected.has(n));
  if (names.length === 0) return;
  $('confirm-title').textContent = 'Remove ' + names.length + (names.length === 1 ? ' document?' : ' documents?');
  $('confirm-text').textContent = names.join(', ') + (names.length === 1 ? ' is' : ' are') +
    ' removed from ' + box + ' on the device. This cannot be undone.';
  if (!await dialogResult($('confirm-dialog'))) return;
  try {
    const result = await api('/api/remove', { box, names }, box);
    const refused = (result.removed || []).filter((r) => r.remove_result !== '0');
    state.selected = new Set(refused.map((r) => r.item));
    await showBox(box);
    if (refused.length) {
      showError({ what: box + ': the device refused to remove ' + refused.map((r) => r.item).join(', ') + ' (error ' + refused[0].remove_result + ')', hint: 'open the document to see whether it is still there, and try again' });
    }
  } catch (e) { reportFailure(e, 'remove'); }
}

// --- one document: facts, actions, pages
async function showDocument(box, name) {
  markCurrentBox(box);
  const main = $('content');
  main.replaceChildren(el('p', { class: 'muted', text: 'Loading ' + name + '…' }));
  const asked = location.hash;
  let doc;
  try {
    doc = await api('/api/document?' + query({ box, name }), undefined, box);
    if (location.hash !== asked) return null;  // left meanwhile: the newer view wins
  } catch (e) {
    if (location.hash !== asked) return null;
    main.replaceChildren(el('p', {}, el('a', { href: '#/box/' + encodeURIComponent(box), text: 'Back to ' + box })));
    return reportFailure(e);
  }
  clearError();
  leaveView();
  const type = el('select', { id: 'download-type', 'aria-label': 'File type' });
  ['pdf', 'tiff', 'jpg', 'png'].forEach((t) => type.append(el('option', { value: t, text: t.toUpperCase() })));
  const button = (text, id, handler, cls) => {
    const b = el('button', { type: 'button', text, id, class: cls || '' });
    b.addEventListener('click', handler);
    return b;
  };
  const facts = el('dl', { class: 'facts-list' });
  [['Pages', doc.page_count], ['Size', sizeText(doc.data_size)], ['Saved', timeElement(doc.save_date)],
   ['Resolution', doc.resolution], ['Paper', doc.document_size], ['Colour', doc.color],
   ['Fax number', doc.fax_number], ['Sender', doc.fax_name]].forEach(([k, v]) => {
    if (v === undefined || v === '') return;
    facts.append(el('dt', { text: k }), v instanceof Node ? el('dd', {}, v) : el('dd', { text: String(v) }));
  });
  const pages = el('ol', { class: 'pages', id: 'pages' });
  for (let p = 1; p <= doc.page_count; p += 1) {
    const img = el('img', { alt: 'Page ' + p + ' of ' + name });
    lazyPicture(img, '/api/preview?' + query({ box, name, page: p, saved: doc.save_date }), 'no preview');
    pages.append(el('li', { class: 'page' }, withSpinner(img),
      el('div', { class: 'page-bar' }, el('span', { text: 'Page ' + p }),
        button('Download page', 'download-page-' + p, () => download(box, name, p, type.value)))));
  }
  main.replaceChildren(
    el('p', {}, el('a', { href: '#/box/' + encodeURIComponent(box), text: '← ' + box })),
    el('div', { class: 'toolbar' }, el('h2', { text: name, id: 'document-name' }),
      type,
      button('Download document', 'download-document', () => download(box, name, 0, type.value), 'primary'),
      button('Rename', 'rename', () => rename(box, name)),
      button('Copy', 'copy', () => transfer(box, name, false)),
      button('Move', 'move', () => transfer(box, name, true)),
      button('Remove', 'remove', () => remove(box, name), 'danger')),
    facts, pages);
  // The view opens at its top, the header in sight, whatever was scrolled before.
  main.focus({ preventScroll: true });
  window.scrollTo(0, 0);
}

// --- dialogs
function dialogResult(dialog) {
  return new Promise((resolve) => {
    dialog.returnValue = '';
    dialog.addEventListener('close', function done() {
      dialog.removeEventListener('close', done);
      resolve(dialog.returnValue === 'ok');
    });
    dialog.showModal();
  });
}

function askName(title, label, value, ok, destinations) {
  $('name-title').textContent = title;
  $('name-label').textContent = label;
  $('name-ok').textContent = ok;
  $('name-input').value = value;
  $('name-destination').hidden = !destinations;
  $('name-overwrite-field').hidden = !destinations;
  $('name-overwrite').checked = false;
  const select = $('name-box');
  select.replaceChildren();
  (destinations || []).forEach((b) => select.append(el('option', { value: b.box, text: b.box + ' ' + (b.box_name || '') })));
  return dialogResult($('name-dialog'));
}

async function rename(box, name) {
  if (!await askName('Rename ' + name, 'New name', name, 'Rename')) return;
  const newName = $('name-input').value.trim();
  if (!newName || newName === name) return;
  try {
    const doc = await api('/api/rename', { box, name, new_name: newName }, box);
    location.hash = '#/doc/' + encodeURIComponent(box) + '/' + encodeURIComponent(doc.document_name || newName);
  } catch (e) { reportFailure(e, 'rename'); }
}

async function transfer(box, name, move) {
  const kind = state.boxes.find((b) => b.box === box);
  const destinations = state.boxes.filter((b) => kind && b.box_kind === kind.box_kind && b.box !== box);
  if (destinations.length === 0) {
    return showError({ what: 'There is no other box of this kind to ' + (move ? 'move' : 'copy') + ' to.' });
  }
  const verb = move ? 'Move' : 'Copy';
  if (!await askName(verb + ' ' + name, 'Name in that box', name, verb, destinations)) return;
  const to = $('name-box').value;
  try {
    await api(move ? '/api/move' : '/api/copy', {
      box, name, to, new_name: $('name-input').value.trim(), overwrite: $('name-overwrite').checked,
    }, box);
    location.hash = '#/box/' + encodeURIComponent(move ? box : to);
  } catch (e) { reportFailure(e, move ? 'move' : 'copy'); }
}

async function remove(box, name) {
  $('confirm-title').textContent = 'Remove ' + name + '?';
  $('confirm-text').textContent = 'The document ' + name + ' is removed from ' + box + ' on the device. This cannot be undone.';
  if (!await dialogResult($('confirm-dialog'))) return;
  try {
    const result = await api('/api/remove', { box, names: [name] }, box);
    const refused = (result.removed || []).filter((r) => r.remove_result !== '0');
    if (refused.length) {
      return showError({ what: box + ': the device refused to remove ' + name + ' (error ' + refused[0].remove_result + ')', hint: 'reload the document to see whether it is still there, and try again' });
    }
    location.hash = '#/box/' + encodeURIComponent(box);
  } catch (e) { reportFailure(e, 'remove'); }
}

// --- downloads with their progress
function sleep(ms) { return new Promise((resolve) => { setTimeout(resolve, ms); }); }

// Downloads a page (or the whole document: page 0) with the bar moving;
// resolves the name the file was saved under, or null. `quiet` leaves the
// bar's end to the caller (several documents in a row).
async function download(box, name, page, type, { quiet } = {}) {
  const bar = $('progress');
  const label = $('progress-label');
  showTransfer(true);
  bar.value = 0;
  bar.dataset.samples = '';
  delete bar.dataset.done;
  label.textContent = (page ? 'Page ' + page + ' of ' : '') + name + ': starting';
  let job;
  try {
    job = await api('/api/jobs', { box, name, page, type }, box);
    state.job = job.job;
    for (;;) {
      bar.value = job.fraction;
      bar.dataset.samples += (bar.dataset.samples ? ' ' : '') + job.fraction.toFixed(3);
      const pages = job.pages > 1 ? ' (page ' + Math.min(job.pages_done + 1, job.pages) + ' of ' + job.pages + ')' : '';
      label.textContent = name + ': ' + job.state + pages;
      if (['done', 'failed', 'cancelled'].includes(job.state)) break;
      await sleep(150);
      job = await api('/api/jobs/' + job.job);
    }
  } catch (e) {
    $('transfer').hidden = true;
    reportFailure(e, 'download');
    return null;
  } finally {
    state.job = null;
  }
  if (job.state !== 'done') {
    $('transfer').hidden = true;
    if (job.error) showError(job.error, 'download');
    return null;
  }
  let file;
  try {
    file = await blobUrl('/api/jobs/' + job.job + '/file');
  } catch (e) {
    $('transfer').hidden = true;
    showError({ what: name + ': the file could not be fetched (' + e.message + ')' });
    return null;
  }
  bar.value = 1;
  const saved = fileName(file.res, name);
  const link = el('a', { href: file.url, download: saved, id: 'download-link' });
  document.body.append(link);
  link.click();
  link.remove();
  // The browser reads the blob after the click; it may go a minute later.
  setTimeout(() => URL.revokeObjectURL(file.url), 60000);
  bar.dataset.done = String(job.job);
  if (!quiet) finishTransfer([saved]);
  return saved;
}

// The bar while a download runs (with Cancel), or its end (with Dismiss).
function showTransfer(running) {
  $('transfer').hidden = false;
  $('transfer').classList.toggle('finished', !running);
  $('progress').hidden = !running;
  $('progress-cancel').hidden = !running;
  $('progress-dismiss').hidden = running;
}

// What a page can know of where the file went: the name the browser was
// given and that it keeps it with its downloads (where those are is the
// browser's own setting).
function finishTransfer(names) {
  showTransfer(false);
  $('progress-label').textContent = names.length === 1
    ? 'Saved as ' + names[0] + ' in your browser’s downloads.'
    : names.length + ' files saved in your browser’s downloads: ' + names.join(', ') + '.';
}

// The file's name as the server gives it (Content-Disposition's filename*).
function fileName(res, fallback) {
  const header = res.headers.get('Content-Disposition') || '';
  const exact = /filename\*=UTF-8''([^;]+)/.exec(header);
  if (exact) {
    try { return decodeURIComponent(exact[1]); } catch (e) { /* the plain one below */ }
  }
  const plain = /filename="([^"]*)"/.exec(header);
  return plain ? plain[1] : fallback;
}

$('progress-cancel').addEventListener('click', async () => {
  if (state.job !== null) await api('/api/jobs/' + state.job + '/cancel', {}).catch(() => null);
  $('transfer').hidden = true;
});
$('progress-dismiss').addEventListener('click', () => { $('transfer').hidden = true; });

// --- where we are: #/box/BOX or #/doc/BOX/NAME
function route() {
  const parts = location.hash.replace(/^#\/?/, '').split('/');
  if (parts[0] === 'box' && parts[1]) return showBox(decodeURIComponent(parts[1]));
  if (parts[0] === 'doc' && parts[1] && parts.length >= 3) {
    return showDocument(decodeURIComponent(parts[1]), decodeURIComponent(parts.slice(2).join('/')));
  }
  return null;
}

async function start() {
  if (!token) {
    $('boxes').replaceChildren(el('p', { class: 'muted', text: 'No token.' }));
    return showError({
      what: 'This page needs the token that mfpbox serve printed.',
      hint: 'open the address that mfpbox serve printed, with its #token=',
    });
  }
  api('/api/device').then((d) => {
    $('device').textContent = d.emulated ? 'built-in emulator' : d.device;
  }).catch(() => {});
  await loadBoxes();
  window.addEventListener('hashchange', route);
  if (!location.hash && state.boxes.length) location.hash = '#/box/' + encodeURIComponent(state.boxes[0].box);
  else route();
}

start();
