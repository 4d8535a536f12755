document.addEventListener('mousedown', function (event) {
  const target = event.target;
  // Only the element that carries the attribute is a handle, not its children.
  const region = target && typeof target.getAttribute === 'function'
    ? target.getAttribute('data-bridge-drag-region')
    : null;
  if (region === null || region === 'false') {
    return;
  }
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) {
    return;
  }
  event.preventDefault();
  event.stopImmediatePropagation();
  const command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging';
  window.__BRIDGE_INTERNALS__.invoke('plugin:window|' + command);
});
