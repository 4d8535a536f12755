// Keeps the engine's own shortcuts for developer tools and zoom from acting
// when the web view's options switch them off. Called with two flags: guard
// the developer-tools keys, guard the zoom keys and the zoom wheel.
((developerTools, zoom) => {
  addEventListener('keydown', e => {
    if (developerTools && (e.key === 'F12' || ((e.ctrlKey || e.metaKey) && e.shiftKey && ['I', 'J', 'C', 'i', 'j', 'c'].includes(e.key)))) e.preventDefault();
    if (zoom && (e.ctrlKey || e.metaKey) && ['+', '=', '-', '_', '0'].includes(e.key)) e.preventDefault();
  }, true);
  if (zoom) addEventListener('wheel', e => { if (e.ctrlKey) e.preventDefault(); }, { capture: true, passive: false });
})
