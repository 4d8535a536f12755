// Runs first in every document: the bridge object that every later script
// fills, guarded so that a second run in one document keeps the first.
Object.defineProperty(window, 'isBridge', { value: true });
if (!window.__BRIDGE_INTERNALS__) {
  Object.defineProperty(window, '__BRIDGE_INTERNALS__', { value: { plugins: {} } });
}
