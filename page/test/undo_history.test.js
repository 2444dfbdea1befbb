// The undo history's steps: what one gesture gathers, the step limit, redo, host changes, and the
// shortcut keys; gestures are played as events on a stand-in for the window.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createUndoHistory, shortcutOf, isTextEntry, UNDO_LIMIT } from '../src/kit/undo_history.js';

const tick = () => new Promise((resolve) => setTimeout(resolve, 2));

// A record with one value; edit(v) sets it and touches, as an edit of the user does.
function fixture() {
  const events = new EventTarget();
  const record = { value: 0 };
  const restored = [];
  const history = createUndoHistory({
    snapshot: () => JSON.stringify(record),
    restore: (text) => { Object.assign(record, JSON.parse(text)); restored.push(record.value); },
    events,
  });
  // fields the Event has no setter for (target) are laid over it
  const send = (type, fields = {}) => {
    const event = new Event(type);
    for (const [name, value] of Object.entries(fields)) Object.defineProperty(event, name, { value });
    events.dispatchEvent(event);
  };
  const edit = (value) => { record.value = value; history.touch(); };
  return { events, record, history, restored, send, edit };
}

describe('undo history', () => {
  test('edits apart in time are steps; undo and redo walk them; a new edit drops what was undone', async () => {
    const { record, history, edit, restored } = fixture();
    assert.equal(history.canUndo(), false);
    for (const value of [1, 2, 3]) { edit(value); await tick(); }
    assert.deepEqual(history.steps(), { undo: 3, redo: 0 });
    assert.ok(history.undo() && history.undo());
    assert.equal(record.value, 1);
    assert.ok(history.redo());
    assert.equal(record.value, 2);
    assert.deepEqual(restored, [2, 1, 2]);
    edit(7);
    assert.equal(history.canRedo(), false, 'a pending edit hides redo');
    await tick();
    assert.equal(history.redo(), false);
    assert.ok(history.undo());
    assert.equal(record.value, 2);
  });

  test('a drag is one step however many moves it makes; so are held keys and typing until its change', async () => {
    const { record, history, edit, send } = fixture();
    send('pointerdown', { pointerId: 1 });
    for (let value = 1; value <= 30; ++value) { edit(value); await tick(); }
    send('pointerup', { pointerId: 1 });
    await tick();
    send('keydown', { code: 'ArrowUp' });
    edit(31); await tick(); edit(32); await tick();
    send('keyup', { code: 'ArrowUp' });
    await tick();
    const field = { tagName: 'INPUT', getAttribute: () => 'number' };
    send('input', { target: field }); edit(4); await tick();
    send('input', { target: field }); edit(45); await tick();
    assert.deepEqual(history.steps(), { undo: 2, redo: 0 }, 'the typing is still going on');
    send('change');
    await tick();
    assert.deepEqual(history.steps(), { undo: 3, redo: 0 });
    history.undo();
    assert.equal(record.value, 32);
    history.undo();
    assert.equal(record.value, 30);
    history.undo();
    assert.equal(record.value, 0);
  });

  test('an edit that is undone before it settled is undone whole; one that changed nothing is no step', async () => {
    const { record, history, edit } = fixture();
    edit(5);
    assert.equal(history.canUndo(), true);
    assert.ok(history.undo());
    assert.equal(record.value, 0);
    edit(0);
    await tick();
    assert.deepEqual(history.steps(), { undo: 0, redo: 1 });
  });

  test(`keeps the last ${UNDO_LIMIT} steps`, async () => {
    const { record, history, edit } = fixture();
    for (let value = 1; value <= UNDO_LIMIT + 20; ++value) { edit(value); await tick(); }
    let undone = 0;
    while (history.undo()) ++undone;
    assert.equal(undone, UNDO_LIMIT);
    assert.equal(record.value, 20);
  });

  test('host changes are no steps: undo goes back past the user\'s edit to what was before it', async () => {
    const { record, history, edit } = fixture();
    record.value = 9;
    history.hostChanged();
    assert.equal(history.canUndo(), false);
    edit(10);
    await tick();
    record.value = 11;
    history.hostChanged();
    assert.deepEqual(history.steps(), { undo: 1, redo: 0 });
    history.undo();
    assert.equal(record.value, 9);
  });

  test('restoring is no edit of its own', async () => {
    const events = new EventTarget();
    const record = { value: 0 };
    let history = null;
    history = createUndoHistory({
      snapshot: () => JSON.stringify(record),
      restore: (text) => { Object.assign(record, JSON.parse(text)); history.touch(); },
      events,
    });
    record.value = 1; history.touch(); await tick();
    history.undo();
    await tick();
    assert.deepEqual(history.steps(), { undo: 0, redo: 1 });
  });
});

describe('shortcuts', () => {
  const cases = [
    // event, action
    [{ ctrlKey: true, key: 'z' }, 'undo'],
    [{ metaKey: true, key: 'z' }, 'undo'],
    [{ ctrlKey: true, shiftKey: true, key: 'Z' }, 'redo'],
    [{ metaKey: true, shiftKey: true, key: 'Z' }, 'redo'],
    [{ ctrlKey: true, key: 'y' }, 'redo'],
    [{ ctrlKey: true, shiftKey: true, key: 'Y' }, null],
    [{ ctrlKey: true, altKey: true, key: 'z' }, null],
    [{ key: 'z' }, null],
    [{ ctrlKey: true, key: 'x' }, null],
  ];
  for (const [event, action] of cases) {
    test(`${JSON.stringify(event)} is ${action}`, () => assert.equal(shortcutOf(event), action));
  }
  test('text entries: text, number and search inputs and text areas; not buttons, ranges or check boxes', () => {
    const input = (type) => ({ tagName: 'INPUT', getAttribute: () => type });
    assert.deepEqual(['text', 'number', 'search', null].map((type) => isTextEntry(input(type))), [true, true, true, true]);
    assert.deepEqual(['range', 'checkbox'].map((type) => isTextEntry(input(type))), [false, false]);
    assert.equal(isTextEntry({ tagName: 'TEXTAREA' }), true);
    assert.equal(isTextEntry({ tagName: 'BUTTON' }), false);
    assert.equal(isTextEntry(null), false);
  });
});
