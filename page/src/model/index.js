// The patch model in one import.
export * from './definitions.js';
export * from './play_values.js';
export * from './normalise.js';
export * from './curves.js';
export * from './durations.js';
export * from './settings_text.js';
